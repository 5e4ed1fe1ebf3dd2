// What a signed-in session opened on screen ends with it: an alert, prompt, sheet, waiting cover, desktop
// dialog or pushed screen left open while the account signs out or is kicked off never shows over the
// next account, and its answer, if it still comes (a click queued before the close), acts on nothing.
// The login form has the keyboard in between, and the next account starts on every tab's first screen.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <cstdio>
#include <functional>

#include "AppWiringFixture.h"
#include "calls/ReplaceSystemDialAlertView.h"
#include "contacts/ContactHooks.h"
#include "contacts/ContactsView.h"
#include "core/UserInfoManager.h"
#include "core/UserSession.h"
#include "dialer/OneKeyDialConfigController.h"
#include "friends/screens/FriendOnlineView.h"
#include "grouptalk/GroupTalkController.h"
#include "platform/SessionScope.h"
#include "platform/gui/CoveringScreen.h"
#include "platform/gui/DesktopLinks.h"
#include "platform/gui/PersonEditor.h"
#include "platform/gui/SmsComposer.h"
#include "platform/gui/Telephony.h"
#include "settings/DialConfigView.h"
#include "settings/FriendRecommendView.h"
#include "settings/MoreViewController.h"
#include "ui/ActionSheet.h"
#include "ui/AlertView.h"
#include "ui/QvProgressHUD.h"
#include "ui/ZuAlertView.h"

namespace {

// The group case waits until a group with this id is listed, then checks the server's member list
// under the same id.
const char *const kGroup = "200001";

// What a case left on screen: the answer a user would give it (run after the session ended, as a click
// queued before the close would be), and whether that answer acted.
struct LeftOpen
{
    // Captures guarded pointers where it clicks a widget, so it does nothing when the widget was
    // already destroyed with its session. It is empty for cases that only watch a callback or the
    // screen.
    std::function<void()> answer;
    // Read after the next account has signed in, so an effect that arrives late still counts. What
    // it reads must outlive the opening lambda, hence the shared counters and flags in the cases.
    std::function<bool()> acted;
};

// Adds to the app fixture the steps the two tests share: opening something on a tab, ending the
// session, signing in through the form, and two ways of finding leftovers. One looks for known
// kinds of layer, the other for any widget made since a mark.
class SessionEnd : public AppWiring
{
protected:
    enum class Ending { SignOut, KickOff };

    // The opener records each address in place of the desktop opening it, and returns true to
    // report it as handled. It captures the fixture, so it has to be removed before the fixture
    // goes away.
    void SetUp() override
    {
        AppWiring::SetUp();
        platform::setDesktopUrlOpener([this](const QUrl &url) {
            opened << url.toString();
            return true;
        });
    }
    void TearDown() override
    {
        platform::setDesktopUrlOpener(nullptr);
        AppWiring::TearDown();
    }

    TabBarController *shell() const { return VoxlAppDelegate::sharedInstance()->tabBarController(); }
    NavigationStack *tab(int index) const { return shell()->viewControllers().at(index); }
    QWidget *window() const { return shell()->window(); }

    // Selects the tab first and pushes without animation, then loads the view so that a case can
    // use the screen's widgets straight away. The screen is returned for that use only; the cases
    // never delete it.
    template<class Screen>
    Screen *pushOn(int index, Screen *screen)
    {
        shell()->setSelectedIndex(index);
        tab(index)->pushViewController(screen, false);
        screen->loadViewIfNeeded();
        return screen;
    }

    // The newest alert on screen, for a case to answer it later.
    static QPointer<AlertView> newestAlert()
    {
        // Takes the last entry as the newest. The guarded pointer turns null once the alert is
        // destroyed, and it is null from the start when no alert is up.
        const QList<AlertView *> alerts = AlertView::visibleAlerts();
        return alerts.isEmpty() ? nullptr : alerts.last();
    }

    static void typeInto(QLineEdit *field, const QString &text)
    {
        // A missing field is skipped, so a prompt that failed to open does not crash the case.
        // Setting the focus also puts the keyboard inside the session's own widget, which gives
        // the later check that it moved to the login form something to prove.
        if (field) {
            field->setFocus();
            QTest::keyClicks(field, text);
        }
    }

    // Nothing here waits or runs the event loop. The callers look for the login form right after
    // the ending, so both routes must have presented it by the time they return.
    void end(Ending ending)
    {
        if (ending == Ending::SignOut)
            MoreViewController::logoutCurrentCount();
        else
            CallingObjectHooks::instance().kickingCurrentCount();
    }

    // Signs in as a user would, through the form's fields and button. It waits for the form to go
    // and then for the session to open, as these are separate conditions, and finally checks that
    // the open session belongs to this number. A failed ASSERT leaves only this helper, not the
    // test that called it.
    void signInAs(const QString &mobile)
    {
        LoginEntryViewController *entry = presentedLoginEntry();
        ASSERT_NE(entry, nullptr);
        entry->mobileTextField->setText(mobile);
        entry->passwordTextField->setText(QStringLiteral("demo1234"));
        QTest::mouseClick(entry->loginButon, Qt::LeftButton);
        ASSERT_TRUE(testutil::waitUntil([] { return presentedLoginEntry() == nullptr; }, 60000)) << mobile.toStdString();
        ASSERT_TRUE(testutil::waitUntil([] { return UserSession::instance().isOpen(); }, 60000));
        ASSERT_EQ(UserSession::instance().account(), mobile);
    }

    // Marks every widget there is now: what is on show later without the mark was made since.
    static void markWhatExists()
    {
        // The mark is a dynamic property and is never removed, so a widget that survives into
        // later cases stays marked. One that is hidden and shown again is therefore missed by
        // madeSinceAndOnShow(), and only leftOnScreen() can report it.
        for (QWidget *w : QApplication::allWidgets())
            w->setProperty("existedBeforeTheCase", true);
    }

    // Whatever was made since markWhatExists() and is on show now, of any class, in any window: every
    // top-level window and every visible widget in it but the login form, named; empty when nothing is.
    static QStringList madeSinceAndOnShow()
    {
        QStringList left;
        const LoginEntryViewController *entry = presentedLoginEntry();
        for (QWidget *window : QApplication::topLevelWidgets()) {
            // findChildren leaves out the window itself, so it is put at the front to be judged by
            // the same rules as its descendants.
            QList<QWidget *> all = window->findChildren<QWidget *>();
            all.prepend(window);
            for (const QWidget *w : std::as_const(all)) {
                if (!w->isVisible() || w->property("existedBeforeTheCase").toBool())
                    continue;
                // Skips the form, everything inside it and everything that contains it, since a
                // container made to hold the form is also new and visible.
                if (entry && (w == entry || entry->isAncestorOf(w) || w->isAncestorOf(entry)))
                    continue;
                // One name for a layer and what it holds.
                const QWidget *parent = w->parentWidget();
                // A new widget inside a new visible parent is covered by the parent's entry: a new
                // card with three buttons gives one name, not four. A new widget in an old parent
                // is still named, and so is a separate window whatever its parent.
                if (parent && !w->isWindow() && !parent->property("existedBeforeTheCase").toBool() && parent->isVisible())
                    continue;
                left << QString::fromLatin1(w->metaObject()->className()) + u'/' + w->objectName();
            }
        }
        return left;
    }

    // Anything of the ended session still on screen, named; empty when nothing is.
    QStringList leftOnScreen() const
    {
        // Looks for layers by type and by navigation state, whether or not they carry the mark.
        // This finds reused objects such as the waiting cover, but not a layer of some other
        // class, which is what madeSinceAndOnShow() is for.
        QStringList left;
        for (AlertView *alert : AlertView::visibleAlerts())
            left << QStringLiteral("alert ") + alert->title() + alert->message();
        for (QWidget *w : window()->findChildren<QWidget *>()) {
            if (!w->isVisible())
                continue;
            if (qobject_cast<ActionSheet *>(w) || qobject_cast<ZuAlertView *>(w)
                || qobject_cast<platform::CoveringScreen *>(w))
                left << QStringLiteral("overlay ") + QString::fromLatin1(w->metaObject()->className());
        }
        // The waiting cover is a shared instance, so its existence alone means nothing; it counts
        // only while showing.
        if (QvProgressHUD *hud = QvProgressHUD::existingInstance(); hud && hud->isShowing())
            left << QStringLiteral("waiting cover");
        // Each of the four tabs keeps its first screen at the bottom of its stack, so a size of 1
        // is clean and 2 or more means a pushed screen remains.
        for (int i = 0; i < 4; ++i) {
            if (tab(i)->viewControllers().size() > 1)
                left << QStringLiteral("tab %1 at %2").arg(i).arg(tab(i)->topViewController()->nibName());
        }
        // The login form is the one screen presented over the tabs once signed out.
        for (int i = 0; i < 4; ++i) {
            // A presented screen is accepted only over tab 0 and only while the login form is up.
            // With the form gone, anything presented over any tab is reported.
            ViewController *presented = tab(i)->presentedViewController();
            if (presented && !(i == 0 && presentedLoginEntry()))
                left << QStringLiteral("presented over tab %1: %2").arg(i).arg(presented->nibName());
        }
        // Counts what is still tied to the session even if it is not visible, so an object that
        // was merely hidden and never released from the session is reported too.
        if (platform::SessionScope::tiedCount() != 0)
            left << QStringLiteral("%1 tied").arg(platform::SessionScope::tiedCount());
        return left;
    }

    // Addresses recorded by the opener. The list is emptied before each round, so the phone case
    // sees only what its own round opened.
    QStringList opened;
};

} // namespace

// Runs the whole table in one launched app, each case once per ending, with a real sign-in between
// rounds. State left by one round is therefore the starting point of the next, and the order of
// the table matters.
TEST_F(SessionEnd, NothingASessionLeftOpenOutlivesItsEndOrActsForTheNextAccount)
{
    // The account has to be stored before the launch, because the test then waits for an open
    // session without typing anything into the form.
    storeAccount();
    launch();
    ASSERT_TRUE(testutil::waitUntil(shellShown, 60000));
    ASSERT_TRUE(testutil::waitUntil([] { return UserSession::instance().isOpen(); }, 60000));

    auto *settings = UserInfoManager::sharedInstance();
    const struct
    {
        const char *name;
        std::function<LeftOpen()> open;
    } cases[] = {
        { "group tab: 是否退出并删除群",
            [&]() -> LeftOpen {
                // The group list is the first screen of tab 2. The lookup gives a null pointer
                // until the group has arrived, which is what the wait polls for. EXPECT is used in
                // these lambdas because ASSERT can only return from a function returning void, and
                // they return a LeftOpen.
                shell()->setSelectedIndex(2);
                auto *groups = qobject_cast<GroupTalkController *>(tab(2)->viewControllers().first());
                groups->loadViewIfNeeded();
                const auto listed = [groups] {
                    for (const GroupObjectPtr &g : groups->groups())
                        if (g->groupId() == QLatin1String(kGroup))
                            return g;
                    return GroupObjectPtr();
                };
                EXPECT_TRUE(testutil::waitUntil([&] { return listed() != nullptr; }, 60000));
                groups->deleteGroupAsked(listed());
                QPointer<AlertView> alert = newestAlert();
                return { [alert] {
                            if (alert)
                                alert->dismissWithClickedButtonIndex(1);
                        },
                    [this] {
                        // Either member missing from the group counts as acting, so a removal made
                        // under one account or the other is noticed.
                        return !server.groups().isMember(kGroup, QStringLiteral("100001"))
                            || !server.groups().isMember(kGroup, QStringLiteral("100004"));
                    } };
            } },
        { "one-key dial: 手动输入",
            [&]() -> LeftOpen {
                auto *keys = pushOn(3, new OneKeyDialConfigController);
                keys->onSetOneKeyClick(5);
                // value(0) gives null on an empty list, so a sheet that did not open fails the
                // expectation below without an out-of-range access.
                auto *sheet = window()->findChildren<ActionSheet *>().value(0);
                EXPECT_NE(sheet, nullptr);
                if (sheet)
                    sheet->dismissWithClickedButtonIndex(1);
                QPointer<AlertView> prompt = newestAlert();
                // The number is typed before the session ends, so the late answer has something to
                // store. Key 5 appearing in the configuration afterwards means the answer was
                // carried out.
                typeInto(prompt ? prompt->textFieldAtIndex(0) : nullptr, QStringLiteral("13912345678"));
                return { [prompt] {
                            if (prompt)
                                prompt->dismissWithClickedButtonIndex(1);
                        },
                    [settings] { return settings->getOneKeyConfig().value_or(QVariantMap()).contains("5"); } };
            } },
        { "one-key dial: the sheet",
            [&]() -> LeftOpen {
                auto *keys = pushOn(3, new OneKeyDialConfigController);
                // Uses key 6 and leaves the sheet itself unanswered, where the case above moves on
                // to the prompt behind it. Its late answer counts as acting if it pushes a screen
                // on tab 3.
                keys->onSetOneKeyClick(6);
                QPointer<ActionSheet> sheet = window()->findChildren<ActionSheet *>().value(0);
                return { [sheet] {
                            if (sheet)
                                sheet->dismissWithClickedButtonIndex(0);
                        },
                    [this] { return tab(3)->viewControllers().size() > 1; } };
            } },
        { "SMS invitation: +",
            [&]() -> LeftOpen {
                shell()->setSelectedIndex(1);
                ContactHooks::instance().friendRecommendView(tab(1)->topViewController());
                auto *sms = qobject_cast<FriendRecommendView *>(tab(1)->topViewController());
                EXPECT_NE(sms, nullptr);
                if (sms)
                    sms->addNumToListClick();
                QPointer<AlertView> prompt = newestAlert();
                typeInto(prompt ? prompt->textFieldAtIndex(0) : nullptr, QStringLiteral("leak001"));
                return { [prompt] {
                            if (prompt)
                                prompt->dismissWithClickedButtonIndex(1);
                        },
                    [] { return !AlertView::visibleAlerts().isEmpty(); } };
            } },
        { "general settings: 退出登录",
            [&]() -> LeftOpen {
                auto *page = pushOn(3, new DialConfigView);
                page->logoutButton()->click();
                QPointer<AlertView> alert = newestAlert();
                // The count is taken when the answer runs, not when the alert opens, so logouts
                // made by the ending are left out. If the ending raises it from 4 to 5, the answer
                // stores 5 and only a count of 6 or more means the old alert logged out again.
                auto before = std::make_shared<int>(0);
                return { [this, alert, before] {
                            *before = sipLogouts;
                            if (alert)
                                alert->dismissWithClickedButtonIndex(1);
                        },
                    [this, before] { return sipLogouts > *before; } };
            } },
        { "phone call: 呼叫",
            [&]() -> LeftOpen {
                platform::Telephony::instance()->dialWithPrompt(QStringLiteral("13800000001"));
                QPointer<AlertView> alert = newestAlert();
                return { [alert] {
                            if (alert)
                                alert->dismissWithClickedButtonIndex(1);
                        },
                    [this] { return !opened.isEmpty(); } };
            } },
        { "person editor",
            [&]() -> LeftOpen {
                // There is no button to press later here, so the case watches only whether the
                // callback ever reports a save. The flag is shared because the callback may
                // outlive this lambda.
                auto saved = std::make_shared<bool>(false);
                platform::PersonEditor::instance()->present(window(), QStringLiteral("新建联系人"), std::nullopt,
                    platform::AddressBookPerson(), [saved](int) { *saved = true; });
                return { [] {}, [saved] { return *saved; } };
            } },
        { "SMS composer",
            [&]() -> LeftOpen {
                auto answered = std::make_shared<bool>(false);
                platform::SmsComposer::instance()->present(window(), { QStringLiteral("13912345678") },
                    QStringLiteral("hi"), [answered](platform::SmsComposer::Result) { *answered = true; });
                return { [] {}, [answered] { return *answered; } };
            } },
        { "online friends: 邀请 presents the share page",
            [&]() -> LeftOpen {
                FriendOnlineHooks::instance().openInvite();
                // Nothing to answer, so this case, like the waiting cover below, rests entirely on
                // the checks of what is on screen.
                return { [] {}, [] { return false; } };
            } },
        { "waiting cover",
            [&]() -> LeftOpen {
                QvProgressHUD::shareInstance()->showWating(window(), QStringLiteral("请稍后"));
                return { [] {}, [] { return false; } };
            } },
        // Layers of classes the session does not know: found by what is on show.
        { "dial tab: the online friends card",
            [&]() -> LeftOpen {
                shell()->setSelectedIndex(0);
                auto *card = new FriendOnlineView(QStringLiteral("Voxlin提示您"),
                    QStringLiteral("你有1位好友在线，赶紧给他们打个Voxlin，体验下立体声电话"), 1, {});
                card->show(shell());
                QPointer<QPushButton> share = card->shareBtn();
                auto shared = std::make_shared<int>(0);
                // Replaces the hook with a counter and does not put the earlier one back, so the
                // case that opens the share page through this hook has to stay above this one in
                // the table.
                FriendOnlineHooks::instance().openInvite = [shared] { ++*shared; };
                return { [share] {
                            if (share)
                                share->click();
                        },
                    [shared] { return *shared > 0; } };
            } },
        { "dial tab: 用Voxlin替代手机电话",
            [&]() -> LeftOpen {
                shell()->setSelectedIndex(0);
                // Starts the setting at false, so that finding it true after the next sign-in can
                // only come from a change made since.
                settings->setHideInComingAndOutGoingDialog(false);
                QPointer<ReplaceSystemDialAlertView> prompt
                    = ReplaceSystemDialAlertView::presentOver(tab(0)->topViewController());
                EXPECT_NE(prompt, nullptr);
                return { [prompt] {
                            if (prompt) {
                                prompt->selectButton()->click();
                                prompt->knowButton()->click();
                            }
                        },
                    [settings] { return settings->hideInComingAndOutGoingDialog(); } };
            } },
        { "contacts tab: the title's pull-down menu",
            [&]() -> LeftOpen {
                shell()->setSelectedIndex(1);
                auto *contacts = qobject_cast<ContactsView *>(tab(1)->viewControllers().first());
                contacts->loadViewIfNeeded();
                contacts->onPullDownClick();
                // Every button gets its own guarded pointer, because clicking one may destroy the
                // others, and each is checked just before its click.
                QList<QPointer<QAbstractButton>> buttons;
                if (QWidget *menu = contacts->menu()) {
                    for (QAbstractButton *b : menu->findChildren<QAbstractButton *>())
                        buttons << b;
                }
                EXPECT_FALSE(buttons.isEmpty());
                return { [buttons] {
                            for (const QPointer<QAbstractButton> &b : buttons)
                                if (b)
                                    b->click();
                        },
                    [this] { return tab(1)->viewControllers().size() > 1; } };
            } },
    };

    const Ending endings[] = { Ending::SignOut, Ending::KickOff };
    const QString accounts[] = { QStringLiteral("13800000001"), QStringLiteral("13800000004") };
    // The launch signed in the account at index 0, so the first round continues with index 1.
    // Taking 1 - next then gives 0, 1, 0 and so on, and every round hands over to a different
    // account than the one that ended.
    int next = 1;
    for (const auto &c : cases) {
        for (Ending ending : endings) {
            const std::string what = std::string(c.name) + (ending == Ending::SignOut ? " / sign-out" : " / kick-off");
            SCOPED_TRACE(what);
            opened.clear();
            // Marking has to come before the case opens anything, or its layer would count as old
            // and never be reported.
            markWhatExists();
            const LeftOpen left = c.open();
            const QStringList onShow = madeSinceAndOnShow();
            // Guards against a round that passes because nothing was opened. Both lists are
            // consulted, as a reused widget may appear only in the second.
            ASSERT_FALSE(onShow.isEmpty() && leftOnScreen().isEmpty()) << "the case opened nothing";
            std::printf("[ on show  ] %s: %s\n", what.c_str(), qPrintable(onShow.join(QStringLiteral(", "))));

            end(ending);
            LoginEntryViewController *entry = presentedLoginEntry();
            ASSERT_NE(entry, nullptr);
            // Checked before any event is processed, so the session's layers must be off the
            // screen as soon as the ending returns, not at some later turn of the event loop.
            EXPECT_EQ(leftOnScreen().join(u'\n').toStdString(), "");
            EXPECT_EQ(madeSinceAndOnShow().join(u'\n').toStdString(), "");
            if (ending == Ending::KickOff) {
                EXPECT_TRUE(entry->passwordTextField->text().isEmpty()) << "the form signs the kicked account back in";
            }
            // Asks the window for its focus widget, not the application, which has none while its
            // window is inactive. The result therefore does not depend on the test window being in
            // front.
            QWidget *focus = window()->focusWidget();
            EXPECT_TRUE(focus && entry->isAncestorOf(focus))
                << "the keyboard is at " << (focus ? focus->metaObject()->className() : "nothing");
            // A click queued before the close reaches what is left of the question.
            left.answer();

            signInAs(accounts[next]);
            next = 1 - next;
            // Lets work queued by the late answer or the sign-in run first, so that anything it
            // brings up over the new account is seen by the checks below.
            QCoreApplication::processEvents();
            EXPECT_EQ(leftOnScreen().join(u'\n').toStdString(), "");
            EXPECT_FALSE(left.acted()) << "an answer of the ended session acted";
        }
    }
}

// The login form a session's end leads to: a sign-out keeps the password the account signed in with (the
// form signs it in again untyped), while an account taken over elsewhere or a password the service
// refused leaves the form with the number only, so that 登录 cannot sign it straight back in.
TEST_F(SessionEnd, AKickOffOrARefusedPasswordLeavesTheFormWithTheNumberOnly)
{
    storeAccount();
    launch();
    ASSERT_TRUE(testutil::waitUntil(shellShown, 60000));
    auto *settings = UserInfoManager::sharedInstance();
    // Remembered as a typed sign-in remembers it; the sign-ins below type it.
    settings->savePwd(settings->getPassword());
    const struct
    {
        const char *name;
        // Returns nothing, which is what allows the refused-password case to use ASSERT inside its
        // lambda.
        std::function<void()> end;
        bool passwordKept;
    } cases[] = {
        { "sign-out", [] { MoreViewController::logoutCurrentCount(); }, true },
        { "kick-off", [] { CallingObjectHooks::instance().kickingCurrentCount(); }, false },
        { "refused password",
            [settings] {
                // The service no longer takes the stored password: the renewal's sign-in is refused.
                settings->saveName(settings->getUserName(), QStringLiteral("not-the-password"));
                EXPECT_FALSE(webLogin());
                ASSERT_TRUE(testutil::waitUntil([] { return !AlertView::visibleAlerts().isEmpty(); }));
                AlertView::visibleAlerts().last()->dismissWithClickedButtonIndex(0);
            },
            false },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(testutil::waitUntil([] { return UserSession::instance().isOpen(); }, 60000));
        // Without a remembered password at the start, the cases that expect it to be cleared would
        // pass without proving anything.
        ASSERT_FALSE(settings->getPwd().isEmpty());
        c.end();
        LoginEntryViewController *entry = presentedLoginEntry();
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->mobileTextField->text(), QStringLiteral("13800000001"));
        // The form and the store are compared separately, since an empty field over a password
        // that is still stored would not be enough.
        EXPECT_EQ(!entry->passwordTextField->text().isEmpty(), c.passwordKept);
        EXPECT_EQ(!settings->getPwd().isEmpty(), c.passwordKept);
        // Typing the right password again repairs what the round changed, and the checks at the
        // top of the next round confirm that the session is open and the password remembered.
        signInAs(QStringLiteral("13800000001"));
    }
}
