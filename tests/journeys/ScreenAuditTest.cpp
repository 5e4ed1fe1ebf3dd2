// The screen audit: the real app, signed in as a demo user with an address book, opens every screen and
// sheet a user reaches from the four tabs, and on each one checks what a user meets: every seen,
// enabled control takes a click at its centre, no text is cut without being elided, nothing reaches
// past the window, and the tab strip shows or hides as the pushed screen asks.
//
// Faults already known and being fixed elsewhere are listed in kKnownFaults with their reason, so
// that the audit passes while they are open and fails on any new one; an entry that no longer matches
// is reported, so that the list shrinks as the fixes land.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QSet>

#include <iostream>
#include <string>

#include <vector>

#include "AppFixture.h"
#include "LongestUser.h"
#include "support/Renders.h"

namespace {

// One user action: a tab of the strip, a click on a seen widget chosen by selector, a row of a list.
struct Tap
{
    enum Kind { Tab, Click, Row, RowEnd, Type, Key } kind;
    QJsonObject selector; // Click: name / class / text / contains / index
    QString text; // Row, RowEnd: part of the row's text; Type: what to type
    int tab = 0;
};

Tap tab(int index)
{
    return { Tap::Tab, {}, {}, index };
}
Tap text(const QString &t, int index = 0)
{
    return { Tap::Click, { { QStringLiteral("text"), t }, { QStringLiteral("index"), index } }, {}, 0 };
}
Tap named(const QString &name)
{
    return { Tap::Click, { { QStringLiteral("name"), name } }, {}, 0 };
}
Tap ofClass(const QString &cls, int index = 0)
{
    return { Tap::Click, { { QStringLiteral("class"), cls }, { QStringLiteral("index"), index } }, {}, 0 };
}
// A person in a long list, scrolled into view first.
Tap listed(const QString &t)
{
    return { Tap::Click, { { QStringLiteral("text"), t }, { QStringLiteral("reveal"), true } }, {}, 0 };
}
Tap row(const QString &contains)
{
    return { Tap::Row, {}, contains, 0 };
}
// The button at the right end of a painted row's first line (the dial screen's expand button).
Tap rowEnd(const QString &contains)
{
    return { Tap::RowEnd, {}, contains, 0 };
}

Tap at(int x, int y)
{
    return { Tap::Click, { { QStringLiteral("at"), true }, { QStringLiteral("x"), x }, { QStringLiteral("y"), y } }, {}, 0 };
}
Tap typed(const QString &what)
{
    return { Tap::Type, {}, what, 0 };
}
// One key to the focused field ("Return", …).
Tap pressed(const QString &key)
{
    return { Tap::Key, {}, key, 0 };
}
// The n-th key of the dial pad: 1…9, *, 0, #.
Tap key(char c)
{
    const int index = c == '*' ? 9 : c == '0' ? 10 : c == '#' ? 11 : c - '1';
    return named(QStringLiteral("key_%1").arg(index));
}

// The digits on the dial pad, one key after another, then the taps given.
std::vector<Tap> typedKeys(const QString &digits, std::vector<Tap> then = {})
{
    std::vector<Tap> taps;
    for (const QChar c : digits)
        taps.push_back(key(char(c.unicode())));
    taps.insert(taps.end(), then.begin(), then.end());
    return taps;
}

// A screen or sheet and how a user gets there from the tab shell.
struct Route
{
    const char *name;
    std::vector<Tap> taps;
    // What shows when the taps are done: the front screen's class ("" for an overlay with no screen
    // of its own), or else a widget that must be seen.
    QString screen;
    QJsonObject shows;
    // Whether the tab strip is seen on it.
    bool tabBar;
    // Taps that close a sheet, menu or alert again (pushed screens are popped by the route runner).
    std::vector<Tap> close = {};
    // A fault, fixed elsewhere, that keeps a user from reaching this screen at all; the route is then
    // tried and reported, not failed.
    const char *blockedBy = nullptr;
};

QJsonObject showing(const QString &contains)
{
    return { { QStringLiteral("contains"), contains } };
}
// A painted row of a list that holds this text.
QJsonObject showingRow(const QString &contains)
{
    return { { QStringLiteral("row"), contains } };
}
// The one-time guide laid over a tab.
const QJsonObject kGuide { { QStringLiteral("name"), QStringLiteral("userGuide") } };

const QString kOverlay = QStringLiteral("(overlay)");

// Known faults: the route, the fault kind and a part of the widget's description, with the reason.
struct KnownFault
{
    const char *route;
    const char *kind;
    const char *widget;
    const char *reason;
};

// Empty while every fault the audit finds is fixed; an entry names a fault being fixed elsewhere.
const std::vector<KnownFault> kKnownFaults {};

// What a theme pack installed in an app's home gives its titles and bars: the configured title colour
// and the bar picture.
struct InstalledPack
{
    QColor header;
    QImage bar;
};

InstalledPack installedPack(const QString &home, const QString &packId)
{
    QDirIterator folders(
        home, { QStringLiteral("ThemePack_") + packId }, QDir::Dirs, QDirIterator::Subdirectories);
    if (!folders.hasNext())
        return {};
    const QDir folder(folders.next());
    QFile cfg(folder.filePath(QStringLiteral("themecfg.txt")));
    if (!cfg.open(QIODevice::ReadOnly))
        return {};
    const QJsonObject colours
        = QJsonDocument::fromJson(cfg.readAll()).object().value(QStringLiteral("theme")).toObject();
    return { QColor(colours.value(QStringLiteral("header_font_color")).toString()),
        QImage(folder.filePath(QStringLiteral("public_nav_bg_64.png"))) };
}

QRect rectOf(const QJsonObject &widget)
{
    return { widget.value(QStringLiteral("x")).toInt(), widget.value(QStringLiteral("y")).toInt(),
        widget.value(QStringLiteral("w")).toInt(), widget.value(QStringLiteral("h")).toInt() };
}

// Pixels of the picture inside the rectangle in this colour: the ink of a text painted in it.
int inkOf(const QImage &picture, const QRect &rect, const QColor &colour)
{
    int count = 0;
    const QRect inside = rect & picture.rect();
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x)
            count += colourDistance(picture.pixelColor(x, y), colour) <= 30 ? 1 : 0;
    }
    return count;
}

class ScreenAudit : public AppFixture
{
protected:
    // Runs each route from the shell and returns to it; every fault not in the known list fails.
    void audit(AppProcess &app, const std::vector<Route> &routes)
    {
        for (const Route &route : routes) {
            SCOPED_TRACE(route.name);
            ASSERT_TRUE(app.ask(QStringLiteral("reset")).value(QStringLiteral("ok")).toBool());
            bool reached = true;
            for (const Tap &tap : route.taps)
                reached = reached && perform(app, tap, route.name, route.blockedBy != nullptr);
            if (!reached)
                continue;
            QJsonObject condition;
            if (route.screen == kOverlay)
                condition.insert(QStringLiteral("screen"), QString());
            else if (!route.screen.isEmpty())
                condition.insert(QStringLiteral("screen"), route.screen);
            if (route.shows.contains(QStringLiteral("row")))
                condition.insert(QStringLiteral("row"), route.shows.value(QStringLiteral("row")));
            else if (!route.shows.isEmpty())
                condition.insert(QStringLiteral("has"), route.shows);
            if (!app.waitFor(condition, route.blockedBy ? 3000 : 15000)) {
                if (route.blockedBy) {
                    std::cout << "[ blocked  ] " << route.name << ": " << route.blockedBy << std::endl;
                    continue;
                }
                ADD_FAILURE() << route.name << ": did not show " << route.screen.toStdString() << " "
                              << app.last().toStdString();
                continue;
            }
            ++m_screens;
            if (route.blockedBy)
                std::cout << "[ unblocked ] " << route.name << " opens now: drop its blockedBy" << std::endl;
            check(app, route);
            if (m_shots.contains(QString::fromLatin1(route.name)))
                shot(app, QStringLiteral("screen-") + QString::fromLatin1(route.name));
            for (const Tap &tap : route.close)
                perform(app, tap, route.name);
            // The next route starts once the sheet or menu went.
            if (!route.close.empty()) {
                const bool closed = route.shows.isEmpty() ? app.waitFor({ { QStringLiteral("tabBar"), true } })
                                                          : app.waitFor({ { QStringLiteral("lacks"), route.shows } });
                EXPECT_TRUE(closed) << route.name << " did not close: " << app.last().toStdString();
            }
            m_ran << QString::fromLatin1(route.name);
        }
        for (const KnownFault &known : kKnownFaults) {
            // An entry for every route ("*") is stale once routes ran and none had its fault.
            const bool ran = QLatin1String(known.route) == QLatin1String("*")
                ? !m_ran.isEmpty()
                : m_ran.contains(QString::fromLatin1(known.route));
            if (ran && !m_matched.contains(&known))
                std::cout << "[ fixed?   ] " << known.route << " " << known.kind << " " << known.widget
                          << ": not found on this run; drop it from the known faults once fixed" << std::endl;
        }
    }

    // Screens whose picture is worth a look, saved when VOXLIN_SHOTS_DIR is set.
    QStringList m_shots;
    int m_screens = 0;
    QStringList m_ran;
    QSet<const KnownFault *> m_matched;

private:
    bool perform(AppProcess &app, const Tap &tap, const char *route, bool blocked = false)
    {
        QJsonObject reply;
        switch (tap.kind) {
        case Tap::Tab:
            reply = app.ask(QStringLiteral("tab"), { { QStringLiteral("index"), tap.tab } });
            break;
        case Tap::Click:
            if (tap.selector.contains(QStringLiteral("at"))) {
                reply = app.ask(QStringLiteral("clickat"), tap.selector);
                break;
            }
            // The control may show a moment after the screen before it: wait for it to be seen.
            if (!tap.selector.contains(QStringLiteral("reveal")) && !app.waitFor({ { QStringLiteral("has"), tap.selector } }, 30000)) {
                if (blocked)
                    return false;
                ADD_FAILURE() << route << ": nothing to tap for "
                              << QJsonDocument(tap.selector).toJson(QJsonDocument::Compact).toStdString() << " "
                              << app.last().toStdString();
                return false;
            }
            reply = app.ask(QStringLiteral("click"), tap.selector);
            break;
        case Tap::Row:
            reply = app.ask(QStringLiteral("clickrow"), { { QStringLiteral("contains"), tap.text } });
            break;
        case Tap::RowEnd:
            reply = { { QStringLiteral("error"), QStringLiteral("no seen row holds ") + tap.text } };
            app.waitFor({ { QStringLiteral("row"), tap.text } });
            for (const QJsonValue &v : app.ask(QStringLiteral("rows")).value(QStringLiteral("rows")).toArray()) {
                const QJsonObject r = v.toObject();
                if (!r.value(QStringLiteral("text")).toString().contains(tap.text))
                    continue;
                const int right = r.value(QStringLiteral("x")).toInt() + r.value(QStringLiteral("w")).toInt();
                reply = app.ask(QStringLiteral("clickat"),
                    { { QStringLiteral("x"), right - 23 }, { QStringLiteral("y"), r.value(QStringLiteral("y")).toInt() + 22 } });
                break;
            }
            break;
        case Tap::Type:
            reply = app.ask(QStringLiteral("type"), { { QStringLiteral("text"), tap.text } });
            break;
        case Tap::Key:
            reply = app.ask(QStringLiteral("key"), { { QStringLiteral("text"), tap.text } });
            break;
        }
        if (!reply.value(QStringLiteral("ok")).toBool()) {
            ADD_FAILURE() << route << ": " << QJsonDocument(reply).toJson(QJsonDocument::Compact).toStdString();
            return false;
        }
        return true;
    }

    void check(AppProcess &app, const Route &route)
    {
        const QJsonObject state = app.state();
        const bool tabBar = state.value(QStringLiteral("tabBar")).toBool();
        if (tabBar != route.tabBar)
            report(route.name, QStringLiteral("tabbar"),
                route.tabBar ? QStringLiteral("the tab strip is not seen") : QStringLiteral("the tab strip is seen"), {});
        for (const QJsonValue &v : app.ask(QStringLiteral("audit")).value(QStringLiteral("faults")).toArray()) {
            const QJsonObject f = v.toObject();
            report(route.name, f.value(QStringLiteral("kind")).toString(), f.value(QStringLiteral("widget")).toString(),
                f.value(QStringLiteral("detail")).toString());
        }
    }

    void report(const char *route, const QString &kind, const QString &widget, const QString &detail)
    {
        for (const KnownFault &known : kKnownFaults) {
            const bool routeMatches
                = QLatin1String(known.route) == QLatin1String("*") || QLatin1String(known.route) == QLatin1String(route);
            if (routeMatches && kind == QLatin1String(known.kind) && widget.contains(QString::fromUtf8(known.widget))) {
                m_matched.insert(&known);
                return;
            }
        }
        ADD_FAILURE() << "[" << route << "] " << kind.toStdString() << " " << widget.toStdString() << ": "
                      << detail.toStdString();
    }
};

} // namespace

// The phone tab: the pad, typed digits that match persons and digits that match nobody, the
// call-records menu.
TEST_F(ScreenAudit, DialTab)
{
    AppProcess &app = signedIn(1, 20, true);
    m_shots << QStringLiteral("dial-unknown-number");
    audit(app,
        {
            { "dial-guide", {}, kOverlay, kGuide, false, { at(10, 10) } },
            { "dial", {}, QStringLiteral("DialController"), {}, true },
            { "dial-typed", { key('5'), key('0') }, QStringLiteral("DialController"), {}, true,
                { named(QStringLiteral("deleteButton")), named(QStringLiteral("deleteButton")) } },
            { "dial-records-menu", { named(QStringLiteral("_btnTitle")) }, kOverlay, showing(QStringLiteral("清除全部")),
                false, { at(160, 400) } },
            { "dial-unknown-number", { key('9'), key('9'), key('9'), key('9'), key('9'), key('9'), key('9') },
                QStringLiteral("DialController"), {}, true },
        });
    EXPECT_EQ(m_screens, 5);
}

// Twenty digits typed on a fresh pad: the number bar lies in the navigation bar, the number's font
// shrinks to fit it and what still does not fit is elided, never cut at both ends.
TEST_F(ScreenAudit, DialTabLongNumber)
{
    AppProcess &app = signedIn(1);
    m_shots << QStringLiteral("dial-long-number");
    std::vector<Tap> twenty;
    for (const char c : std::string("13812345678901234567"))
        twenty.push_back(key(c));
    audit(app, { { "dial-long-number", twenty, QStringLiteral("DialController"), {}, true } });
    EXPECT_EQ(m_screens, 1);
}

// The contacts tab: its one-time guide, the list, a person's detail, the menus, the friend list, the
// share page, the search.
TEST_F(ScreenAudit, ContactsTab)
{
    AppProcess &app = signedIn(1);
    const QString person = QStringLiteral("演示 用户2");
    m_shots << QStringLiteral("contact-detail") << QStringLiteral("contacts-search-no-match-alert");
    audit(app,
        {
            { "contacts-guide", { tab(1) }, kOverlay, kGuide, false, { at(10, 10) } },
            { "contacts", { tab(1) }, QStringLiteral("ContactsView"), {}, true },
            { "contact-detail", { tab(1), row(person) }, QStringLiteral("ContactInfoView"), {}, false },
            { "contacts-more-menu", { tab(1), named(QStringLiteral("contactsMoreButton")) }, kOverlay,
                showing(QStringLiteral("群发短信")), false, { text(QStringLiteral("取消")) } },
            { "contacts-groups-menu", { tab(1), named(QStringLiteral("contactsTitleButton")) }, kOverlay,
                showing(QStringLiteral("分组管理")), false, { at(160, 450) } },
            { "contacts-group-manage",
                { tab(1), named(QStringLiteral("contactsTitleButton")), named(QStringLiteral("groupManageButton")) },
                QStringLiteral("GroupManageViewController"), {}, false },
            { "contacts-city",
                { tab(1), named(QStringLiteral("contactsTitleButton")), text(QStringLiteral("城市分组")) },
                QStringLiteral("GroupCityViewController"), {}, false },
            { "contacts-share", { tab(1), named(QStringLiteral("contactsShareButton")) },
                QStringLiteral("ShareViewController2"), {}, false },
            { "friends-guide", { tab(1), row(QStringLiteral("Voxlin好友")) }, kOverlay, kGuide, false, { at(10, 10) } },
            { "friends", { tab(1), row(QStringLiteral("Voxlin好友")) }, QStringLiteral("FriendListViewController"), {},
                false },
            { "contacts-search", { tab(1), ofClass(QStringLiteral("CustomSearchBar")), typed(QStringLiteral("13800000002")) },
                QStringLiteral("ContactsView"), showingRow(person), true },
            // A search for a long text that matches nobody, confirmed: the alert quotes it whole.
            { "contacts-search-no-match-alert",
                { tab(1), ofClass(QStringLiteral("CustomSearchBar")),
                    typed(QStringLiteral("一个谁也不叫的很长很长的名字，长到提示里的话要折成好几行才放得下")),
                    pressed(QStringLiteral("Return")) },
                kOverlay, showing(QStringLiteral("相关的记录")), false,
                { text(QStringLiteral("确定")) } },
        });
    EXPECT_EQ(m_screens, 12);
}

// The group tab: the list, a group's detail, the group creation from "+".
TEST_F(ScreenAudit, GroupTab)
{
    // A second group, so that the list holds rows one above the other.
    const QString second = QStringLiteral("画格检查群");
    const auto made = service.controlPost(QStringLiteral("/control/group"),
        { { QStringLiteral("createuserid"), demoUserId(1) }, { QStringLiteral("name"), second },
            { QStringLiteral("members"), QJsonArray { demoUserId(2) } } });
    ASSERT_FALSE(QJsonDocument::fromJson(made.second).object().value(QStringLiteral("groupid")).toString().isEmpty())
        << made.second.toStdString();
    AppProcess &app = signedIn(1);
    m_shots << QStringLiteral("group-detail");
    audit(app,
        {
            { "group", { tab(2) }, QStringLiteral("GroupTalkController"), {}, true },
            { "group-detail", { tab(2), row(QStringLiteral("Voxlin演示群")) }, QStringLiteral("GroupTalkDetialController"),
                {}, false },
            { "group-create", { tab(2), named(QStringLiteral("createGroupButton")) }, QStringLiteral("SelectContactsView"),
                {}, false },
        });
    EXPECT_GE(m_screens, 2);

    // Each row's picture lies in its own slot: the group's icon (46 high, 9 from the row's top) and its
    // name are inked inside the row, not cut at its edges. Rendered out of place, a row lands above its
    // slot: the first slot shows a sliver of an icon, the second row's name shows in the first slot.
    ASSERT_TRUE(app.ask(QStringLiteral("reset")).value(QStringLiteral("ok")).toBool());
    ASSERT_TRUE(app.tab(2));
    for (const QString &name : { QStringLiteral("Voxlin演示群"), second })
        ASSERT_TRUE(app.waitFor({ { QStringLiteral("row"), name } })) << app.last().toStdString();
    const QString file = dir.filePath(QStringLiteral("group-rows.png"));
    app.shot(file);
    shot(app, QStringLiteral("group-rows"));
    const QImage picture(file);
    ASSERT_FALSE(picture.isNull()) << app.last().toStdString();
    const QImage window = picture.convertToFormat(QImage::Format_RGB32);
    const qreal ratio = window.width() / 320.0;
    int checked = 0;
    for (const QJsonValue &v : app.ask(QStringLiteral("rows")).value(QStringLiteral("rows")).toArray()) {
        const QJsonObject row = v.toObject();
        const QString text = row.value(QStringLiteral("text")).toString();
        if (!text.contains(QStringLiteral("Voxlin演示群")) && !text.contains(second))
            continue;
        SCOPED_TRACE(text.toStdString());
        ++checked;
        // The row without its one-pixel separator, in the picture's pixels.
        const QRect slot(qRound(row.value(QStringLiteral("x")).toInt() * ratio),
            qRound(row.value(QStringLiteral("y")).toInt() * ratio), qRound(row.value(QStringLiteral("w")).toInt() * ratio),
            qRound((row.value(QStringLiteral("h")).toInt() - 1) * ratio));
        ASSERT_TRUE(window.rect().contains(slot));
        const auto px = [ratio](int points) { return qRound(points * ratio); };
        EXPECT_EQ(misplacedInk(window, slot, px(10), px(56), px(40), px(4)), "") << "the icon";
        EXPECT_EQ(misplacedInk(window, slot, px(66), px(250), 0, px(4)), "") << "the name";
    }
    EXPECT_EQ(checked, 2);
}

// Painted rows at the window's width with texts longer than a row: every text is elided with "…" and
// nothing lies under the list's scroll bar or past its edge. The group tab with one group and with
// forty (a list that scrolls, its bar beside the rows), each group in a call; friends whose names run
// to the member mark; a dial-pad hit with a long name and a long home location.
TEST_F(ScreenAudit, RowsWithLongTextsAtTheWindowsWidth)
{
    const QString longGroup = QStringLiteral("周末一起去爬山看日出然后吃火锅唱歌的老同学群");
    // Groups with a call running in each, so that their rows show the talking count and its animation
    // at the right.
    const auto makeGroups = [&](int creator, int count) {
        for (int i = 0; i < count; ++i) {
            const auto made = service.controlPost(QStringLiteral("/control/group"),
                { { QStringLiteral("createuserid"), demoUserId(creator) },
                    { QStringLiteral("name"), QStringLiteral("%1%2").arg(longGroup).arg(i + 1) },
                    { QStringLiteral("members"), QJsonArray { demoUserId(8) } } });
            const QString group
                = QJsonDocument::fromJson(made.second).object().value(QStringLiteral("groupid")).toString();
            ASSERT_FALSE(group.isEmpty()) << made.second.toStdString();
            const auto call = service.controlPost(QStringLiteral("/control/meetcall"),
                { { QStringLiteral("groupid"), group }, { QStringLiteral("meetcallid"), QStringLiteral("meet_%1").arg(group) },
                    { QStringLiteral("createuserid"), demoUserId(8) },
                    { QStringLiteral("createtime"), QStringLiteral("2026-12-16 10:00:00") },
                    { QStringLiteral("members"),
                        QJsonArray { QJsonObject { { QStringLiteral("userid"), demoUserId(8) },
                            { QStringLiteral("callstatus"), QStringLiteral("200") } } } } });
            ASSERT_EQ(call.first, 200) << call.second.toStdString();
        }
    };
    makeGroups(5, 1);
    makeGroups(6, 40);
    m_shots << QStringLiteral("group-one-long-name") << QStringLiteral("group-forty-long-names");
    {
        AppProcess &app = signedIn(5);
        audit(app,
            { { "group-one-long-name", { tab(2) }, QStringLiteral("GroupTalkController"),
                showingRow(longGroup + QStringLiteral("1")), true } });
    }
    {
        AppProcess &app = signedIn(6);
        audit(app,
            { { "group-forty-long-names", { tab(2) }, QStringLiteral("GroupTalkController"),
                showingRow(longGroup), true } });
    }

    AppProcess::Options book;
    book.persons = 20;
    // A friend's row shows the name the book gives him.
    for (int other = 2; other <= 4; ++other)
        book.people << QStringLiteral("我的好朋友演示用户%1号来自很远很远的地方:%2").arg(other).arg(demoMobile(other));
    // A mobile number whose home is one of the longest there is; the name matches no other person's.
    book.people << QStringLiteral("名字特别特别长的一位远方来的朋友:13017051234");
    AppProcess &app = signedIn(1, book);
    m_shots << QStringLiteral("friends-long-names") << QStringLiteral("dial-hit-long-home");
    audit(app,
        {
            { "contacts-guide", { tab(1) }, kOverlay, kGuide, false, { at(10, 10) } },
            { "friends-guide", { tab(1), row(QStringLiteral("Voxlin好友")) }, kOverlay, kGuide, false, { at(10, 10) } },
            { "friends-long-names", { tab(1), row(QStringLiteral("Voxlin好友")) },
                QStringLiteral("FriendListViewController"), {}, false },
            // The person's name by the keys of its syllables' first letters (m z t b t b).
            { "dial-hit-long-home", { key('6'), key('9'), key('8'), key('2'), key('8'), key('2') },
                QStringLiteral("DialController"), {}, true },
        });
    EXPECT_EQ(m_screens, 6);
}

// The group tab of a user in no group: the empty list's picture, text and button, in the window.
TEST_F(ScreenAudit, EmptyGroupTab)
{
    // The demo group holds the first four demo users only.
    AppProcess &app = signedIn(5);
    m_shots << QStringLiteral("group-empty");
    audit(app,
        { { "group-empty", { tab(2) }, QStringLiteral("GroupTalkController"),
            { { QStringLiteral("name"), QStringLiteral("emptyCreateGroupButton") } }, true } });
    EXPECT_EQ(m_screens, 1);
}

// The More tab and every page it pushes, the general settings' pages and the sign-out question.
TEST_F(ScreenAudit, MoreTab)
{
    AppProcess &app = signedIn(1);
    m_shots << QStringLiteral("more") << QStringLiteral("sign-out-alert") << QStringLiteral("settings")
            << QStringLiteral("settings-ip-dial");
    const auto more = [](const char *row) { return std::vector<Tap> { tab(3), text(QString::fromUtf8(row)) }; };
    const auto settings = [](const char *row) {
        return std::vector<Tap> { tab(3), text(QStringLiteral("通用设置")), text(QString::fromUtf8(row)) };
    };
    const auto profile = [](const char *row) {
        return std::vector<Tap> { tab(3), named(QStringLiteral("labelAccount")), text(QString::fromUtf8(row)) };
    };
    audit(app,
        {
            { "more", { tab(3) }, QStringLiteral("MoreViewController"), {}, true },
            { "profile", more("演示一号"), QStringLiteral("UserinfoViewController"), {}, false },
            { "recommend", more("推荐Voxlin"), QStringLiteral("ShareViewController2"), {}, false },
            { "keytones", more("按键音"), QStringLiteral("KeytoneViewController"), {}, false },
            { "skins", more("换肤"), QStringLiteral("ReplaceThemeViewController"), {}, false },
            { "settings", more("通用设置"), QStringLiteral("DialConfigView"), {}, false },
            { "feedback", more("用户反馈"), QStringLiteral("FeedBackViewController"), {}, false },
            { "about", more("关于Voxlin"), QStringLiteral("AboutViewController"), {}, false },
            { "help", { tab(3), text(QStringLiteral("关于Voxlin")), text(QStringLiteral("用户帮助")) },
                QStringLiteral("HelpForSoftware"), {}, false },
            { "settings-one-key-dial", settings("一键拨号设置"), QStringLiteral("OneKeyDialConfigController"), {}, false },
            { "settings-ip-dial", settings("IP拨号设置"), QStringLiteral("IpDialConfigController"), {}, false },
            { "settings-match", settings("匹配通讯录好友"), QStringLiteral("MatchAddressbookView"), {}, false },
            { "settings-password", settings("修改密码"), QStringLiteral("ModifyPWDViewController"), {}, false },
            { "skins-keypad", { tab(3), text(QStringLiteral("换肤")), named(QStringLiteral("keypadTab")) },
                QStringLiteral("ReplaceKeyPadBgViewController"), {}, false },
            { "profile-nickname", profile("名字"), QStringLiteral("ModifyNicknameViewController"), {}, false },
            { "profile-sex", profile("性别"), QStringLiteral("ModifySexViewController"), {}, false },
            { "profile-region", profile("地区"), QStringLiteral("CountryListViewController"), {}, false },
            { "profile-signature", profile("签名"), QStringLiteral("ModifySignatureViewController"), {}, false },
            { "sign-out-alert", settings("退出登录"), {}, showing(QStringLiteral("确定要退出吗")), false,
                { text(QStringLiteral("取消")) } },
        });
    EXPECT_EQ(m_screens, 19);
}

// A theme applied through 换肤 reaches every tab at once: each tab's navigation bar shows the pack's bar
// picture and each title (the bar's centred texts, and the dial tab's records title) is painted in the
// pack's title colour, not in that of the theme before.
TEST_F(ScreenAudit, AnAppliedThemeReachesEveryTabsTitleAndBar)
{
    AppProcess &app = signedIn(1);
    ASSERT_TRUE(app.tab(3));
    ASSERT_TRUE(app.waitForText(QStringLiteral("换肤"))) << app.last().toStdString();
    ASSERT_TRUE(app.clickText(QStringLiteral("换肤"))) << app.last().toStdString();
    ASSERT_TRUE(app.waitForScreen(QStringLiteral("ReplaceThemeViewController"))) << app.last().toStdString();
    const auto rowButton = [](const char *title) {
        return QJsonObject { { QStringLiteral("text"), QString::fromUtf8(title) },
            { QStringLiteral("with"), QStringLiteral("海洋蓝") } };
    };
    for (const char *step : { "下载", "启用" }) {
        ASSERT_TRUE(app.waitFor({ { QStringLiteral("has"), rowButton(step) } }, 60000))
            << step << " " << app.last().toStdString();
        ASSERT_TRUE(app.click(rowButton(step))) << app.last().toStdString();
    }
    ASSERT_TRUE(app.waitFor({ { QStringLiteral("has"), rowButton("已启用") } })) << app.last().toStdString();
    const InstalledPack pack = installedPack(app.home(), QStringLiteral("1_1"));
    ASSERT_TRUE(pack.header.isValid() && !pack.bar.isNull()) << "the pack is not installed in the home";
    ASSERT_FALSE(colourDistance(pack.header, Qt::white) <= 30)
        << "the pack's title colour must differ from the built-in one";

    const char *tabs[] = { "dial", "contacts", "group", "more" };
    for (int tab = 0; tab < 4; ++tab) {
        SCOPED_TRACE(tabs[tab]);
        ASSERT_TRUE(app.ask(QStringLiteral("reset")).value(QStringLiteral("ok")).toBool());
        ASSERT_TRUE(app.tab(tab));
        // A tab's one-time guide goes at a tap.
        if (app.waitFor({ { QStringLiteral("has"), kGuide } }, 2000))
            app.ask(QStringLiteral("clickat"), { { QStringLiteral("x"), 10 }, { QStringLiteral("y"), 10 } });
        ASSERT_TRUE(app.waitFor({ { QStringLiteral("tabBar"), true } })) << app.last().toStdString();
        const QString path = dir.filePath(QStringLiteral("theme-%1.png").arg(QString::fromLatin1(tabs[tab])));
        app.shot(path);
        shot(app, QStringLiteral("theme-") + QString::fromLatin1(tabs[tab]));
        const QImage picture = QImage(path).convertToFormat(QImage::Format_RGB32);
        ASSERT_FALSE(picture.isNull());

        const QJsonArray bars = app.ask(QStringLiteral("find"),
                                       { { QStringLiteral("class"), QStringLiteral("NavigationBar") } })
                                    .value(QStringLiteral("widgets"))
                                    .toArray();
        ASSERT_EQ(bars.size(), 1);
        const QRect bar = rectOf(bars.at(0).toObject());
        // The bar picture is drawn stretched over the bar: its second row, against the pack's.
        const QImage expected = pack.bar.scaled(bar.size()).convertToFormat(QImage::Format_RGB32);
        int same = 0;
        for (int x = 0; x < bar.width(); ++x)
            same += colourDistance(picture.pixelColor(bar.x() + x, bar.y() + 1), expected.pixelColor(x, 1)) <= 12 ? 1 : 0;
        EXPECT_GE(same, bar.width() / 2) << "the navigation bar does not show the pack's picture";

        QJsonArray titles;
        for (const QJsonValue &v :
            app.ask(QStringLiteral("find"), { { QStringLiteral("in"), QStringLiteral("NavigationBar") } })
                .value(QStringLiteral("widgets"))
                .toArray()) {
            const QRect r = rectOf(v.toObject());
            if (!v.toObject().value(QStringLiteral("text")).toString().isEmpty()
                && qAbs(r.center().x() - bar.center().x()) <= 40)
                titles.append(v);
        }
        if (tab == 0) {
            for (const QJsonValue &v :
                app.ask(QStringLiteral("find"), { { QStringLiteral("name"), QStringLiteral("_btnTitle") } })
                    .value(QStringLiteral("widgets"))
                    .toArray())
                titles.append(v);
        }
        EXPECT_FALSE(titles.isEmpty()) << "no title seen";
        for (const QJsonValue &v : titles) {
            const QJsonObject title = v.toObject();
            EXPECT_GE(inkOf(picture, rectOf(title), pack.header), 10)
                << "\"" << title.value(QStringLiteral("text")).toString().toStdString()
                << "\" is not painted in the pack's title colour " << pack.header.name().toStdString();
        }
    }
}

// Rows with long texts opened further, at the window's width: the number rows of a person's detail
// whose numbers and home locations run past their room, the dial-pad hit of a person with a long name
// and a long home expanded, and the expanded history row of a call to a person with a long name. Each
// text shows whole or ends in "…"; none is cut mid-glyph or at its start.
TEST_F(ScreenAudit, OpenedRowsWithLongTexts)
{
    // Family and given names; a row shows them with a space between.
    const QString farName = QStringLiteral("名字特别特别长的一位远方来的朋友");
    const QString friendName = QStringLiteral("好朋友演示用户3号来自很远很远的地方");
    AppProcess::Options book;
    book.persons = 20;
    // A mobile whose home is one of the longest there is and a number longer than a number row holds
    // (all digits: the friend matching below takes the book's numbers as digits).
    book.people << QStringLiteral("远方 %1:13017051234,+86105555004012345678").arg(farName)
                << QStringLiteral("我的 %1:%2").arg(friendName, demoMobile(3));
    AppProcess &app = signedIn(1, book);
    m_shots << QStringLiteral("contact-detail-long-numbers") << QStringLiteral("dial-hit-expanded")
            << QStringLiteral("dial-history-expanded");
    audit(app,
        {
            { "contacts-guide", { tab(1) }, kOverlay, kGuide, false, { at(10, 10) } },
            { "contact-detail-long-numbers", { tab(1), row(farName) }, QStringLiteral("ContactInfoView"), {}, false },
            // The person by the start of the mobile's number.
            { "dial-hit-expanded", typedKeys(QStringLiteral("1301705"), { rowEnd(farName) }), QStringLiteral("DialController"),
                { { QStringLiteral("name"), QStringLiteral("callButton") } }, true,
                std::vector<Tap>(7, named(QStringLiteral("deleteButton"))) },
            // demo user 3 has no app running: the call ends at once and goes into the history.
            { "dial-call-offline", typedKeys(demoMobile(3), { named(QStringLiteral("dialButton")) }), kOverlay,
                showing(QStringLiteral("暂时不在线")), false, { text(QStringLiteral("取消")) } },
            { "dial-history-expanded", { rowEnd(friendName) }, QStringLiteral("DialController"),
                { { QStringLiteral("name"), QStringLiteral("_myBtnCall") } }, true },
        });
    EXPECT_EQ(m_screens, 5);
}

// The longest user: the nicknames, the group's name and the nicknames in it at their editors' limits,
// friends and persons under 40-character names with 20-digit numbers. Every screen that shows them stays
// within the window and shows each text whole or ending in "…": the More tab's header, the profile, the
// online-friends card, the friend list and its new-friend strip, a person's detail, the group list and
// the group's detail.
TEST_F(ScreenAudit, TheLongestUser)
{
    ASSERT_TRUE(longest::nameEverythingAtItsLimit(service));
    // A friend online for the card that a new account's first sign-in lays over the tabs.
    scriptedApp(2);
    AppProcess::seedDefaults(homeOf(1), { { QStringLiteral("__OnlineFlag__"), QStringLiteral("1") } });
    AppProcess::Options book;
    longest::addLongestBook(book, 1, 20);
    book.mobile = demoMobile(1);
    AppProcess &app = start(QStringLiteral("home-1"), book);
    ASSERT_TRUE(app.waitForScreen(QStringLiteral("PreviewController"), 30000)) << app.last().toStdString();
    passTour(app);
    ASSERT_TRUE(longest::keepNumbersFromIpDialling(app));
    const QJsonObject card { { QStringLiteral("contains"), QStringLiteral("你有1位好友在线") },
        { QStringLiteral("in"), QStringLiteral("FriendOnlineView") } };
    ASSERT_TRUE(app.waitFor({ { QStringLiteral("has"), card } }, 60000)) << app.last().toStdString();
    const Tap closeCard { Tap::Click,
        { { QStringLiteral("text"), QStringLiteral("取消") }, { QStringLiteral("in"), QStringLiteral("FriendOnlineView") } }, {}, 0 };
    const QString friendTwo = longest::fortyCharacterName(QStringLiteral("好友"), QStringLiteral("演示2号"));
    const QString farPerson = longest::fortyCharacterName(QStringLiteral("欧阳"), QStringLiteral("远方"));
    m_shots << QStringLiteral("longest-online-card") << QStringLiteral("longest-more") << QStringLiteral("longest-profile")
            << QStringLiteral("longest-friends") << QStringLiteral("longest-group-detail");
    audit(app,
        {
            { "longest-online-card", {}, {}, card, false, { closeCard } },
            { "longest-more", { tab(3) }, QStringLiteral("MoreViewController"), {}, true },
            { "longest-profile", { tab(3), named(QStringLiteral("labelAccount")) }, QStringLiteral("UserinfoViewController"),
                {}, false },
            { "contacts-guide", { tab(1) }, kOverlay, kGuide, false, { at(10, 10) } },
            { "longest-contact-detail", { tab(1), row(farPerson.left(8)) }, QStringLiteral("ContactInfoView"), {}, false },
            { "friends-guide", { tab(1), row(QStringLiteral("Voxlin好友")) }, kOverlay, kGuide, false, { at(10, 10) } },
            { "longest-friends", { tab(1), row(QStringLiteral("Voxlin好友")) },
                QStringLiteral("FriendListViewController"), showingRow(friendTwo.left(8)), false },
            { "longest-group", { tab(2) }, QStringLiteral("GroupTalkController"), showingRow(longest::groupName()), true },
            // Once the members came, with the user's own nickname in the group among them.
            { "longest-group-detail", { tab(2), row(longest::groupName()) }, QStringLiteral("GroupTalkDetialController"),
                showing(QStringLiteral("群详情(4人)")), false },
            // Automatic IP dialling on (its city asked at once) shows the row of the kept numbers.
            { "longest-ip-dial-on",
                { tab(3), text(QStringLiteral("通用设置")), text(QStringLiteral("IP拨号设置")), ofClass(QStringLiteral("SwitchButton")) },
                {}, showing(QStringLiteral("确定")), false, { text(QStringLiteral("确定")) } },
            { "longest-ip-exceptions",
                { tab(3), text(QStringLiteral("通用设置")), text(QStringLiteral("IP拨号设置")), text(QStringLiteral("不使用IP拨号的号码")) },
                QStringLiteral("ConfigNotUsePhoneNumController"), showingRow(QStringLiteral("不拨 0")), false },
            // The persons' 20-digit numbers share their first 16 digits: each hit, collapsed and expanded,
            // must still tell them apart.
            { "longest-dial-expanded", typedKeys(longest::twentyDigits(0).left(13), { rowEnd(farPerson.left(8)) }),
                QStringLiteral("DialController"), { { QStringLiteral("name"), QStringLiteral("callButton") } }, true },
        });
    EXPECT_EQ(m_screens, 12);
}
