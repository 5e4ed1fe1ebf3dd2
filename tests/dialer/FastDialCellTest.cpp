// The search result rows: what each match mode colours, the home location, a reused row, and the
// selected row's third button.
#include <QColor>
#include <QImage>
#include <QLabel>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>

#include "contacts/ContactHooks.h"
#include "contacts/ContactsList.h"
#include "dialer/FastDialCell.h"
#include "dialer/T9SearchItem.h"
#include "platform/gui/FakeAddressBookStore.h"
#include "support/TestUtil.h"
#include "ui/CustomLabel.h"
#include "ui/ElidingLabel.h"
#include "ui/ImageButton.h"

namespace {

// Feeds hand-built search items to the dialer's result row and checks both the text its labels
// hold and the pixels it paints. wrapper() makes the item and initFastSearchData() fills the cell;
// shown() and colourAt() then read a label's attributed text, while keywordPixels() renders the
// row and counts orange inside one label. The home text depends on the attribution hook of the
// shared ContactHooks instance, so each test installs its own hook before it fills a row.
const QColor kKeyword(255, 102, 0);

// The two position lists hold the character indexes to highlight in the pinyin and in the phone
// text. Leaving recordId at 0 gives a row that points to no address book entry.
T9SearchItemWrapper wrapper(int mode, const QString &phone, const QString &pinYin = {},
    QList<int> pinYinPos = {}, QList<int> phonePos = {}, int recordId = 0)
{
    T9SearchItemWrapper w;
    w.setMatchMode(mode);
    w.setName(QStringLiteral("张三"));
    w.setPhone(phone);
    w.setPinYin(pinYin);
    // The accessor has to hand out a reference here, or the assigned list would never reach w.
    w.pinYinPos() = pinYinPos;
    w.phonePos() = phonePos;
    w.setRecordId(recordId);
    return w;
}

QString shown(CustomLabel *label)
{
    // A label with no attributed text reads as an empty string, so the tests can treat unset and
    // empty alike.
    const auto text = label->attributedText();
    return text ? text->string() : QString();
}

QColor colourAt(CustomLabel *label, int index)
{
    const auto text = label->attributedText();
    // Missing text or a character without a colour gives an invalid QColor, which equals neither
    // the keyword colour nor gray, so either one fails a comparison.
    return text ? text->textColorAtIndex(index).value_or(QColor()) : QColor();
}

// How many pixels of the keyword colour the rendered row shows inside the label.
int keywordPixels(FastDialCell &cell, QWidget *label)
{
    const QImage image = cell.grab().toImage();
    int count = 0;
    // geometry() is relative to the label's parent, so the area is right only for a label that is
    // a direct child of the cell.
    const QRect area = label->geometry();
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            // The grabbed image can be larger than the widget on a high-density screen, so widget
            // coordinates are scaled: with a 320 wide cell and a 640 wide image, x = 10 reads
            // pixel 20.
            const QColor c
                = image.pixelColor(x * image.width() / cell.width(), y * image.height() / cell.height());
            // A range is used because smoothing blends glyph edges with the background. The full
            // colour (255, 102, 0) passes, while Qt's gray fails on red and white fails on green.
            count += c.red() > 200 && c.green() > 60 && c.green() < 150 && c.blue() < 80;
        }
    return count;
}

// Every case passes both position lists, so the mode alone decides which label is coloured.
TEST(FastDialCell, EachModeColoursItsOwnLabel)
{
    auto &h = ContactHooks::instance();
    h.phoneNumberAttributionTo = [](const QString &number) {
        return number.startsWith(u"138") ? QStringLiteral("北京") : QString();
    };
    struct Case
    {
        int mode;
        bool pinyinColoured;
        bool numberColoured;
        const char *home;
    } cases[] = {
        { 1, true, false, "" }, // name hit; no address book: no cached home
        { 2, false, true, "" }, // number hit
        { 3, true, false, "" }, // company or note hit: the name stays, the pinyin is the company's
        { 4, false, true, "北京" }, // call-history number: the lookup's home
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        FastDialCell cell(FastDialCell::kReuseIdentifier);
        cell.initFastSearchData(wrapper(
            c.mode, QStringLiteral("13800001111"), QStringLiteral("ZhangSan"), { 0, 5 }, { 3, 4, 5, 6 }));
        EXPECT_EQ(cell._labelName()->text(), QStringLiteral("张三"));
        EXPECT_EQ(cell._callNum(), QStringLiteral("13800001111"));
        EXPECT_EQ(shown(cell._labelTel()), QStringLiteral("13800001111"));
        EXPECT_EQ(shown(cell._labelPinyin()), c.pinyinColoured ? QStringLiteral("ZhangSan") : QString());
        EXPECT_EQ(cell._labelHome()->text(), QString::fromUtf8(c.home));
        if (c.pinyinColoured) {
            // In "ZhangSan" indexes 0 and 5 are the matched Z and S, and index 1 is an unmatched
            // letter that must stay gray.
            EXPECT_EQ(colourAt(cell._labelPinyin(), 0), kKeyword);
            EXPECT_EQ(colourAt(cell._labelPinyin(), 5), kKeyword);
            EXPECT_EQ(colourAt(cell._labelPinyin(), 1), QColor(Qt::gray));
            EXPECT_EQ(colourAt(cell._labelTel(), 3), QColor(Qt::gray));
        } else {
            // Positions 3 to 6 are the four zeros of 13800001111; index 7 is the first digit after
            // the match.
            EXPECT_EQ(colourAt(cell._labelTel(), 3), kKeyword);
            EXPECT_EQ(colourAt(cell._labelTel(), 6), kKeyword);
            EXPECT_EQ(colourAt(cell._labelTel(), 7), QColor(Qt::gray));
        }
        // What the user sees: orange only in the label the mode colours.
        EXPECT_EQ(keywordPixels(cell, cell._labelPinyin()) > 0, c.pinyinColoured);
        EXPECT_EQ(keywordPixels(cell, cell._labelTel()) > 0, c.numberColoured);
        if (const QByteArray dir = qgetenv("VOXLIN_RENDER_DIR"); !dir.isEmpty())
            cell.grab().save(
                QString::fromLocal8Bit(dir) + QStringLiteral("/fast_dial_mode%1.png").arg(c.mode));
    }
}

TEST(FastDialCell, AReusedRowDropsTheHomeOfItsLastNumber)
{
    auto &h = ContactHooks::instance();
    h.phoneNumberAttributionTo = [](const QString &number) {
        return number.startsWith(u"138") ? QStringLiteral("北京") : QString();
    };
    FastDialCell cell(FastDialCell::kReuseIdentifier);
    // The same cell is filled three times, so whatever a fill fails to reset shows up in the next
    // check.
    cell.initFastSearchData(wrapper(4, QStringLiteral("13800001111"), {}, {}, { 0 }));
    EXPECT_EQ(cell._labelHome()->text(), QStringLiteral("北京"));
    cell.initFastSearchData(wrapper(4, QStringLiteral("99999"), {}, {}, { 0 }));
    EXPECT_EQ(cell._labelHome()->text(), QString());
    cell.initFastSearchData(wrapper(1, QStringLiteral("13800001111"), QStringLiteral("ZhangSan"), { 0 }));
    // The hook would answer 北京 for this number, so a blank label shows both that the old text is
    // gone and that mode 1 does not ask the hook.
    EXPECT_EQ(cell._labelHome()->text(), QString());
    EXPECT_EQ(keywordPixels(cell, cell._labelTel()), 0);
}

TEST(FastDialCell, ContactRowsShowTheBooksHomeOnceItFilledThem)
{
    auto &h = ContactHooks::instance();
    h.phoneNumberAttributionTo = [](const QString &) { return QStringLiteral("广东-深圳"); };
    auto book = std::make_shared<platform::FakeAddressBookStore>();
    platform::AddressBookPerson p;
    p.firstName = QStringLiteral("张三");
    p.phones.append({ QStringLiteral("_$!<Mobile>!$_"), QStringLiteral("13800001111") });
    const int rcdId = book->addPerson(p);
    ContactsList list(book);
    ASSERT_TRUE(list.waitForLoadAllDone(testutil::kWaitMs));
    // Loading the contacts and filling their cities finish separately. Without this second wait
    // the row could be built while the contact's home is still blank.
    ASSERT_TRUE(testutil::waitUntil([&] { return list.isLoadAllCityDone(); }, testutil::kWaitMs));

    FastDialCellEx cell(FastDialCellEx::kReuseIdentifier);
    cell.initFastSearchData(
        wrapper(1, QStringLiteral("13800001111"), QStringLiteral("ZhangSan"), { 0 }, {}, rcdId));
    // The hook's answer has a dash between province and city; the row shows it without one.
    EXPECT_EQ(cell._labelHome()->text(), QStringLiteral("广东深圳"));
    // The selected row offers the contact's details for a number in the book, adding one otherwise;
    // the button is made anew each time, never stacked.
    ASSERT_NE(cell.thirdButton(), nullptr);
    EXPECT_EQ(cell.thirdButton()->objectName(), QStringLiteral("contactInfoButton"));
    cell.initFastSearchData(wrapper(2, QStringLiteral("10086"), {}, {}, { 0, 1 }));
    EXPECT_EQ(cell.thirdButton()->objectName(), QStringLiteral("addContactButton"));
    int tagged = 0;
    // A child without the property reads as 0. A replaced button still parented to the banner
    // would raise the count to 2.
    for (QWidget *child : cell._fuctionBanner()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        tagged += child->property("tag").toInt() == FastDialCellEx::kThirdButtonTag;
    EXPECT_EQ(tagged, 1);
}

} // namespace
