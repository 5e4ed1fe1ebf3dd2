/*
 * Turns an edited or new person into vCard text by replacing only the properties whose values
 * differ from what the card holds. The card is read again to get its old fields and the source
 * line of each list element, and the two sets of fields are compared kind by kind. Each changed
 * kind is built as one block of finished lines, and a last pass over the card's lines puts that
 * block where the first line of its kind stood. A new card takes the same path, starting from a
 * minimal card text that is parsed first. The text passed in must be the one the card was parsed
 * from, since lines are copied by their byte offsets.
 */
#include "platform/gui/VCard.h"

#include <QRegularExpression>

#include <algorithm>

#include "platform/gui/VCardParts.h"

// Writing a person into vCard text: new cards, and edits that keep every line they do not change.
namespace platform::vcard {

using namespace detail;

namespace {

// Tells the picture format from its first bytes and returns the bare subtype, which the caller
// puts after "image/" or writes in upper case as TYPE. Data that is neither PNG nor GIF is
// labelled JPEG.
QByteArray imageMimeType(const QByteArray &data)
{
    if (data.startsWith("\x89PNG"))
        return "png";
    if (data.startsWith("GIF8"))
        return "gif";
    return "jpeg";
}

bool isVersion4(const Card &card)
{
    return card.version.startsWith('4');
}

// Gives an empty result for empty types, so the caller can append it to a property name
// unconditionally.
QByteArray typeParam(const QByteArray &types, bool v4)
{
    return types.isEmpty() ? QByteArray() : ";TYPE=" + (v4 ? types.toLower() : types);
}

// An empty result means that no built-in type stands for the label; Writer::labelled then stores
// the label as text in a group. A label added here is therefore written as TYPE and no longer as
// X-ABLabel.
QByteArray phoneTypes(const QString &label)
{
    static const QHash<QString, QByteArray> types {
        { kMobile, "CELL" },
        { kIPhone, "IPHONE,CELL" },
        { kHome, "HOME" },
        { kWork, "WORK" },
        { kMain, "MAIN" },
        { kHomeFax, "HOME,FAX" },
        { kWorkFax, "WORK,FAX" },
        { kOtherFax, "FAX" },
        { kPager, "PAGER" },
        { kOther, "OTHER" },
    };
    return types.value(label);
}

QByteArray placeTypes(const QString &label)
{
    if (label == kHome)
        return "HOME";
    if (label == kWork)
        return "WORK";
    if (label == kOther)
        return "OTHER";
    return {};
}

// Year 1604 marks a date without a year: 12 May becomes "--0512" in version 4, while older
// versions have no such form and get "1604-05-12". An invalid date gives an empty text.
QByteArray dateText(const QDate &date, bool v4)
{
    if (!date.isValid())
        return {};
    if (date.year() == kNoYear)
        return v4 ? date.toString(QStringLiteral("--MMdd")).toLatin1()
                  : date.toString(Qt::ISODate).toLatin1();
    return date.toString(v4 ? QStringLiteral("yyyyMMdd") : QStringLiteral("yyyy-MM-dd")).toLatin1();
}

// Folds a content line at 75 octets, never inside a UTF-8 sequence.
QByteArray fold(const QByteArray &line, const QByteArray &eol)
{
    constexpr qsizetype kWidth = 75;
    QByteArray out;
    // Three extra bytes for each fold: a two-byte line break and the leading space.
    out.reserve(line.size() + line.size() / kWidth * 3 + eol.size());
    qsizetype pos = 0;
    qsizetype width = kWidth;
    // A line of exactly 75 bytes stays whole. A 200-byte ASCII line comes out as 75, 74 and 51
    // bytes of content.
    while (line.size() - pos > width) {
        qsizetype cut = pos + width;
        // Steps back while the byte after the cut is a UTF-8 continuation byte (10xxxxxx), so the
        // next piece starts with a whole character. The bound pos + 1 makes each round consume at
        // least one byte, even when the input is not valid UTF-8, so the loop ends.
        while (cut > pos + 1 && (uchar(line[cut]) & 0xC0) == 0x80)
            --cut;
        out.append(line.constData() + pos, cut - pos);
        out.append(eol);
        out.append(' ');
        pos = cut;
        // The space that opens a continuation line counts towards its 75 octets.
        width = kWidth - 1;
    }
    out.append(line.constData() + pos, line.size() - pos);
    out.append(eol);
    return out;
}

// Formats lines for one card in its version and with its line break. It also hands out group
// numbers, so a single Writer has to serve all blocks of a card; a second one would start at the
// same number and tie unrelated properties together.
class Writer
{
public:
    explicit Writer(const Card &card)
        : m_v4(isVersion4(card))
        , m_v21(card.version.trimmed() == "2.1")
        , m_eol(card.eol)
    {
        // New groups are numbered after every group the card already uses.
        static const QRegularExpression item(
            QStringLiteral("^item(\\d+)$"), QRegularExpression::CaseInsensitiveOption);
        // With "item1" and "ITEM4" in the card, the next new group is item5. Groups with other
        // names cannot clash and are passed over.
        for (const Property &prop : card.lines) {
            const auto match = item.match(QString::fromLatin1(prop.group));
            if (match.hasMatch())
                m_nextItem = qMax(m_nextItem, match.captured(1).toInt() + 1);
        }
    }

    bool v4() const { return m_v4; }

    QByteArray line(const QByteArray &content) const
    {
        // Version 2.1 has no default character set, and its readers guess: a line we write says UTF-8.
        if (m_v21 && std::any_of(content.cbegin(), content.cend(), [](char c) { return uchar(c) >= 0x80; })) {
            // The charset goes in as a parameter, right before the colon that ends the property
            // name and its parameters. This must happen before folding, which counts the final
            // bytes.
            const qsizetype colon = content.indexOf(':');
            if (colon > 0 && !content.left(colon).toUpper().contains("CHARSET="))
                return fold(content.left(colon) + ";CHARSET=UTF-8" + content.mid(colon), m_eol);
        }
        return fold(content, m_eol);
    }

    // A property with a label: built-in labels as types, any other label in a group of its own.
    QByteArray labelled(const QByteArray &name, const QString &label, const QByteArray &types,
        const QByteArray &value, const QByteArray &extraGroupLine = {})
    {
        // A null label means no label at all and needs no group, while an empty but non-null one
        // still gets its X-ABLabel line. An extra line forces a group even for a built-in label,
        // as the group is what ties the two lines together.
        const bool needsGroup = (!label.isNull() && types.isEmpty()) || !extraGroupLine.isEmpty();
        if (!needsGroup)
            return line(name + typeParam(types, m_v4) + ':' + value);
        // A phone labelled "Gym" becomes "item1.TEL:..." followed by "item1.X-ABLabel:Gym". The
        // number is used up only here, so ungrouped lines leave no gaps.
        const QByteArray group = "item" + QByteArray::number(m_nextItem++);
        QByteArray out = line(group + '.' + name + typeParam(types, m_v4) + ':' + value);
        if (!label.isNull() && types.isEmpty())
            out += line(group + ".X-ABLabel:" + escapeText(label));
        if (!extraGroupLine.isEmpty())
            out += line(group + '.' + extraGroupLine);
        return out;
    }

private:
    bool m_v4;
    bool m_v21;
    QByteArray m_eol;
    int m_nextItem = 1;
};

// Builds the value of FN: both names joined, else the one that is set, else the organization. With
// none of them the value is empty.
QByteArray formattedName(const AddressBookPerson &p)
{
    const auto hasHan = [](const QString &text) {
        for (const QChar c : text) {
            if (c.script() == QChar::Script_Han)
                return true;
        }
        return false;
    };
    if (!p.lastName.isEmpty() && !p.firstName.isEmpty()) {
        // Chinese names are written family name first, without a space.
        const QString joined = hasHan(p.lastName) || hasHan(p.firstName) ? p.lastName + p.firstName
                                                                         : p.firstName + u' ' + p.lastName;
        return escapeText(joined);
    }
    if (!p.lastName.isEmpty() || !p.firstName.isEmpty())
        return escapeText(p.lastName.isEmpty() ? p.firstName : p.lastName);
    return escapeText(p.organization.isNull() ? QString(QLatin1String("")) : p.organization);
}

QByteArray phoneLine(Writer &w, const LabeledValue &phone)
{
    return w.labelled("TEL", phone.label, phoneTypes(phone.label), escapeText(phone.value));
}

QByteArray emailLine(Writer &w, const LabeledValue &email)
{
    QByteArray types = placeTypes(email.label);
    if (!w.v4())
        types = types.isEmpty() ? QByteArray("INTERNET") : "INTERNET," + types;
    // The INTERNET type alone carries no label, so a custom label still needs its group.
    if (!email.label.isNull() && placeTypes(email.label).isEmpty()) {
        // Empty types make labelled() open a group and write the label there; passing INTERNET
        // would make it take the label for a built-in one and drop it.
        QByteArray out = w.labelled("EMAIL", email.label, {}, escapeText(email.value));
        if (!w.v4())
            out.replace("EMAIL:", "EMAIL;TYPE=INTERNET:");
        return out;
    }
    return w.labelled("EMAIL", email.label, types, escapeText(email.value));
}

QByteArray urlLine(Writer &w, const LabeledValue &url)
{
    return w.labelled("URL", url.label, placeTypes(url.label), escapeText(url.value));
}

QByteArray addressLine(Writer &w, const PostalAddress &a)
{
    // The two leading semicolons leave the first two ADR components, post office box and extended
    // address, empty. The separators are added after escaping, so a semicolon inside a street
    // cannot shift the later parts.
    const QByteArray value = ";;" + escapeText(a.street) + ';' + escapeText(a.city) + ';'
        + escapeText(a.state) + ';' + escapeText(a.postalCode) + ';' + escapeText(a.country);
    // The country code has no place in ADR itself, so it travels as a line of the same group: a
    // home address with code "us" gives "item1.ADR;TYPE=HOME:..." and "item1.X-ABADR:us".
    const QByteArray countryCode
        = a.countryCode.isEmpty() ? QByteArray() : "X-ABADR:" + escapeText(a.countryCode);
    return w.labelled("ADR", a.label, placeTypes(a.label), value, countryCode);
}

QByteArray imLine(Writer &w, const InstantMessageAddress &im)
{
    // The general "im" scheme remains for a service that imSchemes() does not list, such as
    // GaduGadu; the X-SERVICE-TYPE parameter still names it.
    QByteArray scheme = "im";
    for (const auto &[knownScheme, service] : imSchemes()) {
        if (service == im.service)
            scheme = knownScheme;
    }
    QByteArray name = "IMPP";
    if (!im.service.isEmpty()) {
        QByteArray service = im.service.toUtf8();
        // The service is written as a quoted parameter value, which cannot contain a double quote.
        service.replace('"', "");
        name += ";X-SERVICE-TYPE=\"" + service + '"';
    }
    return w.labelled(name, im.label, placeTypes(im.label), scheme + ':' + escapeText(im.username));
}

QByteArray dateLine(Writer &w, const LabeledDate &date)
{
    const QByteArray text = dateText(date.date, w.v4());
    // Version 4 has a property of its own for anniversaries, so the label needs no group. In other
    // cases the empty types passed below make labelled() write any label, the built-in anniversary
    // included, as X-ABLabel.
    if (w.v4() && date.label == kAnniversary)
        return w.line("ANNIVERSARY:" + text);
    return w.labelled("X-ABDATE", date.label, {}, text);
}

QByteArray photoLine(Writer &w, const QByteArray &data)
{
    const QByteArray type = imageMimeType(data);
    if (w.v4())
        return w.line("PHOTO:data:image/" + type + ";base64," + data.toBase64());
    return w.line("PHOTO;ENCODING=b;TYPE=" + type.toUpper() + ':' + data.toBase64());
}

// The element of `old` that equals `wanted` and has not been reused yet; -1 when none.
template<typename T>
int reusable(const QList<T> &old, const T &wanted, QList<bool> &used)
{
    // Marking matches as used keeps duplicates apart: with two equal old numbers, the first wanted
    // copy takes index 0, the second index 1, and a third gets -1 and is written anew. The used
    // list must be as long as old.
    for (int i = 0; i < old.size(); ++i) {
        if (!used[i] && old[i] == wanted) {
            used[i] = true;
            return i;
        }
    }
    return -1;
}

// The bytes of an element's lines: its property and the lines of its group that describe it.
QByteArray elementBytes(const QByteArray &text, const Card &card, const Sources &sources, int primary)
{
    const Property &main = card.lines[primary];
    QByteArray out = text.mid(main.begin, main.end - main.begin);
    // The last line of a file may lack its line break, and this element may now be followed by
    // others.
    if (!out.endsWith('\n'))
        out += card.eol;
    if (main.group.isEmpty())
        return out;
    for (int i = 0; i < card.lines.size(); ++i) {
        const Property &prop = card.lines[i];
        // The kinds must match because rewriteCard removes lines by kind: an attachment of another
        // kind could stay in its old place and be copied here as well. Group names are compared
        // without regard to case.
        if (i != primary && prop.parsed && isGroupAttachment(prop.name)
            && prop.group.compare(main.group, Qt::CaseInsensitive) == 0
            && sources.lineKinds[i] == sources.lineKinds[primary]) {
            QByteArray bytes = text.mid(prop.begin, prop.end - prop.begin);
            if (!bytes.endsWith('\n'))
                bytes += card.eol;
            out += bytes;
        }
    }
    return out;
}

// Writes the list in the order of updated. Elements equal to an old one keep their original bytes,
// the rest go through make: from A, B to B, C the block holds B's old lines and a new C, and A is
// gone. Index i serves both lists, so sources.elements[kind] must run parallel to old. An empty
// updated list gives an empty block, which deletes the lines.
template<typename T, typename Make>
QByteArray listBlock(const QByteArray &text, const Card &card, const Sources &sources, Kind kind,
    const QList<T> &old, const QList<T> &updated, Make make)
{
    QList<bool> used(old.size(), false);
    QByteArray out;
    for (const T &element : updated) {
        const int i = reusable(old, element, used);
        out += i >= 0 ? elementBytes(text, card, sources, sources.elements[kind][i]) : make(element);
    }
    return out;
}

QByteArray nameBlock(Writer &w, const Sources &sources, const AddressBookPerson &p)
{
    // The other parts of N (middle name, prefix, suffix) stay as written.
    QList<QByteArray> components = sources.nameComponents;
    // N has five components, so a card without N and the name Jane Doe gives "N:Doe;Jane;;;". The
    // components taken from the card are still escaped and are joined as they are; escaping them
    // again would double their backslashes.
    while (components.size() < 5)
        components.append(QByteArray());
    components[0] = escapeText(p.lastName);
    components[1] = escapeText(p.firstName);
    return w.line("N:" + components.join(';')) + w.line("FN:" + formattedName(p));
}

// Returns the complete replacement for all lines of one kind. An empty result removes the property
// from the card.
QByteArray buildBlock(Kind kind, Writer &w, const QByteArray &text, const Card &card, const Sources &sources,
    const Fields &old, const Fields &updated, const QDateTime &revision)
{
    const AddressBookPerson &o = old.person;
    const AddressBookPerson &p = updated.person;
    switch (kind) {
    case Name:
        return nameBlock(w, sources, p);
    case Nickname:
        return p.nickname.isEmpty() ? QByteArray() : w.line("NICKNAME:" + escapeText(p.nickname));
    case Org:
        // An organization that is empty but not null is still written, as "ORG:". A department
        // without an organization gives "ORG:;Sales", which keeps it in the second component.
        if (p.organization.isNull() && p.department.isEmpty())
            return {};
        return w.line("ORG:" + escapeText(p.organization)
            + (p.department.isEmpty() ? QByteArray() : ';' + escapeText(p.department)));
    case Title:
        return p.jobTitle.isEmpty() ? QByteArray() : w.line("TITLE:" + escapeText(p.jobTitle));
    case Note:
        return p.note.isEmpty() ? QByteArray() : w.line("NOTE:" + escapeText(p.note));
    case Birthday:
        if (!p.birthday.isValid())
            return {};
        // The parameter names the placeholder year, so that a reader can tell "1604-05-12" from a
        // real year; version 4 writes "--0512" and needs no parameter.
        if (!w.v4() && p.birthday.year() == kNoYear)
            return w.line("BDAY;X-APPLE-OMIT-YEAR=1604:" + dateText(p.birthday, false));
        return w.line("BDAY:" + dateText(p.birthday, w.v4()));
    case Phone:
        return listBlock(text, card, sources, kind, o.phones, p.phones,
            [&](const LabeledValue &v) { return phoneLine(w, v); });
    case Email:
        return listBlock(text, card, sources, kind, o.emails, p.emails,
            [&](const LabeledValue &v) { return emailLine(w, v); });
    case Url:
        return listBlock(
            text, card, sources, kind, o.urls, p.urls, [&](const LabeledValue &v) { return urlLine(w, v); });
    case Address:
        return listBlock(text, card, sources, kind, o.addresses, p.addresses,
            [&](const PostalAddress &v) { return addressLine(w, v); });
    case Im:
        return listBlock(text, card, sources, kind, o.instantMessages, p.instantMessages,
            [&](const InstantMessageAddress &v) { return imLine(w, v); });
    case Date:
        return listBlock(text, card, sources, kind, o.dates, p.dates,
            [&](const LabeledDate &v) { return dateLine(w, v); });
    case Photo:
        return p.imageData.isEmpty() ? QByteArray() : photoLine(w, p.imageData);
    case Categories: {
        if (updated.categories.isEmpty())
            return {};
        // Names are escaped one by one before joining, so a comma within a name stays distinct
        // from the commas between names.
        QList<QByteArray> names;
        for (const QString &name : updated.categories)
            names.append(escapeText(name));
        return w.line("CATEGORIES:" + names.join(','));
    }
    case Rev:
        return w.line("REV:" + revision.toUTC().toString(QStringLiteral("yyyyMMddTHHmmssZ")).toLatin1());
    case Unknown:
    case KindCount:
        break;
    }
    return {};
}

// Decides which kinds are rewritten; a field that is not compared here keeps its old lines
// whatever updated holds. forceName makes N and FN count as changed even when both names are
// equal.
std::array<bool, KindCount> changedKinds(const Fields &old, const Fields &updated, bool forceName)
{
    const AddressBookPerson &o = old.person;
    const AddressBookPerson &p = updated.person;
    // Value initialization sets every entry to false, so Unknown is never marked as changed.
    std::array<bool, KindCount> changed {};
    changed[Name] = forceName || o.firstName != p.firstName || o.lastName != p.lastName;
    changed[Nickname] = o.nickname != p.nickname;
    // QString compares null and empty as equal, but buildBlock writes "ORG:" for one and nothing
    // for the other, hence the separate null test.
    changed[Org] = o.organization != p.organization || o.organization.isNull() != p.organization.isNull()
        || o.department != p.department;
    changed[Title] = o.jobTitle != p.jobTitle;
    changed[Note] = o.note != p.note;
    changed[Birthday] = o.birthday != p.birthday;
    changed[Phone] = o.phones != p.phones;
    changed[Email] = o.emails != p.emails;
    changed[Url] = o.urls != p.urls;
    changed[Address] = o.addresses != p.addresses;
    changed[Im] = o.instantMessages != p.instantMessages;
    changed[Date] = o.dates != p.dates;
    changed[Photo] = o.imageData != p.imageData;
    changed[Categories] = old.categories != updated.categories;
    changed[Rev] = true;
    return changed;
}

QByteArray rewriteCard(const QByteArray &text, const Card &card, const Fields &updated,
    const QDateTime &revision, bool forceName)
{
    Sources sources;
    // The old fields are read from this same card, so the line indexes in sources fit the lists in
    // old.
    const Fields old = readCard(card, &sources);
    const std::array<bool, KindCount> changed = changedKinds(old, updated, forceName);
    Writer writer(card);
    std::array<QByteArray, KindCount> blocks;
    // Blocks are built before any output, in the order of kWriteOrder, so new group numbers follow
    // that order and not the order of lines in the card.
    for (const Kind kind : kWriteOrder) {
        if (changed[kind])
            blocks[kind] = buildBlock(kind, writer, text, card, sources, old, updated, revision);
    }

    QByteArray out = text.left(card.begin);
    out.reserve(text.size() + 1024);
    std::array<bool, KindCount> emitted {};
    for (int i = 0; i < card.lines.size(); ++i) {
        const Property &prop = card.lines[i];
        const Kind kind = sources.lineKinds[i];
        if (kind != Unknown && changed[kind]) {
            if (!emitted[kind])
                out += blocks[kind];
            emitted[kind] = true;
            continue;
        }
        // The last line is END:VCARD, so anything added after it would fall outside the card.
        if (i == card.lines.size() - 1) {
            // Properties the card did not have yet go right before its end.
            for (const Kind k : kWriteOrder) {
                if (changed[k] && !emitted[k])
                    out += blocks[k];
            }
        }
        out += text.mid(prop.begin, prop.end - prop.begin);
    }
    // Whatever follows the card in the file, further cards included, is carried over, as is the
    // text before card.begin.
    out += text.mid(card.end);
    return out;
}

} // namespace

// Working on single UTF-8 bytes cannot split a character, because the bytes of multi-byte
// sequences are all 0x80 or above and never equal the ASCII characters tested here.
QByteArray escapeText(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    QByteArray out;
    out.reserve(utf8.size() + 8);
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        const char c = utf8[i];
        switch (c) {
        case '\\':
            out.append("\\\\");
            break;
        case ',':
            out.append("\\,");
            break;
        case ';':
            out.append("\\;");
            break;
        case '\n':
            out.append("\\n");
            break;
        case '\r':
            // In a CR LF pair the CR is dropped and the LF writes the escape, so the pair gives
            // one "\n" and not two. A lone CR counts as a line break too.
            if (i + 1 < utf8.size() && utf8[i + 1] == '\n')
                break;
            out.append("\\n");
            break;
        default:
            out.append(c);
        }
    }
    return out;
}

// Without forceName, N and FN keep their bytes unless the first or last name changed; REV is
// replaced in any case.
QByteArray rewrite(const QByteArray &text, const Card &card, const Fields &updated, const QDateTime &revision)
{
    return rewriteCard(text, card, updated, revision, false);
}

// Starts from a card with no fields, so every field that is set differs from the old value and is
// inserted before END:VCARD in the order of kWriteOrder.
QByteArray create(const Fields &fields, const QDateTime &revision)
{
    QByteArray text = "BEGIN:VCARD\r\nVERSION:3.0\r\n";
    // The UID is written here because no kind stands for it, so rewriteCard would not add it.
    if (!fields.uid.isEmpty())
        text += fold("UID:" + escapeText(fields.uid), "\r\n");
    text += "END:VCARD\r\n";
    Card card;
    // Parsing supplies the line offsets and the version that rewriteCard works from.
    parse(text, &card);
    // Both versions require N and FN, so even a nameless person gets them.
    return rewriteCard(text, card, fields, revision, true);
}

} // namespace platform::vcard
