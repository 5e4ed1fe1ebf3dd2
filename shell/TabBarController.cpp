#include "shell/TabBarController.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QPushButton>

#include <iterator>

#include "core/CurrentInstanceSlots.h"
#include "core/UserInfoManager.h"
#include "core/UserSession.h"
#include "shell/ShellScreens.h"
#include "platform/Analytics.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "ui/Image.h"

using CurrentInstanceSlots::Slot;

namespace {

// The tabs' root screens, in the strip's order.
struct TabRoot
{
    Hook<ViewController *()> ShellScreens::*maker;
    const char *name;
};
const TabRoot kTabRoots[] = {
    { &ShellScreens::dialController, "DialController" },
    { &ShellScreens::contactsView, "ContactsView" },
    { &ShellScreens::groupTalkController, "GroupTalkController" },
    { &ShellScreens::moreViewController, "MoreViewController" },
};

QEvent::Type buildTabEvent()
{
    static const auto type = QEvent::Type(QEvent::registerEventType());
    return type;
}

} // namespace

TabBarController::TabBarController(QWidget *parent)
    : ViewController(QStringLiteral("TabBarController"), parent)
    , m_stack(new QStackedWidget(this))
{
    CurrentInstanceSlots::set(Slot::TabBarController, this);
}

TabBarController::~TabBarController()
{
    CurrentInstanceSlots::clear(Slot::TabBarController, this);
}

void TabBarController::viewDidLoad()
{
    initMyViewControllers();
    initCustomTabBar();
    // The strip's dots for new friends and birthdays are the account's: they go with its session, and the
    // next account's roster and book raise its own. So do the screens pushed on the tabs.
    UserSession::instance().addHolder(
        this,
        [this] {
            auto *settings = UserInfoManager::sharedInstance();
            settings->saveContactRedDotIcon(0);
            settings->saveBirthdayRedDotIcon(0);
            if (m_panel)
                m_panel->refreshRedDot();
            // The next account starts on every tab's first screen, not where this one left it (a
            // settings page, a group's detail that names the previous account's data).
            for (int i = 0; i < m_tabs.size(); ++i) {
                if (m_tabBuilt.at(i))
                    m_tabs.at(i)->popToRootViewController(false);
            }
        },
        [this] {
            if (m_panel)
                m_panel->refreshRedDot();
        });
    // The strip starts on slot 0 already; selecting it through the strip would count as a second tap.
    setSelectedIndex(0);
}

void TabBarController::initMyViewControllers()
{
    // The tab on screen is built in the sign-in's hand-over; the other three follow, one per turn of the
    // event loop once the tabs have been painted, or at once when something reaches them first. Built
    // together, the four root screens held the GUI thread for up to 200 ms with a big address book.
    for (std::size_t i = 0; i < std::size(kTabRoots); ++i) {
        auto *nav = new NavigationController;
        m_tabs.append(nav);
        m_tabBuilt.append(false);
        m_stack->addWidget(nav);
        // A pushed screen may ask for the whole height.
        connect(nav, &NavigationStack::stackChanged, this, [this] { layoutChildren(); });
    }
    m_stack->setCurrentIndex(0);
    buildTab(0);
    buildNextTabLater();
}

void TabBarController::buildTab(int index)
{
    if (index < 0 || index >= m_tabs.size() || m_tabBuilt.at(index))
        return;
    m_tabBuilt[index] = true;
    const TabRoot &tab = kTabRoots[index];
    ViewController *root = ShellScreens::build(ShellScreens::instance().*tab.maker, QLatin1String(tab.name));
    m_tabs.at(index)->pushViewController(root, false);
}

void TabBarController::buildNextTabLater()
{
    // At low priority, behind the repaint the hand-over asked for: the tab on screen is drawn first.
    if (m_tabBuilt.contains(false))
        QCoreApplication::postEvent(this, new QEvent(buildTabEvent()), Qt::LowEventPriority);
}

void TabBarController::customEvent(QEvent *event)
{
    if (event->type() != buildTabEvent()) {
        ViewController::customEvent(event);
        return;
    }
    buildTab(int(m_tabBuilt.indexOf(false)));
    buildNextTabLater();
}

QList<NavigationController *> TabBarController::viewControllers()
{
    for (int i = 0; i < m_tabs.size(); ++i)
        buildTab(i);
    return m_tabs;
}

NavigationController *TabBarController::tabStack(int index)
{
    if (index < 0 || index >= m_tabs.size())
        return nullptr;
    buildTab(index);
    return m_tabs.at(index);
}

void TabBarController::initCustomTabBar()
{
    if (!m_panel) {
        m_panel = new TabBarPanel(this);
        m_panel->setDelegate(this);
        m_panel->AddTab(QStringLiteral("public_tabbar_icon_1_n.png"),
            QStringLiteral("public_tabbar_icon_down_1_h.png"), QStringLiteral("电话"));
        m_panel->AddTab(QStringLiteral("public_tabbar_icon_2_n.png"),
            QStringLiteral("public_tabbar_icon_2_h.png"), QStringLiteral("联系人"));
        m_panel->AddTab(QStringLiteral("public_tabbar_icon_4_n.png"),
            QStringLiteral("public_tabbar_icon_4_h.png"), QStringLiteral("群"));
        m_panel->AddTab(QStringLiteral("public_tabbar_icon_3_n.png"),
            QStringLiteral("public_tabbar_icon_3_h.png"), QStringLiteral("更多"));
        layoutChildren();
    } else {
        m_panel->SetCurSel(0);
    }
    auto *settings = UserInfoManager::sharedInstance();
    if (settings->getRedDotIcon() == 0)
        m_panel->setShowRedDot(true);
    if (settings->getContactRedDotIcon() == 1)
        m_panel->setShowContactRedDot(true);
}

void TabBarController::tabBarPanelClick(TabBarPanel *, int index)
{
    auto *settings = UserInfoManager::sharedInstance();
    switch (index) {
    case 1:
        ShellScreens::instance().compareContactsChange();
        break;
    case 2:
        platform::Analytics::instance()->event(QStringLiteral("VoxLinGroupChatClick"));
        break;
    case 3:
        settings->saveOldKeytoneId(settings->getNewKeytoneId());
        settings->saveOldSkinId(settings->getNewSkinId());
        break;
    default:
        break;
    }
    setSelectedIndex(index);
}

int TabBarController::selectedIndex() const
{
    return m_stack->currentIndex();
}

void TabBarController::setSelectedIndex(int index)
{
    if (index < 0 || index >= m_stack->count())
        return;
    buildTab(index);
    const int previous = m_stack->currentIndex();
    if (index == previous) {
        m_stack->setCurrentIndex(index);
        return;
    }
    // The screens on top of the two tabs learn that they leave and come back, as a push or pop tells
    // them; what a screen refreshes when it reappears runs on a tab switch too.
    auto topOf = [this](int i) -> ViewController * {
        return i >= 0 && i < m_tabs.size() ? m_tabs.at(i)->topViewController() : nullptr;
    };
    ViewController *leaving = topOf(previous);
    ViewController *coming = topOf(index);
    if (leaving)
        leaving->viewWillDisappear(false);
    if (coming)
        coming->viewWillAppear(false);
    const NavigationStack::FocusHandover focus(m_stack->currentWidget());
    m_stack->setCurrentIndex(index);
    focus.to(coming);
    layoutChildren();
    if (leaving)
        leaving->viewDidDisappear(false);
    if (coming)
        coming->didAppear(false);
}

QWidget *TabBarController::makeGuideButton(QWidget *overlay, const QRect &rect, std::function<void()> action)
{
    auto *button = new QPushButton(overlay);
    button->setGeometry(rect);
    button->setFlat(true);
    button->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
    connect(button, &QPushButton::clicked, overlay, [overlay, action] {
        overlay->deleteLater();
        if (action)
            action();
    });
    button->show();
    return button;
}

void TabBarController::showUserGuideViewByBgImageName(
    const QString &imageName, const QString &key, bool alignCenter)
{
    auto *defaults = platform::UserDefaults::standard();
    if (defaults->value(key).toInt() != 0)
        return;
    defaults->setValue(key, 1);
    defaults->synchronize();

    auto *overlay = new QWidget(this);
    overlay->setGeometry(rect());
    overlay->setObjectName(QStringLiteral("userGuide"));
    overlay->setProperty("voxlinViewTag", kGuideTag);
    auto *picture = new QLabel(overlay);
    const QPixmap pixmap = Image::builtinImageNamed(imageName);
    picture->setPixmap(pixmap);
    if (alignCenter) {
        const QSize size = pixmap.deviceIndependentSize().toSize();
        picture->setGeometry(
            QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size));
        picture->setScaledContents(true);
    } else {
        picture->setGeometry(overlay->rect());
        picture->setScaledContents(true);
    }
    makeGuideButton(overlay, overlay->rect(), nullptr);
    auto post = [](const char *name) {
        return [name] {
            platform::NotificationCenter::defaultCenter()->postNotification(QString::fromLatin1(name));
        };
    };
    if (key == QLatin1String("CONTACTVIEW_NEEDSHOWUSERGUIDEVIEW"))
        makeGuideButton(overlay, QRect(0, 100, 320, 60), post("nfGotoVoxLinFriendView"));
    else if (key == QLatin1String("CONTACTVIEWGOTOFRIEND_NEEDSHOWUSERGUIDEVIEW"))
        makeGuideButton(overlay, QRect(240, 127, 65, 65), post("nfGotoVoxLinFriendViewInfo"));
    else if (key == QLatin1String("CONTACTVIEWGOTONOFRIEND_NEEDSHOWUSERGUIDEVIEW"))
        makeGuideButton(overlay, QRect(80, 345, 165, 40), post("nfGotoInviteFriendView"));
    overlay->show();
    overlay->raise();
}

void TabBarController::hideUserGuideViewDialController()
{
    if (QWidget *guide = NavigationController::viewWithTag(this, kGuideTag))
        guide->hide();
}

void TabBarController::showUserGuideViewDialController()
{
    if (QWidget *guide = NavigationController::viewWithTag(this, kGuideTag))
        guide->show();
}

void TabBarController::reloginSuccessRefresh()
{
    if (CurrentInstanceSlots::get(Slot::MoreViewController))
        ShellScreens::instance().moreGetUserinfo();
}

void TabBarController::resizeEvent(QResizeEvent *event)
{
    ViewController::resizeEvent(event);
    layoutChildren();
}

void TabBarController::setTabBarPreFrame()
{
    layoutChildren();
    if (m_panel)
        m_panel->raise();
}

bool TabBarController::tabBarHidden() const
{
    const int index = m_stack->currentIndex();
    return index >= 0 && index < m_tabs.size() && m_tabs.at(index)->hidesBottomBar();
}

void TabBarController::layoutChildren()
{
    const bool hidden = tabBarHidden();
    const int stripHeight = m_panel && !hidden ? TabBarPanel::kHeight : 0;
    m_stack->setGeometry(0, 0, width(), height() - stripHeight);
    if (m_panel) {
        m_panel->setGeometry(0, height() - TabBarPanel::kHeight, width(), TabBarPanel::kHeight);
        m_panel->setVisible(!hidden);
    }
}
