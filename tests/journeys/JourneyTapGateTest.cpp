// Taps sent through the X server, as a user's hand makes them: a tap that comes in the same burst as the
// tap that opens a list reaches none of its rows, which the user never saw; a tap made after the rows
// showed chooses one. Runs only on an X display (ctest runs it under xvfb-run); the input goes through the
// X test extension, so the app reads it from its X connection with the server's timestamps.
#include <QJsonArray>

#include "AppFixture.h"
#include "XInput.h"

namespace {

class TapGate : public AppFixture
{
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        if (qEnvironmentVariable("VOXLIN_JOURNEY_PLATFORM") != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X display (VOXLIN_JOURNEY_PLATFORM=xcb under xvfb-run)";
    }

    static unsigned long windowOf(AppProcess &app) { return xinput::windowOf(app.processId()); }

    // The centre of the first shown widget the selector finds, in window points.
    static QPoint centreOf(AppProcess &app, const QJsonObject &selector)
    {
        const QJsonArray found = app.ask(QStringLiteral("find"), selector).value(QStringLiteral("widgets")).toArray();
        if (found.isEmpty())
            return {};
        const QJsonObject w = found.first().toObject();
        return { w.value(QStringLiteral("x")).toInt() + w.value(QStringLiteral("w")).toInt() / 2,
            w.value(QStringLiteral("y")).toInt() + w.value(QStringLiteral("h")).toInt() / 2 };
    }

    // Clicks at window points, one right after the other, in one burst of X input.
    static void burst(unsigned long window, const QList<QPoint> &spots)
    {
        ASSERT_TRUE(xinput::burst(window, spots)) << "no X test extension";
    }

    // The country code the login form shows.
    static QString codeShown(AppProcess &app)
    {
        for (const QString &text : app.texts()) {
            if (text.startsWith(u'+'))
                return text;
        }
        return {};
    }

    // Where the list's rows will be and the screen under it has nothing to tap: in a burst the second tap
    // may reach that screen before the list covers it, and a tap there (on the opener again, or the login
    // form's 登录) is a tap of what the user saw.
    static constexpr QPoint kUnseenRow { 160, 450 };

    // The screen the app settles on once the burst that should open `opened` has reached it: the X server
    // hands the clicks over in its own time, and an app still before they came would be read too early
    // (on a loaded machine the next round's burst then met the last one's clicks).
    static QString settledScreen(AppProcess &app, const QString &opened)
    {
        app.waitForScreen(opened, 10000);
        app.waitFor({ { QStringLiteral("still"), true } }, 3000);
        return app.frontScreen();
    }
};

} // namespace

// The login form's country code (+86) opens the country list; a second tap in the same burst, where the
// list's rows will be, chooses nothing. A tap once the list shows chooses its row.
TEST_F(TapGate, TheCountryCodeListTakesNoTapOfTheBurstThatOpenedIt)
{
    AppProcess &app = firstStart(QStringLiteral("home-taps"));
    ASSERT_TRUE(app.waitForScreen(QStringLiteral("PreviewController"), 30000)) << app.last().toStdString();
    const QJsonObject login { { QStringLiteral("text"), QStringLiteral("登录") },
        { QStringLiteral("in"), QStringLiteral("PreviewController") } };
    for (int page = 0; page < 8 && !app.waitFor({ { QStringLiteral("has"), login } }, 1000); ++page)
        app.ask(QStringLiteral("drag"),
            { { QStringLiteral("x1"), 280 }, { QStringLiteral("y1"), 300 }, { QStringLiteral("x2"), 40 },
                { QStringLiteral("y2"), 300 } });
    ASSERT_TRUE(app.click(login)) << app.last().toStdString();
    ASSERT_TRUE(app.waitForScreen(QStringLiteral("LoginEntryViewController"))) << app.last().toStdString();
    const unsigned long window = windowOf(app);
    ASSERT_NE(window, 0UL);
    const QJsonObject code { { QStringLiteral("text"), QStringLiteral("+86") },
        { QStringLiteral("class"), QStringLiteral("ImageButton") } };
    const QPoint opener = centreOf(app, code);
    ASSERT_FALSE(opener.isNull()) << "no +86 on the login form";
    // The same burst with xdotool chose a row 3 times of 4 before the gate.
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        burst(window, { opener, kUnseenRow });
        const QString screen = settledScreen(app, QStringLiteral("CountryCodeSelectViewController"));
        if (screen == QLatin1String("CountryCodeSelectViewController")) {
            ASSERT_TRUE(app.ask(QStringLiteral("back")).value(QStringLiteral("ok")).toBool());
            ASSERT_TRUE(app.waitForScreen(QStringLiteral("LoginEntryViewController"))) << app.last().toStdString();
        } else {
            ADD_FAILURE() << "the list did not stay open: " << screen.toStdString();
        }
        ASSERT_FALSE(centreOf(app, code).isNull())
            << "the code changed to one the user never saw: " << codeShown(app).toStdString();
    }
    // Seen rows take a tap.
    burst(window, { opener });
    ASSERT_TRUE(app.waitForScreen(QStringLiteral("CountryCodeSelectViewController"), 10000)) << app.last().toStdString();
    ASSERT_TRUE(app.waitFor({ { QStringLiteral("tapsOpen"), true } })) << app.last().toStdString();
    burst(window, { kUnseenRow });
    EXPECT_TRUE(app.waitForScreen(QStringLiteral("LoginEntryViewController"))) << app.last().toStdString();
    EXPECT_TRUE(centreOf(app, code).isNull()) << "a tap on a shown row chose nothing";
}

// 个人资料's 地区 opens the region list over the profile; the second tap of the burst chooses no country or
// region (one would save it and leave, 中国 would show its provinces).
TEST_F(TapGate, TheRegionListTakesNoTapOfTheBurstThatOpenedIt)
{
    AppProcess &app = signedIn(1);
    ASSERT_TRUE(app.tapTab(3)) << app.last().toStdString();
    ASSERT_TRUE(app.clickName(QStringLiteral("labelAccount"))) << app.last().toStdString();
    ASSERT_TRUE(app.waitForScreen(QStringLiteral("UserinfoViewController"))) << app.last().toStdString();
    ASSERT_TRUE(app.waitFor({ { QStringLiteral("still"), true } })) << app.last().toStdString();
    const unsigned long window = windowOf(app);
    ASSERT_NE(window, 0UL);
    const QPoint opener = centreOf(app, { { QStringLiteral("text"), QStringLiteral("地区") } });
    ASSERT_FALSE(opener.isNull()) << "no 地区 on the profile";
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        burst(window, { opener, kUnseenRow });
        ASSERT_EQ(settledScreen(app, QStringLiteral("CountryListViewController")).toStdString(), "CountryListViewController")
            << "a region nobody saw was chosen";
        EXPECT_TRUE(app.waitFor({ { QStringLiteral("row"), QStringLiteral("中国") } }, 2000))
            << "the list went on to the provinces of a tap nobody aimed";
        ASSERT_TRUE(app.ask(QStringLiteral("back")).value(QStringLiteral("ok")).toBool());
        ASSERT_TRUE(app.waitForScreen(QStringLiteral("UserinfoViewController"))) << app.last().toStdString();
        ASSERT_TRUE(app.waitFor({ { QStringLiteral("still"), true } })) << app.last().toStdString();
    }
}

// 自动IP拨号 turned on with no city opens the city wheels in a sheet; the second tap of the burst, on the
// province wheel below its band, turns nothing: the sheet's 确定 keeps the city it opened on (北京-东城).
TEST_F(TapGate, TheIpDialCityWheelsTakeNoTapOfTheBurstThatOpenedThem)
{
    AppProcess &app = signedIn(1);
    ASSERT_TRUE(app.tapTab(3)) << app.last().toStdString();
    ASSERT_TRUE(app.clickText(QStringLiteral("通用设置"))) << app.last().toStdString();
    ASSERT_TRUE(app.clickText(QStringLiteral("IP拨号设置"))) << app.last().toStdString();
    ASSERT_TRUE(app.waitForScreen(QStringLiteral("IpDialConfigController"))) << app.last().toStdString();
    ASSERT_TRUE(app.waitFor({ { QStringLiteral("still"), true } })) << app.last().toStdString();
    const QJsonObject autoSwitch { { QStringLiteral("class"), QStringLiteral("SwitchButton") },
        { QStringLiteral("index"), 0 } };
    const QPoint opener = centreOf(app, autoSwitch);
    ASSERT_FALSE(opener.isNull()) << "no switch on the IP-dial settings";
    const QJsonObject wheel { { QStringLiteral("class"), QStringLiteral("PickerWheel") } };
    // Where the province wheel lies once the sheet is up: opened once by a tap the control channel makes,
    // then put away.
    ASSERT_TRUE(app.click(autoSwitch)) << app.last().toStdString();
    ASSERT_TRUE(app.waitFor({ { QStringLiteral("has"), wheel }, { QStringLiteral("still"), true } }))
        << app.last().toStdString();
    const QPoint provinces = centreOf(app, wheel) + QPoint(0, 2 * 36);
    ASSERT_TRUE(app.clickText(QStringLiteral("取消"))) << app.last().toStdString();
    ASSERT_TRUE(app.waitFor({ { QStringLiteral("lacks"), wheel }, { QStringLiteral("still"), true } }))
        << app.last().toStdString();
    ASSERT_TRUE(app.click(autoSwitch)) << app.last().toStdString();
    ASSERT_TRUE(app.waitFor({ { QStringLiteral("still"), true } })) << app.last().toStdString();

    const unsigned long window = windowOf(app);
    ASSERT_NE(window, 0UL);
    burst(window, { opener, provinces });
    ASSERT_TRUE(app.waitFor({ { QStringLiteral("has"), wheel }, { QStringLiteral("still"), true } }))
        << app.last().toStdString();
    ASSERT_TRUE(app.clickText(QStringLiteral("确定"))) << app.last().toStdString();
    EXPECT_TRUE(app.waitForText(QStringLiteral("北京-东城"), 5000)) << "the burst turned the wheel to another city";
}
