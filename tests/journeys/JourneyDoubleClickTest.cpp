// The quickest hand, through the X display: a double click (two clicks 60, 90 or 150 ms apart, as xdotool
// makes them through the X test extension) on a control whose click puts something else under the
// pointer acts once, and a single click still acts. Runs only on an X display (ctest runs it under
// xvfb-run): the app reads the clicks from its X connection, where Qt hands the second press of a double
// click to whatever widget then lies under the pointer.
#include <QJsonArray>

#include <algorithm>
#include <functional>
#include <iostream>

#include "AppFixture.h"
#include "OnDisplay.h"

namespace {

// How a case clicks: twice at a hand's gaps, or once.
struct Clicks
{
    int count;
    int gapMs;
};
const Clicks kClicks[] = { { 2, 60 }, { 2, 90 }, { 2, 150 }, { 1, 0 } };

std::string describe(const Clicks &clicks)
{
    return clicks.count == 1 ? std::string("a single click")
                             : "a double click " + std::to_string(clicks.gapMs) + " ms apart";
}

QJsonObject withText(const QString &t)
{
    return { { QStringLiteral("text"), t } };
}
QJsonObject withName(const QString &name)
{
    return { { QStringLiteral("name"), name } };
}
QJsonObject withPart(const QString &t)
{
    return { { QStringLiteral("contains"), t } };
}

class DoubleClickOnDisplay : public AppFixture
{
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        if (!ondisplay::onX11())
            GTEST_SKIP() << "needs the app on an X display: ctest runs it under xvfb-run";
    }

    // Clicks on the seen widget the selector finds, at its centre, through the display.
    static void clickOn(AppProcess &app, const QJsonObject &selector, const Clicks &clicks)
    {
        ASSERT_TRUE(app.waitFor({ { QStringLiteral("has"), selector }, { QStringLiteral("still"), true },
            { QStringLiteral("tapsOpen"), true } }))
            << app.last().toStdString();
        const std::optional<QRect> at = ondisplay::rectOf(app, selector);
        ASSERT_TRUE(at.has_value());
        ASSERT_TRUE(ondisplay::clicksOnDisplay(app, at->center(), clicks.count, clicks.gapMs));
        // Whatever the clicks set moving (a screen sliding in, a sheet rising) has come to rest.
        ASSERT_TRUE(app.waitFor({ { QStringLiteral("still"), true } })) << app.last().toStdString();
    }

    // The one-time guide a tab or list lays over itself the first time, tapped away.
    static void passGuides(AppProcess &app)
    {
        const QJsonObject guide = withName(QStringLiteral("userGuide"));
        for (int i = 0; i < 3 && app.waitFor({ { QStringLiteral("has"), guide } }, 1500); ++i) {
            app.ask(QStringLiteral("clickat"), { { QStringLiteral("x"), 10 }, { QStringLiteral("y"), 10 } });
            app.waitFor({ { QStringLiteral("lacks"), guide } }, 5000);
        }
    }

    // The dial pad's number as typed: "" when no key took a click.
    static QString typedNumber(AppProcess &app)
    {
        const QJsonArray found = app.ask(QStringLiteral("find"), withName(QStringLiteral("_btnShowNum")))
                                     .value(QStringLiteral("widgets"))
                                     .toArray();
        return found.isEmpty() ? QString() : found.first().toObject().value(QStringLiteral("text")).toString();
    }
};

} // namespace

// 接听, 结束 and 拒绝 of the call screen, clicked twice: the call is answered and kept (once 接听's place
// is 结束's), ended once, refused once, and the dial pad the closed screen uncovers takes no key ("*"
// under 拒绝, "0" under 结束). A single click does each.
TEST_F(DoubleClickOnDisplay, TheCallScreensButtonsActOnce)
{
    AppProcess &app = signedIn(1);
    GroupCallPeer &caller = scriptedApp(2);
    const QJsonObject ringing { { QStringLiteral("contains"), QStringLiteral("正在呼叫您") },
        { QStringLiteral("in"), QStringLiteral("CallingUIView") } };
    const QJsonObject callScreen { { QStringLiteral("in"), QStringLiteral("CallingUIView") } };
    const auto footButton = [](int index) {
        return QJsonObject { { QStringLiteral("class"), QStringLiteral("ImageButton") },
            { QStringLiteral("in"), QStringLiteral("CallingFootView") }, { QStringLiteral("index"), index } };
    };
    const auto ring = [&] {
        caller.send("p2pcall " + demoUserId(1).toStdString() + ' ' + demoMobile(1).toStdString());
        ASSERT_TRUE(app.waitFor({ { QStringLiteral("has"), ringing } }, 60000)) << app.last().toStdString();
    };
    const auto ended = [&] {
        ASSERT_FALSE(caller.next("p2pended").empty());
        ASSERT_TRUE(app.waitFor({ { QStringLiteral("lacks"), callScreen }, { QStringLiteral("still"), true } }))
            << app.last().toStdString();
    };
    for (const Clicks &clicks : kClicks) {
        SCOPED_TRACE(describe(clicks));
        ring();
        clickOn(app, footButton(1), clicks);
        // Still talking a second on: the hang-up that took 接听's place took no click.
        ASSERT_TRUE(app.waitFor({ { QStringLiteral("has"),
                QJsonObject { { QStringLiteral("contains"), QStringLiteral("00:00:01") },
                    { QStringLiteral("in"), QStringLiteral("CallingUIView") } } } }))
            << "the second click hung up: " << app.last().toStdString();
        clickOn(app, footButton(0), clicks);
        ended();
        EXPECT_EQ(typedNumber(app).toStdString(), "") << "a key under 结束 took the second click";

        ring();
        clickOn(app, footButton(0), clicks);
        ended();
        EXPECT_EQ(typedNumber(app).toStdString(), "") << "a key under 拒绝 took the second click";
    }
}

// A group call's invitation refused by a double click on its 拒绝: the invitation goes, and the dial pad it
// uncovers takes no "*". A single click refuses as well.
TEST_F(DoubleClickOnDisplay, AGroupInvitationsRefusalActsOnce)
{
    AppProcess &app = signedIn(1);
    GroupCallPeer &caller = scriptedApp(2);
    const QJsonObject refuse { { QStringLiteral("class"), QStringLiteral("ImageButton") },
        { QStringLiteral("in"), QStringLiteral("GroupDialingFootView") }, { QStringLiteral("index"), 0 } };
    const QJsonObject invitation { { QStringLiteral("in"), QStringLiteral("GroupDialingViewController") } };
    for (const Clicks &clicks : kClicks) {
        SCOPED_TRACE(describe(clicks));
        caller.send("start - " + demoUserId(1).toStdString());
        ASSERT_TRUE(app.waitFor({ { QStringLiteral("screen"), QStringLiteral("GroupDialingViewController") },
            { QStringLiteral("has"), refuse } }, 60000))
            << app.last().toStdString();
        clickOn(app, refuse, clicks);
        ASSERT_TRUE(app.waitFor({ { QStringLiteral("lacks"), invitation }, { QStringLiteral("still"), true } }))
            << app.last().toStdString();
        EXPECT_EQ(typedNumber(app).toStdString(), "") << "a key under 拒绝 took the second click";
        // The caller's call, alone now, goes before the next round starts another.
        caller.send("leave");
        ASSERT_FALSE(caller.next("ended").empty());
    }
}

// A row or button that opens a screen, clicked twice: the screen it opens is on show, and nothing on it
// took the second click (a row of the next screen, a button of a sheet, an offer of a page); a single
// click opens the same.
TEST_F(DoubleClickOnDisplay, WhatARowOrButtonOpensTakesNoSecondClick)
{
    AppProcess &app = signedIn(1);
    const struct
    {
        const char *label;
        std::function<void()> reach;
        QJsonObject target;
        QString opens;
        // A widget the second click would have brought up.
        QJsonObject never;
    } cases[] = {
        { "更多 → 通用设置 (修改密码 under it)", [&] { ASSERT_TRUE(showTab(app, 3, QStringLiteral("MoreViewController"))); },
            withText(QStringLiteral("通用设置")), QStringLiteral("DialConfigView"),
            { { QStringLiteral("in"), QStringLiteral("ModifyPWDViewController") } } },
        { "the More header (its picture's sheet under it)",
            [&] { ASSERT_TRUE(showTab(app, 3, QStringLiteral("MoreViewController"))); },
            withName(QStringLiteral("labelAccount")), QStringLiteral("UserinfoViewController"), withText(QStringLiteral("拍照")) },
        { "推荐Voxlin (QQ's install offer under it)",
            [&] { ASSERT_TRUE(showTab(app, 3, QStringLiteral("MoreViewController"))); }, withText(QStringLiteral("推荐Voxlin")),
            QStringLiteral("ShareViewController2"), withPart(QStringLiteral("您尚未安装")) },
        { "the group tab's + (推荐Voxlin of the picker under it)",
            [&] { ASSERT_TRUE(showTab(app, 2, QStringLiteral("GroupTalkController"))); },
            withName(QStringLiteral("createGroupButton")), QStringLiteral("SelectContactsView"),
            { { QStringLiteral("in"), QStringLiteral("ShareViewController2") } } },
    };
    for (const auto &c : cases) {
        for (const Clicks &clicks : kClicks) {
            SCOPED_TRACE(::testing::Message() << c.label << ", " << describe(clicks));
            c.reach();
            if (HasFatalFailure())
                return;
            clickOn(app, c.target, clicks);
            EXPECT_EQ(app.frontScreen().toStdString(), c.opens.toStdString());
            EXPECT_TRUE(app.ask(QStringLiteral("find"), c.never).value(QStringLiteral("widgets")).toArray().isEmpty())
                << "the second click acted on the screen it opened";
            // Whatever came up goes with the shell's reset.
            ASSERT_TRUE(app.ask(QStringLiteral("reset")).value(QStringLiteral("ok")).toBool());
        }
    }
}

// 短信分享's list of persons, opened by 手机短信 clicked twice: no person is chosen (分享 would have
// invited one nobody saw).
TEST_F(DoubleClickOnDisplay, TheSmsInvitationListOpensWithNobodyChosen)
{
    AppProcess &app = signedIn(1);
    for (const Clicks &clicks : kClicks) {
        SCOPED_TRACE(describe(clicks));
        ASSERT_TRUE(showTab(app, 3, QStringLiteral("MoreViewController")));
        ASSERT_TRUE(app.clickText(QStringLiteral("推荐Voxlin"))) << app.last().toStdString();
        ASSERT_TRUE(app.waitForScreen(QStringLiteral("ShareViewController2"))) << app.last().toStdString();
        clickOn(app, withText(QStringLiteral("手机短信")), clicks);
        ASSERT_EQ(app.frontScreen().toStdString(), "FriendRecommendView");
        EXPECT_TRUE(app.waitFor({ { QStringLiteral("has"), withText(QStringLiteral("已有联系人(0)")) } }, 5000))
            << "a person was chosen: " << app.last().toStdString();
        ASSERT_TRUE(app.ask(QStringLiteral("reset")).value(QStringLiteral("ok")).toBool());
    }
}

// 删除该联系人's question answered by a double click on 确定: the person goes, and the list it leaves shows
// no other person's detail (the row that moved under the pointer took no click).
TEST_F(DoubleClickOnDisplay, ADeletionConfirmedTwiceOpensNoOtherPerson)
{
    AppProcess &app = signedIn(1, 30);
    ASSERT_TRUE(showTab(app, 1, QStringLiteral("ContactsView")));
    passGuides(app);
    for (const Clicks &clicks : kClicks) {
        SCOPED_TRACE(describe(clicks));
        ASSERT_TRUE(app.waitForScreen(QStringLiteral("ContactsView"))) << app.last().toStdString();
        ASSERT_TRUE(app.waitFor({ { QStringLiteral("still"), true }, { QStringLiteral("tapsOpen"), true } }));
        const QJsonArray rows = app.ask(QStringLiteral("rows")).value(QStringLiteral("rows")).toArray();
        // A person's row: past the list's own rows (Voxlin好友) and its section letters.
        QString person;
        for (const QJsonValue &row : rows) {
            const QString name = row.toObject().value(QStringLiteral("text")).toString().section(u'\t', 0, 0);
            if (name.size() >= 2 && !name.contains(QStringLiteral("Voxlin"))) {
                person = name;
                break;
            }
        }
        ASSERT_FALSE(person.isEmpty()) << "no person row";
        ASSERT_TRUE(app.clickRow(person)) << app.last().toStdString();
        ASSERT_TRUE(app.waitForScreen(QStringLiteral("ContactInfoView"))) << app.last().toStdString();
        ASSERT_TRUE(app.click(withName(QStringLiteral("contactMoreButton")))) << app.last().toStdString();
        ASSERT_TRUE(app.waitForText(QStringLiteral("删除该联系人"))) << app.last().toStdString();
        ASSERT_TRUE(app.clickText(QStringLiteral("删除该联系人"))) << app.last().toStdString();
        ASSERT_TRUE(app.waitForText(QStringLiteral("是否确定删除"))) << app.last().toStdString();
        clickOn(app, { { QStringLiteral("text"), QStringLiteral("确定") }, { QStringLiteral("in"), QStringLiteral("AlertView") } },
            clicks);
        EXPECT_TRUE(app.waitForScreen(QStringLiteral("ContactsView"))) << "another person's detail opened";
        EXPECT_TRUE(app.waitForRowGone(person)) << person.toStdString() << " was not deleted";
    }
}

// The contacts title's menu, opened by a tap and tapped again in the same burst where its rows come:
// the menu is open with no filter chosen (最近添加 lies there).
TEST_F(DoubleClickOnDisplay, TheContactsTitleMenuTakesNoTapOfTheBurstThatOpenedIt)
{
    AppProcess &app = signedIn(1);
    ASSERT_TRUE(showTab(app, 1, QStringLiteral("ContactsView")));
    passGuides(app);
    const QJsonObject title = withName(QStringLiteral("contactsTitleButton"));
    const QJsonObject menu = withName(QStringLiteral("contactPullDownMenu"));
    // The filter the title names.
    const auto titleShown = [&](AppProcess &on) {
        const QJsonArray found = on.ask(QStringLiteral("find"), title).value(QStringLiteral("widgets")).toArray();
        return found.isEmpty() ? QString() : found.first().toObject().value(QStringLiteral("text")).toString();
    };
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(app.waitFor({ { QStringLiteral("has"), title }, { QStringLiteral("lacks"), menu },
            { QStringLiteral("still"), true } }))
            << app.last().toStdString();
        const QString before = titleShown(app);
        // The two taps as one burst, the second as soon as the first is made.
        ASSERT_TRUE(ondisplay::burstOnDisplay(app, { QPoint(160, 20), QPoint(160, 142) }, 0));
        ASSERT_TRUE(app.waitFor({ { QStringLiteral("has"), menu }, { QStringLiteral("still"), true } }))
            << "the menu did not stay open: " << app.last().toStdString();
        // Put away by a tap outside its panel, as a user does; the title names the filter in force.
        ASSERT_TRUE(app.ask(QStringLiteral("clickat"), { { QStringLiteral("x"), 160 }, { QStringLiteral("y"), 450 } })
                .value(QStringLiteral("ok"))
                .toBool());
        ASSERT_TRUE(app.waitFor({ { QStringLiteral("lacks"), menu }, { QStringLiteral("still"), true } }))
            << app.last().toStdString();
        EXPECT_EQ(titleShown(app).toStdString(), before.toStdString()) << "a filter nobody saw was chosen";
    }
}

namespace {

// The audit's pass of double clicks: every control a user can tap on the screens it reaches.
class DoubleClickAudit : public DoubleClickOnDisplay
{
protected:
    struct Route
    {
        const char *name;
        std::function<void(AppProcess &)> reach;
    };

    // Every control of the main window on the route's screen, double-clicked through the display at 90 ms,
    // does no more than a single click of it does from the same start: no second screen, sheet, alert or
    // menu. A control whose click leaves the spot as it was takes two clicks, and shows no more than one
    // click's worth there either: nothing of its opens anything.
    void auditRoute(const Route &route)
    {
        AppProcess &app = signedIn(1);
        ASSERT_TRUE(showTab(app, 1, QStringLiteral("ContactsView")));
        passGuides(app);
        app.ask(QStringLiteral("reset"));
        route.reach(app);
        ASSERT_TRUE(app.waitFor({ { QStringLiteral("still"), true } })) << app.last().toStdString();
        QJsonArray controls = app.ask(QStringLiteral("controls")).value(QStringLiteral("controls")).toArray();
        // The settings-style rows take their taps as whole rows, not as controls the audit lists.
        for (const QJsonValue &row : app.ask(QStringLiteral("find"), { { QStringLiteral("class"), QStringLiteral("MoreCell") } })
                 .value(QStringLiteral("widgets"))
                 .toArray()) {
            QJsonObject control = row.toObject();
            control.insert(QStringLiteral("window"), 0);
            control.insert(QStringLiteral("what"), QStringLiteral("MoreCell ") + control.value(QStringLiteral("screen")).toString());
            controls.append(control);
        }
        QStringList audited;
        for (const QJsonValue &value : controls) {
            const QJsonObject control = value.toObject();
            if (control.value(QStringLiteral("window")).toInt() != 0)
                continue;
            const QRect rect(control.value(QStringLiteral("x")).toInt(), control.value(QStringLiteral("y")).toInt(),
                control.value(QStringLiteral("w")).toInt(), control.value(QStringLiteral("h")).toInt());
            const QString what = control.value(QStringLiteral("what")).toString();
            SCOPED_TRACE(::testing::Message() << route.name << ": " << what.toStdString());
            const int once = actsOf(app, route, rect.center(), { 1, 0 });
            const int twice = actsOf(app, route, rect.center(), { 2, 90 });
            ASSERT_GE(once, 0) << app.last().toStdString();
            ASSERT_GE(twice, 0) << app.last().toStdString();
            // A click that did nothing (rows that came as it was made: the tap gate kept it) is no start to
            // compare with; a double click may then do what one click does.
            EXPECT_LE(twice, std::max(once, 1)) << "a double click did more than a click (" << once << ")";
            audited << QStringLiteral("%1: %2 (%3, %4)").arg(QString::fromUtf8(route.name), what).arg(once).arg(twice);
        }
        std::cout << "double-clicked through the display (acts of a click, of a double click):\n"
                  << audited.join(u'\n').toStdString() << std::endl;
        EXPECT_FALSE(audited.isEmpty()) << "no control to double-click on " << route.name;
    }

    // What one or two clicks on the control at `spot` made the app do, from the route's start.
    static int actsOf(AppProcess &app, const Route &route, QPoint spot, const Clicks &clicks)
    {
        app.ask(QStringLiteral("reset"));
        route.reach(app);
        if (!app.waitFor({ { QStringLiteral("still"), true }, { QStringLiteral("tapsOpen"), true } }))
            return -1;
        app.ask(QStringLiteral("acts"));
        // What a click does a moment later (a row that opens its screen once its highlight was seen) is
        // done by the time the clicks lie a double-click interval back on the window system's clock.
        if (!ondisplay::clicksOnDisplay(app, spot, clicks.count, clicks.gapMs)
            || !app.waitFor({ { QStringLiteral("clicksApart"), true } }) || !app.waitFor({ { QStringLiteral("still"), true } }))
            return -1;
        return app.ask(QStringLiteral("acts")).value(QStringLiteral("acts")).toInt();
    }
};

} // namespace

TEST_F(DoubleClickAudit, More)
{
    auditRoute({ "更多", [](AppProcess &a) { showTab(a, 3, QStringLiteral("MoreViewController")); } });
}

TEST_F(DoubleClickAudit, Settings)
{
    auditRoute({ "通用设置", [](AppProcess &a) {
                    showTab(a, 3, QStringLiteral("MoreViewController"));
                    a.clickText(QStringLiteral("通用设置"));
                    a.waitForScreen(QStringLiteral("DialConfigView"));
                } });
}

TEST_F(DoubleClickAudit, Profile)
{
    auditRoute({ "个人资料", [](AppProcess &a) {
                    showTab(a, 3, QStringLiteral("MoreViewController"));
                    a.clickName(QStringLiteral("labelAccount"));
                    a.waitForScreen(QStringLiteral("UserinfoViewController"));
                } });
}

TEST_F(DoubleClickAudit, Contacts)
{
    auditRoute({ "联系人", [](AppProcess &a) { showTab(a, 1, QStringLiteral("ContactsView")); } });
}

TEST_F(DoubleClickAudit, Friends)
{
    auditRoute({ "Voxlin好友", [](AppProcess &a) {
                    showTab(a, 1, QStringLiteral("ContactsView"));
                    a.waitFor({ { QStringLiteral("row"), QStringLiteral("Voxlin好友") } });
                    a.clickRow(QStringLiteral("Voxlin好友"));
                    a.waitForScreen(QStringLiteral("FriendListViewController"));
                    passGuides(a);
                } });
}

TEST_F(DoubleClickAudit, Groups)
{
    auditRoute({ "群组", [](AppProcess &a) { showTab(a, 2, QStringLiteral("GroupTalkController")); } });
}

// A keytone's 下载 clicked twice: the pack downloads and waits to be chosen (启用); the second click, on
// the same button showing 下载中 by then, does not apply it. A single click downloads as well.
TEST_F(DoubleClickOnDisplay, AKeytonesDownloadDoesNotApplyIt)
{
    AppProcess &app = signedIn(1);
    ASSERT_TRUE(showTab(app, 3, QStringLiteral("MoreViewController")));
    ASSERT_TRUE(app.clickText(QStringLiteral("按键音"))) << app.last().toStdString();
    ASSERT_TRUE(app.waitForScreen(QStringLiteral("KeytoneViewController"))) << app.last().toStdString();
    const QJsonObject download { { QStringLiteral("text"), QStringLiteral("下载") },
        { QStringLiteral("in"), QStringLiteral("KeytoneCell") } };
    const QJsonObject applied { { QStringLiteral("text"), QStringLiteral("已启用") },
        { QStringLiteral("in"), QStringLiteral("KeytoneCell") } };
    const QJsonObject downloading { { QStringLiteral("text"), QStringLiteral("下载中") },
        { QStringLiteral("in"), QStringLiteral("KeytoneCell") } };
    const auto count = [&](const QJsonObject &selector) {
        return app.ask(QStringLiteral("find"), selector).value(QStringLiteral("widgets")).toArray().size();
    };
    // The service's list comes a moment after the screen.
    ASSERT_TRUE(app.waitFor({ { QStringLiteral("has"), download } }, 30000)) << app.last().toStdString();
    const auto appliedBefore = count(applied);
    for (const Clicks &clicks : { Clicks { 2, 60 }, Clicks { 2, 150 }, Clicks { 1, 0 } }) {
        SCOPED_TRACE(describe(clicks));
        const auto offered = count(download);
        ASSERT_GT(offered, 0) << "no pack left to download";
        clickOn(app, download, clicks);
        ASSERT_TRUE(app.waitFor({ { QStringLiteral("lacks"), downloading } }, 60000)) << app.last().toStdString();
        EXPECT_EQ(count(download), offered - 1) << "the click downloaded nothing";
        EXPECT_EQ(count(applied), appliedBefore) << "the second click applied the pack it downloaded";
    }
}
