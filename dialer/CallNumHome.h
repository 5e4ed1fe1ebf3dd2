// Where a number belongs: the city and carrier of a Chinese mobile number, the city of a fixed-line
// number, the country of an international number, the carrier of a short number.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include "core/CountryCodeTable.h"
#include "dialer/CallNumDB.h"

// Made once at launch; it registers itself as the current home-location lookup while it lives.
class CallNumHome : public QObject
{
    Q_OBJECT
public:
    CallNumHome();
    ~CallNumHome() override;

    static CallNumHome *current();

    // 1 a Chinese mobile number, 0 a number starting with three digits, -1 otherwise.
    static int checkPhoneNumber(const QString &number);
    // The home location to show: "" below three characters, "本地号码" when nothing else is known.
    QString phoneNumberAttributionTo(const QString &number) const;
    QString getAttribution(const QString &number) const { return phoneNumberAttributionTo(number); }
    static QString thereAreaCode(const QString &number);
    QString GetFixedTelephoneHome(const QString &number, bool onlyCity) const;
    QString GetCountryNameByPhoneNum(const QString &number) const;
    QString GetFixedTelephoneHomeOrCountryArea(const QString &number, bool onlyCity) const;
    QString GetCallHomeByNum(const QString &number) const;
    static QString getLocalMobileOper(const QString &number, bool shortForm);
    QString GetAddressOfChinaMobileNumber(const QString &number) const;
    QString getCityByChinaMobileNumber(const QString &number) const;
    QString GetFixedNumHome(const QString &number) const;
    int isChineseFixedNumber(const QString &number) const;

    const QStringList &countryArea() const { return m_countryArea; }
    void setCountryArea(const QStringList &rows);
    CallNumDB &callNumDB() { return m_callNumDB; }

private:
    QStringList m_countryArea;
    // The rows above split once: the country of a number is asked for every number of the book.
    QList<CountryCodeTable::Entry> m_countries;
    CallNumDB m_callNumDB;
};
