/*
 * Turns a dialled number into a place or carrier name. checkPhoneNumber first sorts it into mobile
 * (1), other digits (0) or unusable (-1), and phoneNumberAttributionTo picks the source from that:
 * the built-in area and carrier tables, the country rows, or the home-location database. The
 * database may still be unpacking, and its lookups then give empty text, so callers must accept an
 * empty answer at any time. The live object publishes itself as the current instance, which is how
 * CallNumBL finds it.
 */
#include "dialer/CallNumHome.h"

#include <QStringView>

#include "core/CommonHelpers.h"
#include "core/CountryCodeTable.h"
#include "core/CurrentInstanceSlots.h"

namespace {

using Slot = CurrentInstanceSlots::Slot;

const QString kLocal = QStringLiteral("本地号码");
const QString kFixed = QStringLiteral("固话");

struct Carrier
{
    const char16_t *shortName;
    const char16_t *longName;
    const char16_t *prefixes;
};
const Carrier kCarriers[] = {
    { u"电信", u"中国电信", u"133 142 144 146 148 149 153 180 181 189" },
    { u"联通", u"中国联通", u"130 131 132 141 143 145 155 156 185 186" },
    { u"移动", u"中国移动", u"134 135 136 137 138 139 140 147 150 151 152 157 158 159 182 183 187 188" },
};

struct AreaCity
{
    const char16_t *code;
    const char16_t *city;
};
// These codes have three characters and are tried before the database, whose key is the three
// digits after the 0: "02012345678" would be looked up as 201.
const AreaCity kAreaCities[] = {
    { u"010", u"北京市" },
    { u"022", u"天津市" },
    { u"021", u"上海市" },
    { u"023", u"重庆市" },
    { u"020", u"广州市" },
    { u"025", u"南京市" },
    { u"028", u"成都市" },
    { u"029", u"西安市" },
};

// Accepts ASCII digits only, and empty text fails, so a caller can convert a short result with
// toInt.
bool allDigits(QStringView text)
{
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return !text.isEmpty();
}

QString empty()
{
    return QString(QLatin1String(""));
}

} // namespace

CallNumHome::CallNumHome()
{
    setCountryArea(CountryCodeTable::rows());
    CurrentInstanceSlots::set(Slot::CallNumHome, this);
}

void CallNumHome::setCountryArea(const QStringList &rows)
{
    // The rows are parsed once here, so a country lookup only compares codes.
    m_countryArea = rows;
    m_countries.clear();
    m_countries.reserve(rows.size());
    for (const QString &row : rows)
        m_countries.append(CountryCodeTable::parseRow(row));
}

CallNumHome::~CallNumHome()
{
    CurrentInstanceSlots::clear(Slot::CallNumHome, this);
}

CallNumHome *CallNumHome::current()
{
    return CurrentInstanceSlots::current<CallNumHome>(Slot::CallNumHome);
}

int CallNumHome::checkPhoneNumber(const QString &number)
{
    if (number.size() <= 2)
        return -1;
    QStringView n(number);
    if (n.startsWith(u"+86")) {
        // At least three characters must remain after "+86" for the tests below.
        if (n.size() < 6)
            return -1;
        n = n.mid(3);
    }
    // "13800138000" and "+8613800138000" both give 1, while "01012345678" gives 0.
    if (n.at(0) == u'1' && QStringView(u"3458").contains(n.at(1)))
        return 1;
    return allDigits(n.left(3)) ? 0 : -1;
}

QString CallNumHome::thereAreaCode(const QString &number)
{
    if (number.size() < 3 || checkPhoneNumber(number) != 0)
        return empty();
    for (const AreaCity &area : kAreaCities) {
        if (number.startsWith(QStringView(area.code)))
            return QString::fromUtf16(area.city);
    }
    return empty();
}

QString CallNumHome::GetFixedTelephoneHome(const QString &number, bool) const
{
    if (number.size() <= 3 || !number.startsWith(u'0'))
        return empty();
    // "07551234567" gives key 755. With no row for the key the answer is still the fixed-line word
    // alone, not empty.
    const QStringView code = QStringView(number).mid(1, 3);
    const QString city = allDigits(code) ? m_callNumDB.getCityInfoByFixedNum(code.toInt()) : empty();
    return city + kFixed;
}

QString CallNumHome::GetCountryNameByPhoneNum(const QString &number) const
{
    // Every calling code is dialled after "00".
    if (!number.startsWith(QLatin1String("00")))
        return empty();
    const QStringView rest = QStringView(number).mid(2);
    for (const CountryCodeTable::Entry &entry : m_countries) {
        // An empty code would match every number. The first matching row wins, so row order
        // decides when one code begins another.
        if (!entry.code.isEmpty() && rest.startsWith(entry.code))
            return entry.name;
    }
    return empty();
}

QString CallNumHome::GetFixedTelephoneHomeOrCountryArea(const QString &number, bool onlyCity) const
{
    // One leading 0 means a domestic area code; "00" goes on to the country rows.
    if (number.startsWith(u'0') && number.size() > 1 && number.at(1) != u'0')
        return GetFixedTelephoneHome(number, onlyCity);
    return GetCountryNameByPhoneNum(number);
}

QString CallNumHome::GetCallHomeByNum(const QString &number) const
{
    if (number.size() < 7 || !allDigits(number))
        return empty();
    // The key is the first seven digits: "13800138000" looks up 1380013.
    QString home = m_callNumDB.getCityInfoByPhoneNum(QStringView(number).left(7).toInt());
    // The kept answer stays shared unless it has a blank to take out.
    if (home.contains(u' '))
        home.remove(u' ');
    return home;
}

QString CallNumHome::getLocalMobileOper(const QString &number, bool shortForm)
{
    const QStringView prefix = QStringView(number).left(3);
    if (prefix.size() < 3)
        return empty();
    for (const Carrier &carrier : kCarriers) {
        // The list is split so that only a whole entry matches; a plain text search would also
        // find a piece such as "4 1".
        if (QStringView(carrier.prefixes).split(u' ').contains(prefix))
            return QString::fromUtf16(shortForm ? carrier.shortName : carrier.longName);
    }
    return empty();
}

QString CallNumHome::GetAddressOfChinaMobileNumber(const QString &number) const
{
    // Either test is enough: a recognised mobile number of any length, or any text of 11
    // characters.
    if (!is_china_mobile_number(number) && number.size() != 11)
        return empty();
    // A "+86" or "0086" in front would otherwise be read as the first digits of the key.
    const QStringView first = QStringView(without_china_prefix(number.trimmed())).left(7);
    return allDigits(first) && first.size() == 7 ? m_callNumDB.getCityInfoByPhoneNum(first.toInt()) : empty();
}

QString CallNumHome::getCityByChinaMobileNumber(const QString &number) const
{
    const QString address = GetAddressOfChinaMobileNumber(number);
    const qsizetype dash = address.indexOf(u'-');
    // Keeps all that follows the first dash; an address without one gives empty text.
    return dash < 0 ? empty() : address.mid(dash + 1);
}

QString CallNumHome::GetFixedNumHome(const QString &number) const
{
    static const AreaCity kMunicipalities[]
        = { { u"010", u"北京" }, { u"022", u"天津" }, { u"021", u"上海" }, { u"023", u"重庆" } };
    // Checked first because the general path would read "01012345678" as key 101. These names also
    // lack the suffix used in kAreaCities.
    if (number.size() > 2) {
        for (const AreaCity &area : kMunicipalities) {
            if (number.startsWith(QStringView(area.code)))
                return QString::fromUtf16(area.city);
        }
    }
    return GetFixedTelephoneHome(number, false).remove(kFixed);
}

int CallNumHome::isChineseFixedNumber(const QString &number) const
{
    if (number.size() < 3)
        return 0;
    // The result is the length of the area code with its 0: "01012345678" gives 3, "07551234567"
    // gives 4.
    if (!thereAreaCode(number).isEmpty())
        return 3;
    if (!GetFixedTelephoneHome(number, false).isEmpty())
        return 4;
    return 0;
}

QString CallNumHome::phoneNumberAttributionTo(const QString &number) const
{
    if (number.size() < 3)
        return empty();
    const int kind = checkPhoneNumber(number);
    if (kind == 0) {
        if (const QString city = thereAreaCode(number); !city.isEmpty())
            return city;
    }
    QString answer;
    // Below seven characters a mobile number has no database key, so its first three digits name
    // the carrier: "1380" gives the long name listed for 138.
    if (kind == 0)
        answer = GetFixedTelephoneHomeOrCountryArea(number, false);
    else if (kind == 1 && number.size() < 7)
        answer = getLocalMobileOper(number, false);
    else if (kind == 1)
        answer = GetCallHomeByNum(number.startsWith(QStringLiteral("+86")) ? number.mid(3) : number);
    // The local-number text covers every miss from here on: "95588" has neither area nor country
    // code, and "*12" is of kind -1. Only numbers under three characters return empty.
    return answer.isEmpty() ? kLocal : answer;
}
