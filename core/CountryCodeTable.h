#pragma once

#include <QString>
#include <QStringList>

// The fixed list of international dialling codes the system knows. Each row reads
// "00<code> (<English name> <Chinese name>)"; the picker and the home-location lookup both keep the
// rows in this order, so the order is part of the contract.
namespace CountryCodeTable {

struct Entry
{
    QString name; // the Chinese name, inner parentheses removed
    QString code; // the calling code without "00"
};

// The rows as text, in table order.
const QStringList &rows();
// A row split into name and code: parentheses are dropped, the code is the first word without its
// first two characters and the name is the last word.
Entry parseRow(const QString &row);
// "0086" -> "86"; anything shorter than two characters or not starting with "00" -> "".
QString processCountryCode(const QString &countryCode);
// The name of the first row whose code equals processCountryCode(countryCode), or "".
QString countryByCode(const QString &countryCode);
// The name of the first row with this bare code ("86" -> "中国"), or "".
QString countryByBareCode(const QString &code);

} // namespace CountryCodeTable
