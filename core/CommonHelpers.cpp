/*
 * Turns raw text, phone numbers, times and platform state into the forms that screens, requests
 * and storage use. Most helpers work on their arguments alone; a few read the current user's
 * settings, the device or the network monitor. The contact upload chains several of them: names
 * are cleaned and escaped, numbers are checked and encrypted, and both end up in one map. Account
 * folders and the database file are named through safe_path_component. The only state that changes
 * is the upload source, which has its own mutex.
 */
#include "core/CommonHelpers.h"

#include <QCryptographicHash>
#include <QDir>
#include <QMutex>
#include <QNetworkInterface>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTimeZone>
#include <QUrl>

#include <algorithm>

#include "core/DeploymentConfig.h"
#include "core/DeviceHardwareInfo.h"
#include "core/StringCipher.h"
#include "core/UserInfoManager.h"
#include "platform/DeviceIdentity.h"
#include "platform/NetworkMonitor.h"
#include "platform/Paths.h"

// Indexed by the distance from kFirstHan, so it must hold an entry for each character up to
// kLastHan, 20902 in all.
extern const char kPinyinFirstLetterTable[];

namespace {

constexpr char16_t kFirstHan = 0x4E00;
constexpr char16_t kLastHan = 0x9FA5;
const QString kDateTimePattern = QStringLiteral("yyyy-MM-dd HH:mm:ss");
const QString kDigestTag = QStringLiteral("md5:");

QString removeChars(const QString &text, QStringView chars)
{
    if (text.isEmpty())
        return QString(QLatin1String(""));
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        if (!chars.contains(c))
            out.append(c);
    }
    return out;
}

bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// Counts calendar days, not elapsed hours: 23:50 seen at 00:10 is already yesterday. A null
// todayWord asks for the clock time of a moment today. A future day gives a negative count and
// takes the month-day form.
QString dayLabel(qint64 secs, qint64 nowSecs, const QString &todayWord)
{
    const QDateTime when = QDateTime::fromSecsSinceEpoch(secs);
    const int days = days_between(secs, nowSecs);
    switch (days) {
    case 0:
        return todayWord.isNull() ? QString::asprintf("%02d:%02d", when.time().hour(), when.time().minute())
                                  : todayWord;
    case 1:
        return QStringLiteral("昨天");
    case 2:
        return QStringLiteral("前天");
    default:
        return QString::asprintf("%d-%d", when.date().month(), when.date().day());
    }
}

QMutex g_uploadSourceMutex;
ContactsUploadSource g_uploadSource;

} // namespace

char pinyin_first_letter(char16_t c)
{
    // The range check keeps the index inside the table; outside it, an ASCII letter comes back as
    // itself with its case kept.
    if (c >= kFirstHan && c <= kLastHan)
        return kPinyinFirstLetterTable[c - kFirstHan];
    return char(c & 0xFF);
}

char pinyin_first_letter_or_hash(char16_t c)
{
    if (c >= kFirstHan && c <= kLastHan)
        return kPinyinFirstLetterTable[c - kFirstHan];
    return '#';
}

QString strip_number_punctuation(const QString &text)
{
    return removeChars(text, u"-+() ");
}

// Keeps a leading "+", unlike strip_number_punctuation: "+86 (10) 1234-5678" becomes
// "+861012345678" here and "861012345678" there. The no-break space is removed as well.
QString clean_phone_number(const QString &text)
{
    return removeChars(text, u" ()-\\/*^\u00A0");
}

// Spaces and punctuation count as special, and so do surrogate halves, so an emoji gives true.
// Empty text gives false.
bool has_special_characters(const QString &text)
{
    for (QChar c : text) {
        const char16_t u = c.unicode();
        const bool han = u >= 0x4E00 && u <= 0x9FA6;
        const bool ascii = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9');
        if (!han && !ascii)
            return true;
    }
    return false;
}

QString md5_hex(const QString &text)
{
    QByteArray bytes = text.toUtf8();
    // Only the bytes before the first NUL are hashed, as for a C string.
    const qsizetype zero = bytes.indexOf('\0');
    if (zero >= 0)
        bytes.truncate(zero);
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

QString mac_address_string()
{
    // The desktop's counterpart of the phone's "en0": the first running interface with a hardware address.
    const auto interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &iface : interfaces) {
        const auto flags = iface.flags();
        if (flags.testFlag(QNetworkInterface::IsLoopBack) || !flags.testFlag(QNetworkInterface::IsUp))
            continue;
        const QString mac = iface.hardwareAddress();
        // Five colons mean a six-byte address, so interfaces with none or with a longer one are
        // passed over. Null is returned when no interface fits.
        if (mac.count(u':') == 5 && mac != QLatin1String("00:00:00:00:00:00"))
            return mac.toUpper();
    }
    fputs("Error: if_nametoindex error/n", stdout);
    return QString();
}

// The values go into a single arg call, which substitutes them in one pass, so a "%" inside a
// value is not taken for a placeholder.
QString user_agent_string()
{
    // Nothing in the line changes while the process runs, and it goes out with every request and log line.
    static const QString line
        = QStringLiteral("Mozilla/5.0 (%1; OS/%2; zh-cn; Branchs %3; Ispb/%4;) Version/%5 Device/%6 Ca/%7")
              .arg(QStringLiteral("iPhone"), platform::DeviceIdentity::systemVersion(),
                  DeviceHardwareInfo::deviceString(), DeviceHardwareInfo::isJailBroken(),
                  platform::DeviceIdentity::bundleVersion(),
                  // The main window is the 320 x 568 point phone screen at twice the density.
                  QStringLiteral("640x1136"), QStringLiteral("0"));
    return line;
}

bool is_valid_number_for_country(const QString &number)
{
    // The length rules below fit Chinese numbers only, so under another country code any text
    // passes.
    if (UserInfoManager::sharedInstance()->getCountryCode() != QLatin1String("0086"))
        return true;
    const QString n = number.trimmed();
    if (n.size() < 6)
        return false;
    if (!n.startsWith(u'0'))
        return n.size() >= 9;
    // With a leading zero, the eleventh character from the end must be the "1" of a mobile number:
    // "008613812345678" passes, while the landline "01012345678" has "0" there and fails.
    return n.size() >= 11 && n.at(n.size() - 11) == u'1';
}

bool is_china_mobile_number(const QString &number)
{
    const QString n = number.trimmed();
    if (n.size() <= 1)
        return false;
    // Starts at the second character so that a leading "+" is accepted: "+8613812345678" is judged
    // by its last eleven digits, "13812345678". Those must begin with 13, 14, 15 or 18.
    for (qsizetype i = 1; i < n.size(); ++i) {
        if (!isAsciiDigit(n.at(i)))
            return false;
    }
    if (n.size() < 11)
        return false;
    const QStringView last = QStringView(n).right(11);
    return last.at(0) == u'1' && QStringView(u"3458").contains(last.at(1));
}

// Judges by the first digit and the length alone: "10086" passes, "01012" does not. "80000" would
// pass too and is excluded by name.
bool is_short_or_local_number(const QString &number)
{
    const QString n = number.trimmed();
    if (n.isEmpty())
        return false;
    if (n.at(0) < u'1' || n.at(0) > u'9')
        return false;
    const qsizetype len = n.size();
    if (len != 3 && len != 5 && len != 7 && len != 8)
        return false;
    return n != QLatin1String("80000");
}

// Differs from days_between, which compares local calendar dates: from 23:00 to 01:00 the next day
// this gives 7200 / 86400 = 0, the other 1.
int days_between_dates(const QDateTime &from, const QDateTime &to)
{
    // Whole days elapsed, as the Gregorian calendar counts full 24-hour spans between the two moments.
    const qint64 secs = from.secsTo(to);
    return int(secs / 86400);
}

int days_between(qint64 fromSecs, qint64 toSecs)
{
    const QDate from = QDateTime::fromSecsSinceEpoch(fromSecs).date();
    const QDate to = QDateTime::fromSecsSinceEpoch(toSecs).date();
    return int(from.daysTo(to));
}

QString relative_day_label(qint64 secs)
{
    return dayLabel(secs, QDateTime::currentSecsSinceEpoch(), QString());
}

QString relative_day_label(qint64 secs, qint64 nowSecs)
{
    return dayLabel(secs, nowSecs, QString());
}

QString relative_day_word(qint64 secs)
{
    return relative_day_word(secs, QDateTime::currentSecsSinceEpoch());
}

QString relative_day_word(qint64 secs, qint64 nowSecs)
{
    return dayLabel(secs, nowSecs, QStringLiteral("今天"));
}

QString now_datetime_string()
{
    return datetime_string(QDateTime::currentDateTime());
}

QString datetime_string(const QDateTime &date)
{
    return date.toLocalTime().toString(kDateTimePattern);
}

// Reads back what datetime_string writes, as local time; text in another form gives an invalid
// date.
QDateTime parse_datetime_string(const QString &text)
{
    QDateTime date = QDateTime::fromString(text, kDateTimePattern);
    if (!date.isValid())
        return QDateTime();
    date.setTimeZone(QTimeZone::systemTimeZone());
    return date;
}

// Undoes double encoding: "%2541" becomes "%41", then "A". Both passes work on bytes, so UTF-8 is
// decoded only once the sequences are whole.
QString percent_unescape_twice(const QString &text)
{
    const QByteArray once = QByteArray::fromPercentEncoding(text.toUtf8());
    return QString::fromUtf8(QByteArray::fromPercentEncoding(once));
}

bool has_three_byte_utf8_char(const QString &text)
{
    for (QChar c : text) {
        // Units from 0x800 up take three bytes in UTF-8, but a surrogate pair encodes one
        // four-byte character, so its halves are skipped.
        if (c.unicode() >= 0x800 && !c.isSurrogate())
            return true;
    }
    return false;
}

// The first character is not checked, so "*21#" passes while "12*3" does not. Empty text passes
// too.
bool is_dial_string(const QString &text)
{
    for (qsizetype i = 1; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (!isAsciiDigit(c) && c != u'#' && c != u',')
            return false;
    }
    return true;
}

bool is_wifi_up()
{
    return platform::NetworkMonitor::instance()->isWifi();
}

QString caches_dir()
{
    return platform::cachesDir();
}

QString safe_path_component(const QString &name)
{
    // The first character class leaves out the dot, so ".." is replaced by its digest, as is a
    // name with a slash or with more than 128 characters.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_+\\-][A-Za-z0-9_+.\\-]{0,127}$"));
    if (name.isEmpty() || plain.match(name).hasMatch())
        return name;
    return md5_hex(name);
}

QString user_caches_dir()
{
    return user_caches_dir_for(UserInfoManager::sharedInstance()->getUserName());
}

QString user_caches_dir_for(const QString &name)
{
    return caches_dir() + u'/' + safe_path_component(name);
}

QString user_db_path()
{
    QString name = UserInfoManager::sharedInstance()->getUserName();
    // An empty name would pass through safe_path_component unchanged and leave the file without a
    // base name.
    if (name.isEmpty())
        name = QStringLiteral("Voxl");
    name = safe_path_component(name);
    const QString folder = caches_dir() + u'/' + name;
    // SQLite can create the database file but not the folder it lies in.
    platform::ensureDir(folder);
    return folder + u'/' + name + QStringLiteral(".sqlite");
}

QString base64_encode_string(const QString &text)
{
    return QString::fromLatin1(text.toUtf8().toBase64());
}

QString base64_encode_data(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toBase64());
}

// Bytes that are not valid UTF-8 give a null string, while input that decodes to nothing gives an
// empty non-null one, so callers can tell the two apart.
QString base64_decode_string(const QString &base64)
{
    const auto decoded = QByteArray::fromBase64Encoding(base64.toLatin1());
    if (!decoded)
        return QString();
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(*decoded);
    if (decoder.hasError())
        return QString();
    if (text.isNull())
        text = QString(QLatin1String(""));
    return text;
}

QString url_query_value(const QString &text, const QString &name)
{
    if (text.isEmpty() || name.isEmpty())
        return QString(QLatin1String(""));
    const QString needle = name + u'=';
    const qsizetype at = text.indexOf(needle);
    if (at < 0)
        return QString(QLatin1String(""));
    const qsizetype start = at + needle.size();
    const qsizetype end = text.indexOf(u'&', start);
    // A length of -1 takes the rest of the text: for "b" in "a=1&b=22" no "&" follows, so the
    // result is "22".
    return text.mid(start, end < 0 ? -1 : end - start);
}

QString unicode_escape_string(const QString &text)
{
    QString out;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        const bool plain = (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z');
        if (plain)
            out.append(c);
        else
            out.append(QStringLiteral("\\u") + QString::number(u, 16));
    }
    return out;
}

QString contacts_upload_name(const QString &name)
{
    const QString cleaned = clean_phone_number(name.isNull() ? QString(QLatin1String("")) : name);
    return has_special_characters(cleaned) ? QString(QLatin1String("")) : unicode_escape_string(cleaned);
}

bool is_upload_number(const QString &cleanedNumber)
{
    const QStringView digits = QStringView(cleanedNumber).mid(cleanedNumber.startsWith(u'+') ? 1 : 0);
    return !digits.isEmpty() && std::all_of(digits.begin(), digits.end(), isAsciiDigit);
}

// Walks the keys backwards because insert overwrites: when two persons share a number and it
// encrypts to the same text, the one listed first is written last and wins. Keys without a person
// are skipped.
QVariantMap contacts_upload_dictionary(const QStringList &keyList, QHash<QString, UploadContact> &contacts)
{
    QVariantMap map;
    for (qsizetype i = keyList.size() - 1; i >= 0; --i) {
        auto it = contacts.find(keyList.at(i));
        if (it == contacts.end())
            continue;
        UploadContact &contact = it.value();
        // Changes the caller's contact, not a copy.
        if (contact.name.isNull())
            contact.name = QString(QLatin1String(""));
        // A name that cannot be sent becomes "", yet the person's numbers still go out.
        const QString value = contacts_upload_name(contact.name);
        for (const QString &number : contact.numbers) {
            if (!is_upload_number(number) || number.size() > 20 || !is_valid_number_for_country(number))
                continue;
            map.insert(cipher_encrypt_string(number), value);
        }
    }
    return map;
}

void set_contacts_upload_source(ContactsUploadSource source)
{
    QMutexLocker lock(&g_uploadSourceMutex);
    g_uploadSource = std::move(source);
}

QVariantMap contacts_upload_dictionary()
{
    ContactsUploadSource source;
    {
        // The source is copied under the lock and called after it is released, because a source
        // that set a new one from inside the call would otherwise deadlock on this non-recursive
        // mutex.
        QMutexLocker lock(&g_uploadSourceMutex);
        source = g_uploadSource;
    }
    return source ? source() : QVariantMap();
}

QString network_type_name()
{
    using Kind = platform::NetworkMonitor::Kind;
    const auto state = platform::NetworkMonitor::instance()->state();
    if (state.kind == Kind::None)
        return QString(QLatin1String(""));
    if (state.kind == Kind::Wifi)
        return QStringLiteral("wifi");
    const bool slowRadio = state.radioAccessTechnology == QLatin1String("GPRS")
        || state.radioAccessTechnology == QLatin1String("Edge");
    switch (state.dataNetworkType) {
    case 1:
        return QStringLiteral("2g");
    case 2:
    case 3:
    case 4:
        return slowRadio ? QStringLiteral("2g") : QStringLiteral("3g");
    case 0:
        return state.kind == Kind::Wifi ? QStringLiteral("wifi") : QStringLiteral("2g");
    default:
        return QStringLiteral("3g");
    }
}

// Sorts the connection much as network_type_name does, but the user's setting also counts: type 3
// on a faster radio gives 2 when mobile calls are allowed and 3 when not.
int network_flag_status()
{
    using Kind = platform::NetworkMonitor::Kind;
    const auto state = platform::NetworkMonitor::instance()->state();
    if (state.kind == Kind::None)
        return 0;
    if (state.kind == Kind::Wifi)
        return 1;
    const bool allowed = UserInfoManager::sharedInstance()->getCallOf3GStatusSetting();
    const bool slowRadio = state.radioAccessTechnology == QLatin1String("GPRS")
        || state.radioAccessTechnology == QLatin1String("Edge");
    switch (state.dataNetworkType) {
    case 2:
    case 3:
    case 4:
        if (slowRadio)
            return 4;
        return allowed ? 2 : 3;
    case 1:
    case 0:
        return allowed ? 4 : 3;
    default:
        return allowed ? 2 : 3;
    }
}

QString star_sign_name(int month, int day)
{
    if (month < 1 || month > 12 || day < 1 || day > 31)
        return QStringLiteral("错误日期格式!");
    // No year is known, so 29 February is accepted. The number of exclamation marks tells which
    // check failed.
    if (month == 2 && day > 29)
        return QStringLiteral("错误日期格式!!");
    if ((month == 4 || month == 6 || month == 9 || month == 11) && day > 30)
        return QStringLiteral("错误日期格式!!!");
    static const QString names = QStringLiteral("魔羯水瓶双鱼白羊金牛双子巨蟹狮子处女天秤天蝎射手魔羯");
    static const char *offsets = "102123444543";
    // The digit gives the day in each month when the next sign begins. For January it is 1, so the
    // boundary is 20: the 19th takes index 0 and the 20th index 2, two characters per name. The
    // first sign is repeated at the end because late December reaches index 24.
    const int boundary = 19 + (offsets[month - 1] - '0');
    const int index = day < boundary ? 2 * (month - 1) : 2 * month;
    return names.mid(index, 2);
}

bool request_microphone_permission()
{
    // A desktop grants the microphone to the app; the audio layer reports a missing device itself.
    return true;
}

QString login_password_digest(const QString &passwordOrDigest)
{
    if (passwordOrDigest.startsWith(kDigestTag))
        return passwordOrDigest.mid(kDigestTag.size());
    return md5_hex(passwordOrDigest + DeploymentConfig::cipherKey());
}

QString stored_password_form(const QString &password)
{
    // Empty stays empty, so a missing password is not stored as the digest of the key alone.
    if (password.isEmpty() || password.startsWith(kDigestTag))
        return password;
    return kDigestTag + login_password_digest(password);
}

QString without_china_prefix(const QString &number)
{
    if (number.startsWith(QLatin1String("0086")))
        return number.mid(4);
    if (number.startsWith(QLatin1String("+86")))
        return number.mid(3);
    return number;
}
