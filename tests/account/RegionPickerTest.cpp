// The region picker against the local service: the paths through its three levels, the "REGION" default
// written at every tap, where the country list opens, which rows lead further, and a refused save.
#include <gtest/gtest.h>

#include <QListView>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>

#include "ProfileScreensSupport.h"
#include "account/CountryListViewController.h"
#include "account/ProfileEditing.h"
#include "platform/TimerSource.h"
#include "platform/UserDefaults.h"
#include "ui/PickerList.h"
#include "support/Renders.h"

namespace {

class RegionPicker : public ProfileScreens
{
protected:
    void SetUp() override
    {
        ProfileScreens::SetUp();
        picker = new CountryListViewController;
        picker->setDelegate(&delegate);
        nav->pushViewController(picker, false);
    }
    void TearDown() override
    {
        platform::TimerSource::setInstance(nullptr);
        ProfileScreens::TearDown();
    }

    void tap(const QString &text)
    {
        const int row = int(picker->currentDataSource().indexOf(text));
        ASSERT_GE(row, 0) << text.toStdString();
        picker->didSelectRow(row);
        regions << platform::UserDefaults::standard()->value(QStringLiteral("REGION")).toString();
    }
    int topRow() const
    {
        return picker->countryListTableView()->indexAt(QPoint(5, 5)).row();
    }

    CountryListViewController *picker = nullptr;
    QStringList regions;
};

TEST_F(RegionPicker, PathsThroughTheLevels)
{
    struct Case
    {
        const char *label;
        QStringList taps;
        QString body;
        QStringList told;
    };
    const Case cases[] = {
        { "province and city", { "中国", "广东", "深圳" }, "province=广东&city=深圳",
            { "province:广东", "city:深圳" } },
        { "a country alone", { "日本" }, "province=日本&city=", { "province:日本", "city:" } },
        { "a district list", { "中国香港", "湾仔区" }, "province=中国香港&city=湾仔区",
            { "province:中国香港", "city:湾仔区" } },
    };
    int sent = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        regions.clear();
        delegate.calls.clear();
        if (sent > 0) {
            picker = new CountryListViewController;
            picker->setDelegate(&delegate);
            nav->pushViewController(picker, false);
        }
        if (QLatin1String(c.label) == QLatin1String("province and city")) {
            tap(c.taps.at(0));
            renderWidget(nav, QStringLiteral("profile-region-provinces"));
            for (int row = 0; row < picker->currentDataSource().size(); ++row)
                EXPECT_TRUE(picker->rowHasArrow(row));
            tap(c.taps.at(1));
            EXPECT_FALSE(picker->rowHasArrow(0)) << "a city leads nowhere";
            tap(c.taps.at(2));
        } else {
            for (const QString &t : c.taps)
                tap(t);
        }
        EXPECT_EQ(regions, c.taps) << "REGION keeps each tapped text";
        EXPECT_NE(nav->topViewController(), picker) << "the choice leaves at once";
        ASSERT_TRUE(waitForChanges(++sent));
        EXPECT_EQ(changeBodies().last(), c.body);
        EXPECT_TRUE(testutil::waitUntil([&] { return delegate.calls == c.told; }));
    }
    EXPECT_EQ(ownRow()->province(), QStringLiteral("中国香港"));
    EXPECT_EQ(ownRow()->city(), QStringLiteral("湾仔区"));
}

TEST_F(RegionPicker, OpensAtTheProfileRegionWithArrowsOnTheFirstFour)
{
    ASSERT_EQ(CountryListViewController::countries().size(), 192);
    ASSERT_EQ(CountryListViewController::provinces().size(), 31);
    EXPECT_EQ(CountryListViewController::cityList(29).size(), 7);
    EXPECT_EQ(CountryListViewController::cityList(22).size(), 40);
    for (int row = 0; row < 192; ++row)
        EXPECT_EQ(picker->rowHasArrow(row), row <= 3) << row;
    renderWidget(nav, QStringLiteral("profile-region-countries"));
    struct Case
    {
        const char *province;
        const char *top;
    };
    const Case cases[] = { { "日本", "日本" }, { "广东", "中国" }, { "", "中国" }, { "赞比亚", "赞比亚" } };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.province);
        picker->countryListTableView()->scrollToTop();
        picker->refreshTableViewWithCallHome(QString::fromUtf8(c.province));
        const int expected = int(picker->currentDataSource().indexOf(QString::fromUtf8(c.top)));
        // The last rows cannot rise to the top: the list stops at its end.
        QScrollBar *bar = picker->countryListTableView()->verticalScrollBar();
        if (bar->value() < bar->maximum())
            EXPECT_EQ(topRow(), expected);
        else
            EXPECT_GT(bar->value(), 0);
    }
}

// Input the window system delivers after the screen was built but before its rows were painted was
// made on the screen before (a tap during the build): it chooses nothing. Once the rows were painted and
// the event loop came round, a tap chooses; the rows of a new level are new rows, seen only once painted.
TEST_F(RegionPicker, ATapMadeBeforeTheRowsAreSeenChoosesNothing)
{
    const QString before = QStringLiteral("(none)");
    platform::UserDefaults::standard()->setValue(QStringLiteral("REGION"), before);
    QListView *list = picker->countryListTableView();
    QWidget *port = list->viewport();
    const auto centreOf = [&](int row) { return list->visualRect(list->model()->index(row, 0)).center(); };
    const auto postTap = [&](int row) {
        const QPoint at = centreOf(row);
        for (QEvent::Type type : { QEvent::MouseButtonPress, QEvent::MouseButtonRelease }) {
            QCoreApplication::postEvent(port,
                new QMouseEvent(type, at, port->mapToGlobal(at), Qt::LeftButton,
                    type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier));
        }
    };
    const auto settle = [] {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    };
    // The picker was pushed and built; its tap waits in the queue before its first paint.
    postTap(5);
    settle();
    EXPECT_EQ(platform::UserDefaults::standard()->value(QStringLiteral("REGION")).toString(), before);
    EXPECT_EQ(nav->topViewController(), picker);
    EXPECT_EQ(picker->currentRegion(), CountryListViewController::Countries);

    // Seen: a tap on 中国 chooses it; a tap waiting while the provinces come up lands on nothing.
    ASSERT_TRUE(testutil::waitUntil([&] { return picker->countryListTableView()->takesTaps(); }));
    QTest::mouseClick(port, Qt::LeftButton, {}, centreOf(0));
    EXPECT_EQ(picker->currentRegion(), CountryListViewController::Provinces);
    postTap(3);
    settle();
    EXPECT_EQ(picker->currentRegion(), CountryListViewController::Provinces);
    EXPECT_EQ(platform::UserDefaults::standard()->value(QStringLiteral("REGION")).toString(), QStringLiteral("中国"));

    ASSERT_TRUE(testutil::waitUntil([&] { return picker->countryListTableView()->takesTaps(); }));
    QTest::mouseClick(port, Qt::LeftButton, {}, centreOf(9));
    EXPECT_EQ(picker->currentRegion(), CountryListViewController::Cities);
    EXPECT_EQ(picker->province(), QStringLiteral("江苏"));
}

TEST_F(RegionPicker, RefusalKeepsTheRegionAndShowsTheTextLater)
{
    platform::TimerSource::setInstance(&clock);
    server.stop();
    tap(QStringLiteral("日本"));
    const std::size_t before = clock.pendingCount();
    ASSERT_TRUE(testutil::waitUntil([&] { return clock.pendingCount() > before; }));
    clock.advance(ProfileEditing::kErrorDelayMs);
    EXPECT_EQ(QvProgressHUD::shareInstance()->labelText(), QStringLiteral("网络连接异常，请检查您的网络。"));
    EXPECT_TRUE(delegate.calls.isEmpty());
    EXPECT_NE(ownRow()->province(), QStringLiteral("日本"));
    EXPECT_EQ(platform::UserDefaults::standard()->value(QStringLiteral("REGION")).toString(),
        QStringLiteral("日本"));
}

} // namespace
