#include "app/SettingsWiring.h"

#include <QByteArray>
#include <QSet>

#include "account/ModifyPWDViewController.h"
#include "calls/CallingUIHooks.h"
#include "calls/KeyMusicObject.h"
#include "contacts/ContactHooks.h"
#include "contacts/ContactTipsView.h"
#include "contacts/ContactsView.h"
#include "shell/NavigationController.h"
#include "shell/AppServices.h"
#include "shell/ShellScreens.h"
#include "shell/TabBarController.h"
#include "shell/VoxlAppDelegate.h"
#include "dialer/KeypadController.h"
#include "friends/screens/FriendListViewController.h"
#include "friends/screens/FriendOnlineView.h"
#include "friends/screens/MatchAddressbookView.h"
#include "platform/ShareService.h"
#include "platform/UserDefaults.h"
#include "settings/DialConfigView.h"
#include "settings/FeedBackViewController.h"
#include "settings/FriendRecommendView.h"
#include "settings/HelpForSoftware.h"
#include "settings/KeytoneViewController.h"
#include "settings/LoginThemeUpdateView.h"
#include "settings/MessageGroupSendViewController.h"
#include "settings/MoreViewController.h"
#include "settings/ReplaceSkinViewController.h"
#include "settings/ShareViewController2.h"
#include "ui/NavigationStack.h"
#include "ui/ZuScrollerView.h"

namespace {

NavigationStack *stackOf(QWidget *from)
{
    for (QWidget *w = from; w; w = w->parentWidget()) {
        if (auto *stack = qobject_cast<NavigationStack *>(w))
            return stack;
        if (auto *screen = qobject_cast<ViewController *>(w); screen && screen->navigationController())
            return screen->navigationController();
    }
    return nullptr;
}

// The navigation stack of the tab on screen.
NavigationStack *visibleStack()
{
    TabBarController *tabs = VoxlAppDelegate::sharedInstance()->tabBarController();
    return tabs ? tabs->selectedViewController() : nullptr;
}

void push(NavigationStack *stack, ViewController *screen)
{
    if (stack)
        stack->pushViewController(withBottomBarHidden(screen), true);
    else
        delete screen;
}

void pushShare(QWidget *from)
{
    push(stackOf(from), new ShareViewController2);
}

// The online-friends pop-up shows the share page modally, in a navigation controller of its own.
void presentShare()
{
    NavigationStack *over = visibleStack();
    if (!over)
        return;
    auto *page = new ShareViewController2;
    page->setIsPresent(true);
    over->presentViewController(new NavigationController(page));
}

// Trying the share screens by hand: VOXLIN_SHARE_CLIENTS="wechat,qq,weibo" plays those clients installed.
void installShareClients()
{
    const QByteArray names = qgetenv("VOXLIN_SHARE_CLIENTS").toLower();
    if (names.isEmpty())
        return;
    using Client = platform::ShareService::Client;
    QSet<Client> installed;
    if (names.contains("wechat"))
        installed.insert(Client::WeChat);
    if (names.contains("qq"))
        installed.insert(Client::QQ);
    if (names.contains("weibo"))
        installed.insert(Client::Weibo);
    static platform::StandInShareService clients(installed);
    platform::ShareService::setInstance(&clients);
}

} // namespace

void installSettingsScreens()
{
    installShareClients();
    CallingUIHooks::instance().pushShareScreen = [] { push(visibleStack(), new ShareViewController2); };
    auto &hooks = ContactHooks::instance();
    hooks.pushInviteFriends = [](QWidget *from) { pushShare(from); };
    // The contacts tab's invitation: the SMS screen with its tip bar, until the user closed it for good.
    hooks.friendRecommendView = [](QWidget *from) {
        auto *screen = new FriendRecommendView;
        push(stackOf(from), screen);
        if (platform::UserDefaults::standard()->value(ContactTipsView::closedKey()).toString() != u"1")
            screen->addTipsView();
    };
    hooks.pushMessageGroupSend = [](QWidget *from, const QStringList &numbers, const QString &firstName) {
        push(stackOf(from), new MessageGroupSendViewController(numbers, firstName));
    };
    ContactsViewHooks::instance().shareViewController = [] { return new ShareViewController2; };
    FriendListHooks::instance().openInvite = [](ViewController *from) { pushShare(from); };
    FriendOnlineHooks::instance().openInvite = [] { presentShare(); };
    AppServices::instance().makeLoginThemeUpdateView
        = [](QWidget *window) -> QWidget * { return new LoginThemeUpdateView(window); };
    // The More tab and the pages its routes open.
    auto &shell = ShellScreens::instance();
    shell.moreViewController = [] { return new MoreViewController; };
    shell.moreGetUserinfo = [] {
        if (MoreViewController *more = MoreViewController::current())
            more->getUserinfo();
    };
    shell.openMorePage = [](const QString &operation) {
        if (MoreViewController *more = MoreViewController::current())
            more->openPage(operation);
    };
    // The dial banner's skin button pushes the page on the visible stack, unless it is already there.
    auto &banner = ZuScrollerView::Openers::instance();
    banner.skinPage = [] {
        ReplaceSkinViewController *page = ReplaceSkinViewController::sharedInstance();
        if (!page->navigationController())
            push(visibleStack(), page);
    };
    // The general settings page; the password change is reached through it.
    auto &dialConfig = DialConfigView::Openers::instance();
    dialConfig.matchAddressbook = [] { return new MatchAddressbookView; };
    dialConfig.modifyPassword = [] { return new ModifyPWDViewController; };
    dialConfig.oneKeyDialConfig
        = []() -> ViewController * { return KeypadHooks::instance().makeOneKeyDialConfigController(); };
    // The dial banner's keytone button pushes the keytone page on the visible stack.
    banner.keytonePage = [] { push(visibleStack(), new KeytoneViewController); };
    // Every key the dial pad taps plays the user's keytone.
    KeypadHooks::instance().playKeyTone = [](int keyTag) { KeyMusicObject().playKeySoundWithConfig(keyTag); };
    KeypadHooks::instance().prepareKeyTone = [] { KeyMusicObject().prepareKeySounds(); };
}
