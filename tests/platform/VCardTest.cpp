// Reading vCard text into address-book persons (versions 2.1, 3.0 and 4.0, labels, groups, folding,
// escapes, bad files) and writing persons back so that they read the same.
#include <gtest/gtest.h>

#include <QImage>

#include "platform/gui/VCard.h"
#include "support/CardPhotos.h"

namespace {

using namespace platform;

// A null pointer gives a null QString, so a table entry of nullptr stands for a field that is
// absent. Any other pointer, even to "", gives a string that is not null.
QString utf8(const char *text)
{
    return QString::fromUtf8(text);
}

// One card text and what reading it must give. QString's == takes null and empty as equal, so only
// the organization and the phone labels, which are also checked with isNull(), tell an absent
// value from an empty one.
struct ParseCase
{
    // Printed with each failed check, as the generated test names hold only an index.
    const char *what;
    const char *text;
    const char *lastName;
    const char *firstName;
    const char *organization; // nullptr: none
    // In the order of the card's lines, since the test compares them by index.
    QList<QPair<const char *, const char *>> phones; // label (nullptr: none), number
    QStringList categories;
    const char *note;
    // A default QDate, written {} in the table, means the card gives no birthday; the revision
    // below works the same way.
    QDate birthday;
    QDateTime revision;
};

class VCardParse : public ::testing::TestWithParam<ParseCase>
{
};

// Parses the text into lines first and then reads fields from them, the two steps any user of
// vcard takes. A failed parse ends the case at once, since there would be nothing to read.
TEST_P(VCardParse, ReadsTheFieldsOfTheAddressBook)
{
    const ParseCase &c = GetParam();
    vcard::Card card;
    ASSERT_TRUE(vcard::parse(QByteArray(c.text), &card)) << c.what;
    const vcard::Fields f = vcard::read(card);
    EXPECT_EQ(f.person.lastName, utf8(c.lastName)) << c.what;
    EXPECT_EQ(f.person.firstName, utf8(c.firstName)) << c.what;
    // An ORG line with no value must give an empty organization, and no ORG line a null one. The
    // EXPECT_EQ on the text alone would pass for either.
    EXPECT_EQ(f.person.organization.isNull(), c.organization == nullptr) << c.what;
    if (c.organization)
        EXPECT_EQ(f.person.organization, utf8(c.organization)) << c.what;
    // Must stop the test on a mismatch, because the loop below indexes both lists up to the
    // expected size.
    ASSERT_EQ(f.person.phones.size(), c.phones.size()) << c.what;
    for (int i = 0; i < c.phones.size(); ++i) {
        // Checked apart from the text: a TEL without a type must have a null label, which == would
        // not tell from an empty one.
        EXPECT_EQ(f.person.phones[i].label.isNull(), c.phones[i].first == nullptr)
            << c.what << " phone " << i;
        EXPECT_EQ(f.person.phones[i].label, utf8(c.phones[i].first)) << c.what << " phone " << i;
        EXPECT_EQ(f.person.phones[i].value, utf8(c.phones[i].second)) << c.what << " phone " << i;
    }
    EXPECT_EQ(f.categories, c.categories) << c.what;
    EXPECT_EQ(f.person.note, utf8(c.note)) << c.what;
    EXPECT_EQ(f.person.birthday, c.birthday) << c.what;
    EXPECT_EQ(f.revision, c.revision) << c.what;
}

// Some cases depend on the order of decoding. In the folded one the bytes E4 BA and 94 of 五 lie on
// two lines, so lines must be joined before UTF-8 is decoded. In the Big5 one 許 is B3 5C, and its
// 5C must not be taken for an escaping backslash. The birthday --0229 becomes 29 February 1604, a
// leap year, so the date is valid. A REV of 13:06:07+08:00 equals 05:06:07 UTC. Tests are named by
// index because gtest names cannot hold the spaces and punctuation of the descriptions.
INSTANTIATE_TEST_SUITE_P(Cases, VCardParse,
    ::testing::Values(
        ParseCase { "3.0 with types, a grouped Chinese label and categories",
            "BEGIN:VCARD\r\nVERSION:3.0\r\nN:张;三;;;\r\nFN:张三\r\nORG:声林科技;研发部\r\n"
            "TEL;TYPE=CELL,VOICE;TYPE=pref:138 0000 0001\r\n"
            "item1.TEL:010-12345678\r\nitem1.X-ABLabel:公司\r\n"
            "TEL;TYPE=HOME,FAX:010-87654321\r\nTEL;TYPE=WORK:+86 21 5555\r\nTEL:95555\r\n"
            "CATEGORIES:家人,同事\r\nBDAY:1990-05-12\r\nREV:2026-03-04T05:06:07Z\r\nEND:VCARD\r\n",
            "张", "三", "声林科技",
            { { "_$!<Mobile>!$_", "138 0000 0001" }, { "公司", "010-12345678" },
                { "_$!<HomeFAX>!$_", "010-87654321" }, { "_$!<Work>!$_", "+86 21 5555" },
                { nullptr, "95555" } },
            { utf8("家人"), utf8("同事") }, nullptr, QDate(1990, 5, 12),
            QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7), Qt::UTC) },
        ParseCase { "4.0: lower-case types, tel: values, FN only, a birthday without a year",
            "BEGIN:VCARD\nVERSION:4.0\nFN:李四\nTEL;VALUE=uri;TYPE=\"cell,voice\":tel:+86-139-0000-0002\n"
            "TEL;TYPE=work,fax:tel:021-1234\nTEL;TYPE=pager:123\nBDAY:--0229\nREV:20260304T050607Z\nEND:"
            "VCARD\n",
            "", "李四", nullptr,
            { { "_$!<Mobile>!$_", "+86-139-0000-0002" }, { "_$!<WorkFAX>!$_", "021-1234" },
                { "_$!<Pager>!$_", "123" } },
            {}, nullptr, QDate(1604, 2, 29), QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7), Qt::UTC) },
        ParseCase { "folded lines: a space or a tab continues, even inside a UTF-8 character",
            "BEGIN:VCARD\r\nVERSION:3.0\r\nN:\xe7\x8e\x8b;\xe4\xba\r\n \x94;;;\r\nNOTE:first part\r\n\t and "
            "the second\r\n"
            "TEL;TYPE=CE\r\n LL:1\r\n 3800000003\r\nEND:VCARD\r\n",
            "王", "五", nullptr, { { "_$!<Mobile>!$_", "13800000003" } }, {}, "first part and the second", {},
            {} },
        ParseCase { "escapes in text, structured and list values",
            "BEGIN:VCARD\r\nVERSION:3.0\r\nN:O\\;Brien;Pat\\, Jr.;;;\r\nORG:A\\,B\\;C;Dept\r\n"
            "NOTE:line one\\nline two\\, with \\\\ and \\;\r\nCATEGORIES:a\\,b,c\r\nEND:VCARD\r\n",
            "O;Brien", "Pat, Jr.", "A,B;C", {}, { utf8("a,b"), utf8("c") }, "line one\nline two, with \\ and ;",
            {}, {} },
        ParseCase { "2.1: bare types and quoted-printable UTF-8 with a soft line break",
            "BEGIN:VCARD\r\nVERSION:2.1\r\nN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:=E8=B5=B5;=E5=85=AD\r\n"
            "TEL;CELL;HOME:13800000004\r\nNOTE;ENCODING=QUOTED-PRINTABLE:soft=\r\nbreak=3Dok\r\nEND:"
            "VCARD\r\n",
            "赵", "六", nullptr, { { "_$!<Mobile>!$_", "13800000004" } }, {}, "softbreak=ok", {}, {} },
        ParseCase { "lower-case names and groups, an other label, a company card named by FN",
            "begin:vcard\r\nversion:3.0\r\nfn:声林科技\r\norg:声林科技\r\nitem2.tel;type=pref:400\r\n"
            "ITEM2.X-ABLABEL:_$!<Other>!$_\r\ntel;type=IPHONE;type=CELL:137\r\nrev:2026-03-04T13:06:07+08:"
            "00\r\nend:vcard\r\n",
            "", "", "声林科技", { { "_$!<Other>!$_", "400" }, { "iPhone", "137" } }, {}, nullptr, {},
            QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7), Qt::UTC) },
        ParseCase { "a byte-order mark before the card",
            "\xEF\xBB\xBF"
            "BEGIN:VCARD\r\nVERSION:3.0\r\nN:吴;一;;;\r\nTEL;TYPE=HOME:1\r\nEND:VCARD\r\n",
            "吴", "一", nullptr, { { "_$!<Home>!$_", "1" } }, {}, nullptr, {}, {} },
        ParseCase { "text around the card, an empty ORG and a nested agent card",
            "junk "
            "before\r\nBEGIN:VCARD\r\nVERSION:2.1\r\nN:钱;七\r\nORG:\r\nAGENT:\r\nBEGIN:VCARD\r\nN:Agent;"
            "X\r\n"
            "TEL:1\r\nEND:VCARD\r\nTEL:2\r\nEND:VCARD\r\nBEGIN:VCARD\r\nN:second;card\r\nEND:VCARD\r\n",
            "钱", "七", "", { { nullptr, "2" } }, {}, nullptr, {}, {} },
        ParseCase { "2.1 of an older phone: a GBK name, a Big5 company whose trail byte is a backslash (許), "
                    "quoted-printable, and a Latin-1 note",
            "BEGIN:VCARD\r\nVERSION:2.1\r\nN;CHARSET=GBK:\xd5\xc5;\xc8\xfd\r\n"
            "ORG;CHARSET=BIG5;ENCODING=QUOTED-PRINTABLE:=B3=5C=B3=AF;=A4=6A\r\nNOTE;CHARSET=ISO-8859-1:"
            "Caf\xe9\r\n"
            "TEL;CELL:13800000005\r\nEND:VCARD\r\n",
            "张", "三", "許陳", { { "_$!<Mobile>!$_", "13800000005" } }, {}, "Café", {}, {} },
        ParseCase { "GB2312 read as its superset, a cut character shown as U+FFFD, an unknown set as UTF-8",
            "BEGIN:VCARD\r\nVERSION:2.1\r\nN;CHARSET=GB2312:\xc5\xb7\xd1\xf4;\xd0\xed\xd5\r\n"
            "NOTE;CHARSET=X-NO-SUCH-SET:\xe5\xa4\x87\r\nEND:VCARD\r\n",
            "欧阳", "许\xef\xbf\xbd", nullptr, {}, {}, "备", {}, {} }),
    [](const ::testing::TestParamInfo<ParseCase> &info) { return "Case" + std::to_string(info.index); });

// A plain TEST does not derive from the fixture above, so GetParam() is not to be had here. It
// runs as VCardParse.BadTextHoldsNoCard, while the table's cases run under Cases/VCardParse, which
// matters for a test filter.
TEST(VCardParse, BadTextHoldsNoCard)
{
    // The last entry gives its length because it begins with a zero byte; without the length the
    // array would be empty and repeat the first entry.
    const QList<QByteArray> bad {
        "",
        "BEGIN:VCARD\r\nVERSION:3.0\r\nN:a;b\r\n", // never ends
        "N:a;b\r\nEND:VCARD\r\n", // never begins
        QByteArray("\x00\xff\xfe BEGIN", 9),
    };
    for (const QByteArray &text : bad) {
        vcard::Card card;
        EXPECT_FALSE(vcard::parse(text, &card)) << text.toStdString();
    }
    // A card well formed but for its number of lines: the loop runs up to and including
    // kMaxProperties, so it adds one X-LINE more than the bound.
    QByteArray many = "BEGIN:VCARD\r\n";
    for (int i = 0; i <= vcard::kMaxProperties; ++i)
        many += "X-LINE:" + QByteArray::number(i) + "\r\n";
    many += "END:VCARD\r\n";
    QStringList log;
    vcard::Card card;
    EXPECT_FALSE(vcard::parse(many, &card, [&](const QString &line) { log << line; }));
    // The whole card is refused with a single report, not one for each line past the bound.
    EXPECT_EQ(log.size(), 1);
}

// Unlike too many properties, one line that is too long does not refuse the card: only that line
// is lost.
TEST(VCardParse, ALineOverTheBoundIsLeftUnreadAndReported)
{
    // The value alone has kMaxLineBytes bytes, so "NOTE:" takes the line past the bound by five.
    const QByteArray longNote = "NOTE:" + QByteArray(vcard::kMaxLineBytes, 'x') + "\r\n";
    const QByteArray text = "BEGIN:VCARD\r\nVERSION:3.0\r\nN:孙;八\r\n" + longNote + "TEL:1\r\nEND:VCARD\r\n";
    QStringList log;
    vcard::Card card;
    ASSERT_TRUE(vcard::parse(text, &card, [&](const QString &line) { log << line; }));
    const vcard::Fields f = vcard::read(card);
    // The note must be absent, not cut to the length that fits.
    EXPECT_TRUE(f.person.note.isNull());
    // TEL follows the long line, so finding it shows that reading goes on at the right place.
    EXPECT_EQ(f.person.phones.size(), 1);
    EXPECT_EQ(log.size(), 1);
}

// One picture to put into a card and the size at which it must come back.
struct PhotoCase
{
    const char *what;
    QSize size;
    // Used twice, for encoding the picture and for the card that names its type, so the two agree.
    const char *type;
    qsizetype bytes;
    QSize shown; // empty: no photo shown
};

class VCardPhoto : public ::testing::TestWithParam<PhotoCase>
{
};

// A photo is read at a size the app shows, whatever its size in the card, and an edit of another field
// keeps the photo's lines byte for byte; past the bound it is reported and the card's other lines read.
TEST_P(VCardPhoto, IsShownScaledAndKeptByAnEdit)
{
    const PhotoCase &c = GetParam();
    SCOPED_TRACE(c.what);
    // Made once and shared by the three versions, so a difference between them comes from the card
    // and not from the picture.
    const QByteArray picture = pictureBytes(c.size, c.type, c.bytes);
    for (const QByteArray version : { "2.1", "3.0", "4.0" }) {
        SCOPED_TRACE(version.toStdString());
        const QByteArray text = cardWithPhoto(version, picture, c.type);
        QStringList log;
        // Both parse and read report here, as a photo can be dropped at either step. The check for
        // an empty log thus covers both.
        const vcard::LogSink sink = [&](const QString &line) { log << line; };
        vcard::Card card;
        ASSERT_TRUE(vcard::parse(text, &card, sink));
        vcard::Fields f = vcard::read(card, sink);
        EXPECT_EQ(f.person.lastName, utf8("吴"));
        EXPECT_EQ(f.person.phones.size(), 1);
        // The note stands after the photo in the card, so it is read only if the end of the
        // photo's lines was found.
        EXPECT_EQ(f.person.note, QStringLiteral("after the photo"));
        // QSize() counts as empty and marks the case whose photo is left out. That must not be
        // silent: the log has to mention the photo, while the card's other fields are still read.
        if (c.shown.isEmpty()) {
            EXPECT_TRUE(f.person.imageData.isEmpty());
            EXPECT_TRUE(log.join(u'\n').contains(QLatin1String("photo"))) << log.join(u'\n').toStdString();
        } else {
            // The bytes are decoded again, so the size checked is that of the real picture and not
            // a number reported beside it.
            const QImage shown = QImage::fromData(f.person.imageData);
            EXPECT_EQ(shown.size(), c.shown);
            EXPECT_LE(f.person.imageData.size(), vcard::kMaxKeptPhotoBytes);
            // A photo already fit to show is kept as it is.
            if (c.shown == c.size && picture.size() <= vcard::kMaxKeptPhotoBytes) {
                // Encoding it again would lose quality for nothing, so the bytes must be the same
                // and not just the size. A picture that fits in size but is longer than
                // kMaxKeptPhotoBytes is held only to the size and length checks above.
                EXPECT_EQ(f.person.imageData, picture);
            }
            EXPECT_TRUE(log.isEmpty()) << log.join(u'\n').toStdString();
        }

        // Only the name changes. The fields now hold a photo that may be scaled or missing, and
        // rewrite must not take that for an edit of the photo.
        f.person.firstName = utf8("十二");
        const QByteArray edited = vcard::rewrite(text, card, f, QDateTime::currentDateTimeUtc());
        // The slice runs from the photo's first line up to the note, folded lines included. Base64
        // has no colon, so "NOTE:" cannot match inside the picture.
        const qsizetype photoBegin = text.indexOf("PHOTO");
        const qsizetype photoEnd = text.indexOf("NOTE:");
        EXPECT_TRUE(edited.contains(QByteArrayView(text).sliced(photoBegin, photoEnd - photoBegin)));
        vcard::Card again;
        ASSERT_TRUE(vcard::parse(edited, &again));
        const vcard::Fields back = vcard::read(again);
        EXPECT_EQ(back.person.firstName, utf8("十二"));
        // Reading the edited card gives the same shown photo, or again none in the case over the
        // bound.
        EXPECT_EQ(back.person.imageData, f.person.imageData);
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, VCardPhoto,
    ::testing::Values(PhotoCase { "small", QSize(200, 150), "png", 0, QSize(200, 150) },
        // Around 770 KB its Base64 line passed 1 MiB, and the photo was left out.
        PhotoCase { "800 KB", QSize(1600, 1200), "jpeg", 800 * 1024, QSize(480, 360) },
        PhotoCase { "a 5 MB camera picture", QSize(4000, 3000), "jpeg", 5 * 1024 * 1024, QSize(480, 360) },
        PhotoCase { "standing, in a fitting size but long", QSize(300, 400), "jpeg", 600 * 1024, QSize(300, 400) },
        PhotoCase { "over the bound", QSize(640, 480), "jpeg", vcard::kMaxPhotoLineBytes / 4 * 3 + 1, QSize() }),
    [](const ::testing::TestParamInfo<PhotoCase> &info) { return "Case" + std::to_string(info.index); });

// A person with values chosen to be hard to write: characters the format escapes, labels with and
// without a standard type, entries with no label, and an address with most parts missing.
AddressBookPerson richPerson()
{
    AddressBookPerson p;
    p.lastName = utf8("欧阳");
    // Semicolon, comma and backslash all have a meaning in a structured value, so each must be
    // escaped on writing and restored on reading.
    p.firstName = utf8("修;文,\\");
    p.nickname = utf8("小欧");
    p.organization = utf8("声林, 科技");
    p.department = utf8("研发");
    p.jobTitle = utf8("工程师");
    p.note = utf8("两行\n备注");
    // The year 1604 is what a birthday without a year is read as, so this one must survive as
    // such.
    p.birthday = QDate(1604, 5, 12);
    // "_$!<Other>!$_extra" begins like a built-in label but is not one, so it catches a match by
    // prefix. The size taken before each append numbers the phones 13800000000 to 13800000012, all
    // different, so a label moved to another phone shows up.
    for (const char *label : { "_$!<Mobile>!$_", "iPhone", "_$!<Home>!$_", "_$!<Work>!$_", "_$!<Main>!$_",
             "_$!<HomeFAX>!$_", "_$!<WorkFAX>!$_", "_$!<OtherFAX>!$_", "_$!<Pager>!$_", "_$!<Other>!$_",
             "_$!<Other>!$_extra", "公司", "Latin label" })
        p.phones.append(
            { utf8(label), QStringLiteral("1380000%1").arg(p.phones.size(), 4, 10, QLatin1Char('0')) });
    p.phones.append({ QString(), QStringLiteral("95555") });
    p.emails = { { utf8("_$!<Home>!$_"), utf8("a@example.org") }, { utf8("私人"), utf8("b@example.org") },
        { QString(), utf8("c@example.org") } };
    p.urls = { { utf8("_$!<HomePage>!$_"), utf8("https://example.org/a") },
        { utf8("_$!<Work>!$_"), utf8("https://example.org/b") } };
    PostalAddress home;
    home.label = utf8("_$!<Home>!$_");
    home.street = utf8("中关村大街1号");
    home.city = utf8("北京");
    home.postalCode = utf8("100080");
    home.country = utf8("中国");
    home.countryCode = utf8("cn");
    // Only a label and a city: the parts left out must come back empty, with the city still in its
    // own place.
    PostalAddress work;
    work.label = utf8("_$!<Work>!$_");
    work.city = utf8("上海");
    p.addresses = { home, work };
    p.instantMessages = { { utf8("_$!<Home>!$_"), utf8("12345"), utf8("QQ") },
        { QString(), utf8("me@jabber.org"), utf8("Jabber") }, { utf8("_$!<Work>!$_"), utf8("zz"), utf8("WeChat") } };
    p.dates = { { utf8("_$!<Anniversary>!$_"), QDate(2010, 10, 10) }, { utf8("结婚"), QDate(2011, 1, 2) } };
    // Not a picture that can be decoded, yet it must come back unchanged. Its 308 bytes make 412
    // Base64 characters, enough to need folding.
    p.imageData = QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(300, 'p');
    return p;
}

// Writes a person, reads the text and compares field by field, so a change to the writer or the
// reader alone that breaks their agreement fails here.
TEST(VCardWrite, AWrittenPersonReadsTheSameInBothVersions)
{
    vcard::Fields fields;
    fields.person = richPerson();
    // The comma in "a,b" must be escaped, or the list would come back with three categories
    // instead of two.
    fields.categories = { utf8("家人"), utf8("a,b") };
    fields.uid = QStringLiteral("uid-1");
    const QDateTime rev(QDate(2026, 12, 14), QTime(21, 0), Qt::UTC);
    const QByteArray v3 = vcard::create(fields, rev);
    QByteArray v4 = v3;
    // This text serves only to send the loop into its 4.0 branch; what is compared for 4.0 is
    // written anew there.
    v4.replace("VERSION:3.0", "VERSION:4.0");

    for (const QByteArray &base : { v3, v4 }) {
        // Version 4.0 is produced by rewriting every field into a 4.0 card.
        vcard::Card card;
        ASSERT_TRUE(vcard::parse(base, &card));
        QByteArray text = base;
        if (card.version == "4.0") {
            const QByteArray bare = "BEGIN:VCARD\r\nVERSION:4.0\r\nEND:VCARD\r\n";
            vcard::Card empty;
            ASSERT_TRUE(vcard::parse(bare, &empty));
            text = vcard::rewrite(bare, empty, fields, rev);
            // Fills the same card again, so the checks below see the rewritten text and not the
            // relabelled 3.0 one.
            ASSERT_TRUE(vcard::parse(text, &card));
        }
        // Splitting at the line feed leaves the carriage return on each line, so 76 means 75 bytes
        // of content, the length at which vCard lines are folded. It counts bytes, not characters:
        // a Chinese character takes three in UTF-8.
        for (const QByteArray &line : text.split('\n'))
            EXPECT_LE(line.size(), 76) << line.toStdString();
        const vcard::Fields back = vcard::read(card);
        const AddressBookPerson &a = back.person;
        const AddressBookPerson &b = fields.person;
        const std::string version = card.version.toStdString();
        EXPECT_EQ(a.lastName, b.lastName) << version;
        EXPECT_EQ(a.firstName, b.firstName) << version;
        EXPECT_EQ(a.nickname, b.nickname) << version;
        EXPECT_EQ(a.organization, b.organization) << version;
        EXPECT_EQ(a.department, b.department) << version;
        EXPECT_EQ(a.jobTitle, b.jobTitle) << version;
        EXPECT_EQ(a.note, b.note) << version;
        EXPECT_EQ(a.birthday, b.birthday) << version;
        // Comparing the lists checks order, labels and values at once, so entries must be written
        // in the order they are held.
        EXPECT_EQ(a.phones, b.phones) << version;
        EXPECT_EQ(a.emails, b.emails) << version;
        EXPECT_EQ(a.urls, b.urls) << version;
        EXPECT_EQ(a.addresses, b.addresses) << version;
        EXPECT_EQ(a.instantMessages, b.instantMessages) << version;
        EXPECT_EQ(a.dates, b.dates) << version;
        EXPECT_EQ(a.imageData, b.imageData) << version;
        EXPECT_EQ(back.categories, fields.categories) << version;
        EXPECT_EQ(back.revision, rev) << version;
    }
    // Chinese names are written family name first, without a blank.
    EXPECT_TRUE(v3.contains(QString(utf8("FN:欧阳修\\;文\\,\\\\")).toUtf8()));
}

// Lines the reader has no field for, odd parameters and another program's folding must all outlive
// an edit. The test makes three changes and then, at the end, none.
TEST(VCardWrite, AnEditKeepsEveryLineItDoesNotChange)
{
    // The note is folded well before the usual length, so writing it again, even with the same
    // value, would change its bytes and be noticed.
    const QByteArray text
        = "BEGIN:VCARD\r\nVERSION:3.0\r\nPRODID:-//Other//EN\r\nN:周;九;中;Dr.;\r\nFN:周九\r\n"
          "X-CUSTOM;X-P=\"a;b\":kept\\, as is\r\nTEL;TYPE=CELL;X-SRC=sim:138 0000 0009\r\n"
          "item1.TEL:010-1\r\nitem1.X-ABLabel:公司\r\nitem2.X-ABRELATEDNAMES:周十\r\n"
          "item2.X-ABLabel:_$!<Brother>!$_\r\nNOTE:a long note that was folded by the other \r\n"
          " program\r\nX-UNKNOWN-FOLDED:abc\r\n def\r\nREV:2020-01-01T00:00:00Z\r\nEND:VCARD\r\n";
    vcard::Card card;
    ASSERT_TRUE(vcard::parse(text, &card));
    vcard::Fields fields = vcard::read(card);
    fields.person.firstName = utf8("久");
    // Index 1 is item1.TEL, the second TEL line, whose label stands on a line of its own in the
    // same group.
    fields.person.phones[1].value = QStringLiteral("010-2");
    fields.person.phones.append({ utf8("_$!<Home>!$_"), QStringLiteral("010-3") });
    // Takes the original text as well as the parsed card, since lines that are not changed must be
    // copied from it byte for byte.
    const QByteArray edited
        = vcard::rewrite(text, card, fields, QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC));

    // The first TEL keeps its X-SRC parameter although its two neighbours in the list changed: a
    // phone is kept or rewritten by itself, not with the whole list.
    for (const char *kept : { "PRODID:-//Other//EN\r\n", "X-CUSTOM;X-P=\"a;b\":kept\\, as is\r\n",
             "TEL;TYPE=CELL;X-SRC=sim:138 0000 0009\r\n",
             "item2.X-ABRELATEDNAMES:周十\r\nitem2.X-ABLabel:_$!<Brother>!$_\r\n",
             "NOTE:a long note that was folded by the other \r\n program\r\n",
             "X-UNKNOWN-FOLDED:abc\r\n def\r\n" })
        EXPECT_TRUE(edited.contains(kept)) << kept << "\n" << edited.toStdString();
    // The other parts of the name stay; the changed number loses its old line, REV is new.
    EXPECT_TRUE(edited.contains(QString(utf8("N:周;久;中;Dr.;\r\n")).toUtf8())) << edited.toStdString();
    // Neither new number, 010-2 or 010-3, contains this text, so a match could only be the old
    // line left behind.
    EXPECT_FALSE(edited.contains("010-1"));
    EXPECT_FALSE(edited.contains("REV:2020"));
    EXPECT_TRUE(edited.contains("REV:20260101T000000Z\r\n"));
    // New lines must go in before END:VCARD, as whatever follows it is no longer part of the card.
    EXPECT_TRUE(edited.endsWith("END:VCARD\r\n"));

    vcard::Card again;
    ASSERT_TRUE(vcard::parse(edited, &again));
    const vcard::Fields back = vcard::read(again);
    EXPECT_EQ(back.person.firstName, utf8("久"));
    // The changed phone must still be second and the added one last, though their lines were
    // written anew.
    EXPECT_EQ(back.person.phones, fields.person.phones);
    EXPECT_EQ(back.person.note, fields.person.note);

    // Nothing changed but REV: every other byte stays.
    const QByteArray same
        = vcard::rewrite(text, card, vcard::read(card), QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC));
    // The revision is the one expected difference, and it also changes form, from dashes and
    // colons to the compact 20260101T000000Z. Comparing whole texts catches any stray change of
    // order, folding or line ends.
    QByteArray expected = text;
    expected.replace("REV:2020-01-01T00:00:00Z", "REV:20260101T000000Z");
    EXPECT_EQ(same, expected);
}

// In a 2.1 card each line may name its own character set, so the edited text can hold several and
// cannot be decoded as a whole.
TEST(VCardWrite, AnEditOfA21CardKeepsItsOtherCharsetLinesAndMarksItsNewOnes)
{
    const QByteArray text = "BEGIN:VCARD\r\nVERSION:2.1\r\nN;CHARSET=GBK:\xd5\xc5;\xc8\xfd\r\n"
                            "NOTE;CHARSET=BIG5;ENCODING=QUOTED-PRINTABLE:=B3=5C\r\nTEL;CELL:13800000005\r\n"
                            "END:VCARD\r\n";
    vcard::Card card;
    ASSERT_TRUE(vcard::parse(text, &card));
    vcard::Fields fields = vcard::read(card);
    // Makes sure the GBK name was decoded before the edit; otherwise the checks on kept bytes
    // would say little.
    ASSERT_EQ(fields.person.lastName, utf8("张"));
    fields.person.phones[0].value = QStringLiteral("13900000006");
    // The card has no ORG line, so this one has to be added, while the phone above replaces a line
    // that exists.
    fields.person.organization = utf8("声林");
    const QByteArray edited
        = vcard::rewrite(text, card, fields, QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC));
    // The lines not changed keep their bytes in their own sets; the new company says it is UTF-8.
    EXPECT_TRUE(edited.contains("N;CHARSET=GBK:\xd5\xc5;\xc8\xfd\r\n")) << edited.toStdString();
    // Here too B3 5C ends in the byte of a backslash; the line must be copied without being
    // decoded and escaped again.
    EXPECT_TRUE(edited.contains("NOTE;CHARSET=BIG5;ENCODING=QUOTED-PRINTABLE:=B3=5C\r\n"));
    EXPECT_TRUE(edited.contains("ORG;CHARSET=UTF-8:" + utf8("声林").toUtf8() + "\r\n")) << edited.toStdString();
    EXPECT_FALSE(edited.contains("13800000005"));

    // The result now mixes GBK, Big5 and UTF-8. Reading it back shows that each line is still
    // decoded by its own CHARSET and that the new one does not affect its neighbours.
    vcard::Card again;
    ASSERT_TRUE(vcard::parse(edited, &again));
    const vcard::Fields back = vcard::read(again);
    EXPECT_EQ(back.person.lastName, utf8("张"));
    EXPECT_EQ(back.person.firstName, utf8("三"));
    EXPECT_EQ(back.person.note, utf8("許"));
    EXPECT_EQ(back.person.organization, utf8("声林"));
    EXPECT_EQ(back.person.phones, fields.person.phones);
}

} // namespace
