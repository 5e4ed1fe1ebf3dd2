/*
 * Reads a vCard into contact fields and writes changed fields back, copying the other lines byte
 * for byte. parse() cuts the text into logical lines with byte offsets, readCard() turns them into
 * Fields and notes in Sources which line gave what, and rewriteCard() compares old and new fields
 * and puts a fresh block in place of the lines of each changed kind. create() sends a minimal card
 * down the same path. A Card's offsets hold only for the text it was parsed from, so rewrite()
 * needs those same bytes.
 */
#include "platform/VCard.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <array>

namespace platform::vcard {

namespace {

// Built-in labels as the address book stores them.
const QString kMobile = QStringLiteral("_$!<Mobile>!$_");
const QString kHome = QStringLiteral("_$!<Home>!$_");
const QString kWork = QStringLiteral("_$!<Work>!$_");
const QString kMain = QStringLiteral("_$!<Main>!$_");
const QString kHomeFax = QStringLiteral("_$!<HomeFAX>!$_");
const QString kWorkFax = QStringLiteral("_$!<WorkFAX>!$_");
const QString kOtherFax = QStringLiteral("_$!<OtherFAX>!$_");
const QString kPager = QStringLiteral("_$!<Pager>!$_");
const QString kOther = QStringLiteral("_$!<Other>!$_");
const QString kIPhone = QStringLiteral("iPhone");
const QString kAnniversary = QStringLiteral("_$!<Anniversary>!$_");

// A birthday without a year is kept in this leap year, as address books do.
constexpr int kNoYear = 1604;

// What a line of the card stands for; the rewrite replaces the lines of a kind whose value changed.
enum Kind {
    // A rewrite copies lines of this kind unchanged. BEGIN, END, VERSION and UID fall here too,
    // because kindOf() does not list them.
    Unknown,
    Name,
    Nickname,
    Org,
    Title,
    Note,
    Birthday,
    Phone,
    Email,
    Url,
    Address,
    Im,
    Date,
    Photo,
    Categories,
    Rev,
    // The size of the arrays indexed by Kind, so it has to stay last.
    KindCount
};

// Kinds in the order a new card lists them.
constexpr std::array kWriteOrder { Name, Nickname, Org, Title, Phone, Email, Address, Url, Im, Birthday, Date,
    Note, Categories, Photo, Rev };

// Instant-message properties of version 3.0 writers, by service.
const QHash<QByteArray, QString> &imPropertyServices()
{
    // Keys are upper case because parseLine() upper-cases property names. Two names may give one
    // service, as X-GTALK and X-GOOGLE-TALK do. The table serves reading; imLine() writes new
    // entries as IMPP.
    static const QHash<QByteArray, QString> services {
        { "X-AIM", QStringLiteral("AIM") },
        { "X-ICQ", QStringLiteral("ICQ") },
        { "X-JABBER", QStringLiteral("Jabber") },
        { "X-MSN", QStringLiteral("MSN") },
        { "X-YAHOO", QStringLiteral("Yahoo") },
        { "X-SKYPE", QStringLiteral("Skype") },
        { "X-SKYPE-USERNAME", QStringLiteral("Skype") },
        { "X-QQ", QStringLiteral("QQ") },
        { "X-GTALK", QStringLiteral("GoogleTalk") },
        { "X-GOOGLE-TALK", QStringLiteral("GoogleTalk") },
        { "X-GADUGADU", QStringLiteral("GaduGadu") },
    };
    return services;
}

// IMPP URI schemes and their services, both ways.
const QList<QPair<QByteArray, QString>> &imSchemes()
{
    // Searched by scheme when reading and by service when writing. A service without an entry,
    // such as GaduGadu, is written under the scheme "im", and its name survives in X-SERVICE-TYPE.
    static const QList<QPair<QByteArray, QString>> schemes {
        { "aim", QStringLiteral("AIM") },
        { "xmpp", QStringLiteral("Jabber") },
        { "msnim", QStringLiteral("MSN") },
        { "ymsgr", QStringLiteral("Yahoo") },
        { "icq", QStringLiteral("ICQ") },
        { "skype", QStringLiteral("Skype") },
        { "qq", QStringLiteral("QQ") },
        { "gtalk", QStringLiteral("GoogleTalk") },
    };
    return schemes;
}

Kind kindOf(const QByteArray &name)
{
    // N and FN share a kind, so a changed name replaces both lines together and they cannot drift
    // apart. The three date properties share one in the same way because they feed the same list.
    static const QHash<QByteArray, Kind> kinds {
        { "N", Name },
        { "FN", Name },
        { "NICKNAME", Nickname },
        { "ORG", Org },
        { "TITLE", Title },
        { "NOTE", Note },
        { "BDAY", Birthday },
        { "TEL", Phone },
        { "EMAIL", Email },
        { "URL", Url },
        { "ADR", Address },
        { "IMPP", Im },
        { "ANNIVERSARY", Date },
        { "X-ANNIVERSARY", Date },
        { "X-ABDATE", Date },
        { "PHOTO", Photo },
        { "CATEGORIES", Categories },
        { "REV", Rev },
    };
    const auto it = kinds.constFind(name);
    if (it != kinds.constEnd())
        return it.value();
    return imPropertyServices().contains(name) ? Im : Unknown;
}

// Lines that only describe the property of their group.
bool isGroupAttachment(const QByteArray &name)
{
    // Compared in upper case, as parseLine() stores names, although Writer spells the first one
    // X-ABLabel.
    return name == "X-ABLABEL" || name == "X-ABADR";
}

QString nullIfEmpty(const QString &text)
{
    // Makes a component that is present but empty read the same as one that is absent.
    return text.isEmpty() ? QString() : text;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

QByteArray decodeQuotedPrintable(const QByteArray &value)
{
    QByteArray out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        // An "=" without two hex digits after it is kept as text. "=C3=A9" gives the bytes C3 and
        // A9, since 12 * 16 + 3 is 195 and 10 * 16 + 9 is 169; the result is still UTF-8 bytes,
        // not characters.
        if (value[i] == '=' && i + 2 < value.size()) {
            const int hi = hexValue(value[i + 1]);
            const int lo = hexValue(value[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out.append(char(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        out.append(value[i]);
    }
    return out;
}

bool headerSaysQuotedPrintable(const QByteArray &logical)
{
    // Looks only before the first colon, so a value that happens to contain the words does not
    // count. A line without a colon is taken as header throughout.
    const qsizetype colon = logical.indexOf(':');
    const QByteArray header = colon < 0 ? logical : logical.left(colon);
    return header.toUpper().contains("QUOTED-PRINTABLE");
}

// Splits at `separator`, except inside double quotes (parameters) or after a backslash (values).
enum class Shield { Quotes, Escapes };
// Quotes and backslashes stay in the parts, so the caller still has to unquote or unescape each
// one. With Escapes, "Lee\;Jr;Ann" split at ";" gives "Lee\;Jr" and "Ann". There is at least one
// part, even for empty text.
QList<QByteArray> splitAt(const QByteArray &text, char separator, Shield shield)
{
    QList<QByteArray> parts;
    QByteArray current;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (shield == Shield::Quotes && c == '"')
            quoted = !quoted;
        if (shield == Shield::Escapes && c == '\\' && i + 1 < text.size()) {
            // The backslash and the byte after it are copied as a pair, so an escaped backslash
            // cannot shield the separator that follows it: "a\\;b" still splits after the second
            // backslash.
            current.append(c);
            current.append(text[++i]);
        } else if (c == separator && !quoted) {
            parts.append(current);
            current.clear();
        } else {
            current.append(c);
        }
    }
    parts.append(current);
    return parts;
}

QByteArray unquote(QByteArray value)
{
    if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
        return value.mid(1, value.size() - 2);
    return value;
}

Parameter parseParameter(const QByteArray &text)
{
    Parameter param;
    const qsizetype eq = text.indexOf('=');
    if (eq < 0) {
        // Version 2.1 names types and encodings without a parameter name.
        const QByteArray bare = text.trimmed().toUpper();
        static const QSet<QByteArray> encodings { "QUOTED-PRINTABLE", "BASE64", "B", "8BIT", "7BIT" };
        // So "TEL;CELL:1" reads as TYPE=CELL, and "NOTE;QUOTED-PRINTABLE:x" as an ENCODING.
        param.name = encodings.contains(bare) ? QByteArray("ENCODING") : QByteArray("TYPE");
        param.values.append(bare);
        return param;
    }
    param.name = text.left(eq).trimmed().toUpper();
    // Only the parameter's name is upper-cased; the values keep their case, and code that compares
    // them folds it first. Commas inside quotes do not split, so TYPE="home,fax" arrives as one
    // value, which typesOf() divides later.
    for (const QByteArray &value : splitAt(text.mid(eq + 1), ',', Shield::Quotes))
        param.values.append(unquote(value));
    return param;
}

// Splits one unfolded line into group, name, parameters and value; false when it has no value.
bool parseLine(const QByteArray &logical, Property *prop)
{
    qsizetype i = 0;
    // The name ends at the first ";" or ":". In "item1.TEL;TYPE=CELL:5" the token is "item1.TEL",
    // which the dot divides into group "item1" and name "TEL". The group keeps its case here, so
    // comparisons of groups must ignore case.
    while (i < logical.size() && logical[i] != ';' && logical[i] != ':')
        ++i;
    if (i >= logical.size())
        return false;
    const QByteArray nameToken = logical.left(i).trimmed();
    const qsizetype dot = nameToken.indexOf('.');
    if (dot >= 0) {
        prop->group = nameToken.left(dot);
        prop->name = nameToken.mid(dot + 1).toUpper();
    } else {
        prop->name = nameToken.toUpper();
    }
    if (prop->name.isEmpty())
        return false;
    while (i < logical.size() && logical[i] == ';') {
        const qsizetype start = ++i;
        bool quoted = false;
        // A ";" or ":" inside quotes belongs to the parameter. The loop stops on the delimiter
        // itself: a ";" begins another round and a ":" ends the header. An empty parameter, as in
        // "TEL;;CELL:5", is skipped.
        while (i < logical.size() && (quoted || (logical[i] != ';' && logical[i] != ':'))) {
            if (logical[i] == '"')
                quoted = !quoted;
            ++i;
        }
        if (i > start)
            prop->params.append(parseParameter(logical.mid(start, i - start)));
    }
    // Reaching the end here means the header never closed, for instance after an unbalanced quote.
    // The line then counts as unparsed and survives a rewrite as it stands.
    if (i >= logical.size() || logical[i] != ':')
        return false;
    prop->value = logical.mid(i + 1);
    // Quoted-printable is undone here, before any splitting or unescaping, so later code sees
    // plain bytes. Base64 is left alone until decodePhoto().
    for (const QByteArray &encoding : prop->paramValues("ENCODING")) {
        if (encoding.toUpper() == "QUOTED-PRINTABLE")
            prop->value = decodeQuotedPrintable(prop->value);
    }
    return true;
}

QSet<QByteArray> typesOf(const Property &prop)
{
    QSet<QByteArray> types;
    for (const QByteArray &value : prop.paramValues("TYPE")) {
        // A quoted list such as TYPE="home,fax" is still one value at this point, so it is split
        // again. Lower case makes HOME and home the same type.
        for (const QByteArray &type : value.split(','))
            types.insert(type.trimmed().toLower());
    }
    return types;
}

QString phoneLabel(const QSet<QByteArray> &types)
{
    // The order of these tests decides when several types are present. "IPHONE,CELL" must meet the
    // iPhone test before the mobile one, and "HOME,FAX" the fax test before the home one. With no
    // known type the label is null, meaning the line names none.
    if (types.contains("iphone"))
        return kIPhone;
    if (types.contains("fax"))
        return types.contains("home") ? kHomeFax : types.contains("work") ? kWorkFax : kOtherFax;
    if (types.contains("cell") || types.contains("mobile"))
        return kMobile;
    if (types.contains("pager"))
        return kPager;
    if (types.contains("main"))
        return kMain;
    if (types.contains("home"))
        return kHome;
    if (types.contains("work"))
        return kWork;
    if (types.contains("other"))
        return kOther;
    return {};
}

QString placeLabel(const QSet<QByteArray> &types)
{
    if (types.contains("home"))
        return kHome;
    if (types.contains("work"))
        return kWork;
    if (types.contains("other"))
        return kOther;
    return {};
}

QByteArray imageMimeType(const QByteArray &data)
{
    // Judges the picture by its first bytes, not by what the card claims; data that is neither PNG
    // nor GIF is called JPEG. The result is the bare subtype, which photoLine() puts into a data
    // URL or upper-cases for TYPE.
    if (data.startsWith("\x89PNG"))
        return "png";
    if (data.startsWith("GIF8"))
        return "gif";
    return "jpeg";
}

QByteArray decodePhoto(const Property &prop)
{
    const QByteArray value = prop.value.trimmed();
    if (value.startsWith("data:")) {
        const qsizetype comma = value.indexOf(',');
        // Data URLs in another encoding give an empty picture. Old and new picture are then both
        // empty unless the caller sets one, so changedKinds() sees no change and the PHOTO line
        // stays in the card.
        if (comma < 0 || !value.left(comma).contains(";base64"))
            return {};
        return QByteArray::fromBase64(value.mid(comma + 1));
    }
    for (const QByteArray &encoding : prop.paramValues("ENCODING")) {
        const QByteArray upper = encoding.toUpper();
        if (upper == "B" || upper == "BASE64")
            return QByteArray::fromBase64(value);
    }
    return {}; // a link to a picture elsewhere is not fetched
}

// Where each element of the person's lists came from, for the rewrite.
struct Sources
{
    // elements[Phone][1] is the index in Card::lines of the second phone. The lists of the other
    // kinds stay empty.
    std::array<QList<int>, KindCount> elements; // per list kind: the line of each element in order
    QList<Kind> lineKinds; // per line of the card
    QList<QByteArray> nameComponents; // the raw components of the first N
};

// Fills Fields from the card and records each line's origin in sources. For fields that hold one
// value the first line counts and later ones are ignored, while phones, addresses and the like
// gather one element per line, and categories from several lines are merged without repeats.
Fields readCard(const Card &card, Sources *sources)
{
    Fields f;
    AddressBookPerson &p = f.person;
    QString formattedName;
    bool haveName = false;
    bool haveNickname = false, haveOrg = false, haveTitle = false, haveNote = false, haveBirthday = false;
    bool havePhoto = false;

    // Lines of a group that describe its property: labels and address country codes.
    QHash<QByteArray, QString> groupLabels;
    QHash<QByteArray, QString> groupCountryCodes;
    QHash<QByteArray, int> groupPrimary;
    // A first pass is needed because a group's label may stand after the property it describes.
    // Group names are lower-cased so that "Item1" and "item1" meet. The first line of a known kind
    // becomes the group's primary.
    for (int i = 0; i < card.lines.size(); ++i) {
        const Property &prop = card.lines[i];
        if (!prop.parsed || prop.group.isEmpty())
            continue;
        const QByteArray group = prop.group.toLower();
        if (prop.name == "X-ABLABEL")
            groupLabels.insert(group, unescapeText(prop.value));
        else if (prop.name == "X-ABADR")
            groupCountryCodes.insert(group, unescapeText(prop.value));
        else if (kindOf(prop.name) != Unknown && !groupPrimary.contains(group))
            groupPrimary.insert(group, i);
    }

    // Starts with one entry per line. Unparsed lines, such as overlong ones and those of nested
    // cards, keep Unknown and so pass through a rewrite untouched.
    sources->lineKinds.fill(Unknown, card.lines.size());
    for (int i = 0; i < card.lines.size(); ++i) {
        const Property &prop = card.lines[i];
        if (!prop.parsed)
            continue;
        const QByteArray group = prop.group.toLower();
        if (isGroupAttachment(prop.name)) {
            const auto primary = groupPrimary.constFind(group);
            // A label takes the kind of the property it describes, so both are replaced together.
            // If "item1.TEL" changes, "item1.X-ABLabel" goes with it instead of staying behind
            // alone. A label whose group has no known property stays Unknown and is kept.
            if (primary != groupPrimary.constEnd())
                sources->lineKinds[i] = kindOf(card.lines[primary.value()].name);
            continue;
        }
        const Kind kind = kindOf(prop.name);
        sources->lineKinds[i] = kind;
        // A label line in the group wins over the TYPE parameters: "item1.TEL;TYPE=HOME" with the
        // label "Cabin" is shown as "Cabin".
        const QString groupLabel = prop.group.isEmpty() ? QString() : groupLabels.value(group);
        const auto labelOr
            = [&](const QString &fromTypes) { return groupLabel.isNull() ? fromTypes : groupLabel; };
        switch (kind) {
        case Name:
            if (prop.name == "N" && !haveName) {
                haveName = true;
                // The raw components are kept, still escaped, so that nameBlock() can write back
                // the parts this code does not read.
                sources->nameComponents = splitUnescaped(prop.value, ';');
                const auto &c = sources->nameComponents;
                p.lastName = nullIfEmpty(c.size() > 0 ? unescapeText(c[0]) : QString());
                p.firstName = nullIfEmpty(c.size() > 1 ? unescapeText(c[1]) : QString());
            } else if (prop.name == "FN" && formattedName.isNull()) {
                formattedName = unescapeText(prop.value);
            }
            break;
        case Nickname:
            if (!haveNickname) {
                haveNickname = true;
                p.nickname = nullIfEmpty(unescapeText(splitUnescaped(prop.value, ',').value(0)));
            }
            break;
        case Org:
            if (!haveOrg) {
                haveOrg = true;
                const QList<QByteArray> c = splitUnescaped(prop.value, ';');
                // A card may name an organisation that is empty; that differs from naming none.
                p.organization = unescapeText(c.value(0));
                if (p.organization.isNull())
                    p.organization = QLatin1String("");
                p.department = nullIfEmpty(unescapeText(c.value(1)));
            }
            break;
        case Title:
            if (!haveTitle) {
                haveTitle = true;
                p.jobTitle = nullIfEmpty(unescapeText(prop.value));
            }
            break;
        case Note:
            if (!haveNote) {
                haveNote = true;
                p.note = nullIfEmpty(unescapeText(prop.value));
            }
            break;
        case Birthday:
            if (!haveBirthday) {
                haveBirthday = true;
                p.birthday = parseDate(prop.value);
            }
            break;
        case Phone: {
            QString number = unescapeText(prop.value).trimmed();
            if (number.startsWith(QLatin1String("tel:"), Qt::CaseInsensitive))
                number = number.mid(4);
            p.phones.append({ labelOr(phoneLabel(typesOf(prop))), number });
            // The person's list and the list of line indexes must grow together, because
            // listBlock() uses a position in one to look up the line in the other. The same holds
            // for emails, URLs, addresses, messages and dates.
            sources->elements[Phone].append(i);
            break;
        }
        case Email:
            p.emails.append({ labelOr(placeLabel(typesOf(prop))), unescapeText(prop.value).trimmed() });
            sources->elements[Email].append(i);
            break;
        case Url:
            p.urls.append({ labelOr(placeLabel(typesOf(prop))), unescapeText(prop.value).trimmed() });
            sources->elements[Url].append(i);
            break;
        case Address: {
            // Components 0 and 1 are not read; the street is component 2. value() returns an empty
            // part when the card gives fewer than seven.
            const QList<QByteArray> c = splitUnescaped(prop.value, ';');
            PostalAddress address;
            address.label = labelOr(placeLabel(typesOf(prop)));
            address.street = nullIfEmpty(unescapeText(c.value(2)));
            address.city = nullIfEmpty(unescapeText(c.value(3)));
            address.state = nullIfEmpty(unescapeText(c.value(4)));
            address.postalCode = nullIfEmpty(unescapeText(c.value(5)));
            address.country = nullIfEmpty(unescapeText(c.value(6)));
            address.countryCode
                = prop.group.isEmpty() ? QString() : nullIfEmpty(groupCountryCodes.value(group));
            p.addresses.append(address);
            sources->elements[Address].append(i);
            break;
        }
        case Im: {
            InstantMessageAddress im;
            im.label = labelOr(placeLabel(typesOf(prop)));
            const QString value = unescapeText(prop.value).trimmed();
            if (prop.name == "IMPP") {
                const qsizetype colon = value.indexOf(u':');
                const QByteArray scheme = colon < 0 ? QByteArray() : value.left(colon).toLatin1().toLower();
                im.username = colon < 0 ? value : value.mid(colon + 1);
                const QByteArrayList serviceType = prop.paramValues("X-SERVICE-TYPE");
                // A service named outright goes before one derived from the scheme, which fills in
                // only while the service is empty: "IMPP:xmpp:ann@example" has none and becomes
                // Jabber through the table.
                if (!serviceType.isEmpty())
                    im.service = QString::fromUtf8(serviceType.first());
                for (const auto &[knownScheme, service] : imSchemes()) {
                    if (im.service.isEmpty() && scheme == knownScheme)
                        im.service = service;
                }
            } else {
                im.username = value;
                im.service = imPropertyServices().value(prop.name);
            }
            im.username = nullIfEmpty(im.username);
            im.service = nullIfEmpty(im.service);
            p.instantMessages.append(im);
            sources->elements[Im].append(i);
            break;
        }
        case Date: {
            // X-ABDATE says nothing about its meaning, so without a label line its label stays
            // null. The anniversary properties name themselves and fall back to the built-in
            // label.
            const QString label = prop.name == "X-ABDATE" ? groupLabel : labelOr(kAnniversary);
            p.dates.append({ label, parseDate(prop.value) });
            sources->elements[Date].append(i);
            break;
        }
        case Photo:
            if (!havePhoto) {
                havePhoto = true;
                p.imageData = decodePhoto(prop);
            }
            break;
        case Categories:
            for (const QByteArray &category : splitUnescaped(prop.value, ',')) {
                const QString name = unescapeText(category).trimmed();
                if (!name.isEmpty() && !f.categories.contains(name))
                    f.categories.append(name);
            }
            break;
        case Rev:
            f.revision = parseTimestamp(prop.value);
            break;
        case Unknown:
        case KindCount:
            // UID has no kind of its own: it is read here, but a rewrite copies its line and
            // ignores a changed uid.
            if (prop.name == "UID")
                f.uid = unescapeText(prop.value).trimmed();
            break;
        }
    }
    // A card that names the person only in FN (version 4.0 lets N go) shows that name, unless it is the
    // organisation's name of a company card.
    if (p.firstName.isEmpty() && p.lastName.isEmpty() && !formattedName.trimmed().isEmpty()
        && formattedName != p.organization)
        p.firstName = formattedName.trimmed();
    return f;
}

// ---- writing ----

bool isVersion4(const Card &card)
{
    return card.version.startsWith('4');
}

QByteArray typeParam(const QByteArray &types, bool v4)
{
    // A label without types yields no parameter at all, not an empty TYPE. Version 4 gets the
    // types in lower case, as in ";TYPE=home,fax".
    return types.isEmpty() ? QByteArray() : ";TYPE=" + (v4 ? types.toLower() : types);
}

QByteArray phoneTypes(const QString &label)
{
    // The counterpart of phoneLabel(): each entry must read back as the same label. A label
    // missing here gives no types, which makes Writer::labelled() store it as text in a group.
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
    // A fold adds at most three bytes, CR, LF and a space, which is what the 3 allows for.
    out.reserve(line.size() + line.size() / kWidth * 3 + eol.size());
    qsizetype pos = 0;
    qsizetype width = kWidth;
    // The leading space counts toward the width of a continued line, so later pieces hold 74
    // bytes. A line of 160 ASCII bytes becomes pieces of 75, 74 and 11.
    while (line.size() - pos > width) {
        qsizetype cut = pos + width;
        // Bytes of the form 10xxxxxx continue a character, so the cut moves back to that
        // character's first byte. Stopping at pos + 1 guarantees progress even on malformed text.
        while (cut > pos + 1 && (uchar(line[cut]) & 0xC0) == 0x80)
            --cut;
        out.append(line.constData() + pos, cut - pos);
        out.append(eol);
        out.append(' ');
        pos = cut;
        width = kWidth - 1;
    }
    out.append(line.constData() + pos, line.size() - pos);
    out.append(eol);
    return out;
}

// Formats new lines in the version and line ending of one card, and hands out group names that are
// free in it. One Writer has to serve a whole rewrite, because a second one would begin again at
// the same number and join unrelated lines into one group.
class Writer
{
public:
    explicit Writer(const Card &card)
        : m_v4(isVersion4(card))
        , m_eol(card.eol)
    {
        // New groups are numbered after every group the card already uses.
        static const QRegularExpression item(
            QStringLiteral("^item(\\d+)$"), QRegularExpression::CaseInsensitiveOption);
        for (const Property &prop : card.lines) {
            const auto match = item.match(QString::fromLatin1(prop.group));
            // With item1 and item4 in the card, the first new group is item5. Gaps are not reused,
            // and groups with other names do not count.
            if (match.hasMatch())
                m_nextItem = qMax(m_nextItem, match.captured(1).toInt() + 1);
        }
    }

    bool v4() const { return m_v4; }

    QByteArray line(const QByteArray &content) const { return fold(content, m_eol); }

    // A property with a label: built-in labels as types, any other label in a group of its own.
    QByteArray labelled(const QByteArray &name, const QString &label, const QByteArray &types,
        const QByteArray &value, const QByteArray &extraGroupLine = {})
    {
        // A group is needed when the label cannot be expressed as types or when a companion line
        // must be tied to the property. The label "School" on a phone gives "item5.TEL:..." and
        // "item5.X-ABLabel:School"; a null label with no companion gives a plain line.
        const bool needsGroup = (!label.isNull() && types.isEmpty()) || !extraGroupLine.isEmpty();
        if (!needsGroup)
            return line(name + typeParam(types, m_v4) + ':' + value);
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
    QByteArray m_eol;
    int m_nextItem = 1;
};

QByteArray formattedName(const AddressBookPerson &p)
{
    // One Han character in either part is enough to choose the family-first form.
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
    // With one part missing the other stands alone, without a stray space. A contact with neither
    // is shown under its organisation, and readCard() recognises that case by comparing FN with
    // the organisation, so the company name does not come back as a first name.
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
        // The types are passed as empty on purpose: labelled() opens a group for a label only when
        // there are none. INTERNET is then put into the finished line for versions before 4.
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
    // The two leading semicolons leave components 0 and 1 empty, so the street lands at index 2,
    // where readCard() looks for it.
    const QByteArray value = ";;" + escapeText(a.street) + ';' + escapeText(a.city) + ';'
        + escapeText(a.state) + ';' + escapeText(a.postalCode) + ';' + escapeText(a.country);
    const QByteArray countryCode
        = a.countryCode.isEmpty() ? QByteArray() : "X-ABADR:" + escapeText(a.countryCode);
    // A country code forces a group even when the label fits into TYPE. Home with code "us" gives
    // "item1.ADR;TYPE=HOME:..." and "item1.X-ABADR:us", with no label line.
    return w.labelled("ADR", a.label, placeTypes(a.label), value, countryCode);
}

QByteArray imLine(Writer &w, const InstantMessageAddress &im)
{
    QByteArray scheme = "im";
    for (const auto &[knownScheme, service] : imSchemes()) {
        if (service == im.service)
            scheme = knownScheme;
    }
    QByteArray name = "IMPP";
    if (!im.service.isEmpty()) {
        QByteArray service = im.service.toUtf8();
        // A double quote inside the name would end the quoted parameter early, so quotes are
        // dropped.
        service.replace('"', "");
        name += ";X-SERVICE-TYPE=\"" + service + '"';
    }
    return w.labelled(name, im.label, placeTypes(im.label), scheme + ':' + escapeText(im.username));
}

QByteArray dateLine(Writer &w, const LabeledDate &date)
{
    const QByteArray text = dateText(date.date, w.v4());
    // Version 4 has a property for anniversaries. Elsewhere the date becomes an X-ABDATE whose
    // group label carries the meaning, and readCard() finds it there again.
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
    // Marking matches as used lets equal elements claim different lines. If the card lists the
    // same number twice and the update does too, each copy keeps its own line; if the update lists
    // it once, the second line is left out.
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
    // Copies the original bytes, folding and unread parameters included, so an element that did
    // not change is not reformatted when its neighbours do.
    QByteArray out = text.mid(main.begin, main.end - main.begin);
    if (!out.endsWith('\n'))
        out += card.eol;
    if (main.group.isEmpty())
        return out;
    for (int i = 0; i < card.lines.size(); ++i) {
        const Property &prop = card.lines[i];
        // Besides the group, the kind has to agree: a label counts toward the first known property
        // of its group, so a property of another kind sharing that group must not take it along.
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

template<typename T, typename Make>
QByteArray listBlock(const QByteArray &text, const Card &card, const Sources &sources, Kind kind,
    const QList<T> &old, const QList<T> &updated, Make make)
{
    // Builds the lines of a list in the order of the updated list. Going from A, B to B, C copies
    // the bytes of B, makes a new line for C and leaves A out. An empty list gives an empty block,
    // which removes the kind from the card.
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
    // Pads to the five parts of N, so a new card for Ann Lee gets "N:Lee;Ann;;;". The kept parts
    // are already escaped and must not be escaped again; only the two replaced ones are.
    while (components.size() < 5)
        components.append(QByteArray());
    components[0] = escapeText(p.lastName);
    components[1] = escapeText(p.firstName);
    return w.line("N:" + components.join(';')) + w.line("FN:" + formattedName(p));
}

// Returns the complete replacement for the lines of one kind. An empty result is meaningful:
// rewriteCard() still drops the old lines, and that is how a cleared field disappears. Name and
// Rev give lines in any case.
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
        // A null organisation with a department still needs the line, as "ORG:;Sales", to keep the
        // department in second place. An organisation that is empty but not null is written as a
        // bare "ORG:".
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
        QList<QByteArray> names;
        for (const QString &name : updated.categories)
            names.append(escapeText(name));
        return w.line("CATEGORIES:" + names.join(','));
    }
    case Rev:
        // Converted to UTC first, because the trailing Z in the format is literal text and states
        // that zone.
        return w.line("REV:" + revision.toUTC().toString(QStringLiteral("yyyyMMddTHHmmssZ")).toLatin1());
    case Unknown:
    case KindCount:
        break;
    }
    return {};
}

// Compares the fields as the card reads now with the wanted ones. A kind left false keeps its
// lines as they are, so a new field in Fields needs an entry here or its edits will not reach the
// card.
std::array<bool, KindCount> changedKinds(const Fields &old, const Fields &updated, bool forceName)
{
    const AddressBookPerson &o = old.person;
    const AddressBookPerson &p = updated.person;
    std::array<bool, KindCount> changed {};
    changed[Name] = forceName || o.firstName != p.firstName || o.lastName != p.lastName;
    changed[Nickname] = o.nickname != p.nickname;
    // QString treats null and empty as equal, so the null test is what notices a change between no
    // organisation and an empty one.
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
    // A rewrite sets a new revision even when nothing else differs.
    changed[Rev] = true;
    return changed;
}

QByteArray rewriteCard(const QByteArray &text, const Card &card, const Fields &updated,
    const QDateTime &revision, bool forceName)
{
    Sources sources;
    const Fields old = readCard(card, &sources);
    const std::array<bool, KindCount> changed = changedKinds(old, updated, forceName);
    Writer writer(card);
    std::array<QByteArray, KindCount> blocks;
    // The blocks are finished before any output, so new groups are numbered in kWriteOrder,
    // whatever order the card's own lines have.
    for (const Kind kind : kWriteOrder) {
        if (changed[kind])
            blocks[kind] = buildBlock(kind, writer, text, card, sources, old, updated, revision);
    }

    // Whatever stands before the card, such as a byte-order mark, is carried over; the text after
    // it is added at the end.
    QByteArray out = text.left(card.begin);
    out.reserve(text.size() + 1024);
    std::array<bool, KindCount> emitted {};
    for (int i = 0; i < card.lines.size(); ++i) {
        const Property &prop = card.lines[i];
        const Kind kind = sources.lineKinds[i];
        if (kind != Unknown && changed[kind]) {
            // The first line of a changed kind marks the place of the whole new block and the
            // later ones vanish. Three TEL lines around a NOTE therefore become one run of phones
            // at the position of the first.
            if (!emitted[kind])
                out += blocks[kind];
            emitted[kind] = true;
            continue;
        }
        // The last line is END:VCARD, which is of kind Unknown, so the branch above never skips it
        // and this point is reached for a parsed card.
        if (i == card.lines.size() - 1) {
            // Properties the card did not have yet go right before its end.
            for (const Kind k : kWriteOrder) {
                if (changed[k] && !emitted[k])
                    out += blocks[k];
            }
        }
        out += text.mid(prop.begin, prop.end - prop.begin);
    }
    out += text.mid(card.end);
    return out;
}

} // namespace

QList<QByteArray> Property::paramValues(const QByteArray &paramName) const
{
    QList<QByteArray> values;
    for (const Parameter &param : params) {
        // Names are stored in upper case, so paramName must be too. Repeated parameters add up:
        // "TYPE=HOME;TYPE=FAX" gives the same values as "TYPE=HOME,FAX".
        if (param.name == paramName)
            values += param.values;
    }
    return values;
}

QString unescapeText(const QByteArray &value)
{
    if (!value.contains('\\'))
        return QString::fromUtf8(value);
    QByteArray out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const char c = value[i];
        // A backslash at the very end has nothing to escape and stays. Working on bytes is sound
        // because the bytes of a multi-byte UTF-8 character are 0x80 or above and cannot be
        // mistaken for a backslash.
        if (c != '\\' || i + 1 >= value.size()) {
            out.append(c);
            continue;
        }
        const char next = value[++i];
        switch (next) {
        case 'n':
        case 'N':
            out.append('\n');
            break;
        case ',':
        case ';':
        case '\\':
        case ':':
            out.append(next);
            break;
        default:
            // Not an escape of the format: the backslash is part of the text.
            out.append('\\');
            out.append(next);
        }
    }
    return QString::fromUtf8(out);
}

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
            // In a CR LF pair the CR is dropped and the LF writes the "\n" in the next round, so
            // the pair yields one break. A lone CR counts as a break itself. A raw break left in
            // the value would end the content line.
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

QList<QByteArray> splitUnescaped(const QByteArray &value, char separator)
{
    return splitAt(value, separator, Shield::Escapes);
}

QDateTime parseTimestamp(const QByteArray &value)
{
    static const QRegularExpression form(
        QStringLiteral("^(\\d{4})-?(\\d{2})-?(\\d{2})(?:T(\\d{2}):?(\\d{2})(?::?(\\d{2}))?(?:[.,]\\d+)?)?(Z|["
                       "+-]\\d{2}(?::?\\d{2})?)?$"));
    // Accepts the forms with and without separators, such as "20240131T081500Z" and "2024-01-31".
    // A fraction of a second is matched but not kept.
    const auto m = form.match(QString::fromLatin1(value.trimmed()));
    if (!m.hasMatch())
        return {};
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    // Groups that did not match convert to 0, so a date alone becomes midnight. Values out of
    // range, such as month 13, pass the pattern and are refused by the validity test below.
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
    if (!date.isValid() || !time.isValid())
        return {};
    const QString zone = m.captured(7);
    if (zone.isEmpty())
        return QDateTime(date, time); // local time, as the format says for a time without zone
    if (zone == QLatin1String("Z"))
        return QDateTime(date, time, Qt::UTC);
    QString digits = zone.mid(1);
    digits.remove(u':');
    // Both "+0830" and "+08:30" come down to "0830": 8 * 60 + 30 = 510 minutes, or 30600 seconds.
    // "-05" has no minutes and gives -18000 seconds.
    const int minutes = digits.left(2).toInt() * 60 + digits.mid(2).toInt();
    return QDateTime(date, time, Qt::OffsetFromUTC, (zone.startsWith(u'-') ? -minutes : minutes) * 60);
}

QDate parseDate(const QByteArray &raw)
{
    const QByteArray value = raw.trimmed();
    static const QRegularExpression noYear(QStringLiteral("^--(\\d{2})-?(\\d{2})$"));
    const auto m = noYear.match(QString::fromLatin1(value));
    // "--0229" is accepted because 1604 has a 29 February.
    if (m.hasMatch())
        return QDate(kNoYear, m.captured(1).toInt(), m.captured(2).toInt());
    // The date is taken as written, in the value's own zone: "1980-02-03T23:30:00Z" stays 3
    // February wherever the program runs.
    return parseTimestamp(value).date();
}

// Reads the first card in the text. On success *card is replaced; on failure it is left as it was,
// because the work is done on a local copy.
bool parse(const QByteArray &text, Card *card, const LogSink &log)
{
    const auto report = [&](const QString &line) {
        if (log)
            log(line);
    };
    Card c;
    const qsizetype firstBreak = text.indexOf('\n');
    // The first line break decides the ending for new lines; text without any break gets LF.
    c.eol = firstBreak > 0 && text[firstBreak - 1] == '\r' ? QByteArray("\r\n") : QByteArray("\n");
    const qsizetype n = text.size();
    // Files saved by some desktop programs start with a UTF-8 byte-order mark.
    qsizetype pos = text.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    int depth = 0;
    while (pos < n) {
        const qsizetype lineBegin = pos;
        QByteArray logical;
        bool tooLong = false;
        bool skipLead = false;
        // Gathers one logical line from its physical ones. lineBegin and pos span the raw bytes,
        // breaks and folds included, while logical holds the joined content without them.
        for (;;) {
            const qsizetype nl = text.indexOf('\n', pos);
            const qsizetype next = nl < 0 ? n : nl + 1;
            qsizetype contentEnd = nl < 0 ? n : nl;
            if (contentEnd > pos && text[contentEnd - 1] == '\r')
                --contentEnd;
            // A folded line loses exactly one leading space or tab; further ones are content.
            // qMin() covers a continuation that has nothing after that character.
            const qsizetype contentBegin = qMin(contentEnd, pos + (skipLead ? 1 : 0));
            if (!tooLong) {
                // An overlong line is still followed through its folds, though no longer
                // collected, so that it remains one entry with correct offsets and can be copied
                // in a rewrite.
                if (logical.size() + (contentEnd - contentBegin) > kMaxLineBytes) {
                    tooLong = true;
                    logical.clear();
                } else {
                    logical.append(text.constData() + contentBegin, contentEnd - contentBegin);
                }
            }
            pos = next;
            // Version 2.1 continues a quoted-printable value on the next line after a "=".
            if (!tooLong && pos < n && logical.endsWith('=') && headerSaysQuotedPrintable(logical)) {
                // The "=" is only the mark of the soft break. The next line is joined in full,
                // without dropping a leading space, since this is not a fold. Base64 values may
                // end in "=" as well, which is why the header is checked first.
                logical.chop(1);
                skipLead = false;
                continue;
            }
            if (pos < n && (text[pos] == ' ' || text[pos] == '\t')) {
                skipLead = true;
                continue;
            }
            break;
        }
        Property prop;
        prop.begin = lineBegin;
        prop.end = pos;
        if (tooLong) {
            prop.parsed = false;
            report(QStringLiteral("vCard line over %1 bytes left unread").arg(kMaxLineBytes));
        } else if (logical.trimmed().isEmpty() || !parseLine(logical, &prop)) {
            prop.parsed = false;
        }
        const bool isBegin = prop.parsed && prop.name == "BEGIN" && prop.value.trimmed().toUpper() == "VCARD";
        const bool isEnd = prop.parsed && prop.name == "END" && prop.value.trimmed().toUpper() == "VCARD";
        // Lines before BEGIN are not stored. A stray END out here is skipped too, so depth cannot
        // fall below zero.
        if (depth == 0) {
            if (!isBegin)
                continue; // text around the card
            c.begin = lineBegin;
        }
        // For a card inside a card, the outer BEGIN gives depth 1, the inner one 2, the inner END
        // returns to 1 and the outer END to 0. The test below marks the inner lines unparsed,
        // including the inner END, which is the case of an END that leaves depth at 1.
        if (isBegin)
            ++depth;
        if (isEnd)
            --depth;
        // Cards inside the card (version 2.1 agents) are kept, not read.
        if (depth > 1 || (isEnd && depth >= 1))
            prop.parsed = false;
        if (prop.parsed && prop.name == "VERSION" && depth == 1)
            c.version = prop.value.trimmed();
        // Unparsed lines are stored as well, since a rewrite rebuilds the card from this list and
        // would otherwise lose them. They count toward the limit.
        c.lines.append(prop);
        if (c.lines.size() > kMaxProperties) {
            report(QStringLiteral("vCard with over %1 lines left unread").arg(kMaxProperties));
            return false;
        }
        if (depth == 0) {
            c.end = pos;
            // A card that gives no version is treated as 3.0, which decides the form of lines
            // added later.
            if (c.version.isEmpty())
                c.version = "3.0";
            *card = std::move(c);
            return true;
        }
    }
    // Text without any BEGIN:VCARD also fails, but without a report.
    if (depth > 0)
        report(QStringLiteral("vCard without END:VCARD left unread"));
    return false;
}

Fields read(const Card &card)
{
    Sources sources;
    return readCard(card, &sources);
}

QByteArray rewrite(const QByteArray &text, const Card &card, const Fields &updated, const QDateTime &revision)
{
    return rewriteCard(text, card, updated, revision, false);
}

// Builds a card by rewriting an almost empty one: against the skeleton, the fields that are set
// count as changed and are placed before END in kWriteOrder. The uid has to go into the skeleton,
// because a rewrite does not write it.
QByteArray create(const Fields &fields, const QDateTime &revision)
{
    QByteArray text = "BEGIN:VCARD\r\nVERSION:3.0\r\n";
    if (!fields.uid.isEmpty())
        text += fold("UID:" + escapeText(fields.uid), "\r\n");
    text += "END:VCARD\r\n";
    Card card;
    parse(text, &card);
    // Both versions require N and FN, so even a nameless person gets them.
    return rewriteCard(text, card, fields, revision, true);
}

} // namespace platform::vcard
