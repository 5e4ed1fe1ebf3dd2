#include "platform/gui/VCard.h"

#include <QBuffer>
#include <QHash>
#include <QImage>
#include <QImageReader>
#include <QMutex>
#include <QRegularExpression>
#include <QSet>
#include <QVarLengthArray>

#include "platform/gui/VCardParts.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <utility>

#include <cerrno>
#include <cstring>

// Reading vCard text: unfolding, parameters, escapes, quoted-printable, and the fields of a person.

namespace platform::vcard {

using namespace detail;

namespace {

QString nullIfEmpty(const QString &text)
{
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

// The value in UTF-8 when its line names another character set (version 2.1 cards of older phones write
// GBK, Big5 or Latin-1); bytes the set cannot decode become U+FFFD. False, with the value unchanged, when
// the set is unknown here.
bool decodeCharset(const QByteArray &charset, QByteArray *value)
{
    const QByteArray name = charset.trimmed().toUpper();
    if (name.isEmpty() || name == "UTF-8" || name == "UTF8" || name == "US-ASCII" || name == "ASCII")
        return true;
    // GB2312 and GBK cards often hold characters only their superset has.
    const QByteArray from
        = name == "GB2312" || name == "GBK" || name == "CP936" ? QByteArray("GB18030") : name;
    const iconv_t cd = iconv_open("UTF-8", from.constData());
    if (cd == iconv_t(-1))
        return false;
    QByteArray out;
    // No set takes more than 4 UTF-8 bytes for an input byte; the line itself is bounded.
    out.resize(value->size() * 4 + 16);
    char *in = value->data();
    size_t inLeft = size_t(value->size());
    char *to = out.data();
    size_t toLeft = size_t(out.size());
    while (inLeft > 0) {
        if (iconv(cd, &in, &inLeft, &to, &toLeft) != size_t(-1))
            break;
        if ((errno != EILSEQ && errno != EINVAL) || toLeft < 3)
            break;
        // An undecodable or cut byte: shown as the replacement character, the rest read on.
        ++in;
        --inLeft;
        std::memcpy(to, "\xEF\xBF\xBD", 3);
        to += 3;
        toLeft -= 3;
    }
    iconv_close(cd);
    out.resize(qsizetype(to - out.data()));
    *value = out;
    return true;
}

bool headerSaysQuotedPrintable(const QByteArray &logical)
{
    const qsizetype colon = logical.indexOf(':');
    const QByteArray header = colon < 0 ? logical : logical.left(colon);
    return header.toUpper().contains("QUOTED-PRINTABLE");
}

// Splits at `separator`, except inside double quotes (parameters) or after a backslash (values).
enum class Shield { Quotes, Escapes };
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
        param.name = encodings.contains(bare) ? QByteArray("ENCODING") : QByteArray("TYPE");
        param.values.append(bare);
        return param;
    }
    param.name = text.left(eq).trimmed().toUpper();
    for (const QByteArray &value : splitAt(text.mid(eq + 1), ',', Shield::Quotes))
        param.values.append(unquote(value));
    return param;
}

// Splits one unfolded line into group, name, parameters and value; false when it has no value.
bool parseLine(const QByteArray &logical, Property *prop)
{
    qsizetype i = 0;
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
        while (i < logical.size() && (quoted || (logical[i] != ';' && logical[i] != ':'))) {
            if (logical[i] == '"')
                quoted = !quoted;
            ++i;
        }
        if (i > start)
            prop->params.append(parseParameter(logical.mid(start, i - start)));
    }
    if (i >= logical.size() || logical[i] != ':')
        return false;
    prop->value = logical.mid(i + 1);
    for (const QByteArray &encoding : prop->paramValues("ENCODING")) {
        if (encoding.toUpper() == "QUOTED-PRINTABLE")
            prop->value = decodeQuotedPrintable(prop->value);
    }
    return true;
}

// The few TYPE values of a line, kept inline: a set would cost allocations for each number of each card.
struct Types
{
    QVarLengthArray<QByteArray, 4> values;
    bool contains(const char *type) const
    {
        return std::any_of(values.cbegin(), values.cend(), [&](const QByteArray &v) { return v == type; });
    }
};

Types typesOf(const Property &prop)
{
    Types types;
    for (const QByteArray &value : prop.paramValues("TYPE")) {
        for (const QByteArray &type : value.split(','))
            types.values.append(type.trimmed().toLower());
    }
    return types;
}

// The lines of a card's groups: a card has a handful, so a list searched in turn spares a hash's allocations
// for each card of a large book. A later insert replaces the value, as a hash's does.
template<typename V> class GroupMap
{
public:
    const V *find(const QByteArray &group) const
    {
        for (const auto &item : m_items) {
            if (item.first == group)
                return &item.second;
        }
        return nullptr;
    }
    bool contains(const QByteArray &group) const { return find(group) != nullptr; }
    V value(const QByteArray &group) const
    {
        const V *found = find(group);
        return found ? *found : V();
    }
    void insert(const QByteArray &group, const V &value)
    {
        for (auto &item : m_items) {
            if (item.first == group) {
                item.second = value;
                return;
            }
        }
        m_items.append({ group, value });
    }

private:
    QVarLengthArray<std::pair<QByteArray, V>, 4> m_items;
};

QString placeLabel(const Types &types)
{
    if (types.contains("home"))
        return kHome;
    if (types.contains("work"))
        return kWork;
    if (types.contains("other"))
        return kOther;
    return {};
}

QString phoneLabel(const Types &types)
{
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
    return placeLabel(types);
}

QByteArray decodePhoto(const Property &prop)
{
    const QByteArray value = prop.value.trimmed();
    if (value.startsWith("data:")) {
        const qsizetype comma = value.indexOf(',');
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

// The photo as the app keeps it. A picture that fits the row is kept byte for byte, so that an edit that
// leaves it compares equal and keeps its line. A larger one is decoded at the size shown (a JPEG is
// scaled while it is read, so a camera picture never exists whole in memory) and stored again: the same
// bytes at every read, so an edit still finds it unchanged. Large bytes that are no picture are dropped
// and reported.
QByteArray fitPhoto(const QByteArray &data, const LogSink &log)
{
    if (data.isEmpty())
        return data;
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Camera pictures are often stored sideways with a note to turn them.
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    const bool fits = !size.isValid() || (size.width() <= kPhotoSide && size.height() <= kPhotoSide);
    if (fits && data.size() <= kMaxKeptPhotoBytes)
        return data;
    if (!fits)
        reader.setScaledSize(size.scaled(kPhotoSide, kPhotoSide, Qt::KeepAspectRatio));
    QImage image = reader.read();
    if (image.isNull()) {
        if (log)
            log(QStringLiteral("vCard photo of %1 bytes is no picture that can be shown (%2), left out")
                    .arg(data.size())
                    .arg(reader.errorString()));
        return {};
    }
    // Readers that cannot scale while they read give the whole picture.
    if (image.width() > kPhotoSide || image.height() > kPhotoSide)
        image = image.scaled(kPhotoSide, kPhotoSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QByteArray out;
    QBuffer sink(&out);
    sink.open(QIODevice::WriteOnly);
    const bool alpha = image.hasAlphaChannel();
    image.save(&sink, alpha ? "PNG" : "JPEG", alpha ? -1 : 85);
    return out;
}

// The photo of a PHOTO line, fit to show. A card is read again for each edit (and again once written), so
// the last few large photos are remembered by their line's value: an edit of a name decodes no picture.
QByteArray photoOf(const Property &prop, const LogSink &log)
{
    if (prop.value.size() <= kMaxKeptPhotoBytes)
        return fitPhoto(decodePhoto(prop), log);
    struct Fitted
    {
        size_t hash = 0;
        qsizetype size = 0;
        QByteArray photo;
    };
    static QMutex lock;
    static std::array<Fitted, 8> recent; // most recent first
    const size_t hash = qHash(prop.value, 0x5eed);
    {
        QMutexLocker locker(&lock);
        const auto kept = std::find_if(recent.begin(), recent.end(),
            [&](const Fitted &f) { return f.hash == hash && f.size == prop.value.size(); });
        if (kept != recent.end()) {
            std::rotate(recent.begin(), kept, kept + 1);
            return recent.front().photo;
        }
    }
    Fitted fitted { hash, prop.value.size(), fitPhoto(decodePhoto(prop), log) };
    QMutexLocker locker(&lock);
    std::move_backward(recent.begin(), recent.end() - 1, recent.end());
    recent.front() = fitted;
    return fitted.photo;
}

// Whether the content line starting at `pos` is a PHOTO ("item1.PHOTO;…" included).
bool startsPhotoLine(const QByteArray &text, qsizetype pos)
{
    const qsizetype end = qMin(text.size(), pos + 80);
    qsizetype nameBegin = pos;
    qsizetype i = pos;
    for (; i < end && text[i] != ';' && text[i] != ':' && text[i] != '\n'; ++i) {
        if (text[i] == '.')
            nameBegin = i + 1;
    }
    return QByteArrayView(text).sliced(nameBegin, i - nameBegin).trimmed().compare("PHOTO", Qt::CaseInsensitive)
        == 0;
}

} // namespace

namespace detail {

Fields readCard(const Card &card, Sources *sources, const LogSink &log)
{
    Fields f;
    AddressBookPerson &p = f.person;
    QString formattedName;
    bool haveName = false;
    bool haveNickname = false, haveOrg = false, haveTitle = false, haveNote = false, haveBirthday = false;
    bool havePhoto = false;

    // Lines of a group that describe its property: labels and address country codes.
    GroupMap<QString> groupLabels;
    GroupMap<QString> groupCountryCodes;
    GroupMap<int> groupPrimary;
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

    sources->lineKinds.fill(Unknown, card.lines.size());
    for (int i = 0; i < card.lines.size(); ++i) {
        const Property &prop = card.lines[i];
        if (!prop.parsed)
            continue;
        const QByteArray group = prop.group.toLower();
        if (isGroupAttachment(prop.name)) {
            if (const int *primary = groupPrimary.find(group))
                sources->lineKinds[i] = kindOf(card.lines[*primary].name);
            continue;
        }
        const Kind kind = kindOf(prop.name);
        sources->lineKinds[i] = kind;
        const QString groupLabel = prop.group.isEmpty() ? QString() : groupLabels.value(group);
        const auto labelOr
            = [&](const QString &fromTypes) { return groupLabel.isNull() ? fromTypes : groupLabel; };
        switch (kind) {
        case Name:
            if (prop.name == "N" && !haveName) {
                haveName = true;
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
            const QString label = prop.name == "X-ABDATE" ? groupLabel : labelOr(kAnniversary);
            p.dates.append({ label, parseDate(prop.value) });
            sources->elements[Date].append(i);
            break;
        }
        case Photo:
            if (!havePhoto) {
                havePhoto = true;
                p.imageData = photoOf(prop, log);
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

} // namespace detail

QList<QByteArray> Property::paramValues(const QByteArray &paramName) const
{
    QList<QByteArray> values;
    for (const Parameter &param : params) {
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

QList<QByteArray> splitUnescaped(const QByteArray &value, char separator)
{
    return splitAt(value, separator, Shield::Escapes);
}

QDateTime parseTimestamp(const QByteArray &value)
{
    static const QRegularExpression form(
        QStringLiteral("^(\\d{4})-?(\\d{2})-?(\\d{2})(?:T(\\d{2}):?(\\d{2})(?::?(\\d{2}))?(?:[.,]\\d+)?)?(Z|["
                       "+-]\\d{2}(?::?\\d{2})?)?$"));
    const auto m = form.match(QString::fromLatin1(value.trimmed()));
    if (!m.hasMatch())
        return {};
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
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
    const int minutes = digits.left(2).toInt() * 60 + digits.mid(2).toInt();
    return QDateTime(date, time, Qt::OffsetFromUTC, (zone.startsWith(u'-') ? -minutes : minutes) * 60);
}

QDate parseDate(const QByteArray &raw)
{
    const QByteArray value = raw.trimmed();
    static const QRegularExpression noYear(QStringLiteral("^--(\\d{2})-?(\\d{2})$"));
    const auto m = noYear.match(QString::fromLatin1(value));
    if (m.hasMatch())
        return QDate(kNoYear, m.captured(1).toInt(), m.captured(2).toInt());
    return parseTimestamp(value).date();
}

bool parse(const QByteArray &text, Card *card, const LogSink &log)
{
    const auto report = [&](const QString &line) {
        if (log)
            log(line);
    };
    Card c;
    const qsizetype firstBreak = text.indexOf('\n');
    c.eol = firstBreak > 0 && text[firstBreak - 1] == '\r' ? QByteArray("\r\n") : QByteArray("\n");
    const qsizetype n = text.size();
    // Files saved by some desktop programs start with a UTF-8 byte-order mark.
    qsizetype pos = text.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    int depth = 0;
    while (pos < n) {
        const qsizetype lineBegin = pos;
        const qsizetype lineBound = startsPhotoLine(text, pos) ? kMaxPhotoLineBytes : kMaxLineBytes;
        QByteArray logical;
        bool tooLong = false;
        bool skipLead = false;
        for (;;) {
            const qsizetype nl = text.indexOf('\n', pos);
            const qsizetype next = nl < 0 ? n : nl + 1;
            qsizetype contentEnd = nl < 0 ? n : nl;
            if (contentEnd > pos && text[contentEnd - 1] == '\r')
                --contentEnd;
            const qsizetype contentBegin = qMin(contentEnd, pos + (skipLead ? 1 : 0));
            if (!tooLong) {
                if (logical.size() + (contentEnd - contentBegin) > lineBound) {
                    tooLong = true;
                    logical.clear();
                } else {
                    // A photo comes in many thousand short lines: grown by halves, not line by line.
                    const qsizetype needed = logical.size() + (contentEnd - contentBegin);
                    if (needed > logical.capacity())
                        logical.reserve(qMax(needed, logical.capacity() * 3 / 2));
                    logical.append(text.constData() + contentBegin, contentEnd - contentBegin);
                }
            }
            pos = next;
            // Version 2.1 continues a quoted-printable value on the next line after a "=".
            if (!tooLong && pos < n && logical.endsWith('=') && headerSaysQuotedPrintable(logical)) {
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
            report(QStringLiteral("vCard %1 over %2 bytes left unread")
                       .arg(lineBound == kMaxPhotoLineBytes ? QStringLiteral("photo") : QStringLiteral("line"))
                       .arg(lineBound));
        } else if (logical.trimmed().isEmpty() || !parseLine(logical, &prop)) {
            prop.parsed = false;
        } else if (const QList<QByteArray> charsets = prop.paramValues("CHARSET"); !charsets.isEmpty()) {
            if (!decodeCharset(charsets.first(), &prop.value))
                report(QStringLiteral("vCard character set %1 unknown, read as UTF-8")
                           .arg(QString::fromLatin1(charsets.first().left(40))));
        }
        const bool isBegin = prop.parsed && prop.name == "BEGIN" && prop.value.trimmed().toUpper() == "VCARD";
        const bool isEnd = prop.parsed && prop.name == "END" && prop.value.trimmed().toUpper() == "VCARD";
        if (depth == 0) {
            if (!isBegin)
                continue; // text around the card
            c.begin = lineBegin;
        }
        if (isBegin)
            ++depth;
        if (isEnd)
            --depth;
        // Cards inside the card (version 2.1 agents) are kept, not read.
        if (depth > 1 || (isEnd && depth >= 1))
            prop.parsed = false;
        if (prop.parsed && prop.name == "VERSION" && depth == 1)
            c.version = prop.value.trimmed();
        c.lines.append(prop);
        if (c.lines.size() > kMaxProperties) {
            report(QStringLiteral("vCard with over %1 lines left unread").arg(kMaxProperties));
            return false;
        }
        if (depth == 0) {
            c.end = pos;
            if (c.version.isEmpty())
                c.version = "3.0";
            *card = std::move(c);
            return true;
        }
    }
    if (depth > 0)
        report(QStringLiteral("vCard without END:VCARD left unread"));
    return false;
}

Fields read(const Card &card, const LogSink &log)
{
    Sources sources;
    return readCard(card, &sources, log);
}

} // namespace platform::vcard
