// Journeys through the real app: voxlin executables against voxlin-service, each driven as a user
// drives it (taps at controls' centres through the window, keys into the focused field), checked by
// what the windows show.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QRegularExpression>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "AppFixture.h"
#include "ServiceRestart.h"
#include "support/GroupCallPeer.h"
#include "sip/stack/pjlib/sip_limits.h"
#include "support/HangWatchdog.h"

namespace {

// A journey drives up to six app processes; on two cores busy with a build the longest took over 90 s,
// the others' allowance. A hang still ends well before CTest's time-out.
const bool kLongerAllowance = testutil::HangWatchdog::allowForThisProgram(210);

// Whether the process has the media library mapped: it loads with a process's first call, ring or
// conference room, never at start.
bool mapsTheMediaLibrary(qint64 pid)
{
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libmediastreamer");
}

class Journey : public AppFixture
{
protected:
    // A free call counts as talked over the holding time after two seconds, not a minute: the
    // journeys see what the apps show then without a long call.
    static constexpr int kHoldingSeconds = 2;
    // A group call's invitation rings out after this long, not a minute: long enough for an app to
    // take its call on a loaded machine, short enough that a journey waits for an unanswered one.
    static constexpr int kNoAnswerSeconds = 15;
    explicit Journey(const QStringList &moreServiceArguments = {})
        : AppFixture(QStringList { QStringLiteral("--holding-time"), QString::number(kHoldingSeconds),
                         QStringLiteral("--no-answer-time"), QString::number(kNoAnswerSeconds) }
            + moreServiceArguments)
    {
    }

    // Taps the number on the dial pad (shown first when the pad was put away) and the dial button.
    static void dial(AppProcess &app, const QString &number)
    {
        ASSERT_TRUE(app.tab(0));
        const QJsonObject firstKey { { QStringLiteral("name"), QStringLiteral("key_0") } };
        if (!app.waitFor({ { QStringLiteral("has"), firstKey } }, 2000))
            ASSERT_TRUE(app.tab(0)); // the second tap on the phone slot shows the pad again
        ASSERT_TRUE(app.waitFor({ { QStringLiteral("has"), firstKey } })) << app.last().toStdString();
        for (const QChar c : number) {
            const int index = c == u'*' ? 9 : c == u'0' ? 10 : c == u'#' ? 11 : c.digitValue() - 1;
            ASSERT_TRUE(app.clickName(QStringLiteral("key_%1").arg(index))) << app.last().toStdString();
        }
        ASSERT_TRUE(app.waitFor({ { QStringLiteral("has"),
            QJsonObject { { QStringLiteral("name"), QStringLiteral("_btnShowNum") }, { QStringLiteral("text"), number } } } }))
            << app.last().toStdString();
        ASSERT_TRUE(app.clickName(QStringLiteral("dialButton"))) << app.last().toStdString();
    }

    // The call screen's foot buttons: the end button while calling or talking; refuse and accept
    // while ringing.
    static QJsonObject footButton(int index)
    {
        return { { QStringLiteral("class"), QStringLiteral("ImageButton") },
            { QStringLiteral("in"), QStringLiteral("CallingFootView") }, { QStringLiteral("index"), index } };
    }

    // The dial screen's list (the call history while nothing is typed) holds a row with this text.
    static bool historyShows(AppProcess &app, const QString &text)
    {
        return app.waitFor({ { QStringLiteral("screen"), QStringLiteral("DialController") },
            { QStringLiteral("row"), text } });
    }

    // The screen on show has no layout fault: every control takes its click, no text is cut.
    static void expectNoFaults(AppProcess &app, const char *where)
    {
        for (const QJsonValue &f : app.ask(QStringLiteral("audit")).value(QStringLiteral("faults")).toArray())
            ADD_FAILURE() << where << ": " << QJsonDocument(f.toObject()).toJson(QJsonDocument::Compact).toStdString();
    }

    // A button of the group call's title bar: 0 leaves, 1 invites.
    static QJsonObject callHeadButton(int index)
    {
        return { { QStringLiteral("class"), QStringLiteral("ImageButton") },
            { QStringLiteral("in"), QStringLiteral("GroupChatHeadView") }, { QStringLiteral("index"), index } };
    }

    // The call's member list shows the member's row with this status beside the name (a painted row
    // reads as its name, a tab and its status).
    static bool memberReads(AppProcess &app, const QString &member, const QString &status)
    {
        return app.waitFor({ { QStringLiteral("screen"), QStringLiteral("GroupChatViewController") },
            { QStringLiteral("rowMatches"),
                QRegularExpression::escape(member) + u'\t' + QRegularExpression::escape(status) } });
    }
    // A member in the call shows the time he came in ("HH:mm") in place of a status.
    static bool memberInCall(AppProcess &app, const QString &member)
    {
        return app.waitFor({ { QStringLiteral("screen"), QStringLiteral("GroupChatViewController") },
            { QStringLiteral("rowMatches"), QRegularExpression::escape(member) + QStringLiteral("\\t\\d\\d:\\d\\d") } });
    }

    // A group made from "+" on a's group tab with b and c, and a group call in it that both take: the
    // three apps end on the call's member list.
    void groupCallWithThreeMembers(AppProcess &a, AppProcess &b, AppProcess &c)
    {
        QJsonObject start;
        ASSERT_NO_FATAL_FAILURE(pickFriendsFromPlus(a, { QStringLiteral("演示 用户2"), QStringLiteral("演示 用户3") }, start));
        expectNoFaults(a, "the picker with two friends chosen");
        ASSERT_TRUE(a.click(start)) << a.last().toStdString();
        ASSERT_TRUE(a.waitForScreen(QStringLiteral("GroupTalkController"), 60000)) << a.last().toStdString();

        // The list shows the new group once the service has made it, with no pull.
        const QString group = QStringLiteral("演示一号、演示二号、演示三号");
        ASSERT_TRUE(a.waitFor({ { QStringLiteral("row"), group } }, 60000)) << a.last().toStdString();
        ASSERT_TRUE(a.ask(QStringLiteral("clickrow"), { { QStringLiteral("contains"), group } }).value(QStringLiteral("ok")).toBool());
        ASSERT_TRUE(a.waitForScreen(QStringLiteral("GroupTalkDetialController"), 60000)) << a.last().toStdString();
        // The member grid names the members: cells painted in a list.
        ASSERT_TRUE(a.waitFor({ { QStringLiteral("row"), QStringLiteral("演示 用户3") } })) << a.last().toStdString();
        expectNoFaults(a, "the new group's detail");
        ASSERT_TRUE(a.clickText(QStringLiteral("发起群聊")));

        // The invited ring with the group's dialing screen; its second foot button accepts.
        const QJsonObject accept { { QStringLiteral("class"), QStringLiteral("ImageButton") },
            { QStringLiteral("in"), QStringLiteral("GroupDialingFootView") }, { QStringLiteral("index"), 1 } };
        for (AppProcess *invited : { &b, &c }) {
            ASSERT_TRUE(invited->waitFor({ { QStringLiteral("screen"), QStringLiteral("GroupDialingViewController") },
                { QStringLiteral("has"), accept } }, 30000))
                << invited->last().toStdString();
            expectNoFaults(*invited, "the ringing group call");
            ASSERT_TRUE(invited->click(accept)) << invited->last().toStdString();
        }
        for (AppProcess *member : { &a, &b, &c })
            ASSERT_TRUE(member->waitForScreen(QStringLiteral("GroupChatViewController"), 30000)) << member->last().toStdString();
    }

    // The rows the dial pad's search lists for these digits once `expected` is among them; the pad is
    // cleared again after.
    static void dialSearchRows(AppProcess &app, const QString &digits, const QString &expected, QStringList &rows)
    {
        ASSERT_TRUE(app.tab(0));
        const QJsonObject firstKey { { QStringLiteral("name"), QStringLiteral("key_0") } };
        if (!app.waitFor({ { QStringLiteral("has"), firstKey } }, 2000))
            ASSERT_TRUE(app.tab(0));
        for (const QChar c : digits)
            ASSERT_TRUE(app.clickName(QStringLiteral("key_%1").arg(c == u'0' ? 10 : c.digitValue() - 1)));
        const QJsonObject typed { { QStringLiteral("name"), QStringLiteral("_btnShowNum") },
            { QStringLiteral("text"), digits } };
        ASSERT_TRUE(app.waitFor({ { QStringLiteral("has"), typed }, { QStringLiteral("row"), expected } }))
            << app.last().toStdString();
        for (const QJsonValue &row : app.ask(QStringLiteral("rows")).value(QStringLiteral("rows")).toArray())
            rows << row.toObject().value(QStringLiteral("text")).toString();
        for (int i = 0; i < digits.size(); ++i)
            ASSERT_TRUE(app.clickName(QStringLiteral("deleteButton"))) << app.last().toStdString();
        ASSERT_TRUE(app.waitFor({ { QStringLiteral("lacks"), typed } })) << app.last().toStdString();
    }

    // 换肤 → 拨号背景 → the eleventh tile; the page stays open.
    static void chooseKeypadBackground(AppProcess &app)
    {
        ASSERT_TRUE(app.tab(3));
        ASSERT_TRUE(app.waitForText(QStringLiteral("换肤"))) << app.last().toStdString();
        ASSERT_TRUE(app.clickText(QStringLiteral("换肤"))) << app.last().toStdString();
        ASSERT_TRUE(app.waitForScreen(QStringLiteral("ReplaceThemeViewController"))) << app.last().toStdString();
        ASSERT_TRUE(app.clickName(QStringLiteral("keypadTab"))) << app.last().toStdString();
        const QJsonObject choice { { QStringLiteral("name"), QStringLiteral("keypadBg_11") } };
        ASSERT_TRUE(app.waitFor({ { QStringLiteral("has"), choice } })) << app.last().toStdString();
        ASSERT_TRUE(app.click(choice)) << app.last().toStdString();
    }

    // Whether the face of key "5" (off its digit) shows the chosen background's dark blue in the window's
    // picture now; the colour seen goes to `face`.
    bool keypadFaceIsDark(AppProcess &app, QColor *face = nullptr)
    {
        const QJsonObject key { { QStringLiteral("name"), QStringLiteral("key_4") } };
        const QJsonArray found = app.ask(QStringLiteral("find"), key).value(QStringLiteral("widgets")).toArray();
        if (found.size() != 1)
            return false;
        const QJsonObject at = found.first().toObject();
        const QString path = QDir(dir.path()).filePath(QStringLiteral("keypad-face.png"));
        if (!app.ask(QStringLiteral("shot"), { { QStringLiteral("path"), path } }).value(QStringLiteral("ok")).toBool())
            return false;
        const QImage picture(path);
        const qreal ratio = picture.devicePixelRatio();
        const QPoint p(at.value(QStringLiteral("x")).toInt() + 6, at.value(QStringLiteral("y")).toInt() + 6);
        const QColor seen = picture.pixelColor(QPoint(int(p.x() * ratio), int(p.y() * ratio)));
        if (face)
            *face = seen;
        return seen.isValid() && seen.red() < 200 && seen.blue() > seen.red();
    }

    // The phone tab with its pad out, as a user gets back to it (the second tap on its slot shows the pad).
    static void phoneTabWithThePad(AppProcess &app)
    {
        ASSERT_TRUE(app.tab(0));
        const QJsonObject firstKey { { QStringLiteral("name"), QStringLiteral("key_0") } };
        if (!app.waitFor({ { QStringLiteral("has"), firstKey } }, 2000))
            ASSERT_TRUE(app.tab(0));
        ASSERT_TRUE(app.waitFor({ { QStringLiteral("has"), firstKey } })) << app.last().toStdString();
    }

    // The colour of the navigation bar's picture on the tab on show, a little inside its left end.
    QColor navigationBarColour(AppProcess &app)
    {
        const QJsonArray bars = app.ask(QStringLiteral("find"), { { QStringLiteral("class"), QStringLiteral("NavigationBar") } })
                                    .value(QStringLiteral("widgets"))
                                    .toArray();
        if (bars.size() != 1)
            return {};
        const QJsonObject bar = bars.first().toObject();
        const QString path = QDir(dir.path()).filePath(QStringLiteral("bar.png"));
        if (!app.ask(QStringLiteral("shot"), { { QStringLiteral("path"), path } }).value(QStringLiteral("ok")).toBool())
            return {};
        const QImage picture(path);
        const qreal ratio = picture.devicePixelRatio();
        return picture.pixelColor(QPoint(int((bar.value(QStringLiteral("x")).toInt() + 4) * ratio),
            int((bar.value(QStringLiteral("y")).toInt() + 2) * ratio)));
    }

    // The texts of the rows on show that hold this text.
    static QStringList rowsHolding(AppProcess &app, const QString &text)
    {
        QStringList out;
        for (const QJsonValue &row :
            app.ask(QStringLiteral("rows"), { { QStringLiteral("contains"), text } }).value(QStringLiteral("rows")).toArray())
            out << row.toObject().value(QStringLiteral("text")).toString();
        return out;
    }

    // The friend picker of the group tab's "+": the friends it lists once `expected` is among them (with
    // no `expected`, as soon as it lists any); the picker is closed again.
    static QStringList friendPickerRows(AppProcess &app, const QString &expected)
    {
        QStringList rows;
        EXPECT_TRUE(showTab(app, 2, QStringLiteral("GroupTalkController"))) << app.last().toStdString();
        EXPECT_TRUE(app.clickName(QStringLiteral("createGroupButton")));
        EXPECT_TRUE(app.waitForScreen(QStringLiteral("SelectContactsView"))) << app.last().toStdString();
        if (!expected.isEmpty())
            EXPECT_TRUE(app.waitFor({ { QStringLiteral("row"), expected } }, 30000)) << app.last().toStdString();
        EXPECT_TRUE(testutil::waitUntil(
            [&] {
                rows.clear();
                for (const QJsonValue &row : app.ask(QStringLiteral("rows")).value(QStringLiteral("rows")).toArray())
                    rows << row.toObject().value(QStringLiteral("text")).toString();
                return !rows.isEmpty();
            },
            30000));
        EXPECT_TRUE(app.ask(QStringLiteral("reset")).value(QStringLiteral("ok")).toBool());
        return rows;
    }

    // From the login screen: "免费注册", the number, the code the service sent, a password.
    void registerNumber(AppProcess &app, const QString &mobile)
    {
        ASSERT_TRUE(app.clickText(QStringLiteral("免费注册")));
        ASSERT_TRUE(app.waitForScreen(QStringLiteral("RegistController"))) << app.last().toStdString();
        ASSERT_TRUE(app.click({ { QStringLiteral("class"), QStringLiteral("LoginTextField") } }));
        // A remembered number stands in the field: cleared as a user clears it.
        app.ask(QStringLiteral("key"), { { QStringLiteral("text"), QStringLiteral("Ctrl+A") } });
        app.ask(QStringLiteral("key"), { { QStringLiteral("text"), QStringLiteral("Backspace") } });
        ASSERT_TRUE(app.type(mobile));
        ASSERT_TRUE(app.clickText(QStringLiteral("获取验证码")));
        ASSERT_TRUE(app.waitForScreen(QStringLiteral("RegisterSecondStepViewController"))) << app.last().toStdString();
        const QJsonObject sent = QJsonDocument::fromJson(service.control(QStringLiteral("/control/code?mobile=") + mobile)).object();
        const QString code = sent.value(QStringLiteral("code")).toString();
        ASSERT_FALSE(code.isEmpty()) << "the service sent no code";
        ASSERT_TRUE(app.click({ { QStringLiteral("class"), QStringLiteral("PasswordTextField") } }));
        // The page goes on by itself once the code is complete.
        ASSERT_TRUE(app.type(code));
        ASSERT_TRUE(app.waitForScreen(QStringLiteral("RegisterThirdStepViewController"))) << app.last().toStdString();
        ASSERT_TRUE(app.type(QStringLiteral("abc12345")));
        ASSERT_TRUE(app.clickText(QStringLiteral("完成")));
        EXPECT_TRUE(app.waitFor({ { QStringLiteral("tabBar"), true } }, 30000)) << app.last().toStdString();
    }
};

} // namespace

// Signing out leaves the account on the login screen; one tap on "登录" brings the tab shell back, and
// the More tab shows the same account. Twice in one process: each sign-in tells the screens built at the
// first one to take the account's theme, and a screen that rebuilds its rows on that notice deleted rows
// that were still to be told.
TEST_F(Journey, SignOutAndInTwiceWithTheRememberedAccount)
{
    AppProcess &app = signedIn(1);
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        signOut(app);
        ASSERT_TRUE(app.waitFor({ { QStringLiteral("has"),
            QJsonObject { { QStringLiteral("class"), QStringLiteral("LoginTextField") }, { QStringLiteral("text"), demoMobile(1) } } } }))
            << app.last().toStdString();
        ASSERT_TRUE(app.click({ { QStringLiteral("class"), QStringLiteral("ImageButton") }, { QStringLiteral("text"), QStringLiteral("登录") } }));
        ASSERT_TRUE(app.waitFor({ { QStringLiteral("tabBar"), true } }, 30000)) << app.last().toStdString();
        ASSERT_TRUE(app.tab(3));
        EXPECT_TRUE(app.waitForText(QStringLiteral("帐号:") + demoMobile(1))) << app.last().toStdString();
    }
}

// A forgotten password set anew from the login screen with the code the service sent: the app signs in
// with it at once, and after a sign-out the new password, remembered, signs in again.
TEST_F(Journey, PasswordResetThenTheSignIn)
{
    AppProcess &app = signedIn(1);
    signOut(app);
    ASSERT_TRUE(app.clickText(QStringLiteral("忘记密码?")));
    ASSERT_TRUE(app.waitForScreen(QStringLiteral("GetPwdFirstStepViewController"))) << app.last().toStdString();
    ASSERT_TRUE(app.clickText(QStringLiteral("下一步")));
    // The code comes by SMS, or by a call after the number is confirmed.
    const QJsonObject confirm { { QStringLiteral("contains"), QStringLiteral("确认手机号码") } };
    if (app.waitFor({ { QStringLiteral("has"), confirm } }, 3000))
        ASSERT_TRUE(app.clickText(QStringLiteral("确定"))) << app.last().toStdString();
    ASSERT_TRUE(app.waitForScreen(QStringLiteral("GetPwdController"))) << app.last().toStdString();
    const QJsonObject sent
        = QJsonDocument::fromJson(service.control(QStringLiteral("/control/code?mobile=") + demoMobile(1))).object();
    const QString code = sent.value(QStringLiteral("code")).toString();
    ASSERT_FALSE(code.isEmpty()) << "the service sent no code";
    ASSERT_TRUE(app.click({ { QStringLiteral("class"), QStringLiteral("PasswordTextField") } }));
    ASSERT_TRUE(app.type(code));
    // The code's field is a LoginTextField too: the new password's is the second.
    ASSERT_TRUE(app.click({ { QStringLiteral("class"), QStringLiteral("LoginTextField") }, { QStringLiteral("index"), 1 } }));
    ASSERT_TRUE(app.type(QStringLiteral("fresh9876")));
    ASSERT_TRUE(app.click({ { QStringLiteral("class"), QStringLiteral("ImageButton") }, { QStringLiteral("text"), QStringLiteral("确定") } }))
        << app.last().toStdString();
    ASSERT_TRUE(app.waitFor({ { QStringLiteral("tabBar"), true } }, 30000)) << app.last().toStdString();
    signOut(app);
    ASSERT_TRUE(app.click({ { QStringLiteral("class"), QStringLiteral("ImageButton") }, { QStringLiteral("text"), QStringLiteral("登录") } }));
    ASSERT_TRUE(app.waitFor({ { QStringLiteral("tabBar"), true } }, 30000)) << app.last().toStdString();
    ASSERT_TRUE(app.tab(3));
    EXPECT_TRUE(app.waitForText(QStringLiteral("帐号:") + demoMobile(1))) << app.last().toStdString();
}

// Two themes from the service, downloaded and applied one after the other (换肤 on the More tab): the
// dial screen's rows rebuild on each change, and the second change finds every row it tells alive.
TEST_F(Journey, TwoThemesAppliedOneAfterTheOther)
{
    AppProcess &app = signedIn(1);
    ASSERT_TRUE(app.tab(3));
    ASSERT_TRUE(app.waitForText(QStringLiteral("换肤")));
    ASSERT_TRUE(app.clickText(QStringLiteral("换肤")));
    ASSERT_TRUE(app.waitForScreen(QStringLiteral("ReplaceThemeViewController"))) << app.last().toStdString();
    const auto action = [](const QString &title, const QString &theme) {
        return QJsonObject { { QStringLiteral("text"), title }, { QStringLiteral("in"), QStringLiteral("ThemeCell") },
            { QStringLiteral("with"), theme } };
    };
    const QString themes[] = { QStringLiteral("海洋蓝"), QStringLiteral("森林绿") };
    for (const QString &theme : themes) {
        SCOPED_TRACE(theme.toStdString());
        // The service's list comes a moment after the screen.
        ASSERT_TRUE(app.waitFor({ { QStringLiteral("has"), action(QStringLiteral("下载"), theme) } }, 30000))
            << app.last().toStdString();
        ASSERT_TRUE(app.click(action(QStringLiteral("下载"), theme))) << app.last().toStdString();
        ASSERT_TRUE(app.waitFor({ { QStringLiteral("has"), action(QStringLiteral("启用"), theme) } }, 60000))
            << app.last().toStdString();
        ASSERT_TRUE(app.click(action(QStringLiteral("启用"), theme))) << app.last().toStdString();
        ASSERT_TRUE(app.waitFor({ { QStringLiteral("has"), action(QStringLiteral("已启用"), theme) } }))
            << app.last().toStdString();
    }
    // The app that rebuilt the dial screen's rows on both changes is still there to answer.
    EXPECT_EQ(app.frontScreen(), QStringLiteral("ReplaceThemeViewController"));
}

// A free call placed on the dial pad rings the other app, is answered there, talks (both screens
// count the time) past the holding time, and is ended by the other side: the caller's dial pad shows
// what the free minute saved, and both call histories hold the call.
TEST_F(Journey, FreeCallFromTheDialPadAnsweredAndEndedByTheOtherSide)
{
    AppProcess &caller = signedIn(1);
    AppProcess &callee = signedIn(2);
    // Signed in, with nothing sounded yet: no process carries the media library and what it loads.
    EXPECT_FALSE(mapsTheMediaLibrary(caller.processId()));
    EXPECT_FALSE(mapsTheMediaLibrary(callee.processId()));
    EXPECT_FALSE(mapsTheMediaLibrary(service.processId()));
    dial(caller, demoMobile(2));
    ASSERT_TRUE(caller.waitForText(QStringLiteral("免费通话"))) << caller.last().toStdString();
    ASSERT_TRUE(callee.waitForText(QStringLiteral("正在呼叫您"), 30000)) << callee.last().toStdString();
    ASSERT_TRUE(caller.waitForText(QStringLiteral("正在振铃"))) << caller.last().toStdString();
    expectNoFaults(callee, "the ringing call screen");
    shot(callee, QStringLiteral("incoming-free-call"));
    ASSERT_TRUE(callee.click(footButton(1))) << callee.last().toStdString();
    // Both sides talk: the talk timer replaces the status.
    ASSERT_TRUE(callee.waitForText(QStringLiteral("00:00:0"))) << callee.last().toStdString();
    ASSERT_TRUE(caller.waitForText(QStringLiteral("00:00:0"))) << caller.last().toStdString();
    expectNoFaults(caller, "the talking call screen");
    // The call's audio loaded it in both apps; the service only relays the signalling of two-party calls.
    EXPECT_TRUE(mapsTheMediaLibrary(caller.processId()));
    EXPECT_TRUE(mapsTheMediaLibrary(callee.processId()));
    EXPECT_FALSE(mapsTheMediaLibrary(service.processId()));
    // Past the holding time, as the caller's own talk timer counts it.
    ASSERT_TRUE(caller.waitForText(QStringLiteral("00:00:0%1").arg(kHoldingSeconds + 1))) << caller.last().toStdString();
    ASSERT_TRUE(callee.click(footButton(0))) << callee.last().toStdString();
    EXPECT_TRUE(caller.waitForText(QStringLiteral("免费通话1分钟"))) << caller.last().toStdString();
    shot(caller, QStringLiteral("free-call-saved-money"));
    EXPECT_TRUE(historyShows(caller, QStringLiteral("演示 用户2"))) << caller.last().toStdString();
    EXPECT_TRUE(historyShows(callee, QStringLiteral("演示 用户1"))) << callee.last().toStdString();
}

// A call to a demo user whose app is not running fails with the offline alert.
TEST_F(Journey, CallToAUserWhoIsOffline)
{
    AppProcess &caller = signedIn(1);
    dial(caller, demoMobile(3));
    ASSERT_TRUE(caller.waitForText(QStringLiteral("暂时不在线"), 30000)) << caller.last().toStdString();
    expectNoFaults(caller, "the offline alert");
    shot(caller, QStringLiteral("callee-offline-alert"));
    ASSERT_TRUE(caller.clickText(QStringLiteral("取消")));
    EXPECT_TRUE(historyShows(caller, QStringLiteral("演示 用户3"))) << caller.last().toStdString();
}

// A sideways drag over a history row uncovers its delete button and deletes nothing; a tap elsewhere
// puts the button away; only a tap on the button deletes the group.
TEST_F(Journey, ASwipeOverAHistoryRowAsksWithItsDeleteButton)
{
    AppProcess &caller = signedIn(1);
    dial(caller, demoMobile(3));
    ASSERT_TRUE(caller.waitForText(QStringLiteral("暂时不在线"), 30000)) << caller.last().toStdString();
    ASSERT_TRUE(caller.clickText(QStringLiteral("取消")));
    const QString person = QStringLiteral("演示 用户3");
    ASSERT_TRUE(historyShows(caller, person)) << caller.last().toStdString();
    const auto rowOf = [&] {
        for (const QJsonValue &v : caller.ask(QStringLiteral("rows")).value(QStringLiteral("rows")).toArray()) {
            const QJsonObject row = v.toObject();
            if (row.value(QStringLiteral("text")).toString().contains(person))
                return QRect(row.value(QStringLiteral("x")).toInt(), row.value(QStringLiteral("y")).toInt(),
                    row.value(QStringLiteral("w")).toInt(), row.value(QStringLiteral("h")).toInt());
        }
        return QRect();
    };
    const auto swipe = [&] {
        const QRect row = rowOf();
        ASSERT_FALSE(row.isEmpty()) << caller.last().toStdString();
        caller.ask(QStringLiteral("drag"),
            { { QStringLiteral("x1"), row.right() - 30 }, { QStringLiteral("y1"), row.center().y() },
                { QStringLiteral("x2"), row.left() + 60 }, { QStringLiteral("y2"), row.center().y() } });
    };
    const QJsonObject button { { QStringLiteral("name"), QStringLiteral("deleteRowButton") } };
    swipe();
    ASSERT_TRUE(caller.waitFor({ { QStringLiteral("has"), button } })) << caller.last().toStdString();
    EXPECT_FALSE(rowOf().isEmpty()) << "a drag deleted the group";
    expectNoFaults(caller, "the uncovered delete button");
    const QRect row = rowOf();
    ASSERT_TRUE(caller.ask(QStringLiteral("clickat"), { { QStringLiteral("x"), row.left() + 40 },
        { QStringLiteral("y"), row.center().y() } }).value(QStringLiteral("ok")).toBool());
    ASSERT_TRUE(caller.waitFor({ { QStringLiteral("lacks"), button } })) << caller.last().toStdString();
    EXPECT_FALSE(rowOf().isEmpty());
    EXPECT_TRUE(caller.waitForScreen(QStringLiteral("DialController"))) << "the tap called the row";
    swipe();
    ASSERT_TRUE(caller.waitFor({ { QStringLiteral("has"), button } })) << caller.last().toStdString();
    ASSERT_TRUE(caller.click(button)) << caller.last().toStdString();
    EXPECT_TRUE(testutil::waitUntil([&] { return rowOf().isEmpty(); }, 10000)) << caller.last().toStdString();
}

// A keypad background chosen in the skins shows through the keys of the dial pad.
TEST_F(Journey, AChosenKeypadBackgroundShowsBehindTheKeys)
{
    AppProcess &app = signedIn(1);
    chooseKeypadBackground(app);
    // The picture downloads and is put behind the pad; the phone tab then shows the pad.
    ASSERT_TRUE(app.ask(QStringLiteral("reset")).value(QStringLiteral("ok")).toBool());
    const QJsonObject key { { QStringLiteral("name"), QStringLiteral("key_4") } };
    ASSERT_TRUE(app.waitFor({ { QStringLiteral("has"), key } })) << app.last().toStdString();
    // The background's dark blue shows through the face.
    QColor face;
    EXPECT_TRUE(testutil::waitUntil([&] { return keypadFaceIsDark(app, &face); }, 20000)) << face.name().toStdString();
    shot(app, QStringLiteral("keypad-chosen-background"));
}

// Two people share the app: one signs out, the other signs in, and the first signs in again, all in one
// process. The second sees none of the first's history, typed number, keypad background, theme or
// friends, and his own; the first, back, finds his history, background and theme on the phone tab at
// once, and his friends under their address-book names.
TEST_F(Journey, AnotherAccountSignedInSeesNothingOfTheFirstAndTheFirstFindsAllAgain)
{
    const QString group = QStringLiteral("一号和二号");
    const auto made = service.controlPost(QStringLiteral("/control/group"),
        { { QStringLiteral("createuserid"), demoUserId(1) }, { QStringLiteral("members"), QJsonArray { demoUserId(2) } },
            { QStringLiteral("name"), group } });
    ASSERT_EQ(made.first, 200) << made.second.toStdString();
    AppProcess &app = signedIn(1);
    ASSERT_TRUE(app.tab(2));
    ASSERT_TRUE(app.waitFor({ { QStringLiteral("row"), group } }, 60000)) << app.last().toStdString();
    const QString first = QStringLiteral("演示 用户3");
    const QString second = QStringLiteral("演示 用户2");
    dial(app, demoMobile(3));
    ASSERT_TRUE(app.waitForText(QStringLiteral("暂时不在线"), 30000)) << app.last().toStdString();
    ASSERT_TRUE(app.clickText(QStringLiteral("取消")));
    ASSERT_TRUE(historyShows(app, first)) << app.last().toStdString();
    const QColor plainBar = navigationBarColour(app);

    ASSERT_TRUE(app.tab(3));
    ASSERT_TRUE(app.waitForText(QStringLiteral("换肤")));
    ASSERT_TRUE(app.clickText(QStringLiteral("换肤")));
    ASSERT_TRUE(app.waitForScreen(QStringLiteral("ReplaceThemeViewController"))) << app.last().toStdString();
    for (const char *step : { "下载", "启用" }) {
        const QJsonObject button { { QStringLiteral("text"), QString::fromUtf8(step) },
            { QStringLiteral("in"), QStringLiteral("ThemeCell") }, { QStringLiteral("with"), QStringLiteral("海洋蓝") } };
        ASSERT_TRUE(app.waitFor({ { QStringLiteral("has"), button } }, 60000)) << step << " " << app.last().toStdString();
        ASSERT_TRUE(app.click(button)) << app.last().toStdString();
    }
    ASSERT_TRUE(app.waitForText(QStringLiteral("已启用"))) << app.last().toStdString();
    chooseKeypadBackground(app);
    ASSERT_TRUE(app.ask(QStringLiteral("reset")).value(QStringLiteral("ok")).toBool());
    phoneTabWithThePad(app);
    ASSERT_TRUE(testutil::waitUntil([&] { return keypadFaceIsDark(app); }, 20000)) << "the background never showed";
    const QColor themedBar = navigationBarColour(app);
    ASSERT_NE(themedBar, plainBar) << "the theme did not reach the phone tab's bar";
    const QString typed = QStringLiteral("92643264");
    for (const QChar c : typed)
        ASSERT_TRUE(app.clickName(QStringLiteral("key_%1").arg(c.digitValue() - 1))) << app.last().toStdString();
    ASSERT_TRUE(app.waitFor({ { QStringLiteral("has"),
        QJsonObject { { QStringLiteral("name"), QStringLiteral("_btnShowNum") }, { QStringLiteral("text"), typed } } } }))
        << app.last().toStdString();
    // The number bar stands over the tab strip while a number is typed: its hide button gives the strip
    // back, the number kept.
    ASSERT_TRUE(app.clickName(QStringLiteral("hideKeypad"))) << app.last().toStdString();
    const QStringList firstsPicker = friendPickerRows(app, QStringLiteral("演示 用户4"));

    signOut(app);
    signInAs(app, demoMobile(4));
    ASSERT_TRUE(app.tab(3));
    ASSERT_TRUE(app.waitForText(QStringLiteral("帐号:") + demoMobile(4))) << app.last().toStdString();
    EXPECT_TRUE(rowsHolding(app, demoMobile(1)).isEmpty());
    phoneTabWithThePad(app);
    shot(app, QStringLiteral("second-account-phone-tab"));
    EXPECT_TRUE(app.waitFor({ { QStringLiteral("lacks"),
        QJsonObject { { QStringLiteral("name"), QStringLiteral("_btnShowNum") }, { QStringLiteral("text"), typed } } } }))
        << "the first account's typed number is on show";
    EXPECT_TRUE(app.ask(QStringLiteral("find"), { { QStringLiteral("name"), QStringLiteral("typedNumber") },
        { QStringLiteral("text"), typed } }).value(QStringLiteral("widgets")).toArray().isEmpty())
        << "the pad still holds the first account's number";
    EXPECT_TRUE(rowsHolding(app, first).isEmpty()) << "the first account's history is on show";
    EXPECT_FALSE(keypadFaceIsDark(app)) << "the first account's keypad background is on show";
    EXPECT_EQ(navigationBarColour(app), plainBar) << "the first account's theme is on show";
    // His own call lands in his own history.
    app.ask(QStringLiteral("reset"));
    dial(app, demoMobile(2));
    ASSERT_TRUE(app.waitForText(QStringLiteral("暂时不在线"), 30000)) << app.last().toStdString();
    ASSERT_TRUE(app.clickText(QStringLiteral("取消")));
    EXPECT_TRUE(historyShows(app, second)) << app.last().toStdString();
    EXPECT_TRUE(rowsHolding(app, first).isEmpty());
    ASSERT_TRUE(showTab(app, 2, QStringLiteral("GroupTalkController"))) << app.last().toStdString();
    EXPECT_TRUE(rowsHolding(app, group).isEmpty()) << "the first account's group is on show";
    // His friends are the book's other demo users, by their book names; he is none of his own friends.
    const QStringList secondsPicker = friendPickerRows(app, second);
    EXPECT_FALSE(secondsPicker.join(u'|').contains(QStringLiteral("演示 用户4"))) << secondsPicker.join(u'|').toStdString();

    signOut(app);
    // The service is slow to list the friends this time (its answer and the fallback's come after the
    // app gave up on them): the picker names the friends from the book meanwhile.
    const auto slowFriends = service.controlPost(QStringLiteral("/control/fault"),
        { { QStringLiteral("kind"), QStringLiteral("slow") }, { QStringLiteral("path"), QStringLiteral("/contacts/getfriends.php") },
            { QStringLiteral("delayMs"), 60000 }, { QStringLiteral("count"), 2 } });
    ASSERT_EQ(slowFriends.first, 200) << slowFriends.second.toStdString();
    signInAs(app, demoMobile(1));
    // The phone tab straight away, no other tab first.
    phoneTabWithThePad(app);
    EXPECT_TRUE(historyShows(app, first)) << app.last().toStdString();
    EXPECT_TRUE(rowsHolding(app, second).isEmpty()) << "the second account's history is on show";
    EXPECT_TRUE(testutil::waitUntil([&] { return keypadFaceIsDark(app); }, 20000)) << "the keypad background is lost";
    EXPECT_EQ(navigationBarColour(app), themedBar) << "the theme is lost";
    shot(app, QStringLiteral("first-account-back-phone-tab"));
    const QStringList againPicker = friendPickerRows(app, QString());
    for (const QString &nickname : { QStringLiteral("演示二号"), QStringLiteral("演示三号"), QStringLiteral("演示四号") })
        EXPECT_FALSE(againPicker.join(u'|').contains(nickname)) << againPicker.join(u'|').toStdString();
    EXPECT_EQ(againPicker.join(u'|').toStdString(), firstsPicker.join(u'|').toStdString());
    ASSERT_TRUE(app.tab(2));
    EXPECT_TRUE(app.waitFor({ { QStringLiteral("row"), group } }, 60000)) << app.last().toStdString();
}

// A kick-off and the sign-in after it keep the keypad background behind the keys.
TEST_F(Journey, AKickOffAndTheSignInAfterItKeepTheKeypadBackground)
{
    AppProcess &app = signedIn(1);
    chooseKeypadBackground(app);
    ASSERT_TRUE(app.ask(QStringLiteral("reset")).value(QStringLiteral("ok")).toBool());
    phoneTabWithThePad(app);
    ASSERT_TRUE(testutil::waitUntil([&] { return keypadFaceIsDark(app); }, 20000)) << "the background never showed";
    kickOff(1);
    ASSERT_TRUE(app.waitForText(QStringLiteral("下线通知"))) << app.last().toStdString();
    ASSERT_TRUE(app.clickText(QStringLiteral("确定"))) << app.last().toStdString();
    signInAs(app, demoMobile(1));
    phoneTabWithThePad(app);
    QColor face;
    EXPECT_TRUE(testutil::waitUntil([&] { return keypadFaceIsDark(app, &face); }, 20000)) << face.name().toStdString();
    shot(app, QStringLiteral("keypad-background-after-kick-off"));
}

// 分组管理 → 新增群组: a name typed, a tap on the dim beside the prompt, more of the name typed: every
// key lands in the prompt's field, and "确定" makes the group of the whole name.
TEST_F(Journey, TypingAroundATapOnTheDimLandsInThePromptsField)
{
    AppProcess &app = signedIn(1);
    ASSERT_TRUE(app.tab(1));
    const QJsonObject guide { { QStringLiteral("name"), QStringLiteral("userGuide") } };
    ASSERT_TRUE(app.waitFor({ { QStringLiteral("has"), guide } })) << app.last().toStdString();
    app.ask(QStringLiteral("clickat"), { { QStringLiteral("x"), 10 }, { QStringLiteral("y"), 10 } });
    ASSERT_TRUE(app.waitFor({ { QStringLiteral("lacks"), guide } })) << app.last().toStdString();
    ASSERT_TRUE(app.clickName(QStringLiteral("contactsTitleButton"))) << app.last().toStdString();
    ASSERT_TRUE(app.waitFor({ { QStringLiteral("has"), QJsonObject { { QStringLiteral("name"), QStringLiteral("groupManageButton") } } } }))
        << app.last().toStdString();
    ASSERT_TRUE(app.clickName(QStringLiteral("groupManageButton"))) << app.last().toStdString();
    ASSERT_TRUE(app.waitForScreen(QStringLiteral("GroupManageViewController"))) << app.last().toStdString();
    ASSERT_TRUE(app.clickName(QStringLiteral("addGroupButton"))) << app.last().toStdString();
    const QJsonObject field { { QStringLiteral("class"), QStringLiteral("QLineEdit") },
        { QStringLiteral("in"), QStringLiteral("KfAlertPrompt") } };
    ASSERT_TRUE(app.waitFor({ { QStringLiteral("has"), field } })) << app.last().toStdString();

    ASSERT_TRUE(app.type(QStringLiteral("ab")));
    // The dim above the prompt's panel.
    ASSERT_TRUE(app.ask(QStringLiteral("clickat"), { { QStringLiteral("x"), 160 }, { QStringLiteral("y"), 60 } })
                    .value(QStringLiteral("ok"))
                    .toBool());
    ASSERT_TRUE(app.type(QStringLiteral("cd")));
    QJsonObject typed = field;
    typed.insert(QStringLiteral("text"), QStringLiteral("abcd"));
    ASSERT_TRUE(app.waitFor({ { QStringLiteral("has"), typed } }, 10000)) << app.last().toStdString();
    shot(app, QStringLiteral("group-name-prompt-after-a-tap-on-the-dim"));

    ASSERT_TRUE(app.click({ { QStringLiteral("text"), QStringLiteral("确定") }, { QStringLiteral("in"), QStringLiteral("KfAlertPrompt") } }))
        << app.last().toStdString();
    // The new group's member picker follows; back from it, the list holds the group.
    ASSERT_TRUE(app.waitFor({ { QStringLiteral("lacks"), field }, { QStringLiteral("screen"), QStringLiteral("SelectContactsView") } }))
        << app.last().toStdString();
    app.ask(QStringLiteral("back"));
    EXPECT_TRUE(app.waitFor({ { QStringLiteral("screen"), QStringLiteral("GroupManageViewController") },
        { QStringLiteral("has"), QJsonObject { { QStringLiteral("text"), QStringLiteral("abcd(0)") } } } }))
        << app.last().toStdString() << app.texts().join(u'|').toStdString();
    shot(app, QStringLiteral("group-list-with-the-typed-group"));
}

// Registration with the code the service sent by SMS, from the login screen after a sign-out.
TEST_F(Journey, RegistrationWithTheCodeSignsIn)
{
    AppProcess &app = signedIn(1);
    signOut(app);
    registerNumber(app, QStringLiteral("13900000009"));
    ASSERT_TRUE(app.tab(3));
    EXPECT_TRUE(app.waitForText(QStringLiteral("帐号:13900000009"))) << app.last().toStdString();
}

// The first start from an empty home: the feature tour paged through to its last page, where "登录"
// puts the tour away and shows the login form, then registration with the code from there.
TEST_F(Journey, FirstStartTourThenRegistration)
{
    AppProcess &app = firstStart(QStringLiteral("home-new"));
    ASSERT_TRUE(app.waitForScreen(QStringLiteral("PreviewController"), 30000)) << app.last().toStdString();
    const QJsonObject login { { QStringLiteral("text"), QStringLiteral("登录") },
        { QStringLiteral("in"), QStringLiteral("PreviewController") } };
    for (int page = 0; page < 8 && !app.waitFor({ { QStringLiteral("has"), login } }, 1000); ++page)
        app.ask(QStringLiteral("drag"),
            { { QStringLiteral("x1"), 280 }, { QStringLiteral("y1"), 300 }, { QStringLiteral("x2"), 40 }, { QStringLiteral("y2"), 300 } });
    ASSERT_TRUE(app.waitFor({ { QStringLiteral("has"), login } })) << app.last().toStdString();
    expectNoFaults(app, "the tour's last page");
    shot(app, QStringLiteral("first-start-tour"));
    ASSERT_TRUE(app.click(login)) << app.last().toStdString();
    ASSERT_TRUE(app.waitFor({ { QStringLiteral("screen"), QStringLiteral("LoginEntryViewController") },
        { QStringLiteral("has"), QJsonObject { { QStringLiteral("text"), QStringLiteral("免费注册") } } } }))
        << app.last().toStdString();
    expectNoFaults(app, "the login form");
    shot(app, QStringLiteral("first-start-login-form"));
    registerNumber(app, QStringLiteral("13900000008"));
    ASSERT_TRUE(app.tab(3));
    EXPECT_TRUE(app.waitForText(QStringLiteral("帐号:13900000008"))) << app.last().toStdString();
}

// A group made from "+" with two friends, and a group call in it that both others take.
TEST_F(Journey, GroupCreatedFromPlusAndAGroupCallWithThreeMembers)
{
    AppProcess &a = signedIn(1);
    AppProcess &b = signedIn(2);
    AppProcess &c = signedIn(3);
    ASSERT_NO_FATAL_FAILURE(groupCallWithThreeMembers(a, b, c));
    // The room's mix loaded the media library in the service on its first member.
    EXPECT_TRUE(mapsTheMediaLibrary(service.processId()));
    shot(a, QStringLiteral("group-call-three-members"));
    expectNoFaults(a, "the group call with three members");
}

// The three-member call invites three more friends from its own "+": one whose app rings and who
// joins late, listed as in the call on every member's list and greeted by a tip on each list that
// already listed him; one already in another call, who reads busy; one who lets it ring out, who
// reads no answer. A member tapped in the call opens his info, and the call is back after it.
TEST_F(Journey, GroupCallInvitesFromTheCallAJoinerLateABusyAndAnUnansweredFriend)
{
    AppProcess &a = signedIn(1, 20, false, 6);
    AppProcess &b = signedIn(2);
    AppProcess &c = signedIn(3);
    ASSERT_NO_FATAL_FAILURE(groupCallWithThreeMembers(a, b, c));
    const QString late = QStringLiteral("演示 用户4"), busy = QStringLiteral("演示 用户5"),
                  away = QStringLiteral("演示 用户6");
    GroupCallPeer &d = scriptedApp(4);
    GroupCallPeer &e = scriptedApp(5);
    GroupCallPeer &f = scriptedApp(6);
    // e talks in a call of his own (to a user who is not there), so a second call finds him busy.
    e.send("start - " + demoUserId(8).toStdString());
    ASSERT_FALSE(e.next("entered ").empty());

    ASSERT_TRUE(a.click(callHeadButton(1))) << a.last().toStdString();
    ASSERT_TRUE(a.waitForScreen(QStringLiteral("SelectContactsView"))) << a.last().toStdString();
    for (const QString &name : { late, busy, away }) {
        ASSERT_TRUE(a.waitFor({ { QStringLiteral("row"), name } })) << a.last().toStdString();
        ASSERT_TRUE(a.clickRow(name)) << a.last().toStdString();
    }
    const QJsonObject confirm { { QStringLiteral("contains"), QStringLiteral("确定( 3 )") } };
    ASSERT_TRUE(a.waitFor({ { QStringLiteral("has"), confirm } })) << a.last().toStdString();
    expectNoFaults(a, "the invite picker with three friends chosen");
    ASSERT_TRUE(a.click(confirm)) << a.last().toStdString();

    // The invitees' apps ring with this call.
    const std::string ringing = d.next("call 2 ");
    ASSERT_FALSE(ringing.empty());
    EXPECT_EQ(f.next("call 2 "), ringing);
    EXPECT_TRUE(memberReads(a, late, QStringLiteral("正在振铃..."))) << a.last().toStdString();
    EXPECT_TRUE(memberReads(a, busy, QStringLiteral("用户正忙"))) << a.last().toStdString();

    // b pulls his list, as a user would, and so reads the invitees from the service before d comes in;
    // c does not, and learns of d only when d is in.
    b.ask(QStringLiteral("drag"),
        { { QStringLiteral("x1"), 160 }, { QStringLiteral("y1"), 120 }, { QStringLiteral("x2"), 160 }, { QStringLiteral("y2"), 400 } });
    EXPECT_TRUE(memberReads(b, late, QStringLiteral("正在振铃..."))) << b.last().toStdString();

    d.send("accept");
    ASSERT_FALSE(d.next("entered ").empty());
    // Greeted where his row was already listed, listed everywhere.
    for (AppProcess *member : { &a, &b })
        EXPECT_TRUE(member->waitForText(late + QStringLiteral("加入群聊"))) << member->last().toStdString();
    for (AppProcess *member : { &a, &b, &c })
        EXPECT_TRUE(memberInCall(*member, late)) << member->last().toStdString();
    expectNoFaults(a, "the call with a member who joined late");
    shot(a, QStringLiteral("group-call-late-joiner"));

    ASSERT_TRUE(a.clickRow(QStringLiteral("演示 用户2"))) << a.last().toStdString();
    ASSERT_TRUE(a.waitForScreen(QStringLiteral("ContactInfoView"))) << a.last().toStdString();
    EXPECT_TRUE(a.waitForText(QStringLiteral("演示 用户2"))) << a.last().toStdString();
    expectNoFaults(a, "a member's info from the call");
    ASSERT_TRUE(a.click({ { QStringLiteral("class"), QStringLiteral("ImageButton") },
        { QStringLiteral("in"), QStringLiteral("NavigationBar") }, { QStringLiteral("index"), 0 } }))
        << a.last().toStdString();
    ASSERT_TRUE(a.waitForScreen(QStringLiteral("GroupChatViewController"))) << a.last().toStdString();

    // f's app puts its ringing screen away when the call gives up on him.
    EXPECT_FALSE(f.next("ended", (kNoAnswerSeconds + 30) * 1000).empty());
    EXPECT_TRUE(memberReads(a, away, QStringLiteral("无人接听"))) << a.last().toStdString();
    EXPECT_TRUE(memberReads(a, busy, QStringLiteral("用户正忙"))) << a.last().toStdString();
    expectNoFaults(a, "the call with a busy and an unanswered invitee");
    shot(a, QStringLiteral("group-call-busy-and-unanswered"));
}

// A group call started in a group of 100 rings its signed-in members: the invitation names all 99
// others in one header, which goes out whole (it was cut once past about 85 members, and the call
// rang nobody). The room rings whom it can reach; the rest are not signed in.
TEST_F(Journey, GroupCallInAHundredMemberGroupRingsItsSignedInMembers)
{
    QJsonArray members;
    for (int n = 2; n <= 100; ++n)
        members.append(QString::number(100000 + n));
    const QString name = QStringLiteral("百人群");
    const auto made = service.controlPost(QStringLiteral("/control/group"),
        { { QStringLiteral("createuserid"), demoUserId(1) }, { QStringLiteral("members"), members },
            { QStringLiteral("name"), name } });
    ASSERT_EQ(made.first, 200) << made.second.toStdString();
    const QString group = QJsonDocument::fromJson(made.second).object().value(QStringLiteral("groupid")).toString();
    ASSERT_FALSE(group.isEmpty());

    // The members are signed in before the caller starts.
    GroupCallPeer &b = scriptedApp(2);
    GroupCallPeer &c = scriptedApp(3);
    // The caller's book names three of them at length ("FAMILY GIVEN", shown as written): their rows in
    // the call shorten the names.
    const QString longName = QStringLiteral("欧阳 演示用户%1号来自很远很远的地方的好朋友");
    AppProcess::Options book;
    book.persons = 20;
    for (int other = 2; other <= 4; ++other)
        book.people << longName.arg(other) + u':' + demoMobile(other);
    AppProcess &a = signedIn(1, book);
    ASSERT_TRUE(a.tab(2));
    ASSERT_TRUE(a.waitForScreen(QStringLiteral("GroupTalkController"))) << a.last().toStdString();
    ASSERT_TRUE(a.waitFor({ { QStringLiteral("row"), name } }, 60000)) << a.last().toStdString();
    ASSERT_TRUE(a.ask(QStringLiteral("clickrow"), { { QStringLiteral("contains"), name } }).value(QStringLiteral("ok")).toBool());
    ASSERT_TRUE(a.waitForScreen(QStringLiteral("GroupTalkDetialController"), 60000)) << a.last().toStdString();
    // The stored group may be its list's header alone: the screen fills once the members are fetched,
    // the title counting them, and the user waits for that, as the button moves down then.
    ASSERT_TRUE(a.waitForText(QStringLiteral("群详情(100人)"), 60000)) << a.last().toStdString();
    // The start button is under the grid of a hundred members: scrolled to, as a user scrolls.
    const QJsonObject start { { QStringLiteral("text"), QStringLiteral("发起群聊") }, { QStringLiteral("reveal"), true } };
    ASSERT_TRUE(testutil::waitUntil([&] { return a.click(start); })) << a.last().toStdString();

    const std::string ring = "call 2 " + group.toStdString() + " ";
    const std::string session = GroupCallPeer::sessionOf(b.next(ring));
    EXPECT_EQ(c.next(ring), ring + session);
    // One who takes the call is in it with the caller.
    b.send("accept");
    EXPECT_FALSE(b.next("entered " + session).empty());
    ASSERT_TRUE(a.waitForScreen(QStringLiteral("GroupChatViewController"), 60000)) << a.last().toStdString();
    // The list of a hundred members, the one who took the call in it under his long name, is painted
    // without a fault, and a tap on a member's row opens him.
    EXPECT_TRUE(memberInCall(a, longName.arg(2))) << a.last().toStdString();
    EXPECT_TRUE(memberReads(a, longName.arg(3), QStringLiteral("正在振铃..."))) << a.last().toStdString();
    expectNoFaults(a, "the call's hundred members");
    shot(a, QStringLiteral("group-call-hundred-members"));
    ASSERT_TRUE(a.clickRow(longName.arg(4))) << a.last().toStdString();
    ASSERT_TRUE(a.waitForScreen(QStringLiteral("ContactInfoView"))) << a.last().toStdString();
}

// A pushed command that deflates well, near 8 KB: one whose message is within the limit reaches the app
// (its missed call is listed); one of 8 KB and more is refused by the service with an error, where it
// used to be sent and dropped by the app without a word.
TEST_F(Journey, AnEightKilobytePushIsDeliveredOrRefused)
{
    AppProcess &a = signedIn(1);
    const auto command = [&](const QString &id, int pad) {
        return QJsonObject { { QStringLiteral("errno"), 0 }, { QStringLiteral("cmd"), QStringLiteral("missed_call") },
            { QStringLiteral("content"), QStringLiteral("#username#给您打过电话") }, { QStringLiteral("id"), id },
            { QStringLiteral("data"),
                QJsonObject { { QStringLiteral("callerTel"), QStringLiteral("0086") + demoMobile(2) },
                    { QStringLiteral("time"), QStringLiteral("2026-12-14 10:00:00") },
                    { QStringLiteral("pad"), QString(pad, u'x') } } } };
    };
    // The pushed body is the command's Base64: the largest pad whose body still fits a message body,
    // and whose message (the body and its headers) is over the message limit.
    const auto bodySize = [&](int pad) {
        return std::size_t(QJsonDocument(command(QStringLiteral("big"), pad)).toJson(QJsonDocument::Compact).toBase64().size());
    };
    int over = 5000;
    while (bodySize(over + 10) <= siplimits::kMaxMessageBody)
        over += 10;
    ASSERT_GT(bodySize(over), std::size_t(8 * 1024 - 300));
    const auto push = [&](const QJsonObject &c) {
        return service.controlPost(QStringLiteral("/control/push"),
            { { QStringLiteral("user"), demoUserId(1) }, { QStringLiteral("command"), c } });
    };
    const auto refused = push(command(QStringLiteral("big"), over));
    EXPECT_EQ(refused.first, 400) << refused.second.toStdString();

    const auto sent = push(command(QStringLiteral("within"), 5000));
    EXPECT_EQ(sent.first, 200) << sent.second.toStdString();
    EXPECT_TRUE(historyShows(a, QStringLiteral("演示 用户2"))) << a.last().toStdString();
}

// An incoming call while the replace-dial prompt is up: the ring closes the prompt, the call screen
// comes up over the main window (not inside the prompt's window, where it would go with it) and is
// answered, and both histories hold the call as a talked one.
TEST_F(Journey, IncomingCallWhileTheReplaceDialPromptIsUp)
{
    // Two talked calls behind it: the third brings the prompt up as its screen closes.
    AppProcess::seedDefaults(homeOf(1), { { QStringLiteral("inComingAndOutGoingCount"), 2 } });
    AppProcess &a = signedIn(1);
    AppProcess &b = signedIn(2);
    // The prompt is a window of its own: its button, and anything at all shown in that window.
    const QJsonObject prompt { { QStringLiteral("text"), QStringLiteral("我知道了") },
        { QStringLiteral("in"), QStringLiteral("ReplaceSystemDialAlertView") } };
    const QJsonObject inPromptWindow { { QStringLiteral("in"),
        QStringLiteral("ReplaceSystemDialAlertView") } };
    const QJsonObject ringing { { QStringLiteral("contains"), QStringLiteral("正在呼叫您") },
        { QStringLiteral("in"), QStringLiteral("CallingUIView") } };

    dial(b, demoMobile(1));
    ASSERT_TRUE(a.waitFor({ { QStringLiteral("has"), ringing } })) << a.last().toStdString();
    ASSERT_TRUE(a.click(footButton(1))) << a.last().toStdString();
    ASSERT_TRUE(a.waitForText(QStringLiteral("00:00:01"))) << a.last().toStdString();
    ASSERT_TRUE(a.click(footButton(0))) << a.last().toStdString();
    ASSERT_TRUE(a.waitFor({ { QStringLiteral("has"), prompt } })) << a.last().toStdString();
    expectNoFaults(a, "the replace-dial prompt");

    dial(b, demoMobile(1));
    ASSERT_TRUE(
        a.waitFor({ { QStringLiteral("lacks"), inPromptWindow }, { QStringLiteral("has"), ringing } }))
        << a.last().toStdString();
    ASSERT_TRUE(a.click(footButton(1))) << a.last().toStdString();
    ASSERT_TRUE(a.waitForText(QStringLiteral("00:00:0"))) << a.last().toStdString();
    ASSERT_TRUE(b.waitForText(QStringLiteral("00:00:0"))) << b.last().toStdString();
    ASSERT_TRUE(b.click(footButton(0))) << b.last().toStdString();
    // Both calls talked, so each history holds them as one group of two; a call lost with the prompt
    // would have left a missed call, a group of its own.
    EXPECT_TRUE(historyShows(a, QStringLiteral("演示 用户2 (2)"))) << a.last().toStdString();
    EXPECT_TRUE(historyShows(b, QStringLiteral("演示 用户1 (2)"))) << b.last().toStdString();
}

// The first sign-in of a new account (the online flag set as registration sets it) while a friend is
// online: the dial tab counts the friends online and lays the card listing them over the tab shell.
// Its free call rings the friend, the card stays under the call, and "取消" puts it away.
TEST_F(Journey, OnlineFriendsCardAtSignInWithAFriendOnline)
{
    AppProcess &friendApp = signedIn(2);
    // Not signedIn(): the card comes over the tab strip that it waits for.
    AppProcess::seedDefaults(homeOf(1), { { QStringLiteral("__OnlineFlag__"), QStringLiteral("1") } });
    AppProcess::Options options;
    options.mobile = demoMobile(1);
    options.people << QStringLiteral("演示 用户2:%1").arg(demoMobile(2));
    AppProcess &app = start(QStringLiteral("home-1"), options);
    ASSERT_TRUE(app.waitForScreen(QStringLiteral("PreviewController"), 30000)) << app.last().toStdString();
    passTour(app);
    const QJsonObject card { { QStringLiteral("contains"), QStringLiteral("你有1位好友在线") },
        { QStringLiteral("in"), QStringLiteral("FriendOnlineView") } };
    const QJsonObject row { { QStringLiteral("text"), QStringLiteral("演示 用户2") },
        { QStringLiteral("in"), QStringLiteral("FriendOnlineCell") } };
    ASSERT_TRUE(app.waitFor({ { QStringLiteral("has"), card } }, 60000)) << app.last().toStdString();
    ASSERT_TRUE(app.waitFor({ { QStringLiteral("has"), row } })) << app.last().toStdString();
    expectNoFaults(app, "the online-friends card");
    shot(app, QStringLiteral("online-friends-card"));

    ASSERT_TRUE(app.click({ { QStringLiteral("text"), QStringLiteral("免费呼叫") },
        { QStringLiteral("in"), QStringLiteral("FriendOnlineCell") } }))
        << app.last().toStdString();
    ASSERT_TRUE(friendApp.waitForText(QStringLiteral("正在呼叫您"))) << friendApp.last().toStdString();
    ASSERT_TRUE(app.click(footButton(0))) << app.last().toStdString();
    ASSERT_TRUE(app.waitFor({ { QStringLiteral("lacks"),
                                  QJsonObject { { QStringLiteral("in"), QStringLiteral("CallingUIView") } } },
        { QStringLiteral("has"), card } }))
        << app.last().toStdString();
    ASSERT_TRUE(app.click({ { QStringLiteral("text"), QStringLiteral("取消") },
        { QStringLiteral("in"), QStringLiteral("FriendOnlineView") } }))
        << app.last().toStdString();
    EXPECT_TRUE(app.waitFor({ { QStringLiteral("lacks"), card }, { QStringLiteral("tabBar"), true } }))
        << app.last().toStdString();
}

// The friend list's "more" sheet offers "邀请好友" and "取消" and nothing else: cancel leaves the list as
// it was, "邀请好友" opens the invite page.
TEST_F(Journey, FriendListSheetOffersTheInviteAndCancel)
{
    AppProcess &app = signedIn(1);
    const QJsonObject guide { { QStringLiteral("name"), QStringLiteral("userGuide") } };
    // The contacts tab and the friend list each show their one-time guide first; a tap puts it away.
    const auto passGuide = [&] {
        ASSERT_TRUE(app.waitFor({ { QStringLiteral("has"), guide } })) << app.last().toStdString();
        app.ask(QStringLiteral("clickat"), { { QStringLiteral("x"), 10 }, { QStringLiteral("y"), 10 } });
        ASSERT_TRUE(app.waitFor({ { QStringLiteral("lacks"), guide } })) << app.last().toStdString();
    };
    ASSERT_TRUE(app.tab(1));
    passGuide();
    ASSERT_TRUE(app.waitFor({ { QStringLiteral("row"), QStringLiteral("Voxlin好友") } }))
        << app.last().toStdString();
    ASSERT_TRUE(app.clickRow(QStringLiteral("Voxlin好友"))) << app.last().toStdString();
    passGuide();
    ASSERT_TRUE(app.waitForScreen(QStringLiteral("FriendListViewController"))) << app.last().toStdString();

    const QJsonObject more { { QStringLiteral("name"), QStringLiteral("friendsMoreButton") } };
    const QJsonObject sheetButton { { QStringLiteral("class"), QStringLiteral("QPushButton") },
        { QStringLiteral("in"), QStringLiteral("ActionSheet") } };
    for (const QString &choice : { QStringLiteral("取消"), QStringLiteral("邀请好友") }) {
        ASSERT_TRUE(app.click(more)) << app.last().toStdString();
        ASSERT_TRUE(app.waitFor({ { QStringLiteral("has"), sheetButton } })) << app.last().toStdString();
        QStringList offered;
        for (const QJsonValue &w :
            app.ask(QStringLiteral("find"), sheetButton).value(QStringLiteral("widgets")).toArray())
            offered << w.toObject().value(QStringLiteral("text")).toString();
        EXPECT_EQ(offered, (QStringList { QStringLiteral("邀请好友"), QStringLiteral("取消") }));
        expectNoFaults(app, "the friend list's sheet");
        QJsonObject chosen = sheetButton;
        chosen.insert(QStringLiteral("text"), choice);
        ASSERT_TRUE(app.click(chosen)) << app.last().toStdString();
        ASSERT_TRUE(app.waitFor({ { QStringLiteral("lacks"), sheetButton } })) << app.last().toStdString();
    }
    // Cancel left the list on show (the loop opened the sheet from it again); the invite opens its page.
    EXPECT_TRUE(app.waitForScreen(QStringLiteral("ShareViewController2"))) << app.last().toStdString();
}

// A contact deleted from its detail: "•••", "删除该联系人", and the question comes up in front, where
// a user sees it; Escape answers it as "取消" does. "确定" deletes: neither the contacts tab nor the dial
// pad's search of the digits lists the person any more, and a person sharing those digits stays.
TEST_F(Journey, DeleteAContactFromItsDetail)
{
    AppProcess::Options options;
    options.mobile = demoMobile(1);
    // A short book: every person's row is in view without a scroll.
    options.persons = 2;
    options.people << QStringLiteral("谭 待删:13911112222") << QStringLiteral("谭 留下:13911113333");
    AppProcess &app = start(QStringLiteral("home-1"), options);
    ASSERT_TRUE(app.waitForScreen(QStringLiteral("PreviewController"), 30000)) << app.last().toStdString();
    passTour(app);
    ASSERT_TRUE(app.waitFor({ { QStringLiteral("tabBar"), true } })) << app.last().toStdString();
    const QString gone = QStringLiteral("待删");
    const QString kept = QStringLiteral("留下");
    const QString digits = QStringLiteral("1391111");
    QStringList rows;
    dialSearchRows(app, digits, gone, rows);
    ASSERT_TRUE(rows.filter(kept).size() == 1) << rows.join(u'|').toStdString();

    ASSERT_TRUE(app.tab(1));
    const QJsonObject guide { { QStringLiteral("name"), QStringLiteral("userGuide") } };
    ASSERT_TRUE(app.waitFor({ { QStringLiteral("has"), guide } })) << app.last().toStdString();
    app.ask(QStringLiteral("clickat"), { { QStringLiteral("x"), 10 }, { QStringLiteral("y"), 10 } });
    ASSERT_TRUE(app.waitFor({ { QStringLiteral("lacks"), guide }, { QStringLiteral("row"), gone } }))
        << app.last().toStdString();
    const QJsonObject more { { QStringLiteral("name"), QStringLiteral("contactMoreButton") } };
    const QJsonObject question { { QStringLiteral("text"), QStringLiteral("是否确定删除?") },
        { QStringLiteral("in"), QStringLiteral("AlertView") } };
    const QJsonObject deleteChoice { { QStringLiteral("text"), QStringLiteral("删除该联系人") },
        { QStringLiteral("in"), QStringLiteral("ActionSheet") } };
    const auto ask = [&] {
        ASSERT_TRUE(app.waitFor({ { QStringLiteral("screen"), QStringLiteral("ContactInfoView") }, { QStringLiteral("has"), more } }))
            << app.last().toStdString();
        ASSERT_TRUE(app.click(more)) << app.last().toStdString();
        ASSERT_TRUE(app.waitFor({ { QStringLiteral("has"), deleteChoice } })) << app.last().toStdString();
        ASSERT_TRUE(app.click(deleteChoice)) << app.last().toStdString();
        ASSERT_TRUE(app.waitFor({ { QStringLiteral("has"), question } }, 10000)) << app.last().toStdString();
    };
    ASSERT_TRUE(app.clickRow(gone)) << app.last().toStdString();
    ask();
    if (HasFatalFailure())
        return;
    shot(app, QStringLiteral("delete-contact-question"));
    expectNoFaults(app, "the delete question");
    app.ask(QStringLiteral("key"), { { QStringLiteral("text"), QStringLiteral("Escape") } });
    ASSERT_TRUE(app.waitFor({ { QStringLiteral("lacks"), question }, { QStringLiteral("has"), more } }))
        << "Escape answers the question: " << app.last().toStdString();

    ask();
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(app.click({ { QStringLiteral("text"), QStringLiteral("确定") }, { QStringLiteral("in"), QStringLiteral("AlertView") } }))
        << app.last().toStdString();
    ASSERT_TRUE(app.waitFor({ { QStringLiteral("screen"), QStringLiteral("ContactsView") }, { QStringLiteral("row"), kept } }))
        << app.last().toStdString();
    // The tab's rows are rebuilt off the GUI thread: the person's row goes a moment after the screen.
    EXPECT_TRUE(app.waitForRowGone(gone));
    rows.clear();
    dialSearchRows(app, digits, kept, rows);
    EXPECT_TRUE(rows.filter(gone).isEmpty()) << rows.join(u'|').toStdString();
}

// An edit saved while another program (a sync tool) wrote the same card: "•••", "编辑联系人", and while
// the editor is open the card's file is replaced with one that has a note and a company more. Only the
// given name is changed and saved: the card has the new name, and the other program's lines as it
// wrote them.
TEST_F(Journey, AnEditSavedWhileAnotherProgramWroteTheCardKeepsWhatItWrote)
{
    AppProcess::Options options;
    options.mobile = demoMobile(1);
    options.persons = 2;
    options.people << QStringLiteral("谭 旧名:13911112222");
    AppProcess &app = start(QStringLiteral("home-1"), options);
    ASSERT_TRUE(app.waitForScreen(QStringLiteral("PreviewController"), 30000)) << app.last().toStdString();
    passTour(app);
    ASSERT_TRUE(app.waitFor({ { QStringLiteral("tabBar"), true } })) << app.last().toStdString();
    const QDir folder(app.home() + QStringLiteral("/Documents/AddressBook"));
    QString card;
    for (const QString &file : folder.entryList({ QStringLiteral("*.vcf") }, QDir::Files)) {
        if (testutil::readFile(folder.filePath(file)).contains("N:谭;旧名;"))
            card = folder.filePath(file);
    }
    ASSERT_FALSE(card.isEmpty());

    ASSERT_TRUE(app.tab(1));
    const QJsonObject guide { { QStringLiteral("name"), QStringLiteral("userGuide") } };
    ASSERT_TRUE(app.waitFor({ { QStringLiteral("has"), guide } })) << app.last().toStdString();
    app.ask(QStringLiteral("clickat"), { { QStringLiteral("x"), 10 }, { QStringLiteral("y"), 10 } });
    ASSERT_TRUE(app.waitFor({ { QStringLiteral("lacks"), guide }, { QStringLiteral("row"), QStringLiteral("旧名") } }))
        << app.last().toStdString();
    ASSERT_TRUE(app.clickRow(QStringLiteral("旧名"))) << app.last().toStdString();
    const QJsonObject more { { QStringLiteral("name"), QStringLiteral("contactMoreButton") } };
    ASSERT_TRUE(app.waitFor({ { QStringLiteral("screen"), QStringLiteral("ContactInfoView") }, { QStringLiteral("has"), more } }))
        << app.last().toStdString();
    ASSERT_TRUE(app.click(more)) << app.last().toStdString();
    const QJsonObject editChoice { { QStringLiteral("text"), QStringLiteral("编辑联系人") },
        { QStringLiteral("in"), QStringLiteral("ActionSheet") } };
    ASSERT_TRUE(app.waitFor({ { QStringLiteral("has"), editChoice } })) << app.last().toStdString();
    ASSERT_TRUE(app.click(editChoice)) << app.last().toStdString();
    const QJsonObject givenName { { QStringLiteral("class"), QStringLiteral("QLineEdit") },
        { QStringLiteral("in"), QStringLiteral("platform::PersonEditorDialog") }, { QStringLiteral("text"), QStringLiteral("旧名") } };
    ASSERT_TRUE(app.waitFor({ { QStringLiteral("has"), givenName } })) << app.last().toStdString();

    // The other program replaces the file, as sync tools do.
    QByteArray outside = testutil::readFile(card);
    const QByteArray added = "NOTE:outside note\r\nORG:外部公司\r\n";
    outside.replace("END:VCARD", added + "END:VCARD");
    ASSERT_TRUE(testutil::writeFile(card + QStringLiteral(".part"), outside));
    ASSERT_EQ(std::rename(QFile::encodeName(card + QStringLiteral(".part")).constData(), QFile::encodeName(card).constData()), 0);

    ASSERT_TRUE(app.click(givenName)) << app.last().toStdString();
    app.ask(QStringLiteral("key"), { { QStringLiteral("text"), QStringLiteral("Ctrl+A") } });
    app.ask(QStringLiteral("key"), { { QStringLiteral("text"), QStringLiteral("Backspace") } });
    ASSERT_TRUE(app.type(QStringLiteral("新名")));
    ASSERT_TRUE(app.click({ { QStringLiteral("text"), QStringLiteral("完成") }, { QStringLiteral("in"), QStringLiteral("platform::PersonEditorDialog") } }))
        << app.last().toStdString();
    ASSERT_TRUE(app.waitFor({ { QStringLiteral("lacks"), QJsonObject { { QStringLiteral("class"), QStringLiteral("platform::PersonEditorDialog") } } } }))
        << app.last().toStdString();
    const QByteArray saved = testutil::readFile(card);
    EXPECT_TRUE(saved.contains("N:谭;新名;")) << saved.toStdString();
    EXPECT_TRUE(saved.contains(added)) << saved.toStdString();
    // The detail shows the person under the new name.
    EXPECT_TRUE(app.waitFor({ { QStringLiteral("screen"), QStringLiteral("ContactInfoView") },
        { QStringLiteral("has"), QJsonObject { { QStringLiteral("contains"), QStringLiteral("新名") } } } }))
        << app.last().toStdString();
}

// A book of ten thousand persons finds the users in it: while the service refuses the upload the app
// keeps it, and the next sign-in sends it; the demo users in the book come up in the friend list.
TEST_F(Journey, ATenThousandPersonBookFindsItsFriendsOnceTheServiceTakesTheUpload)
{
    const auto [faulted, reply] = service.controlPost(QStringLiteral("/control/fault"),
        { { QStringLiteral("kind"), QStringLiteral("500") },
            { QStringLiteral("path"), QStringLiteral("/contacts/matchfriends.php") }, { QStringLiteral("count"), -1 } });
    ASSERT_EQ(faulted, 200) << reply.toStdString();
    // The contacts tab's and the friend list's one-time guides seen already: a tab of ten thousand rows
    // on a busy machine is slow to show them, and they are not what this is about.
    AppProcess::seedDefaults(homeOf(1),
        { { QStringLiteral("CONTACTVIEW_NEEDSHOWUSERGUIDEVIEW"), 1 },
            { QStringLiteral("CONTACTVIEWGOTOFRIEND_NEEDSHOWUSERGUIDEVIEW"), 1 },
            { QStringLiteral("CONTACTVIEWGOTONOFRIEND_NEEDSHOWUSERGUIDEVIEW"), 1 } });
    AppProcess &app = signedIn(1, 10000);
    const auto uploads = [&] {
        int count = 0;
        for (const QJsonValue &r : QJsonDocument::fromJson(service.control(QStringLiteral("/control/requests"))).array())
            count += r.toObject().value(QStringLiteral("path")).toString() == QLatin1String("/contacts/matchfriends.php");
        return count;
    };
    ASSERT_TRUE(testutil::waitUntil([&] { return uploads() > 0; }, 120000)) << "no upload at the sign-in";
    ASSERT_EQ(service.controlPost(QStringLiteral("/control/reset"), {}).first, 200);

    signOut(app);
    ASSERT_TRUE(app.click({ { QStringLiteral("class"), QStringLiteral("ImageButton") }, { QStringLiteral("text"), QStringLiteral("登录") } }));
    ASSERT_TRUE(app.waitFor({ { QStringLiteral("tabBar"), true } }, 30000)) << app.last().toStdString();
    ASSERT_TRUE(testutil::waitUntil([&] { return uploads() > 1; }, 120000)) << "the pending upload was not sent again";

    ASSERT_TRUE(app.tab(1));
    ASSERT_TRUE(app.waitFor({ { QStringLiteral("row"), QStringLiteral("Voxlin好友") } }, 120000)) << app.last().toStdString();
    ASSERT_TRUE(app.clickRow(QStringLiteral("Voxlin好友"))) << app.last().toStdString();
    ASSERT_TRUE(app.waitForScreen(QStringLiteral("FriendListViewController"), 120000)) << app.last().toStdString();
    // The list shows the roster as it was when it opened, and the upload's answer may come after: a pull
    // on the list fetches the friends again, as a user pulls.
    const QStringList demos { QStringLiteral("演示 用户2"), QStringLiteral("演示 用户3"), QStringLiteral("演示 用户4") };
    const auto listsAll = [&] {
        const QString rows = QJsonDocument(app.ask(QStringLiteral("rows"))).toJson();
        return std::all_of(demos.cbegin(), demos.cend(), [&](const QString &demo) { return rows.contains(demo); });
    };
    const QJsonObject refreshing { { QStringLiteral("class"), QStringLiteral("YmrRefreshTableHeaderView") } };
    for (int pull = 0; pull < 20 && !app.waitFor({ { QStringLiteral("row"), demos.last() } }, 5000); ++pull) {
        app.ask(QStringLiteral("drag"),
            { { QStringLiteral("x1"), 160 }, { QStringLiteral("y1"), 120 }, { QStringLiteral("x2"), 160 }, { QStringLiteral("y2"), 400 } });
        app.waitFor({ { QStringLiteral("lacks"), refreshing } });
    }
    EXPECT_TRUE(listsAll()) << QJsonDocument(app.ask(QStringLiteral("rows"))).toJson().toStdString();
}

// Started from a friend's birthday notice (a desktop launcher passes the notice's user-info on the
// command line): once signed in, with the tour of the first sign-in paged away, the friend list is the
// screen on show.
TEST_F(Journey, StartedFromAFriendsBirthdayNoticeTheFriendListComesUp)
{
    AppProcess::Options options;
    options.mobile = demoMobile(1);
    options.arguments << QStringLiteral("--local-notification")
                      << QStringLiteral(R"({"cmd": "friend_birthday", "url": "ui://friendlist"})");
    AppProcess &app = start(QStringLiteral("home-1"), options);
    const QJsonObject tour { { QStringLiteral("class"), QStringLiteral("PreviewController") } };
    ASSERT_TRUE(app.waitFor({ { QStringLiteral("has"), tour } })) << app.last().toStdString();
    passTour(app);
    // The friend list greets its first visit with its one-time guide over it; a tap puts it away.
    const QJsonObject guide { { QStringLiteral("name"), QStringLiteral("userGuide") } };
    ASSERT_TRUE(app.waitFor({ { QStringLiteral("has"), guide } })) << app.last().toStdString();
    app.ask(QStringLiteral("clickat"), { { QStringLiteral("x"), 10 }, { QStringLiteral("y"), 10 } });
    ASSERT_TRUE(app.waitFor({ { QStringLiteral("lacks"), guide } })) << app.last().toStdString();
    EXPECT_TRUE(app.waitForScreen(QStringLiteral("FriendListViewController"))) << app.last().toStdString();
    shot(app, QStringLiteral("launched-for-a-birthday-notice"));
}

// Started from an opened push and from the birthday greeting: each shows in the signed-in shell, not on
// the login screen the shell then covers.
TEST_F(Journey, StartedFromAPushOrTheBirthdayGreetingItShowsInTheShell)
{
    const struct
    {
        const char *option;
        const char *payload;
        QJsonObject shown;
    } cases[] = {
        { "--remote-notification", R"({"my_push": {"href": "ui://gd_gywh"}})",
            { { QStringLiteral("screen"), QStringLiteral("AboutViewController") } } },
        { "--local-notification", R"({"cmd": "happy_birthday", "url": ""})",
            { { QStringLiteral("has"), QJsonObject { { QStringLiteral("class"), QStringLiteral("FriendBirthdayTipsView") } } } } },
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.option);
        AppProcess::Options options;
        options.mobile = demoMobile(1);
        options.arguments << QLatin1String(c.option) << QString::fromUtf8(c.payload);
        AppProcess &app = start(QStringLiteral("home-launch-%1").arg(++n), options);
        const QJsonObject tour { { QStringLiteral("class"), QStringLiteral("PreviewController") } };
        ASSERT_TRUE(app.waitFor({ { QStringLiteral("has"), tour } })) << app.last().toStdString();
        passTour(app);
        EXPECT_TRUE(app.waitFor(c.shown)) << app.last().toStdString();
        shot(app, QStringLiteral("launched-%1").arg(n));
        app.stop();
    }
}

// A launch notice that is no JSON object is refused before any window shows, with a message saying
// what the option takes.
TEST_F(Journey, ALaunchNoticeThatIsNoJsonObjectIsRefused)
{
    for (const char *option : { "--local-notification", "--remote-notification" }) {
        SCOPED_TRACE(option);
        QProcess voxlin;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VOXLIN_HOME"), dir.filePath(QStringLiteral("home-refused")));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        voxlin.setProcessEnvironment(env);
        voxlin.start(
            QStringLiteral(VOXLIN_APP), { QLatin1String(option), QStringLiteral("[\"ui://friendlist\"]") });
        ASSERT_TRUE(voxlin.waitForFinished(30000));
        EXPECT_EQ(voxlin.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(voxlin.exitCode(), 2);
        EXPECT_TRUE(voxlin.readAllStandardError().contains("takes a JSON object"));
    }
}

namespace {

// The service keeps its state in a folder of its own, so that it can be restarted under the apps as
// a real one is: same ports, same accounts and tokens, same groups, nothing of its memory.
class JourneyServiceRestart : public Journey
{
protected:
    JourneyServiceRestart()
        : Journey(serviceRestart::arguments())
    {
    }
    void TearDown() override
    {
        Journey::TearDown();
        service.stop();
        serviceRestart::removeState();
    }

    void restartService(std::initializer_list<AppProcess *> apps, const char *what)
    {
        ASSERT_NO_FATAL_FAILURE(serviceRestart::restart(service, apps, what));
    }
    static bool callScreenGone(AppProcess &app)
    {
        return app.waitFor(
            { { QStringLiteral("lacks"),
                QJsonObject { { QStringLiteral("class"), QStringLiteral("CallingFootView") } } } },
            60000);
    }
};

} // namespace

// A desktop app is never suspended: whether its window has never been active, is inactive, minimized
// or hidden, it registers again by itself after a restart of the service, and a call to it rings. The
// phone's background rule left an app whose window had not been active since its start unregistered
// (a call to it failed at once), and it stayed so until its window became active. The callee is never
// clicked or waited on through its window, which would make the window active as a user's click does.
TEST_F(JourneyServiceRestart, AnAppWhoseWindowIsNotActiveRegistersAgainAndRings)
{
    AppProcess::Options options;
    options.mobile = demoMobile(1);
    AppProcess &callee = start(QStringLiteral("home-1"), options);
    AppProcess &caller = signedIn(2);
    for (const char *windowState : { "as started", "inactive", "minimized", "hidden" }) {
        SCOPED_TRACE(windowState);
        QJsonObject now = callee.ask(QStringLiteral("reachability"));
        if (std::strcmp(windowState, "as started") != 0)
            now = callee.ask(
                QStringLiteral("window"), { { QStringLiteral("state"), QLatin1String(windowState) } });
        ASSERT_TRUE(now.value(QStringLiteral("ok")).toBool()) << QJsonDocument(now).toJson().toStdString();
        EXPECT_NE(now.value(QStringLiteral("lifecycle")).toString(), QStringLiteral("active"));
        ASSERT_NO_FATAL_FAILURE(restartService({ &callee, &caller }, windowState));
        // Nothing made it active meanwhile: the registration came by itself.
        EXPECT_EQ(callee.ask(QStringLiteral("reachability")).value(QStringLiteral("lifecycle")),
            now.value(QStringLiteral("lifecycle")));

        dial(caller, demoMobile(1));
        // The ring comes from the callee's app, as its answer to the INVITE.
        ASSERT_TRUE(caller.waitForText(QStringLiteral("正在振铃"), 30000)) << caller.last().toStdString();
        ASSERT_TRUE(caller.click(footButton(0))) << caller.last().toStdString();
        ASSERT_TRUE(callScreenGone(caller)) << caller.last().toStdString();
    }
}

// The service restarted during a two-party call knows nothing of it: each side's next registration finds
// the call gone and ends its screen, and a hang-up that comes first ends the other side through its
// registration. Either way neither side is left to the silence rule ("对方网络不稳定，暂时无法接通" half a
// minute later). Which of the two comes first is the machine's to decide, so the hang-up may find its
// screen gone already.
TEST_F(JourneyServiceRestart, ATwoPartyCallCutByARestartEndsOnBothSides)
{
    AppProcess &caller = signedIn(1);
    AppProcess &callee = signedIn(2);
    dial(caller, demoMobile(2));
    ASSERT_TRUE(callee.waitForText(QStringLiteral("正在呼叫您"), 30000)) << callee.last().toStdString();
    ASSERT_TRUE(callee.click(footButton(1))) << callee.last().toStdString();
    ASSERT_TRUE(callee.waitForText(QStringLiteral("00:00:0"))) << callee.last().toStdString();
    ASSERT_TRUE(caller.waitForText(QStringLiteral("00:00:0"))) << caller.last().toStdString();

    ASSERT_NO_FATAL_FAILURE(restartService({ &caller, &callee }, "mid-call"));
    QElapsedTimer sinceRegistered;
    sinceRegistered.start();
    caller.click(footButton(0));
    // Sooner than the callee's silence rule (30 s of nothing heard), the only other way its call ends:
    // the bound tells the two apart, it does not measure the end (milliseconds).
    EXPECT_TRUE(
        callee.waitFor({ { QStringLiteral("lacks"),
                           QJsonObject { { QStringLiteral("class"), QStringLiteral("CallingFootView") } } } },
            20000))
        << "the other side is still on its call: " << callee.last().toStdString();
    std::printf("[ measured ] mid-call: the other side ended %lld ms after the registrations\n",
        static_cast<long long>(sinceRegistered.elapsed()));
    ASSERT_TRUE(callScreenGone(caller)) << caller.last().toStdString();
}

// A running group call does not survive a restart of the service (its room lived in memory); what the
// store kept of it must not either: once the member's call has ended by itself (nobody leaves by hand),
// the group's detail offers to start a call, not to join one that nobody is in.
TEST_F(JourneyServiceRestart, AGroupCallCutByARestartLeavesNoCallToJoin)
{
    AppProcess &a = signedIn(1);
    AppProcess &b = signedIn(2);
    AppProcess &c = signedIn(3);
    ASSERT_NO_FATAL_FAILURE(groupCallWithThreeMembers(a, b, c));
    ASSERT_NO_FATAL_FAILURE(restartService({ &a, &b, &c }, "mid-group-call"));

    ASSERT_TRUE(a.waitForScreen(QStringLiteral("GroupTalkDetialController"), 60000))
        << a.last().toStdString();
    const QJsonObject start { { QStringLiteral("text"), QStringLiteral("发起群聊") },
        { QStringLiteral("reveal"), true } };
    EXPECT_TRUE(a.waitFor({ { QStringLiteral("has"), start } })) << a.last().toStdString();
    EXPECT_FALSE(a.texts().contains(QStringLiteral("加入群聊"))) << a.last().toStdString();
}
