// The monkey: the real app, signed in against voxlin-service with an address book of a few hundred
// persons, takes thousands of random user steps from a seed (taps on what is seen, list rows, typing,
// keys, swipes, back, tab switches, a sign-out and a sign-in as the first or another demo user) while a
// scripted second app calls it and the service pushes group calls, notices and a kick-off at it. It fails
// on a crash, on a window where nothing answers for 5 s (the app gives no answer, or no control is left
// to tap: an overlay nobody sees holds the window), on a step after which the GUI thread was busy for
// over a second, on a row of the account that signed out (its record, not its text) on any per-user tab after
// another signed in, on what a session opened (an alert, a prompt, a sheet, a cover, a dialog) still on
// show once it ended, on a tab not at its root after a sign-in, on the keyboard anywhere but the login form
// once signed out (sessions also end with a prompt open: a kick-off, a refused password), and on what the
// screen audit finds that a user cannot read (every few steps). On an X display its steps also double-click
// (60 to 150 ms) and tap in bursts through the X test extension, as the quickest hand does. A run
// longer than CI's also reaches every web page of the app by a user's taps (the ones its random steps
// have not opened by halfway) and fails on a page that never opened. A failure names the seed and the last steps;
// VOXLIN_MONKEY_SEED and VOXLIN_MONKEY_STEPS run it again with the same choices, or longer
// (scripts/monkey runs several seeds, optionally under AddressSanitizer).
//
// It plays the longest user (journeys/LongestUser.h): before the walk every nickname, the group's name,
// the nicknames in it and the user's signature are set at their editors' limits, the book holds persons and
// friends under 40-character names with 20-digit numbers that share their first 16 digits, and the user
// keeps 21 such numbers from IP dialling and is in 30 more groups named at their editor's limit, so that every
// screen and list it audits shows them.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QJsonArray>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <functional>
#include <random>
#include <utility>

#include <QDir>
#include <QMap>
#include <QSet>

#include "core/Database.h"
#include "journeys/AppFixture.h"
#include "journeys/LongestUser.h"
#include "journeys/OnDisplay.h"
#include "support/GroupCallPeer.h"
#include "support/HangWatchdog.h"
#include "ui/RowRecord.h"

namespace {

// The CI run: its seed and length. Longer runs and other seeds come from the environment.
constexpr quint64 kCiSeed = 1;
constexpr int kCiSteps = 2000;
// Over this, a step froze the window: no answer, or nothing to tap.
constexpr int kLockUpMs = 5000;
// Over this, a step kept the GUI thread busy (VOXLIN_MONKEY_LAG_MS for slower builds such as ASan's).
constexpr int kBusyMs = 1000;
constexpr std::size_t kStepsShown = 30;
// Every this many steps the screen the monkey stands on is audited, so that each kind of screen it
// reaches (rows it expanded, menus it opened included) is read for what a user cannot read.
constexpr int kAuditEvery = 5;
// The audit's faults that fail a run: a text cut without an ellipsis (painted or in a label), content under a
// scroll bar, a text under a picture, an on/off setting drawn as a tick box, a page wider than its window, rows
// squeezed below their height, a list that cannot be scrolled to its last row. Others ("covered",
// "outside") can be a screen caught between two states of a random walk and are the screen audit's to judge.
const QStringList kAuditFaults { QStringLiteral("clipped"), QStringLiteral("scrollbar"), QStringLiteral("overlap"),
    QStringLiteral("switch"), QStringLiteral("wide"), QStringLiteral("squeezed"), QStringLiteral("unscrollable") };

// The screens that show a web page, and a user's way to each: taps on these texts from the More tab, or
// from the login form the sign-out leads to. A run longer than CI's opens, halfway through, each of these
// pages that its random steps have not loaded yet (as a user would, one page a step), then goes on at
// random; at its end it fails when one never opened. CI's short run only says which it opened. The growth
// rules, the messages and the tip's share page have screens of their own but no way in that a user has
// (nothing pushes the rank screen, and the More tab never shows the rank tip): they are not listed.
struct PageRoute
{
    const char *screen;
    bool signedOut;
    std::vector<const char *> taps;
};
const std::vector<PageRoute> kPageRoutes {
    { "HelpForSoftware", false, { "关于Voxlin", "用户帮助" } },
    { "ShareViewController", false, { "推荐Voxlin", "腾讯微博" } },
    { "ShareSettingController", false, { "推荐Voxlin", "设置" } },
    { "ProtocolViewController", true, { "免费注册", "《Voxlin使用协议》" } },
};
// Steps one page's way may take (signing in or out, going back to the login form, and a random step after
// each try that found something in its way: a call, a prompt, an editor) before the run gives that page up.
constexpr int kPageSteps = 40;
constexpr int kRandomStepsAfterABlockedWay = 3;
// How long the next control of a way may take to show once the screen stands still, and the page it opens
// to load, in a sanitized build on a loaded machine. The first is short: a way that something blocks
// gives up its step soon, as the time with nothing to tap goes on meanwhile.
constexpr int kTapWaitMs = 3000;
constexpr int kPageWaitMs = 30000;

// The CI run with its sign-in takes a few minutes on two loaded cores; CTest allows it ten.
const bool kAllowance = testutil::HangWatchdog::allowForThisProgram(540);

quint64 environmentNumber(const char *name, quint64 fallback)
{
    bool ok = false;
    const quint64 value = qEnvironmentVariable(name).toULongLong(&ok);
    return ok ? value : fallback;
}

QString compact(const QJsonObject &o)
{
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

// The stall monitor's records of the GUI thread's stalls of at least ms since it was last asked (the
// last few), for a fault's message: what the thread was in tells a slow step from one stuck on a lock.
QString longStalls(AppProcess &app, double ms)
{
    QStringList told;
    for (const QJsonValue &stall : app.stalls())
        if (stall.toObject().value(QStringLiteral("stall_ms")).toDouble() >= ms)
            told << QStringLiteral("\n  stall ") + compact(stall.toObject());
    while (told.size() > 5)
        told.removeFirst();
    return told.join(QString());
}

class Monkey : public AppFixture
{
protected:
    // Short holding and ringing times, so calls the monkey leaves alone end within its run.
    Monkey()
        : AppFixture({ QStringLiteral("--holding-time"), QStringLiteral("2"), QStringLiteral("--no-answer-time"),
              QStringLiteral("10") })
    {
    }
    void TearDown() override
    {
        peer.reset();
        AppFixture::TearDown();
    }

    using Rng = std::mt19937_64;
    static int below(Rng &rng, int n) { return n <= 0 ? 0 : int(rng() % quint64(n)); }
    template<typename T>
    static const T &pick(Rng &rng, std::initializer_list<T> list)
    {
        return *(list.begin() + below(rng, int(list.size())));
    }

    // On an X display, the quickest hand as the display delivers it: a double click (60 to 150 ms) or a
    // burst of three taps on a control of the main window, through the X test extension.
    QString quickHand(Rng &rng, AppProcess &app, const QJsonArray &controls)
    {
        QList<QJsonObject> main;
        for (const QJsonValue &c : controls) {
            if (c.toObject().value(QStringLiteral("window")).toInt() == 0)
                main << c.toObject();
        }
        if (main.isEmpty())
            return QStringLiteral("idle");
        const QJsonObject c = main.at(below(rng, int(main.size())));
        const QPoint at(c.value(QStringLiteral("x")).toInt() + c.value(QStringLiteral("w")).toInt() / 2,
            c.value(QStringLiteral("y")).toInt() + c.value(QStringLiteral("h")).toInt() / 2);
        const bool burst = below(rng, 10) < 3;
        const int gapMs = burst ? 40 : pick(rng, { 60, 90, 150 });
        // Not waited for: a spot over a web page sends the clicks to the page's own window.
        ondisplay::clicksOnDisplay(app, at, burst ? 3 : 2, gapMs, false);
        ++m_quickHands;
        return QStringLiteral("%1 on %2 at (%3,%4), %5 ms apart through the display")
            .arg(burst ? QStringLiteral("three taps") : QStringLiteral("a double click"),
                c.value(QStringLiteral("what")).toString())
            .arg(at.x())
            .arg(at.y())
            .arg(gapMs);
    }

    // The double clicks and bursts made through the display.
    int m_quickHands = 0;

    // One step, chosen from what the app shows (its "controls" answer); returns what was done.
    QString step(Rng &rng, AppProcess &app, const QJsonObject &shown)
    {
        const QJsonArray controls = shown.value(QStringLiteral("controls")).toArray();
        // Drawn only on a display, so that a seed takes the same steps offscreen as it always did.
        if (ondisplay::onX11() && below(rng, 100) < 10)
            return quickHand(rng, app, controls);
        const int roll = below(rng, 100);
        if (roll < 45 && !controls.isEmpty()) {
            const QJsonObject c = controls.at(below(rng, int(controls.size()))).toObject();
            // Anywhere inside it, not only its centre.
            const int x = c.value(QStringLiteral("x")).toInt() + below(rng, c.value(QStringLiteral("w")).toInt());
            const int y = c.value(QStringLiteral("y")).toInt() + below(rng, c.value(QStringLiteral("h")).toInt());
            const QJsonObject r = app.ask(QStringLiteral("clickat"),
                { { QStringLiteral("window"), c.value(QStringLiteral("window")) }, { QStringLiteral("x"), x },
                    { QStringLiteral("y"), y } });
            return QStringLiteral("tap %1 at (%2,%3) in window %4, hit %5")
                .arg(c.value(QStringLiteral("what")).toString())
                .arg(x)
                .arg(y)
                .arg(c.value(QStringLiteral("window")).toInt())
                .arg(r.value(QStringLiteral("hit")).toString());
        }
        if (roll < 50) {
            const int x = below(rng, 320), y = below(rng, 568);
            app.ask(QStringLiteral("clickat"), { { QStringLiteral("x"), x }, { QStringLiteral("y"), y } });
            return QStringLiteral("tap the window at (%1,%2)").arg(x).arg(y);
        }
        if (roll < 58) {
            const QString text = pick(rng,
                { QStringLiteral("13800000002"), QStringLiteral("演示"), QStringLiteral("a"), QStringLiteral("张"),
                    QStringLiteral("0"), QStringLiteral("abc12345"), QStringLiteral("  "), QStringLiteral("<b>x</b>"),
                    QStringLiteral("%1%s"), QStringLiteral("😀"), QString(300, u'9'), QString(80, u'字') });
            app.ask(QStringLiteral("type"), { { QStringLiteral("text"), text }, { QStringLiteral("later"), true } });
            return QStringLiteral("type \"%1\"").arg(text.left(24));
        }
        if (roll < 63) {
            const QString key = pick(rng, { QStringLiteral("Backspace"), QStringLiteral("Return"), QStringLiteral("Escape"),
                                              QStringLiteral("Tab"), QStringLiteral("Down"), QStringLiteral("Ctrl+A") });
            app.ask(QStringLiteral("key"), { { QStringLiteral("text"), key }, { QStringLiteral("later"), true } });
            return QStringLiteral("key %1").arg(key);
        }
        if (roll < 74) {
            // Swipes across (pages, a cell's delete) and along (scrolling, pull to reload), short or long.
            const int x1 = below(rng, 320), y1 = below(rng, 568);
            const bool across = below(rng, 2) == 0;
            const int length = 40 + below(rng, 280) * (below(rng, 2) ? 1 : -1);
            const int x2 = across ? std::clamp(x1 + length, 0, 319) : x1;
            const int y2 = across ? y1 : std::clamp(y1 + length, 0, 567);
            app.ask(QStringLiteral("drag"),
                { { QStringLiteral("x1"), x1 }, { QStringLiteral("y1"), y1 }, { QStringLiteral("x2"), x2 },
                    { QStringLiteral("y2"), y2 } });
            return QStringLiteral("drag (%1,%2)->(%3,%4)").arg(x1).arg(y1).arg(x2).arg(y2);
        }
        if (roll < 83) {
            const QJsonObject r = app.ask(QStringLiteral("back"));
            return QStringLiteral("back: %1").arg(r.value(QStringLiteral("hit")).toString());
        }
        if (roll < 91) {
            const int index = below(rng, 4);
            app.tab(index);
            return QStringLiteral("tab %1").arg(index);
        }
        if (roll < 93)
            return QStringLiteral("idle");
        if (roll < 94)
            return signOut(app);
        return fromOutside(rng);
    }

    // What comes without the user: a call or group call from the scripted app, a push of the service.
    QString fromOutside(Rng &rng)
    {
        const QString me = demoUserId(1);
        const auto push = [&](const QJsonObject &command) {
            service.controlPost(QStringLiteral("/control/push"), { { QStringLiteral("user"), me }, { QStringLiteral("command"), command } });
            return QStringLiteral("push %1").arg(compact(command).left(80));
        };
        const auto peerSays = [&](const std::string &line) {
            peer->send(line);
            return QStringLiteral("peer: %1").arg(QString::fromStdString(line));
        };
        const QJsonObject demoGroupData { { QStringLiteral("groupid"), QStringLiteral("200001") },
            { QStringLiteral("callerTel"), QStringLiteral("86") + demoMobile(2) },
            { QStringLiteral("tipcontent"), QStringLiteral("#username#邀请你加入群聊") },
            { QStringLiteral("time"), QStringLiteral("2024-01-01 12:00:00") } };
        switch (below(rng, 12)) {
        case 0:
        case 1:
            return peerSays("p2pcall " + me.toStdString() + ' ' + demoMobile(1).toStdString());
        case 2:
            return peerSays("start - " + me.toStdString());
        case 3:
            return peerSays("start 200001 " + me.toStdString() + ',' + demoUserId(3).toStdString());
        case 4:
            return peerSays("leave");
        case 5:
            return peerSays("p2paccept");
        case 6:
            // A kick-off: rare, as the sign-in it ends is the monkey's to redo.
            if (below(rng, 3) == 0)
                return push({ { QStringLiteral("errno"), 0 }, { QStringLiteral("cmd"), QStringLiteral("kickoff") },
                    { QStringLiteral("content"), QString() },
                    { QStringLiteral("data"), QJsonObject { { QStringLiteral("time"), QStringLiteral("12:00") } } } });
            return QStringLiteral("idle");
        case 7:
            return push({ { QStringLiteral("errno"), 0 }, { QStringLiteral("cmd"), QStringLiteral("missed_call") },
                { QStringLiteral("content"), QStringLiteral("#username#给您打过电话") },
                { QStringLiteral("id"), QStringLiteral("monkey-%1").arg(rng() % 1000000) },
                { QStringLiteral("data"),
                    QJsonObject { { QStringLiteral("callerTel"), QStringLiteral("86") + demoMobile(3) },
                        { QStringLiteral("time"), QStringLiteral("2024-01-01 12:00:00") } } } });
        case 8:
            return push({ { QStringLiteral("errno"), 0 }, { QStringLiteral("cmd"), QStringLiteral("group_noacceptmsg") },
                { QStringLiteral("content"), QStringLiteral("#username#邀请你加入群聊") }, { QStringLiteral("data"), demoGroupData } });
        case 9:
            return push({ { QStringLiteral("errno"), 0 },
                { QStringLiteral("cmd"), pick(rng, { QStringLiteral("groupcall_start"), QStringLiteral("groupcall_end") }) },
                { QStringLiteral("content"), QString() }, { QStringLiteral("data"), demoGroupData } });
        case 10:
            return push({ { QStringLiteral("errno"), 0 },
                { QStringLiteral("cmd"), pick(rng, { QStringLiteral("friend_birthday"), QStringLiteral("happy_birthday") }) },
                { QStringLiteral("content"), QStringLiteral("#username#今天生日") },
                { QStringLiteral("data"),
                    QJsonObject { { QStringLiteral("userid"), demoUserId(2) }, { QStringLiteral("birthday"), QStringLiteral("01-01") } } } });
        default:
            return push({ { QStringLiteral("errno"), 0 }, { QStringLiteral("cmd"), QStringLiteral("check_update") },
                { QStringLiteral("content"), QString() },
                { QStringLiteral("data"),
                    QJsonObject { { QStringLiteral("type"), QStringLiteral("app_version") }, { QStringLiteral("v"), QStringLiteral("9.9") } } } });
        }
    }

    // The first fault of the screen as it stands that a user would see, or nothing.
    QString auditFault(AppProcess &app)
    {
        app.waitFor({ { QStringLiteral("still"), true } }, 2000);
        for (const QJsonValue &v : app.ask(QStringLiteral("audit"), {}, kLockUpMs * 2).value(QStringLiteral("faults")).toArray()) {
            const QJsonObject f = v.toObject();
            if (kAuditFaults.contains(f.value(QStringLiteral("kind")).toString()))
                return QStringLiteral("audit: %1 %2: %3")
                    .arg(f.value(QStringLiteral("kind")).toString(), f.value(QStringLiteral("widget")).toString(),
                        f.value(QStringLiteral("detail")).toString());
        }
        return {};
    }

    // 更多 → 通用设置 → 退出登录 → 确定, as a user signs out; a prompt in the way leaves the app signed in.
    QString signOut(AppProcess &app)
    {
        app.ask(QStringLiteral("reset"));
        app.waitFor({ { QStringLiteral("still"), true } }, 2000);
        if (!app.tab(3) || !app.waitForText(QStringLiteral("通用设置"), 2000) || !app.clickText(QStringLiteral("通用设置"))
            || !app.waitForText(QStringLiteral("退出登录"), 2000)
            || !app.clickText(QStringLiteral("退出登录")) || !app.waitForText(QStringLiteral("确定要退出吗"), 2000)
            || !app.clickText(QStringLiteral("确定")))
            return QStringLiteral("sign out: a prompt was in the way");
        return QStringLiteral("sign out of %1").arg(signedInAs);
    }

    // The web pages the app has opened so far, by screen.
    static QMap<QString, QJsonObject> pagesOpened(AppProcess &app)
    {
        QMap<QString, QJsonObject> out;
        for (const QJsonValue &v : app.ask(QStringLiteral("pages")).value(QStringLiteral("pages")).toArray())
            out.insert(v.toObject().value(QStringLiteral("screen")).toString(), v.toObject());
        return out;
    }

    static bool hasOpened(const QMap<QString, QJsonObject> &pages, const QString &screen)
    {
        return pages.value(screen).value(QStringLiteral("opened")).toInt() > 0;
    }
    // A page left before its load ended is visited once more, so that every page is also met loaded (and
    // closed so).
    static bool hasLoaded(const QMap<QString, QJsonObject> &pages, const QString &screen)
    {
        return pages.value(screen).value(QStringLiteral("loaded")).toInt() > 0;
    }

    // One step towards a page not yet opened, by the user's path: signed in, from the More tab; signed
    // out, from the login form (a signed-in app signs out first, a signed-out one that wants the tabs goes
    // back to the form and signs in). Returns what was done, and where that left the way.
    enum class Way { Opened, Going, Blocked };
    QString towardsPage(Rng &rng, AppProcess &app, const PageRoute &route, Way &way)
    {
        way = Way::Going;
        const QString screen = QString::fromLatin1(route.screen);
        const auto seen = [&](const char *cls) {
            return !app.ask(QStringLiteral("find"), { { QStringLiteral("class"), QString::fromLatin1(cls) } })
                        .value(QStringLiteral("widgets"))
                        .toArray()
                        .isEmpty();
        };
        // The login form's screens (registering, a lost password, the country list) and the tour before it.
        const bool signedOut = seen("LoginBaseViewController") || seen("PreviewController");
        // The tour takes no "back": it is swiped on to its end, which opens the login form, as a user passes it.
        if (signedOut && app.frontScreen() == QLatin1String("PreviewController")) {
            app.ask(QStringLiteral("drag"),
                { { QStringLiteral("x1"), 280 }, { QStringLiteral("y1"), 300 }, { QStringLiteral("x2"), 40 },
                    { QStringLiteral("y2"), 300 } });
            return QStringLiteral("page %1: the tour swiped on towards the login form").arg(screen);
        }
        if (signedOut != route.signedOut) {
            if (!signedOut)
                return QStringLiteral("page %1: ").arg(screen) + signOut(app);
            if (app.frontScreen() != QLatin1String("LoginEntryViewController")) {
                app.ask(QStringLiteral("back"));
                return QStringLiteral("page %1: back towards the login form").arg(screen);
            }
            return QStringLiteral("page %1: ").arg(screen) + signInAgain(rng, app);
        }
        if (route.signedOut) {
            if (app.frontScreen() != QLatin1String("LoginEntryViewController")) {
                app.ask(QStringLiteral("back"));
                return QStringLiteral("page %1: back towards the login form").arg(screen);
            }
        } else {
            app.ask(QStringLiteral("reset"));
            app.waitFor({ { QStringLiteral("still"), true } }, 2000);
            if (!app.tab(3))
                return QStringLiteral("page %1: the More tab is not there").arg(screen);
        }
        for (const char *tap : route.taps) {
            const QString text = QString::fromUtf8(tap);
            app.waitFor({ { QStringLiteral("still"), true } }, 2000);
            if (!app.waitForText(text, kTapWaitMs) || !app.click({ { QStringLiteral("text"), text } })) {
                way = Way::Blocked;
                return QStringLiteral("page %1: \"%2\" is not there to tap").arg(screen, text);
            }
        }
        // Until its load ends, so that the steps after it meet the page as a user would.
        app.waitFor({ { QStringLiteral("page"), screen } }, kPageWaitMs);
        const QJsonObject page = pagesOpened(app).value(screen);
        const bool opened = page.value(QStringLiteral("opened")).toInt() > 0;
        way = opened ? Way::Opened : Way::Blocked;
        return QStringLiteral("page %1: %2")
            .arg(screen,
                !opened                                          ? QStringLiteral("not opened")
                    : page.value(QStringLiteral("loaded")).toInt() ? QStringLiteral("opened, loaded")
                    : page.value(QStringLiteral("failed")).toInt() ? QStringLiteral("opened, its load failed")
                                                                   : QStringLiteral("opened, still loading"));
    }

    // What an account holds in its own database, named as the lists name their rows' records (its history
    // groups by their newest call, its groups, its friends), and its own nickname.
    struct AccountRecords
    {
        QSet<QString> rows;
        QString nickname;
    };
    AccountRecords recordsOf(AppProcess &app, const QString &mobile)
    {
        AccountRecords records;
        Database db(QDir(app.home()).filePath(QStringLiteral("Caches/%1/%1.sqlite").arg(mobile)));
        if (!db.open(Database::OpenMode::Existing))
            return records;
        const auto collect = [&](const QString &sql, const std::function<QString(const Database::Row &)> &name) {
            db.executeQuery(sql, {}, [&](const Database::Row &row) {
                records.rows.insert(name(row));
                return true;
            });
        };
        collect(QStringLiteral("SELECT PHONE, TICK FROM CALLREC"),
            [](const Database::Row &row) { return RowRecord::call(row.value(0).toString(), row.value(1).toLongLong()); });
        collect(QStringLiteral("SELECT vxGroupId FROM GroupChatInfo2"),
            [](const Database::Row &row) { return RowRecord::group(row.value(0).toString()); });
        collect(QStringLiteral("SELECT voxlinId FROM UserBaseInfo"),
            [](const Database::Row &row) { return RowRecord::friendRow(row.value(0).toString()); });
        records.nickname = db.queryValue(QStringLiteral("SELECT nickname FROM UserBaseInfo WHERE voxlinId = ?"),
                                 { demoUserId(mobile.right(1).toInt()) })
                               .toString();
        return records;
    }

    // After a sign-in as another account than the one that signed out last, every per-user tab (the dial
    // tab's history, the group tab, the More tab's header and whatever friend rows show): a row whose record
    // the previous account holds and the signed-in one does not is a fault, whatever its text (both
    // accounts may have called the same friend, and both are in the demo group).
    QString recordOfThePreviousAccount(AppProcess &app)
    {
        if (leftAccount.isEmpty() || leftAccount == signedInAs)
            return {};
        if (!app.waitFor({ { QStringLiteral("tabBar"), true } }, 30000))
            return {};
        ++switchesChecked;
        const AccountRecords left = recordsOf(app, leftAccount);
        QString fault;
        for (int tab : { 0, 1, 2, 3 }) {
            app.ask(QStringLiteral("reset"));
            if (!app.tab(tab))
                continue;
            app.waitFor({ { QStringLiteral("still"), true } }, 2000);
            for (const QJsonValue &value : app.ask(QStringLiteral("rows")).value(QStringLiteral("rows")).toArray()) {
                const QJsonObject row = value.toObject();
                const QString record = row.value(QStringLiteral("record")).toString();
                if (record.isEmpty() || !left.rows.contains(record))
                    continue;
                // The signed-in account writes what the service sends it (its group list, its friends) to its
                // own database as the rows show: read again once the app is still before blaming the row.
                bool own = false;
                for (int read = 0; read < 3 && !own; ++read) {
                    own = recordsOf(app, signedInAs).rows.contains(record);
                    if (!own)
                        app.waitFor({ { QStringLiteral("still"), true } }, 2000);
                }
                if (!own)
                    fault = QStringLiteral("%1's %2 (row \"%3\") on show in tab %4 after the sign-in as %5")
                                .arg(leftAccount, record, row.value(QStringLiteral("text")).toString())
                                .arg(tab)
                                .arg(signedInAs);
            }
            if (tab == 3 && !left.nickname.isEmpty() && left.nickname != recordsOf(app, signedInAs).nickname
                && app.texts().contains(left.nickname))
                fault = QStringLiteral("%1's nickname \"%2\" on the More tab after the sign-in as %3")
                            .arg(leftAccount, left.nickname, signedInAs);
            if (!fault.isEmpty())
                return fault;
        }
        app.tab(0);
        return {};
    }

    // Signed out (a kick-off, "退出登录"): an account and its password typed in again on the login form,
    // as a user does, once in a while rather than at once, so the form gets its share of random taps too.
    // Another demo user signs in as often as the one the run began with.
    QString signInAgain(Rng &rng, AppProcess &app)
    {
        const QString account = below(rng, 2) == 0 ? demoMobile(1) : demoMobile(4);
        // Signed out by the user or by a kick-off alike.
        leftAccount = signedInAs;
        const auto field = [](int index) {
            return QJsonObject { { QStringLiteral("class"), QStringLiteral("LoginTextField") },
                { QStringLiteral("in"), QStringLiteral("LoginEntryViewController") }, { QStringLiteral("index"), index } };
        };
        int index = 0;
        for (const QString &text : { account, QStringLiteral("demo1234") }) {
            app.click(field(index++));
            app.ask(QStringLiteral("key"), { { QStringLiteral("text"), QStringLiteral("Ctrl+A") } });
            app.ask(QStringLiteral("key"), { { QStringLiteral("text"), QStringLiteral("Backspace") } });
            app.type(text);
        }
        app.click({ { QStringLiteral("class"), QStringLiteral("ImageButton") }, { QStringLiteral("text"), QStringLiteral("登录") },
            { QStringLiteral("in"), QStringLiteral("LoginEntryViewController") } });
        // Signed in once the form has gone (a call may come in and stand over the tab shell at once).
        const QJsonObject form { { QStringLiteral("class"), QStringLiteral("LoginEntryViewController") } };
        if (!app.waitFor({ { QStringLiteral("lacks"), form } }, 30000))
            return QStringLiteral("sign in as %1: the form stays").arg(account);
        signedInAs = account;
        // From here on nothing may speak for the account that went.
        watchedUserId = leftAccount != account ? demoUserId(leftAccount.right(1).toInt()) : QString();
        signInFault = afterTheSignIn(sessionOf(app));
        return QStringLiteral("sign in as %1").arg(account);
    }

    // The session as the app shows it (open, token, what a session opened on show, the tabs' depths, the
    // screen with the keyboard).
    static QJsonObject sessionOf(AppProcess &app) { return app.ask(QStringLiteral("session")); }
    static QStringList overlaysOf(const QJsonObject &session, const std::function<bool(qint64 token)> &which)
    {
        QStringList out;
        for (const QJsonValue &v : session.value(QStringLiteral("overlays")).toArray()) {
            const QJsonObject o = v.toObject();
            if (which(o.value(QStringLiteral("token")).toInteger()))
                out << o.value(QStringLiteral("widget")).toString();
        }
        return out;
    }

    // A session ends while something it opened is on show: a kick-off from another device, or a password
    // refused by the service (its notice over whatever is up); the random steps answer the notice.
    QString endSessionUnderAPrompt(Rng &rng, AppProcess &app)
    {
        ++endsUnderAPrompt;
        if (below(rng, 2) == 0) {
            kickOff(signedInAs.right(1).toInt());
            return QStringLiteral("a kick-off with a prompt open");
        }
        app.ask(QStringLiteral("relogin"));
        return QStringLiteral("a refused password with a prompt open");
    }

    // A session ends with a popup of a kind it does not tie open (a card, a prompt on a dimmed layer, a
    // menu, a picker) and requests the service holds past their time, so that their resends fall after
    // the end.
    QString endSessionWithAPopup(Rng &rng, AppProcess &app)
    {
        static const char *const kinds[] = { "card", "prompt", "menu", "picker" };
        const QString kind = QString::fromLatin1(kinds[below(rng, 4)]);
        app.ask(QStringLiteral("popup"), { { QStringLiteral("kind"), kind } });
        app.waitFor({ { QStringLiteral("still"), true } }, 2000);
        onShowAtTheEnd = onShowOf(sessionOf(app));
        service.controlPost(QStringLiteral("/control/fault"),
            { { QStringLiteral("kind"), QStringLiteral("late") }, { QStringLiteral("listener"), QStringLiteral("main") },
                { QStringLiteral("count"), 3 }, { QStringLiteral("delayMs"), 20000 } });
        return QStringLiteral("a %1 open, requests held: ").arg(kind) + endSessionUnderAPrompt(rng, app);
    }

    // What the session shows that its end must close: what tied itself to it and the layers it put up.
    static QStringList onShowOf(const QJsonObject &session)
    {
        const qint64 token = session.value(QStringLiteral("token")).toInteger();
        QStringList out = overlaysOf(session, [token](qint64 t) { return t == token; });
        for (const QJsonValue &layer : session.value(QStringLiteral("layers")).toArray())
            out << layer.toString();
        return out;
    }

    // Requests the account that went made after the next account signed in: none may have been sent.
    // The service records a request when it takes it up, which may be late while it holds replies back;
    // it takes them up in the order they came, so the ones after the sign-in's own request came after it.
    QString sentForTheAccountThatWent()
    {
        if (watchedUserId.isEmpty())
            return {};
        const QJsonArray requests = QJsonDocument::fromJson(service.control(QStringLiteral("/control/requests"))).array();
        qsizetype from = -1;
        for (qsizetype i = 0; i < requests.size(); ++i) {
            const QJsonObject o = requests.at(i).toObject();
            if (o.value(QStringLiteral("path")).toString() == QLatin1String("/user/login.php")
                && o.value(QStringLiteral("params")).toObject().value(QStringLiteral("mobile")).toString() == signedInAs)
                from = i;
        }
        for (qsizetype i = from + 1; from >= 0 && i < requests.size(); ++i) {
            const QJsonObject o = requests.at(i).toObject();
            if (o.value(QStringLiteral("userId")).toString() == watchedUserId)
                return QStringLiteral("%1 sent as %2 after %3 signed in: %4")
                    .arg(o.value(QStringLiteral("path")).toString(), watchedUserId, signedInAs, compact(o));
        }
        return {};
    }

    // Just after a session ended: nothing it opened is on show, and the login form has the keyboard.
    QString afterTheEnd(const QJsonObject &session, const QStringList &wasOnShow)
    {
        QStringList made;
        for (const QJsonValue &v : session.value(QStringLiteral("madeOnShow")).toArray())
            made << v.toObject().value(QStringLiteral("widget")).toString();
        endsFound << QStringLiteral("end %1: on show %2; after it %3")
                         .arg(sessionEndsChecked)
                         .arg(wasOnShow.isEmpty() ? QStringLiteral("nothing of the session") : wasOnShow.join(QStringLiteral(", ")),
                             made.isEmpty() ? QStringLiteral("nothing") : made.join(QStringLiteral(", ")));
        if (!made.isEmpty())
            return QStringLiteral("what the ended session made is on show over the login form: %1").arg(made.join(QStringLiteral(", ")));
        const QStringList left = overlaysOf(session, [](qint64 token) { return token != 0; });
        if (!left.isEmpty())
            return QStringLiteral("the ended session's %1 on show over the login form").arg(left.join(QStringLiteral(", ")));
        const QString screen = session.value(QStringLiteral("focusScreen")).toString();
        if (screen != QLatin1String("LoginEntryViewController"))
            return QStringLiteral("signed out, the keyboard is at %1 (%2), not on the login form")
                .arg(screen.isEmpty() ? QStringLiteral("no screen") : screen, session.value(QStringLiteral("focus")).toString());
        return {};
    }

    // Just after a sign-in: nothing an earlier session opened is on show, every tab stands at its root.
    static QString afterTheSignIn(const QJsonObject &session)
    {
        const qint64 now = session.value(QStringLiteral("token")).toInteger();
        const QStringList left = overlaysOf(session, [now](qint64 token) { return token != 0 && token != now; });
        if (!left.isEmpty())
            return QStringLiteral("an earlier session's %1 on show after the sign-in").arg(left.join(QStringLiteral(", ")));
        const QJsonArray stacks = session.value(QStringLiteral("stacks")).toArray();
        for (int i = 0; i < stacks.size(); ++i) {
            if (stacks.at(i).toInt() > 1)
                return QStringLiteral("tab %1 not at its root after the sign-in (%2 screens)").arg(i).arg(stacks.at(i).toInt());
        }
        return {};
    }

    std::unique_ptr<GroupCallPeer> peer;
    int endsUnderAPrompt = 0;
    // The step that last asked for a session's end, while the session has not ended yet.
    int endAskedAt = -1;
    static constexpr int kStepsToAnswerAnEnd = 30;
    // The user id of the account that signed out last, while another is signed in.
    QString watchedUserId;
    // What each end found on show before it and after it; what a popup's end had on show.
    QStringList endsFound;
    QStringList onShowAtTheEnd;
    int sessionEndsChecked = 0;
    QString signedInAs = demoMobile(1);
    // The account that signed out last.
    QString leftAccount;
    // What the last sign-in found of an earlier session, if anything.
    QString signInFault;
    int switchesChecked = 0;
    int audits = 0;
};

} // namespace

TEST_F(Monkey, RandomStepsFromASeedNeitherCrashNorFreezeTheApp)
{
    const quint64 seed = environmentNumber("VOXLIN_MONKEY_SEED", kCiSeed);
    const int steps = int(environmentNumber("VOXLIN_MONKEY_STEPS", kCiSteps));
    const qint64 busyMs = qint64(environmentNumber("VOXLIN_MONKEY_LAG_MS", kBusyMs));
    // VOXLIN_MONKEY_TRACE=1 prints every step as it is taken.
    const bool trace = environmentNumber("VOXLIN_MONKEY_TRACE", 0) != 0;
    // VOXLIN_MONKEY_PAGES=1 (or 0) opens the pages not yet opened halfway, or not, whatever the length.
    const bool visitPages = environmentNumber("VOXLIN_MONKEY_PAGES", steps > kCiSteps ? 1 : 0) != 0;
    ASSERT_TRUE(longest::nameEverythingAtItsLimit(service));
    ASSERT_TRUE(longest::joinManyGroups(service, 1));
    AppProcess::Options book;
    longest::addLongestBook(book, 1, 300);
    book.stallMonitor = true;
    book.lagProbe = true;
    AppProcess &app = signedIn(1, book);
    ASSERT_TRUE(app.connected());
    ASSERT_TRUE(longest::keepNumbersFromIpDialling(app));
    const QString peerHome = dir.filePath(QStringLiteral("peer-2"));
    QDir().mkpath(peerHome);
    peer = std::make_unique<GroupCallPeer>(service.baseUrl(), peerHome, demoMobile(2));
    ASSERT_FALSE(peer->next("reg ok").empty());

    // The first page starts the page helper: started here, so that what that costs the GUI thread is
    // measured once (and said below) rather than charged to whichever step opens a page first. The stalls
    // of the app's own start and sign-in are not the first step's either.
    const qint64 startLag = app.ask(QStringLiteral("ping")).value(QStringLiteral("lag")).toInteger();
    const qint64 webStart = app.ask(QStringLiteral("webstart"), {}, 60000).value(QStringLiteral("ms")).toInteger();
    app.ask(QStringLiteral("ping"));
    app.stalls(); // the start's and the sign-in's are told above
    Rng rng(seed);
    std::deque<QString> recent;
    QString fault;
    QElapsedTimer nothingToTap;
    int stepsWithNothingToTap = 0;
    // Of that time, what the monkey spent waiting on its own way to a page: not the app's.
    qint64 waitedOnTheWay = 0;
    int taken = 0;
    // The routes of the pages still to open once the run is halfway, and the steps taken on the first.
    std::deque<const PageRoute *> pagesDue;
    int pageTries = 0;
    int randomBeforeTheWay = 0;
    // A request unanswered for kLockUpMs, or no answer at all: a crash when the process is gone.
    const auto answered = [&](const QJsonObject &reply, const QElapsedTimer &since, const char *after) {
        if (!app.connected() ? app.ended(kLockUpMs) : !app.running())
            fault = QStringLiteral("the app %1").arg(app.ending());
        else if (!reply.value(QStringLiteral("ok")).toBool() || since.elapsed() > kLockUpMs)
            fault = QStringLiteral("lock-up: no answer for %1 ms %2 (%3)")
                        .arg(since.elapsed())
                        .arg(QLatin1String(after), reply.value(QStringLiteral("error")).toString());
        return fault.isEmpty();
    };
    QJsonObject sessionBefore = sessionOf(app);
    bool sessionWasOpen = sessionBefore.value(QStringLiteral("open")).toBool();
    for (; taken < steps && fault.isEmpty(); ++taken) {
        QElapsedTimer since;
        since.start();
        // What a step finds depends on whether a screen is still sliding in: taken once it stands, the
        // same seed takes the same steps again (as far as the service's and the peer's timing allow).
        app.waitFor({ { QStringLiteral("still"), true } }, 2000);
        const QJsonObject shown = app.ask(QStringLiteral("controls"), {}, kLockUpMs * 2);
        if (!answered(shown, since, "to the list of controls"))
            break;
        const QJsonArray screens = shown.value(QStringLiteral("screens")).toArray();
        const QString front = screens.isEmpty() ? QStringLiteral("-") : screens.last().toString();
        if (!shown.value(QStringLiteral("controls")).toArray().isEmpty()) {
            nothingToTap.invalidate();
            stepsWithNothingToTap = 0;
        } else if (!nothingToTap.isValid()) {
            nothingToTap.start();
            waitedOnTheWay = 0;
        } else if (++stepsWithNothingToTap, nothingToTap.elapsed() - waitedOnTheWay > kLockUpMs) {
            // Steps go on meanwhile (taps anywhere, swipes, back): an overlay that goes at a tap is not
            // a lock-up.
            fault = QStringLiteral("lock-up: nothing to tap for %1 ms (%2 steps) on %3")
                        .arg(nothingToTap.elapsed())
                        .arg(stepsWithNothingToTap)
                        .arg(front);
            break;
        }
        // Signed out, the way back in is typed in once in a while; the feature tour that the login form
        // offers is paged on by a swipe in the same way (random swipes there go back as often as on).
        QString what;
        if (visitPages && taken == steps / 2) {
            const QMap<QString, QJsonObject> sofar = pagesOpened(app);
            for (const PageRoute &route : kPageRoutes) {
                if (!hasLoaded(sofar, QString::fromLatin1(route.screen)))
                    pagesDue.push_back(&route);
            }
            pageTries = 0;
        }
        // A page the random steps loaded meanwhile needs no visit.
        while (!pagesDue.empty() && pageTries == 0
            && hasLoaded(pagesOpened(app), QString::fromLatin1(pagesDue.front()->screen)))
            pagesDue.pop_front();
        // After a try that found its way blocked, a few random steps: what stands over the tabs goes as it
        // goes in the random walk (a call answered, a prompt, an editor or a presented screen left). The
        // way's own "back" would not do: from the tabs' root it opens the dial tab's menu.
        bool wayStep = false;
        if (!pagesDue.empty() && !(wayStep = randomBeforeTheWay == 0))
            --randomBeforeTheWay;
        if (wayStep) {
            Way way = Way::Going;
            QElapsedTimer onTheWay;
            onTheWay.start();
            what = towardsPage(rng, app, *pagesDue.front(), way);
            if (nothingToTap.isValid())
                waitedOnTheWay += onTheWay.elapsed();
            randomBeforeTheWay = way == Way::Blocked ? kRandomStepsAfterABlockedWay : 0;
            if (way == Way::Opened || ++pageTries >= kPageSteps) {
                pagesDue.pop_front();
                pageTries = 0;
            }
            if (what.contains(QStringLiteral("sign in as")))
                if (const QString leak = recordOfThePreviousAccount(app); !leak.isEmpty())
                    fault = leak;
        } else if (sessionWasOpen && endAskedAt < 0 && !onShowOf(sessionBefore).isEmpty() && below(rng, 6) == 0) {
            what = endSessionUnderAPrompt(rng, app);
            endAskedAt = taken;
        } else if (sessionWasOpen && endAskedAt < 0 && front != QLatin1String("LoginEntryViewController")
            && below(rng, 60) == 0) {
            what = endSessionWithAPopup(rng, app);
            endAskedAt = taken;
        } else if (front == QLatin1String("LoginEntryViewController") && below(rng, 4) == 0) {
            what = signInAgain(rng, app);
            if (const QString leak = recordOfThePreviousAccount(app); !leak.isEmpty())
                fault = leak;
        } else if (front == QLatin1String("PreviewController") && below(rng, 3) == 0) {
            app.ask(QStringLiteral("drag"),
                { { QStringLiteral("x1"), 280 }, { QStringLiteral("y1"), 300 }, { QStringLiteral("x2"), 40 },
                    { QStringLiteral("y2"), 300 } });
            what = QStringLiteral("swipe the tour on");
        } else {
            what = step(rng, app, shown);
        }
        recent.push_back(QStringLiteral("#%1 on %2: %3").arg(taken).arg(front, what));
        if (trace) {
            std::printf("%s\n", qPrintable(recent.back()));
            // As it happens, for a run that is watched or stops.
            std::fflush(stdout);
        }
        if (recent.size() > kStepsShown)
            recent.pop_front();

        since.restart();
        const QJsonObject pong = app.ask(QStringLiteral("ping"), {}, kLockUpMs * 2);
        if (!answered(pong, since, "after the step"))
            break;
        if (const qint64 lag = pong.value(QStringLiteral("lag")).toInteger(); lag > busyMs)
            fault = QStringLiteral("busy: the GUI thread did not turn its event loop for %1 ms%2")
                        .arg(lag)
                        .arg(longStalls(app, double(busyMs) / 2));
        if (fault.isEmpty() && !signInFault.isEmpty())
            fault = std::exchange(signInFault, QString());
        if (fault.isEmpty()) {
            // A session that ended with this step: what it opened went with it, the form has the keyboard.
            const QStringList wasOnShow
                = onShowAtTheEnd.isEmpty() ? onShowOf(sessionBefore) : std::exchange(onShowAtTheEnd, QStringList());
            sessionBefore = sessionOf(app);
            const bool open = sessionBefore.value(QStringLiteral("open")).toBool();
            if (sessionWasOpen && !open) {
                ++sessionEndsChecked;
                fault = afterTheEnd(sessionBefore, wasOnShow);
                // What the service took up before is of no more interest (and bounded as it is kept).
                watchedUserId.clear();
                service.controlPost(QStringLiteral("/control/requests/clear"), {});
            }
            sessionWasOpen = open;
            // An end asked for comes once its notice is answered; the random steps answer it in a while,
            // and until then no other end is asked (each would push another notice).
            if (!open || (endAskedAt >= 0 && taken - endAskedAt > kStepsToAnswerAnEnd))
                endAskedAt = -1;
        }
        if (fault.isEmpty() && taken % kAuditEvery == 0) {
            fault = auditFault(app);
            if (fault.isEmpty())
                fault = sentForTheAccountThatWent();
            ++audits;
        }
    }
    if (!fault.isEmpty()) {
        QString trail;
        for (const QString &line : recent)
            trail += QStringLiteral("  ") + line + u'\n';
        shot(app, QStringLiteral("monkey-seed-%1").arg(seed));
        if (app.connected())
            std::printf("what the app shows: %s\n", qPrintable(compact(app.ask(QStringLiteral("widgets"), {}, kLockUpMs)).left(4000)));
        ADD_FAILURE() << fault.toStdString() << "\nrepeat with VOXLIN_MONKEY_SEED=" << seed
                      << " VOXLIN_MONKEY_STEPS=" << taken + 1 << "; the last steps:\n"
                      << trail.toStdString();
    }
    // Which web pages opened, how often (a page left before its load ended counts as opened only); with
    // the pages visited, each one must have opened.
    if (app.connected()) {
        const QMap<QString, QJsonObject> pages = pagesOpened(app);
        QStringList said;
        for (auto it = pages.cbegin(); it != pages.cend(); ++it) {
            QStringList errors;
            for (const QJsonValue &code : it->value(QStringLiteral("errors")).toArray())
                errors << QString::number(code.toInt());
            said << QStringLiteral("%1 %2 (%3 loaded, %4 taken over, %5 failed%6)")
                        .arg(it.key())
                        .arg(it->value(QStringLiteral("opened")).toInt())
                        .arg(it->value(QStringLiteral("loaded")).toInt())
                        .arg(it->value(QStringLiteral("interrupted")).toInt())
                        .arg(it->value(QStringLiteral("failed")).toInt())
                        .arg(errors.isEmpty() ? QString() : QStringLiteral(": ") + errors.join(u' '));
        }
        std::printf("monkey seed %llu: web pages opened: %s\n", static_cast<unsigned long long>(seed),
            said.isEmpty() ? "none" : qPrintable(said.join(QStringLiteral(", "))));
        if (visitPages && fault.isEmpty()) {
            for (const PageRoute &route : kPageRoutes)
                EXPECT_TRUE(hasOpened(pages, QString::fromLatin1(route.screen)))
                    << "the web page of " << route.screen << " never opened in " << taken << " steps of seed " << seed;
        }
    }
    if (fault.isEmpty()) {
        if (const QString sent = sentForTheAccountThatWent(); !sent.isEmpty())
            ADD_FAILURE() << sent.toStdString() << "\nrepeat with VOXLIN_MONKEY_SEED=" << seed;
    }
    for (const QString &end : std::as_const(endsFound))
        std::printf("monkey seed %llu: %s\n", static_cast<unsigned long long>(seed), qPrintable(end));
    const auto links = app.ask(QStringLiteral("links")).value(QStringLiteral("links")).toArray().size();
    std::printf("monkey seed %llu: %d sessions ended with a prompt open, %d ends of a session checked, %d double clicks "
                "and bursts made through the display\n",
        static_cast<unsigned long long>(seed), endsUnderAPrompt, sessionEndsChecked, m_quickHands);
    std::printf("monkey seed %llu: %d of %d steps, %d screens audited, %d switches of account checked, %lld links "
                "kept from the desktop; the longest stall of the GUI thread before the first step was %lld ms, the web "
                "engine's start %lld ms\n",
        static_cast<unsigned long long>(seed), taken, steps, audits, switchesChecked, static_cast<long long>(links),
        static_cast<long long>(startLag), static_cast<long long>(webStart));
}
