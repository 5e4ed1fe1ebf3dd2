// The rules that turn an address-book person into a ContactInfo: display name, number labels, the city of
// a home-location text.
#include <gtest/gtest.h>

#include "contacts/ContactRules.h"

namespace {

// The rows pin an order of fallbacks: last and first name, then organisation, then note, then the
// last number in the list, then a fixed text. The blank follows the last name even when no first
// name comes after it, so "张" alone gives "张 ", while a first name alone gets none.
TEST(ContactRules, DisplayName)
{
    struct Case
    {
        const char *label;
        QString first, last, organization, note;
        QStringList numbers;
        const char *name;
        // True only in the rows where a non-empty first or last name supplies the result.
        bool userSet;
    };
    // Null, whereas the next one is empty but not null; a field in either state must fall through
    // to the next source.
    const QString none;
    const QString empty = QString(QLatin1String(""));
    const Case cases[] = {
        { "last and first", "三", "张", none, none, {}, "张 三", true },
        { "last only keeps the blank", none, "张", "公司", "备注", { "13800000001" }, "张 ", true },
        { "first only", "三", none, "公司", none, {}, "三", true },
        { "empty names count as none", empty, empty, "公司", none, {}, "公司", false },
        { "organisation", none, none, "公司", "备注", { "13800000001" }, "公司", false },
        { "empty organisation: note", none, none, empty, "备注", { "13800000001" }, "备注", false },
        { "the last number", none, none, none, none, { "13800000001", "13800000002" }, "13800000002", false },
        { "nothing", none, none, none, none, {}, "未命名", false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // The first name is passed before the last name, the reverse of how they are shown.
        const ContactDisplayName d = contact_display_name(c.first, c.last, c.organization, c.note, c.numbers);
        EXPECT_EQ(d.name, QString::fromUtf8(c.name));
        EXPECT_EQ(d.userHaveSetUserName, c.userSet);
    }
}

// Matching is case-sensitive, and an absent label gets the general "电话". Among labels outside the
// fixed set, "公司总机" comes back unchanged but "Car" falls back to "电话".
TEST(ContactRules, NumberLabels)
{
    const std::pair<QString, const char *> cases[] = {
        { QString(), "电话" },
        { QString(QLatin1String("")), "电话" },
        { "_$!<Mobile>!$_", "移动电话" },
        { "iPhone", "iPhone" },
        { "_$!<Home>!$_", "住宅" },
        { "_$!<Work>!$_", "工作" },
        { "_$!<Main>!$_", "主要" },
        { "_$!<HomeFAX>!$_", "住宅传真" },
        { "_$!<WorkFAX>!$_", "工作传真" },
        { "_$!<OtherFAX>!$_", "其他传真" },
        { "_$!<Pager>!$_", "传呼" },
        { "_$!<Other>!$_", "其他" },
        { "_$!<Other>!$_ and more", "其他" },
        { "公司总机", "公司总机" },
        { "Car", "电话" },
        // Whole labels only, except the "Other" prefix.
        { "_$!<Mobile>!$_x", "电话" },
        { "iphone", "电话" },
    };
    for (const auto &[label, expected] : cases) {
        SCOPED_TRACE(label.toStdString());
        EXPECT_EQ(contact_number_label(label), QString::fromUtf8(expected));
    }
}

// The city is what stands before the carrier word, less everything through the first hyphen:
// "a-b-广东深圳移动" keeps "b-广东深圳". Without a carrier word the result is empty.
TEST(ContactRules, CityOfAHomeLocation)
{
    const std::pair<const char *, const char *> cases[] = {
        { "广东深圳移动", "广东深圳" },
        { "北京联通", "北京" },
        { "上海电信", "上海" },
        { "中国-广东深圳移动", "广东深圳" },
        { "a-b-广东深圳移动", "b-广东深圳" },
        { "广东深圳固话", "" },
        { "本地号码", "" },
        { "", "" },
        // The first carrier word in the fixed order decides, not the first in the text.
        { "电信联通移动", "电信联通" },
    };
    for (const auto &[home, city] : cases) {
        SCOPED_TRACE(home);
        EXPECT_EQ(numHomeToCity(QString::fromUtf8(home)), QString::fromUtf8(city));
    }
    // QString's == treats null and empty as equal, so either result passes here.
    EXPECT_EQ(numHomeToCity(QString()), QString(QLatin1String("")));
}

} // namespace
