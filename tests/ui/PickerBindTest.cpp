/*
 * Plays the host of the picker sheets: it opens a sheet for a region, gender or birthday, turns
 * the wheels and checks the string delivered on confirm. PickerBind builds the sheet and hands it
 * to the delegate, which shows it in its root widget; a confirmed choice comes back through the
 * same delegate and is added to a list. The root and the delegate must therefore be set before a
 * sheet is played. Region data and the age calculation are checked on their own, and the date
 * wheel is also driven with real mouse and scroll events.
 */
#include <QApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QWheelEvent>
#include <QWindow>

#include <gtest/gtest.h>

#include "WidgetTestSupport.h"
#include "support/HostedScreen.h"
#include "support/TestUtil.h"
#include "ui/DatePickerView.h"
#include "ui/PickerBind.h"
#include "ui/PickerView.h"
#include "ui/RegionTable.h"

namespace {

class Host : public PickerBindDelegete
{
public:
    void pickerBindshowActionSheet(ActionSheet *sheet) override
    {
        this->sheet = sheet;
        sheet->showInView(root);
    }
    void pickerBindReturnModifyString(const QString &text) override { results << text; }

    // Has to be set before a sheet is played, since the sheet is shown in it straight away.
    QWidget *root = nullptr;
    // Turns null by itself when the sheet is deleted, so a test can assert that a sheet is there
    // before using it.
    QPointer<ActionSheet> sheet;
    // Answers are appended, so comparing the whole list also catches one delivered twice. Loops
    // clear it before each row for that reason.
    QStringList results;
};

class Pickers : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window = uitest::makeMainWindow();
        host.root = window.get();
        picker.setDelegete(&host);
        picker.loadElement();
    }
    // The confirming button has index 0 on these sheets, whereas the cancel button's index is
    // asked of the sheet.
    void confirm() { host.sheet->buttonAtIndex(0)->click(); }
    void cancel() { host.sheet->buttonAtIndex(host.sheet->cancelButtonIndex())->click(); }

    // Members are destroyed in reverse order: the picker goes first, while its delegate and the
    // window that holds the sheets still exist.
    std::unique_ptr<QWidget> window;
    Host host;
    PickerBind picker;
};

} // namespace

TEST(RegionTableTest, HoldsTheProvincesAndCitiesAsGiven)
{
    ASSERT_EQ(RegionTable::provinces().size(), 34);
    int total = 0;
    for (int i = 0; i < 34; ++i)
        total += int(RegionTable::cities(i).size());
    EXPECT_EQ(total, 500);
    EXPECT_EQ(RegionTable::cities(21).size(), 40); // 重庆
    // The name stands twice in this list and both entries count towards the total of 500, so
    // removing duplicates would break the table.
    EXPECT_EQ(RegionTable::cities(28).count("黄南"), 2);
    EXPECT_EQ(RegionTable::cities(33).last(), "黄大仙区");
    EXPECT_TRUE(RegionTable::cities(1).contains("河北"));
    // Valid indexes run from 0 to 33; one past either end gives an empty list, not a failure.
    EXPECT_TRUE(RegionTable::cities(34).isEmpty());
    EXPECT_TRUE(RegionTable::cities(-1).isEmpty());
}

TEST_F(Pickers, LocationSheetPreselectsTheStoredRegion)
{
    // An unknown province resets both columns, even though "深圳" is a real city elsewhere. A known
    // province with a city that is not its own keeps the province and falls back to its first
    // city, so "台湾" with "东城" gives rows 31 and 0.
    const struct
    {
        QStringList location;
        int province;
        int city;
        const char *confirmed;
    } cases[] = {
        { { "北京", "东城" }, 0, 0, "北京-东城" },
        { { "广东", "深圳" }, 18, 2, "广东-深圳" },
        { { "火星", "深圳" }, 0, 0, "北京-东城" },
        { { "台湾", "东城" }, 31, 0, "台湾-台北" },
    };
    for (const auto &c : cases) {
        host.results.clear();
        picker.playActionSheet(PickerBind::LocationIpDial, QString(), c.location, 0);
        ASSERT_TRUE(host.sheet);
        EXPECT_EQ(host.sheet->tag(), 3);
        EXPECT_TRUE(
            host.sheet->title().startsWith("请选择您的手机号码所在城市，呼叫该城市号码时不加拨IP前缀。"));
        EXPECT_TRUE(host.sheet->title().endsWith(QString(14, u'\n')));
        PickerView *loc = picker.locPicker();
        EXPECT_EQ(loc->tag(), 1012);
        EXPECT_EQ(loc->selectedRowInComponent(0), c.province);
        EXPECT_EQ(loc->selectedRowInComponent(1), c.city);
        if (c.province == 18)
            uitest::saveRender(window.get(), "PickerBind_location");
        confirm();
        // What is sent comes from the selected rows, not from the stored location: the "火星" row
        // delivers "北京-东城".
        EXPECT_EQ(host.results, QStringList { c.confirmed });
    }
}

TEST_F(Pickers, ChoosingAProvinceReloadsItsCitiesAndKeepsTheCityRowInRange)
{
    picker.playActionSheet(PickerBind::LocationIpDial, QString(), { "广东", "云浮" }, 0);
    PickerView *loc = picker.locPicker();
    EXPECT_EQ(loc->selectedRowInComponent(1), 20);
    // City row 20 lies past the end of the new list of 14, so it moves to the last row, 13. The
    // next province has 5 cities, which takes 13 down to 4.
    loc->userSelectRow(19, 0); // 广西
    EXPECT_EQ(picker.firstRow(), 19);
    ASSERT_EQ(loc->numberOfRowsInComponent(1), 14);
    EXPECT_EQ(loc->titleAt(0, 1), "南宁");
    EXPECT_EQ(loc->selectedRowInComponent(1), 13);
    loc->userSelectRow(29, 0); // 宁夏, 5 cities
    EXPECT_EQ(loc->selectedRowInComponent(1), 4);
    EXPECT_EQ(picker.titleForRow(loc, 30, 1), ""); // a row past the list has no title
    confirm();
    EXPECT_EQ(host.results, QStringList { "宁夏-中卫" });
}

TEST_F(Pickers, EveryConfirmedChoiceIsDeliveredAndCancelSendsNothing)
{
    // A location sheet opened without a location from any source still names a city.
    PickerBind fresh;
    // loadElement is not called on this picker, so the region lists must be available without it.
    fresh.setDelegete(&host);
    fresh.playActionSheet(PickerBind::LocationProfile, QString(), {}, 1);
    EXPECT_EQ(host.sheet->tag(), 4);
    EXPECT_EQ(host.sheet->title(), QString(11, u'\n'));
    EXPECT_EQ(fresh.locPicker()->tag(), 1013);
    host.sheet->buttonAtIndex(0)->click();
    EXPECT_EQ(host.results, QStringList { "北京-东城" });

    const struct
    {
        QString value;
        int row;
        const char *sent;
    } genders[] = { { "1", 0, "1" }, { "0", 1, "0" }, { "2", 1, "0" }, { QString(), 1, "0" } };
    // Only "1" selects row 0. Anything else, an unknown "2" or a null string included, selects row
    // 1 and is sent as "0", so the stored value is not handed back unchanged.
    for (const auto &g : genders) {
        host.results.clear();
        picker.playActionSheet(PickerBind::Gender, g.value, {}, 1);
        EXPECT_EQ(host.sheet->tag(), 1);
        EXPECT_EQ(picker.sexPicker()->selectedRowInComponent(0), g.row) << g.value.toStdString();
        if (g.row == 0)
            uitest::saveRender(window.get(), "PickerBind_gender");
        confirm();
        EXPECT_EQ(host.results, QStringList { g.sent });
    }

    host.results.clear();
    picker.playActionSheet(PickerBind::LocationIpDial, QString(), { "上海", "徐汇" }, 0);
    cancel();
    // A type the picker does not know still brings up a sheet, with tag 0, but confirming it
    // delivers nothing. The one check at the end covers this and the cancelled sheet before it.
    picker.playActionSheet(7, QString(), {}, 0);
    EXPECT_EQ(host.sheet->tag(), 0);
    confirm();
    EXPECT_TRUE(host.results.isEmpty());
}

TEST_F(Pickers, BirthdayDefaultsAndRangeEndToday)
{
    // A stored "1970-01-01" counts as no birthday, just like an empty string, and both open at
    // 1985-01-01. Any real choice of that day would be shown as the default too.
    const struct
    {
        QString value;
        const char *shown;
    } cases[] = { { "1970-01-01", "1985-01-01" }, { "", "1985-01-01" }, { "1992-06-15", "1992-06-15" } };
    for (const auto &c : cases) {
        host.results.clear();
        PickerBind births; // a profile host uses it without loading the lists
        births.setDelegete(&host);
        births.playActionSheet(PickerBind::Birthday, c.value, {}, 1);
        EXPECT_EQ(host.sheet->tag(), 2);
        DatePickerView *date = births.datePicker();
        ASSERT_NE(date, nullptr);
        EXPECT_EQ(date->selectedDate(), QDate::fromString(c.shown, "yyyy-MM-dd"));
        EXPECT_EQ(date->minimumDate(), QDate(1900, 1, 1));
        EXPECT_EQ(date->maximumDate(), QDate::currentDate());
        // Tomorrow is past the maximum, so the selection must not end up after today. The shown
        // date is then put back, because confirming sends whatever is selected.
        date->setSelectedDate(QDate::currentDate().addDays(1));
        EXPECT_LE(date->selectedDate(), QDate::currentDate());
        date->setSelectedDate(QDate::fromString(c.shown, "yyyy-MM-dd"));
        if (c.value.isEmpty())
            uitest::saveRender(window.get(), "PickerBind_birthday");
        host.sheet->buttonAtIndex(0)->click();
        EXPECT_EQ(host.results, QStringList { c.shown });
    }
    picker.playActionSheet(PickerBind::Birthday, "1970-01-01", {}, 0);
    EXPECT_EQ(host.sheet->title(), "请选择您的生日");
    EXPECT_EQ(picker.datePicker()->selectedDate(), QDate(1985, 1, 1));
    cancel();
}

TEST_F(Pickers, BirthdayIsAYearMonthDayWheel)
{
    picker.playActionSheet(PickerBind::Birthday, "1992-01-31", {}, 1);
    EXPECT_EQ(host.sheet->title(), "请选择您的生日") << "the profile page's sheet says what it asks";
    DatePickerView *wheel = picker.datePicker();
    ASSERT_NE(wheel, nullptr);
    ASSERT_EQ(wheel->numberOfComponents(), 3);
    // Both end years have a row, hence the + 1: if this year were 2000, there would be 101 rows,
    // from 0 to 100.
    const int years = QDate::currentDate().year() - 1900 + 1;
    EXPECT_EQ(wheel->numberOfRowsInComponent(0), years);
    EXPECT_EQ(wheel->titleAt(0, 0), "1900年");
    EXPECT_EQ(wheel->titleAt(years - 1, 0), QStringLiteral("%1年").arg(QDate::currentDate().year()));
    EXPECT_EQ(wheel->numberOfRowsInComponent(1), 12);
    EXPECT_EQ(wheel->titleAt(11, 1), "12月");
    EXPECT_EQ(wheel->titleAt(30, 2), "31日");
    // Year rows count from 1900, so 1992 is row 92; month and day rows count from 0, so January is
    // row 0 and the 31st row 30.
    EXPECT_EQ(wheel->selectedRowInComponent(0), 92);
    EXPECT_EQ(wheel->selectedRowInComponent(1), 0);
    EXPECT_EQ(wheel->selectedRowInComponent(2), 30);

    // Each column turned by the user, as on a date wheel; the day column follows the month.
    const struct
    {
        int row;
        int column;
        const char *date;
        int days; // rows of the day column afterwards
    } turns[] = {
        { 1, 1, "1992-02-29", 29 }, // February of a leap year: the 31st becomes the 29th
        { 93, 0, "1993-02-28", 28 }, // and of a common year the 28th
        { 9, 2, "1993-02-10", 28 }, { 11, 1, "1993-12-10", 31 },
        { years - 1, 0, "", 0 }, // this year: a day after today springs back to today
    };
    // The turns build on one another, so their order matters. From 1992-01-31, February cuts the
    // day to 29 and 1993 cuts it to 28. Day row 9 then picks the 10th, which December keeps while
    // its column grows back to 31 rows.
    for (const auto &t : turns) {
        wheel->userSelectRow(t.row, t.column);
        // An empty date marks the turn whose result depends on the day the test runs: 10 December
        // of this year is usually still ahead, so only the upper limit can be checked.
        if (*t.date) {
            EXPECT_EQ(wheel->selectedDate(), QDate::fromString(t.date, "yyyy-MM-dd")) << t.date;
            EXPECT_EQ(wheel->numberOfRowsInComponent(2), t.days) << t.date;
        } else {
            EXPECT_LE(wheel->selectedDate(), QDate::currentDate());
        }
        // The day wheel has to follow the date after a correction as well, or it would show a day
        // other than the one that is sent.
        EXPECT_EQ(wheel->selectedRowInComponent(2), wheel->selectedDate().day() - 1);
    }
    // The year is turned first to leave the current year, where the limit of today could pull the
    // month or day back. Rows 85, 5 and 14 then stand for 1985, June and the 15th.
    wheel->userSelectRow(85, 0);
    wheel->userSelectRow(5, 1);
    wheel->userSelectRow(14, 2);
    uitest::saveRender(window.get(), "PickerBind_birthday_wheel");
    confirm();
    EXPECT_EQ(host.results, QStringList { "1985-06-15" });
}

// Turned as a user turns it: dragged, clicked and scrolled, with the three selections on one line.
TEST_F(Pickers, BirthdayWheelTurnsByDragClickAndScrollWithItsSelectionsInOneBand)
{
    picker.playActionSheet(PickerBind::Birthday, "1992-06-15", {}, 1);
    DatePickerView *date = picker.datePicker();
    ASSERT_NE(date, nullptr);
    const auto selectionsInOneBand = [&] {
        // Each wheel has its own coordinates, so the band tops are mapped into the date picker
        // before they are compared. Within a wheel, the current row must fill the band exactly.
        const int bandY = date->wheel(0)->mapTo(date, date->wheel(0)->bandRect().topLeft()).y();
        for (int column = 0; column < 3; ++column) {
            PickerWheel *wheel = date->wheel(column);
            if (wheel->rowRect(wheel->currentRow()) != wheel->bandRect())
                return false;
            if (wheel->mapTo(date, wheel->bandRect().topLeft()).y() != bandY)
                return false;
        }
        return true;
    };
    ASSERT_TRUE(selectionsInOneBand()) << "also the first rows of a column sit in the band";
    EXPECT_TRUE(window->rect().contains(QRect(date->mapTo(window.get(), QPoint(0, 0)), date->size())));

    // A drag of three rows upwards turns the year on by three, once the wheels were seen.
    PickerWheel *years = date->wheel(DatePickerView::YearColumn);
    // Input is held back until both wheels used below report that they take taps.
    ASSERT_TRUE(testutil::waitUntil([&] {
        return years->takesTaps() && date->wheel(DatePickerView::MonthColumn)->takesTaps();
    }));
    QPoint at = years->bandRect().center();
    QTest::mousePress(years, Qt::LeftButton, {}, at);
    // Six moves of half a row make three rows, which takes 1992 to 1995. Moving in steps gives the
    // wheel a drag to follow rather than a single jump.
    for (int step = 0; step < 6; ++step) {
        at.ry() -= PickerWheel::kRowHeight / 2;
        // In Qt a move event names no button as its cause and lists the held ones separately, so
        // the left button appears only in the second of the two arguments.
        QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(years->mapToGlobal(at)), Qt::NoButton,
            Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(years, &move);
    }
    QTest::mouseRelease(years, Qt::LeftButton, {}, at);
    EXPECT_EQ(date->selectedDate(), QDate(1995, 6, 15));

    // A click on the row under the band brings the next month into it; a wheel step back takes it back.
    PickerWheel *months = date->wheel(DatePickerView::MonthColumn);
    QTest::mouseClick(
        months, Qt::LeftButton, {}, months->bandRect().center() + QPoint(0, PickerWheel::kRowHeight));
    EXPECT_EQ(date->selectedDate(), QDate(1995, 7, 15));
    // An angle of 120 is one notch of an ordinary mouse wheel, and a positive one scrolls back a
    // row, from July to June.
    QWheelEvent wheel(QPointF(months->bandRect().center()),
        QPointF(months->mapToGlobal(months->bandRect().center())), QPoint(), QPoint(0, 120), Qt::NoButton,
        Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(months, &wheel);
    EXPECT_EQ(date->selectedDate(), QDate(1995, 6, 15));
    EXPECT_TRUE(selectionsInOneBand());

    // The first day and the last year still come into the band.
    date->setSelectedDate(QDate(1900, 1, 1));
    EXPECT_TRUE(selectionsInOneBand());
    date->setSelectedDate(QDate::currentDate());
    EXPECT_TRUE(selectionsInOneBand());
}

// As a pointer reaches it in the app's window: the sheet over a screen of the tab shell, dragged through
// the window, so that anything lying over the wheel would take the drag instead.
TEST(BirthdayWheelInTheWindow, ADragThroughTheWindowTurnsTheYear)
{
    auto *screen = new ViewController(QStringLiteral("UserinfoViewController"));
    HostedScreen host(screen, 3);
    Host sheets;
    sheets.root = screen;
    PickerBind picker;
    picker.setDelegete(&sheets);
    picker.playActionSheet(PickerBind::Birthday, "1992-06-15", {}, 1);
    // Positions are read after settling, since the point to press is worked out from where the
    // wheel lies in the window.
    HostedScreen::settle();
    DatePickerView *date = picker.datePicker();
    ASSERT_NE(date, nullptr);
    PickerWheel *years = date->wheel(DatePickerView::YearColumn);
    EXPECT_TRUE(host.window()->rect().contains(host.inWindow(date))) << "the whole wheel shows";

    QWindow *handle = host.window()->windowHandle();
    ASSERT_NE(handle, nullptr);
    // The events go to the native window, which passes them to whatever widget lies at that point,
    // so the coordinates must be the window's and not the wheel's.
    QPoint at = years->mapTo(host.window(), years->bandRect().center());
    QTest::mousePress(handle, Qt::LeftButton, {}, at);
    for (int step = 0; step < 6; ++step) {
        at.ry() -= PickerWheel::kRowHeight / 2;
        QTest::mouseMove(handle, at);
    }
    QTest::mouseRelease(handle, Qt::LeftButton, {}, at);
    EXPECT_EQ(date->selectedDate(), QDate(1995, 6, 15)) << "three rows up turn the year on by three";
    // The sheet is answered while the picker and its delegate still exist; as later locals, both
    // are destroyed before the hosted screen.
    sheets.sheet->buttonAtIndex(sheets.sheet->cancelButtonIndex())->click();
}

// Only the year is subtracted, so the first and last day of 1985 give the same age whatever
// today's date. An empty string gives 0, but text without a year counts as year 0 and returns the
// whole current year.
TEST(PickerBindAge, WholeYearsFromTheYearPart)
{
    const int year = QDate::currentDate().year();
    EXPECT_EQ(PickerBind::diffYearsFromNow("1985-01-01"), year - 1985);
    EXPECT_EQ(PickerBind::diffYearsFromNow("1985-12-31"), year - 1985);
    EXPECT_EQ(PickerBind::diffYearsFromNow(""), 0);
    EXPECT_EQ(PickerBind::diffYearsFromNow("abc"), year);
}
