// Modes a screen is left in by one account, and the next account signed in after a real sign-out in the
// same process: the voxlin executable against voxlin-service, driven through its window.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include "AppFixture.h"
#include "support/HangWatchdog.h"
#include "support/TestUtil.h"

namespace {

// Two sign-outs and sign-ins in one journey; on a machine busy with a build one took over a minute.
const bool kTwoSignInsAllowance = testutil::HangWatchdog::allowForThisProgram(210);

class JourneySessionModes : public AppFixture
{
protected:
    // The contacts tab's widgets of its search mode: the dark mask over the list and the bar's 取消.
    // The group tab's row of `group` swiped open, its 删除 tapped: the question is on show.
    static void askGroupDeletion(AppProcess &app, const QString &group)
    {
        ASSERT_TRUE(showTab(app, 2, QStringLiteral("GroupTalkController"))) << app.last().toStdString();
        ASSERT_TRUE(app.waitFor({ { QStringLiteral("row"), group } }, 60000)) << app.last().toStdString();
        const QRect row = app.rowRect(group);
        ASSERT_FALSE(row.isEmpty());
        app.ask(QStringLiteral("drag"),
            { { QStringLiteral("x1"), row.right() - 30 }, { QStringLiteral("y1"), row.center().y() },
                { QStringLiteral("x2"), row.left() + 60 }, { QStringLiteral("y2"), row.center().y() } });
        // The row's own 删除, uncovered by the swipe.
        const QJsonObject deleteButton { { QStringLiteral("class"), QStringLiteral("QPushButton") },
            { QStringLiteral("text"), QStringLiteral("删除") } };
        ASSERT_TRUE(app.waitFor({ { QStringLiteral("has"), deleteButton } })) << app.last().toStdString();
        ASSERT_TRUE(app.click(deleteButton)) << app.last().toStdString();
        ASSERT_TRUE(app.waitForText(QStringLiteral("是否退出并删除群"))) << app.last().toStdString();
    }
    static QJsonObject searchMask() { return { { QStringLiteral("name"), QStringLiteral("searchMask") } }; }
    static QJsonObject cancelButton()
    {
        return { { QStringLiteral("class"), QStringLiteral("QPushButton") }, { QStringLiteral("text"), QStringLiteral("取消") },
            { QStringLiteral("in"), QStringLiteral("ContactsView") } };
    }
};

} // namespace

// Whatever search mode one user leaves the contacts tab in, the next user signed in finds the tab idle:
// no mask, no 取消, nothing typed, every person listed.
TEST_F(JourneySessionModes, TheContactsTabsSearchModeEndsWithTheSession)
{
    const struct
    {
        const char *mode;
        QString typed;
        int nextUser;
    } modes[] = {
        { "the bar tapped: the mask over the list", QString(), 4 },
        { "a name typed: its results and 取消", QStringLiteral("演示"), 1 },
    };
    // The tab's one-time guides, which would cover it, seen before.
    AppProcess::seedDefaults(homeOf(1),
        { { QStringLiteral("CONTACTVIEW_NEEDSHOWUSERGUIDEVIEW"), 1 },
            { QStringLiteral("CONTACTVIEWGOTONOFRIEND_NEEDSHOWUSERGUIDEVIEW"), 1 } });
    AppProcess &app = signedIn(1);
    // A person of the generated book, listed at the top, whom the search for "演示" does not list: the
    // whole book is back when he is.
    QString someoneElse;
    for (const auto &m : modes) {
        SCOPED_TRACE(m.mode);
        ASSERT_TRUE(showTab(app, 1, QStringLiteral("ContactsView"))) << app.last().toStdString();
        // A person's row: his name, a tab, his letter.
        const QString personRow = QStringLiteral("^\\S+ \\S+\\t[A-Z#]$");
        ASSERT_TRUE(app.waitFor({ { QStringLiteral("rowMatches"), personRow } }, 60000)) << app.last().toStdString();
        if (someoneElse.isEmpty()) {
            for (const QJsonValue &row : app.ask(QStringLiteral("rows")).value(QStringLiteral("rows")).toArray()) {
                const QString text = row.toObject().value(QStringLiteral("text")).toString();
                if (someoneElse.isEmpty() && QRegularExpression(personRow).match(text).hasMatch()
                    && !text.contains(QStringLiteral("演示")))
                    someoneElse = text.section(u'\t', 0, 0);
            }
            ASSERT_FALSE(someoneElse.isEmpty()) << "no generated person listed";
        }
        ASSERT_TRUE(app.click({ { QStringLiteral("class"), QStringLiteral("CustomSearchBar") },
            { QStringLiteral("in"), QStringLiteral("ContactsView") } }))
            << app.last().toStdString();
        ASSERT_TRUE(app.waitFor({ { QStringLiteral("has"), cancelButton() } })) << app.last().toStdString();
        if (m.typed.isEmpty()) {
            ASSERT_TRUE(app.waitFor({ { QStringLiteral("has"), searchMask() } })) << app.last().toStdString();
        } else {
            ASSERT_TRUE(app.type(m.typed));
            ASSERT_TRUE(app.waitForRowGone(someoneElse)) << someoneElse.toStdString();
        }
        shot(app, QStringLiteral("search-mode-before-sign-out"));

        signOut(app);
        signInAs(app, demoMobile(m.nextUser));
        ASSERT_TRUE(showTab(app, 1, QStringLiteral("ContactsView"))) << app.last().toStdString();
        shot(app, QStringLiteral("contacts-tab-after-sign-in"));
        EXPECT_TRUE(app.waitFor({ { QStringLiteral("lacks"), searchMask() } }, 5000)) << "the mask is still over the list";
        EXPECT_TRUE(app.waitFor({ { QStringLiteral("lacks"), cancelButton() } }, 5000)) << "取消 is still on show";
        // An idle, empty bar shows the book's count where its text would be.
        const QJsonObject idleBar { { QStringLiteral("class"), QStringLiteral("CustomSearchBar") },
            { QStringLiteral("in"), QStringLiteral("ContactsView") }, { QStringLiteral("contains"), QStringLiteral("个联系人") } };
        EXPECT_TRUE(app.waitFor({ { QStringLiteral("has"), idleBar } }, 5000)) << "the bar is not idle: " << app.last().toStdString();
        EXPECT_TRUE(app.waitFor({ { QStringLiteral("row"), someoneElse } }, 5000)) << "the list is still filtered";
    }
}

// A group's deletion asked by one account and left open when a kick-off ends its session: the question
// goes with the session, the login form has the keyboard, and the account signed in next meets neither
// the question nor a quit it never asked for (the service is asked nothing, the group keeps its members).
TEST_F(JourneySessionModes, AGroupDeletionLeftOpenAtAKickOffActsForNobody)
{
    AppProcess &app = signedIn(2);
    const QString group = QStringLiteral("Voxlin演示群");
    ASSERT_NO_FATAL_FAILURE(askGroupDeletion(app, group));

    kickOff(2);
    ASSERT_TRUE(app.waitForText(QStringLiteral("下线通知"))) << app.last().toStdString();
    // The notice, newest and holding the keyboard, answered by its one button.
    app.ask(QStringLiteral("key"), { { QStringLiteral("text"), QStringLiteral("Return") } });
    ASSERT_TRUE(app.waitForScreen(QStringLiteral("LoginEntryViewController"))) << app.last().toStdString();
    const QJsonObject session = app.ask(QStringLiteral("session"));
    EXPECT_EQ(session.value(QStringLiteral("focusScreen")).toString().toStdString(), "LoginEntryViewController")
        << "the keyboard is at " << session.value(QStringLiteral("focus")).toString().toStdString();
    EXPECT_TRUE(session.value(QStringLiteral("overlays")).toArray().isEmpty())
        << QJsonDocument(session).toJson(QJsonDocument::Compact).toStdString();

    signInAs(app, demoMobile(4));
    shot(app, QStringLiteral("after-a-kick-off-with-a-group-deletion-open"));
    // What the user in front of the next account would do with the question, were it there.
    if (app.texts().join(u'\n').contains(QStringLiteral("是否退出并删除群"))) {
        ADD_FAILURE() << "the previous account's question is on show over the next account";
        app.clickText(QStringLiteral("确定"));
    }
    ASSERT_TRUE(showTab(app, 2, QStringLiteral("GroupTalkController"))) << app.last().toStdString();
    EXPECT_TRUE(app.waitFor({ { QStringLiteral("row"), group } }, 60000)) << app.last().toStdString();
    for (const QJsonValue &r : QJsonDocument::fromJson(service.control(QStringLiteral("/control/requests"))).array())
        EXPECT_FALSE(r.toObject().value(QStringLiteral("path")).toString().contains(QStringLiteral("quit_group")))
            << QJsonDocument(r.toObject()).toJson(QJsonDocument::Compact).toStdString();
}

// A group's deletion confirmed while the service holds its answer back, and the account kicked off and
// another signed in before the request gives up: the request belongs to the account that asked. When its
// time runs out its session has ended, so it is not sent again (on the fallback host or anywhere) and
// surely not with the next account's identity, which would make him leave the group; nor does its
// failure show over the next account.
TEST_F(JourneySessionModes, AGroupDeletionHeldBackPastAKickOffIsNotSentForTheNextAccount)
{
    AppProcess &app = signedIn(4);
    const QString group = QStringLiteral("Voxlin演示群");
    const QString quitPath = QStringLiteral("/cluster/quit_group.php");
    ASSERT_NO_FATAL_FAILURE(askGroupDeletion(app, group));
    // Answered only after the app's own time for it (15 s) has run out.
    service.controlPost(QStringLiteral("/control/fault"),
        { { QStringLiteral("kind"), QStringLiteral("late") }, { QStringLiteral("listener"), QStringLiteral("main") },
            { QStringLiteral("path"), quitPath }, { QStringLiteral("delayMs"), 20000 } });
    ASSERT_TRUE(app.clickText(QStringLiteral("确定"))) << app.last().toStdString();
    const auto quits = [&] {
        QJsonArray found;
        for (const QJsonValue &r : QJsonDocument::fromJson(service.control(QStringLiteral("/control/requests"))).array()) {
            if (r.toObject().value(QStringLiteral("path")).toString() == quitPath)
                found.append(r);
        }
        return found;
    };
    ASSERT_TRUE(testutil::waitUntil([&] { return !quits().isEmpty(); })) << "the quit was never sent";

    kickOff(4);
    ASSERT_TRUE(app.waitForText(QStringLiteral("下线通知"))) << app.last().toStdString();
    app.ask(QStringLiteral("key"), { { QStringLiteral("text"), QStringLiteral("Return") } });
    signInAs(app, demoMobile(2));

    // The request's end: its time ran out (the app logs the failure) and it was given up, or it was sent
    // again.
    const QString log = QDir(app.home()).filePath(QStringLiteral("Caches/MyLog_iOS.txt"));
    const QRegularExpression dropped(QStringLiteral("ended session dropped: \\S*") + QRegularExpression::escape(quitPath));
    ASSERT_TRUE(testutil::waitUntil(
        [&] {
            return quits().size() > 1
                || QString::fromUtf8(testutil::readFile(log)).contains(dropped);
        },
        60000))
        << "the held quit neither ended nor went again";
    for (const QJsonValue &r : quits()) {
        EXPECT_EQ(r.toObject().value(QStringLiteral("userId")).toString().toStdString(), "100004")
            << QJsonDocument(r.toObject()).toJson(QJsonDocument::Compact).toStdString();
    }
    EXPECT_EQ(quits().size(), 1) << "the quit was sent again after its session ended";
    ASSERT_TRUE(showTab(app, 2, QStringLiteral("GroupTalkController"))) << app.last().toStdString();
    EXPECT_TRUE(app.waitFor({ { QStringLiteral("row"), group } }, 60000)) << "the next account left the group";
}
