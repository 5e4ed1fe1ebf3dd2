// The signed-in shell as the app shows it: the tab bar controller as the root of the 320 x 568 window,
// its tabs switched by clicks on the strip, screens pushed on the tabs' stacks.
#include <QApplication>
#include <QCoreApplication>
#include <QLineEdit>
#include <QTest>

#include <functional>

#include "DelegateFixture.h"
#include "shell/NavigationController.h"
#include "shell/TabBarController.h"
#include "support/TestUtil.h"

namespace {

// A tab's root screen that writes down the appearance calls it gets.
class Recorder : public ViewController
{
public:
    Recorder(const QString &name, QStringList *log)
        : ViewController(name)
        , m_log(log)
    {
    }
    void viewWillAppear(bool) override { note("willAppear"); }
    void viewDidAppear(bool) override { note("didAppear"); }
    void viewWillDisappear(bool) override { note("willDisappear"); }
    void viewDidDisappear(bool) override { note("didDisappear"); }

private:
    void note(const char *what) { m_log->append(nibName() + u':' + QLatin1String(what)); }
    QStringList *m_log;
};

class TabShell : public DelegateFixture
{
protected:
    void SetUp() override
    {
        DelegateFixture::SetUp();
        auto &screens = ShellScreens::instance();
        screens.dialController = [this] { return new Recorder(QStringLiteral("dial"), &log); };
        screens.contactsView = [this] { return new Recorder(QStringLiteral("contacts"), &log); };
        handOver();
        shell = app->tabBarController();
        ASSERT_NE(shell, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(app->window()));
        shell->tabBarPanel()->grab(); // the strip learns its slots' places as it draws
        log.clear();
    }

    // A click on the strip's slot, where a user clicks.
    void clickTab(int index)
    {
        TabBarPanel *strip = shell->tabBarPanel();
        const QPoint at = strip->tabRect(index).center().toPoint();
        QTest::mouseClick(strip, Qt::LeftButton, {}, at);
    }
    NavigationController *tab(int index) const { return shell->viewControllers().at(index); }
    QRect inWindow(QWidget *w) const { return QRect(w->mapTo(app->window(), QPoint(0, 0)), w->size()); }
    bool stripShown() const { return shell->tabBarPanel()->isVisible(); }

    QStringList log;
    TabBarController *shell = nullptr;
};

} // namespace

TEST_F(TabShell, ASwitchTellsBothTabsTopScreensInTheOrderAPushWould)
{
    clickTab(1);
    EXPECT_EQ(log,
        QStringList(
            { "dial:willDisappear", "contacts:willAppear", "dial:didDisappear", "contacts:didAppear" }));
    log.clear();
    clickTab(1); // the selected tab again: nothing leaves, nothing comes
    EXPECT_TRUE(log.isEmpty()) << log.join(u' ').toStdString();

    // The screen on top is told, not the root under it.
    tab(0)->pushViewController(new Recorder(QStringLiteral("detail"), &log), false);
    log.clear();
    clickTab(0);
    EXPECT_EQ(log,
        QStringList(
            { "contacts:willDisappear", "detail:willAppear", "contacts:didDisappear", "detail:didAppear" }));
    log.clear();
    tab(0)->popViewController(false);
    EXPECT_EQ(log,
        QStringList({ "detail:willDisappear", "dial:willAppear", "detail:didDisappear", "dial:didAppear" }));
}

TEST_F(TabShell, PushedScreensThatAskHideTheStripUntilTheyAreGone)
{
    const QRect window = app->window()->rect();
    const auto stackReachesBottom
        = [&](int index) { return inWindow(tab(index)).bottom() == window.bottom(); };
    ASSERT_TRUE(stripShown());
    EXPECT_FALSE(stackReachesBottom(0));
    EXPECT_FALSE(inWindow(tab(0)).intersects(inWindow(shell->tabBarPanel())))
        << "the strip lies under the tab";

    struct Case
    {
        const char *what;
        bool asks;
        bool stripAfterPush;
    };
    const Case cases[] = {
        { "a screen that keeps the strip", false, true },
        { "a screen pushed with the strip hidden", true, false },
    };
    for (const Case &c : cases) {
        auto *screen = new ViewController(QStringLiteral("Pushed"));
        screen->setHidesBottomBarWhenPushed(c.asks);
        tab(0)->pushViewController(screen, true);
        EXPECT_EQ(stripShown(), c.stripAfterPush) << c.what;
        EXPECT_EQ(stackReachesBottom(0), !c.stripAfterPush) << c.what;
        EXPECT_TRUE(window.contains(inWindow(screen))) << c.what;
        tab(0)->popViewController(false);
        EXPECT_TRUE(stripShown()) << c.what << ": back on the root";
        EXPECT_FALSE(stackReachesBottom(0)) << c.what;
    }

    // Screens pushed over a hiding one keep the strip hidden; another tab has its own state.
    tab(1)->pushViewController(withBottomBarHidden(new ViewController(QStringLiteral("Detail"))), true);
    tab(1)->pushViewController(new ViewController(QStringLiteral("Editor")), true);
    EXPECT_TRUE(stripShown()) << "pushed on a tab that is not selected";
    clickTab(1);
    EXPECT_FALSE(stripShown());
    EXPECT_TRUE(stackReachesBottom(1));
    EXPECT_EQ(QApplication::widgetAt(app->window()->mapToGlobal(QPoint(160, window.bottom() - 5))),
        tab(1)->topViewController())
        << "the screen, not a hidden strip, takes clicks at the bottom";
    tab(1)->popViewController(false);
    EXPECT_FALSE(stripShown());
    tab(1)->popViewController(false);
    EXPECT_TRUE(stripShown());
}

// A page that comes (a tab, a pushed screen, the screen under a popped one) never has its first
// field take the keyboard by itself: a field that gets focus starts its editing mode without a tap
// (the contacts search darkens the list and takes the clicks meant for its rows). The screen that
// takes keys itself, the dial pad, has them again whenever it comes back.
TEST_F(TabShell, TheKeyboardReturnsToTheDialPadAndNeverJumpsIntoAField)
{
    QWidget *window = app->window();
    ViewController *dial = tab(0)->topViewController();
    dial->setFocusPolicy(Qt::StrongFocus);
    auto *contactsField = new QLineEdit(tab(1)->topViewController());
    contactsField->show();
    dial->setFocus();
    ASSERT_EQ(window->focusWidget(), dial);

    clickTab(1);
    EXPECT_NE(window->focusWidget(), contactsField) << "the tab switch put the keyboard into a field";
    clickTab(0);
    EXPECT_EQ(window->focusWidget(), dial) << "the dial pad's tab came back without its keys";

    auto *pushed = new ViewController(QStringLiteral("Pushed"));
    auto *pushedField = new QLineEdit(pushed);
    tab(0)->pushViewController(pushed, false);
    EXPECT_NE(window->focusWidget(), pushedField) << "the push put the keyboard into a field";
    pushedField->setFocus(); // the user taps the field and types
    tab(0)->popViewController(false);
    EXPECT_EQ(window->focusWidget(), dial) << "the pop left the keyboard nowhere";
}

namespace {

// The four tabs' root screens, each noting when it is made.
class TabsMadeAtHandOver : public DelegateFixture
{
protected:
    void SetUp() override
    {
        DelegateFixture::SetUp();
        auto &screens = ShellScreens::instance();
        const auto maker = [this](const char *name) {
            return [this, name] {
                made.append(QLatin1String(name));
                return new ViewController(QLatin1String(name));
            };
        };
        screens.dialController = maker("dial");
        screens.contactsView = maker("contacts");
        screens.groupTalkController = maker("group");
        screens.moreViewController = maker("more");
    }

    QStringList made;
};

} // namespace

// The hand-over builds the tab on screen only; the hidden tabs follow once the event loop turns, and a
// tab reached before then is built at once, with its root in place, and never twice.
TEST_F(TabsMadeAtHandOver, TheTabOnScreenFirstTheOthersLaterOrWhenReached)
{
    struct Case
    {
        const char *reach;
        std::function<NavigationController *(TabBarController *)> how;
        QStringList madeAtOnce;
        const char *root;
    };
    const QList<Case> cases {
        { "nothing", [](TabBarController *) { return nullptr; }, { "dial" }, nullptr },
        { "a tab's stack", [](TabBarController *s) { return s->tabStack(2); }, { "dial", "group" }, "group" },
        { "a switch", [](TabBarController *s) { s->setSelectedIndex(3); return s->selectedViewController(); },
            { "dial", "more" }, "more" },
        { "every stack", [](TabBarController *s) { return s->viewControllers().at(1); },
            { "dial", "contacts", "group", "more" }, "contacts" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.reach);
        made.clear();
        // A new app per case, signed in as far as the hand-over.
        VoxlAppDelegate::shutDown();
        app = VoxlAppDelegate::sharedInstance();
        app->didFinishLaunching();
        app->registerSuccessed();
        TabBarController *shell = app->tabBarController();
        ASSERT_NE(shell, nullptr);
        NavigationController *reached = c.how(shell);
        EXPECT_EQ(made, c.madeAtOnce);
        if (c.root) {
            ASSERT_NE(reached, nullptr);
            ASSERT_NE(reached->topViewController(), nullptr);
            EXPECT_EQ(reached->topViewController()->nibName(), QLatin1String(c.root));
        }
        ASSERT_TRUE(testutil::waitUntil([&] { return made.size() == 4; })) << made.join(u' ').toStdString();
        QCoreApplication::processEvents();
        EXPECT_EQ(made.size(), 4) << made.join(u' ').toStdString();
        for (const char *name : { "dial", "contacts", "group", "more" })
            EXPECT_TRUE(made.contains(QLatin1String(name))) << name;
        const QList<NavigationController *> stacks = shell->viewControllers();
        for (int i = 0; i < stacks.size(); ++i)
            EXPECT_EQ(stacks.at(i)->viewControllers().size(), 1) << i;
    }
}
