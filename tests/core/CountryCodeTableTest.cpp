/*
 * Pins down the table of dialling codes, kept as text rows such as "0086 (China 中国)", and the
 * lookups that read it. Row order is part of the contract, because where two rows share a code the
 * earlier one gives the country name.
 */
#include <gtest/gtest.h>

#include <QSet>
#include <QString>

#include "core/CountryCodeTable.h"

TEST(CountryCodeTable, HoldsEveryRowOnceInItsOrder)
{
    const QStringList &rows = CountryCodeTable::rows();
    // This has to be an ASSERT, since the fixed positions read below would be out of range in a
    // shorter list.
    ASSERT_EQ(rows.size(), 192);
    EXPECT_EQ(rows.first(), QStringLiteral("0086 (China 中国)"));
    EXPECT_EQ(rows.at(189), QStringLiteral("001 (United States/Canada 美国/加拿大)"));
    EXPECT_EQ(rows.last(), QStringLiteral("00211 (South Sudan 南苏丹)"));
    // Every row parses to a numeric code and a non-empty name.
    for (const QString &row : rows) {
        const auto entry = CountryCodeTable::parseRow(row);
        bool numeric = false;
        entry.code.toInt(&numeric);
        EXPECT_TRUE(numeric) << row.toStdString();
        EXPECT_FALSE(entry.name.isEmpty()) << row.toStdString();
    }
}

TEST(CountryCodeTable, LookupsFollowTheRowRule)
{
    const struct
    {
        const char *input;
        // Input needs the "00" prefix, which is cut off without asking the table: "00999" gives
        // "999" although no country has it, while "86" and "+86" give nothing.
        const char *code; // processCountryCode
        const char *country; // countryByCode
    } cases[] = {
        { "0086", "86", "中国" },
        { "001", "1", "美国/加拿大" },
        { "00233", "233", "加纳" }, // shared with Uzbekistan: the first row wins
        { "001758", "1758", "圣卢西亚" }, // Saint Lueia and St.Lucia
        { "001784", "1784", "圣文森特岛" }, // Saint Vincent before St.Vincent
        { "00684", "684", "东萨摩亚美" }, // inner parentheses dropped
        { "00855", "855", "柬埔寨" }, // "(Cambodia )" inside the English name
        { "007", "7", "俄罗斯" },
        { "00", "", "" },
        { "0", "", "" },
        { "", "", "" },
        { "86", "", "" },
        { "+86", "", "" },
        { "00999", "999", "" },
    };
    for (const auto &c : cases) {
        const QString input = QString::fromUtf8(c.input);
        EXPECT_EQ(CountryCodeTable::processCountryCode(input), QString::fromUtf8(c.code)) << c.input;
        EXPECT_EQ(CountryCodeTable::countryByCode(input), QString::fromUtf8(c.country)) << c.input;
    }
    // This variant takes the code with its prefix already removed, and a null code finds no
    // country.
    EXPECT_EQ(CountryCodeTable::countryByBareCode(QStringLiteral("86")), QStringLiteral("中国"));
    EXPECT_EQ(CountryCodeTable::countryByBareCode(QString()), QString());
}
