#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include "core/CurrentInstanceSlots.h"
#include "core/UserInfoManager.h"
#include "shell/NavigationController.h"
#include "shell/ShellScreens.h"
#include "shell/TabBarController.h"
#include "shell/TabBarPanel.h"
#include "platform/Analytics.h"
#include "platform/NotificationCenter.h"
#include "platform/TimerSource.h"
#include "platform/UserDefaults.h"
#include "support/HostedScreen.h"
#include "support/Renders.h"
#include "support/TestUtil.h"

using CurrentInstanceSlots::Slot;

namespace {

// The record grows over the whole run, so a caller notes its size first and asks for what came
// after.
QStringList analyticsSince(qsizetype from)
{
    return platform::Analytics::instance()->recorded().mid(from);
}

// Collects the flags of keypad notifications from its construction on. The post made by a test
// itself is collected too and has to be cleared by hand.
struct KeypadWatch
{
    QObject owner;
    QList<QVariantMap> posts;
    KeypadWatch()
    {
        platform::NotificationCenter::defaultCenter()->addObserver(
            &owner, "nfHideKeypadView002", [this](const platform::Notification &n) { posts << n.object.toMap(); });
    }
};

// A tab root in its slot, as the features' real roots are; the dial root keeps the keypad state the strip
// reads back through the shell's dial-screen interface.
class SlotRoot : public ViewController, public DialScreen
{
public:
    SlotRoot(const QString &nib, Slot slot)
        : ViewController(nib)
        , m_slot(slot)
    {
        CurrentInstanceSlots::set(m_slot, this);
        if (m_slot == Slot::DialController) {
            platform::NotificationCenter::defaultCenter()->addObserver(
                this, "nfHideKeypadView002", [this](const platform::Notification &n) {
                    // The flag says "hide", so the state is its opposite. A post without the flag
                    // reads as false and therefore shows the keypad.
                    m_keypadVisible = !n.object.toMap().value("visbleflag").toBool();
                });
        }
    }
    ~SlotRoot() override { CurrentInstanceSlots::clear(m_slot, this); }

    bool keypadVisibleStatus() const override { return m_keypadVisible; }
    bool getPhoneNumberLengthFlag() const override { return m_lengthFlag; }
    void setPhoneNumberLangthFlag(bool flag) override { m_lengthFlag = flag; }

private:
    Slot m_slot;
    bool m_keypadVisible = true;
    bool m_lengthFlag = false;
};

// Builds the shell on a manual clock. The order matters at both ends: the clock is installed
// before anything in the shell can ask for a timer, and the host goes before the clock is taken
// away.
class Shell : public ::testing::Test
{
protected:
    void SetUp() override
    {
        platform::TimerSource::setInstance(&clock);
        auto &screens = ShellScreens::instance();
        screens.dialController = [] { return new SlotRoot("DialController", Slot::DialController); };
        screens.contactsView = [] { return new SlotRoot("ContactsView", Slot::ContactsView); };
        screens.groupTalkController
            = [] { return new SlotRoot("GroupTalkController", Slot::GroupTalkController); };
        screens.moreViewController
            = [] { return new SlotRoot("MoreViewController", Slot::MoreViewController); };
        // The shell in the app's window, on the phone tab.
        host = std::make_unique<HostedScreen>(
            new SlotRoot("DialController", Slot::DialController), 0, HostedScreen::As::TabRoot);
        shell = host->shell();
        panel = shell->tabBarPanel();
        panel->grab();  // slots get their rectangles while drawn
    }
    void TearDown() override
    {
        host.reset();
        platform::TimerSource::setInstance(nullptr);
    }
    // Gives null when the slot is empty or holds another type, so the tab test checks it before
    // others rely on it.
    SlotRoot *dial() { return dynamic_cast<SlotRoot *>(CurrentInstanceSlots::get(Slot::DialController)); }

    platform::ManualTimerSource clock;
    std::unique_ptr<HostedScreen> host;
    // Both pointers are borrowed from the hosted window and dangle once host is reset.
    TabBarController *shell = nullptr;
    TabBarPanel *panel = nullptr;
};

} // namespace

TEST(NavigationController, PageViewsAndEvents)
{
    NavigationController nav(new ViewController("DialController"));
    // Taken after the root is in place, so the root's own page view stays out of the comparison.
    const qsizetype mark = platform::Analytics::instance()->recorded().size();
    nav.pushViewController(new ViewController("RegisterSecondStepViewController"), true);
    nav.pushViewController(new ViewController("AboutViewController"), false);
    // Popping reports the end of the About page, but no new begin for the page that comes back
    // into view. Pushing About did not end that page either. Only About has an event besides its
    // page view.
    EXPECT_EQ(nav.popViewController(false)->nibName(), QStringLiteral("AboutViewController"));
    EXPECT_TRUE(nav.lastTransitionAnimated());  // pops always animate
    EXPECT_EQ(analyticsSince(mark),
              QStringList({"begin:RegisterSecondStepViewController", "event:AboutViewController",
                           "begin:AboutViewController", "end:AboutViewController"}));
    // The root and the registration page are left. The next pop takes the latter, and the one
    // after it finds just the root and returns null.
    EXPECT_EQ(nav.viewControllers().size(), 2);
    // The root is never popped.
    nav.popViewController(true);
    EXPECT_EQ(nav.popViewController(true), nullptr);
}

TEST(NavigationController, NoDataTipsAndBadgesByTag)
{
    ViewController screen;
    NavigationController::showNoDataTips(&screen, QString());
    NavigationController::showNoDataTips(&screen, "暂无数据");
    auto tips = [&] {
        int n = 0;
        // Looks at direct children only, so a label nested deeper would not be counted.
        for (auto *child : screen.findChildren<QLabel *>(Qt::FindDirectChildrenOnly))
            n += child->property("voxlinViewTag").toInt() == NavigationController::kTagView;
        return n;
    };
    // A second call adds a label instead of replacing the first, and hiding takes away one label
    // per call, which leaves one below.
    EXPECT_EQ(tips(), 2);
    NavigationController::hideNoDataTips(&screen);
    EXPECT_EQ(tips(), 1);

    QWidget cell;
    NavigationController::setCellNewIconView(&cell);
    ASSERT_NE(NavigationController::viewWithTag(&cell, NavigationController::kTagView), nullptr);
    EXPECT_EQ(NavigationController::viewWithTag(&cell, NavigationController::kTagView)->geometry(),
              QRect(249, 12, 39, 21));
    NavigationController::hideCellNewIconView(&cell);
    EXPECT_EQ(NavigationController::viewWithTag(&cell, NavigationController::kTagView), nullptr);
}

TEST(NavigationController, ButtonsTakeTheThemeColoursAndTriggerActions)
{
    ViewController screen;
    int taps = 0;
    auto *done = NavigationController::setNavigationRightButton(&screen, "完成", [&] { ++taps; });
    EXPECT_EQ(done->size(), QSize(57, 32));
    EXPECT_EQ(done->titleColor(), QColor(Qt::white));
    EXPECT_EQ(done->highlightedTitleColor(), QColor(Qt::white));
    done->click();
    auto *back = NavigationController::setNavigationLeftButton(&screen, [&] { taps += 10; });
    back->click();
    // The right button adds 1 and the left one 10, so 11 means that each action ran exactly once.
    EXPECT_EQ(taps, 11);
    // A second text button replaces the first.
    NavigationController::setNavigationRightButton(&screen, "保存", nullptr);
    EXPECT_EQ(screen.navigationItem().rightItems.size(), 1);
}

TEST_F(Shell, FourTabsInNavigationControllersWithSlots)
{
    ASSERT_EQ(shell->viewControllers().size(), 4);
    EXPECT_EQ(CurrentInstanceSlots::get(Slot::TabBarController), shell);
    EXPECT_EQ(CurrentInstanceSlots::get(Slot::TabBarPanel), panel);
    EXPECT_NE(dial(), nullptr);
    EXPECT_NE(CurrentInstanceSlots::get(Slot::MoreViewController), nullptr);
    // With four slots across the strip, x = 10 falls into the first and x = 319 into the last. A
    // point below the strip belongs to no slot and gives -1.
    EXPECT_EQ(panel->getPanelInfoIndex(QPointF(10, 10)), 0);
    EXPECT_EQ(panel->getPanelInfoIndex(QPointF(319, 10)), 3);
    EXPECT_EQ(panel->getPanelInfoIndex(QPointF(10, 100)), -1);
}

// A tap reaches the slot under it as the strip is now: before the strip was ever drawn (a busy
// machine paints late) and after it changed width since its last drawing.
TEST(TabStrip, ATapFindsItsSlotWhetherOrNotTheStripWasDrawnAtItsSize)
{
    struct Taps : TabBarPanelDelegate
    {
        QList<int> seen;
        void tabBarPanelClick(TabBarPanel *, int index) override { seen.append(index); }
    };
    // A slot is a quarter of the present width: 280 / 80 and 600 / 160 both give slot 3, and 100 /
    // 80 gives slot 1. Rectangles left from the earlier drawing would fail: at 320 wide nothing
    // lies under x = 600, and at 640 wide x = 100 belongs to slot 0.
    const struct
    {
        const char *label;
        int drawnWidth; // 0: never drawn
        int width;
        int x;
        int slot;
    } cases[] = {
        { "never drawn", 0, 320, 280, 3 },
        { "drawn narrower", 320, 640, 600, 3 },
        { "drawn wider", 640, 320, 100, 1 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        TabBarPanel strip;
        Taps taps;
        strip.setDelegate(&taps);
        for (int i = 0; i < 4; ++i)
            strip.AddTab(QStringLiteral("n%1.png").arg(i), QStringLiteral("h%1.png").arg(i), QString());
        if (c.drawnWidth > 0) {
            strip.resize(c.drawnWidth, 49);
            strip.grab();
        }
        strip.resize(c.width, 49);
        QTest::mouseClick(&strip, Qt::LeftButton, {}, QPoint(c.x, 20));
        // A list of one element also shows that the delegate is told once per click.
        EXPECT_EQ(taps.seen, QList<int> { c.slot });
        EXPECT_EQ(strip.GetCurSel(), c.slot);
    }
}

TEST_F(Shell, SecondTapOnThePhoneSlotTogglesTheKeypadOncePerHalfSecond)
{
    KeypadWatch watch;
    // The phone tab is already selected, so this counts as a second tap and asks for the visible
    // keypad to be hidden.
    panel->SetCurSel(0);
    ASSERT_EQ(watch.posts.size(), 1);
    EXPECT_TRUE(watch.posts.at(0).value("visbleflag").toBool());
    EXPECT_TRUE(watch.posts.at(0).value("aniflag").toBool());
    EXPECT_EQ(panel->tabs().front().hover, QStringLiteral("public_tabbar_icon_up_1_h.png"));

    // Exactly 500 ms after the first tap is still too soon; at 600 ms the tap is taken.
    clock.advance(500);
    panel->SetCurSel(0);
    EXPECT_EQ(watch.posts.size(), 1);
    clock.advance(100);
    panel->SetCurSel(0);
    ASSERT_EQ(watch.posts.size(), 2);
    EXPECT_FALSE(watch.posts.at(1).value("visbleflag").toBool());  // hidden by the first tap
}

TEST_F(Shell, ComingBackToThePhoneTabBringsAHiddenKeypadBack)
{
    KeypadWatch watch;
    panel->SetCurSel(1);
    EXPECT_EQ(shell->selectedIndex(), 1);
    panel->SetCurSel(0);
    // The tap that returns to the tab does not toggle, unlike a tap on a slot that is already
    // selected.
    EXPECT_TRUE(watch.posts.isEmpty());  // keypad shown: nothing to do

    // Hides the keypad from outside. The dial root hears this post and notes the new state, and
    // the watch hears it too, hence the clear() that follows.
    platform::NotificationCenter::defaultCenter()->postNotification("nfHideKeypadView002",
                                                                     QVariantMap{{"visbleflag", true}});
    watch.posts.clear();
    panel->SetCurSel(1);
    clock.advance(1000);
    panel->SetCurSel(0);
    ASSERT_EQ(watch.posts.size(), 1);
    EXPECT_FALSE(watch.posts.at(0).value("visbleflag").toBool());
    // The keypad comes back without animation, whereas the toggle by a second tap asks for one.
    EXPECT_FALSE(watch.posts.at(0).value("aniflag").toBool());
}

TEST_F(Shell, GroupSlotIgnoredWhileTheTypedNumberGuardIsSet)
{
    dial()->setPhoneNumberLangthFlag(true);
    // x = 200 lies in the third slot, the group tab. While the guard is set the selection stays on
    // the phone tab.
    QTest::mouseClick(panel, Qt::LeftButton, {}, QPoint(200, 20));
    EXPECT_EQ(panel->GetCurSel(), 0);
    QTest::mouseClick(panel, Qt::LeftButton, {}, QPoint(100, 20));  // contacts clears the guard
    EXPECT_EQ(panel->GetCurSel(), 1);
    EXPECT_FALSE(dial()->getPhoneNumberLengthFlag());
    QTest::mouseClick(panel, Qt::LeftButton, {}, QPoint(200, 20));
    EXPECT_EQ(panel->GetCurSel(), 2);
    EXPECT_TRUE(platform::Analytics::instance()->recorded().contains("event:VoxLinGroupChatClick"));
}

TEST_F(Shell, MoreTabMarksTheNewestKeytoneAndSkinAsSeen)
{
    auto *settings = UserInfoManager::sharedInstance();
    settings->saveNewKeytoneId(5);
    settings->saveNewSkinId(9);
    // Selecting the tab copies the newest ids over the old ones, so 5 and 9 count as seen from
    // then on.
    panel->SetCurSel(3);
    EXPECT_EQ(settings->getOldKeytoneId(), 5);
    EXPECT_EQ(settings->getOldSkinId(), 9);
}

TEST_F(Shell, RedDotsFollowTheSettings)
{
    auto *settings = UserInfoManager::sharedInstance();
    EXPECT_TRUE(panel->showRedDot());  // a fresh install has not seen the More news
    // The two flags have opposite senses: 1 in RedDotIcon removes the dot from More, while 1 in
    // ContactRedDotIcon shows the one on contacts.
    settings->saveRedDotIcon(1);
    settings->saveContactRedDotIcon(1);
    panel->refreshRedDot();
    // Polled instead of read at once, which leaves room for a refresh that finishes after
    // refreshRedDot() has returned.
    EXPECT_TRUE(testutil::waitUntil([&] { return !panel->showRedDot(); }));
    EXPECT_TRUE(panel->showContactRedDot());
}

TEST_F(Shell, GuideOverlayShowsOncePerInstallation)
{
    auto guides = [&] { return NavigationController::viewWithTag(shell, TabBarController::kGuideTag); };
    shell->showUserGuideViewByBgImageName("guide_dial.png", "DIALVIEW_NEEDSHOWUSERGUIDEVIEW", true);
    ASSERT_NE(guides(), nullptr);
    // Closes the guide, so that a null result below means no new one was made.
    delete guides();
    shell->showUserGuideViewByBgImageName("guide_dial.png", "DIALVIEW_NEEDSHOWUSERGUIDEVIEW", true);
    EXPECT_EQ(guides(), nullptr);
    // The guide stays away after this reset as well, so the note that it was shown has to outlast
    // it.
    platform::UserDefaults::resetForTesting();
    shell->showUserGuideViewByBgImageName("guide_dial.png", "DIALVIEW_NEEDSHOWUSERGUIDEVIEW", true);
    EXPECT_EQ(guides(), nullptr);

    // The contacts guide's extra button leads to the friend list.
    bool posted = false;
    QObject owner;
    platform::NotificationCenter::defaultCenter()->addObserver(&owner, "nfGotoVoxLinFriendView",
                                                               [&](const platform::Notification &) { posted = true; });
    shell->showUserGuideViewByBgImageName("guide_contacts.png", "CONTACTVIEW_NEEDSHOWUSERGUIDEVIEW", false);
    ASSERT_NE(guides(), nullptr);
    // QTest sends the click to the widget it is given and does not look for a child under the
    // point, so the button has to be found first.
    QWidget *target = shell->childAt(160, 130);
    ASSERT_NE(target, nullptr);
    QTest::mouseClick(target, Qt::LeftButton);
    EXPECT_TRUE(posted);
}

// In the app's window the strip lies along the window's bottom edge, as wide as the window, and each
// tab's screen fills what is above it; nothing is clipped, covered or dead.
TEST_F(Shell, EachTabFillsTheWindowAboveTheStrip)
{
    const QRect window = host->window()->rect();
    for (int tab = 0; tab < 4; ++tab) {
        SCOPED_TRACE(tab);
        panel->SetCurSel(tab);
        // Lets timers started by the tab change run out before the geometry is measured.
        clock.advance(1000);
        EXPECT_EQ(describeFaults(host->faults()), "");
        const QRect strip = host->inWindow(panel);
        EXPECT_TRUE(panel->isVisible());
        // QRect::bottom() and right() name the last pixel inside the rectangle, so equal values
        // mean flush edges.
        EXPECT_EQ(strip.bottom(), window.bottom());
        EXPECT_EQ(strip.left(), window.left());
        EXPECT_EQ(strip.right(), window.right());
        const QRect screen = host->inWindow(host->stack()->topViewController());
        const QWidget *bar = host->stack()->navigationBar();
        EXPECT_EQ(screen.left(), window.left());
        EXPECT_EQ(screen.right(), window.right());
        // Because bottom() is inclusive, the next free row is one further: a bar 44 pixels high at
        // the top ends at 43 and the screen starts at 44. Without a visible bar the screen starts
        // at the window's top edge.
        EXPECT_EQ(screen.top(), bar->isVisible() ? host->inWindow(bar).bottom() + 1 : window.top());
        EXPECT_EQ(screen.bottom() + 1, strip.top()) << "the screen and the strip must meet";
    }
    renderWidget(host->window(), QStringLiteral("TabBarController"));
}
