// The routing half of the application delegate: pushed and local notifications, and the in-app link
// texts they carry, turned into a tab, a screen, a call or a page the desktop opens.
#include <QUrl>
#include <QUrlQuery>

#include "core/CommonHelpers.h"
#include "core/CurrentInstanceSlots.h"
#include "core/MyLog.h"
#include "core/StringCipher.h"
#include "core/UserInfoManager.h"
#include "shell/AppServices.h"
#include "shell/ShellScreens.h"
#include "shell/TabBarController.h"
#include "shell/TabBarPanel.h"
#include "shell/VoxlAppDelegate.h"
#include "platform/Analytics.h"
#include "platform/gui/AppLifecycle.h"
#include "platform/gui/DesktopLinks.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "ui/NavigationStack.h"

using CurrentInstanceSlots::Slot;

namespace {

// Wait between the tap on a friend's birthday notification and the push of the friend list.
constexpr int kFriendListDelayMs = 2000;
// Tab indexes, used both for the tab bar controller and for its panel, so the order of the two
// must stay the same.
constexpr int kPhoneTab = 0;
constexpr int kContactsTab = 1;
constexpr int kGroupTalkTab = 2;
constexpr int kMoreTab = 3;

// The pages of the More screen a link may open, by the link's whole text.
const std::pair<const char *, const char *> kMorePages[] = {
    { "ui://gd_anjysz", "goKeytoneViewController" },
    { "ui://gd_zthf", "goReplaceSkinViewController" },
    { "ui://gd_tysz", "goDialConfigView" },
    { "ui://gd_pptxl", "goMatchAddressbookView" },
    { "ui://gd_tjwh", "goShareViewController" },
    { "ui://gd_yhyjfk", "goFeedBackViewController" },
    { "ui://gd_gywh", "goAboutViewController" },
};

// The rest of the text after the first occurrence of marker; empty when it does not occur.
QString after(const QString &text, const QString &marker)
{
    // An absent marker and a marker at the very end both give an empty text, so callers that must
    // tell them apart test for the marker first.
    const qsizetype at = text.indexOf(marker);
    return at < 0 ? QString() : text.mid(at + marker.size());
}

// An empty slot, or a screen outside a navigation stack, is skipped, so this may run before the
// screens have been made.
void popSlotToRoot(Slot slot)
{
    auto *screen = CurrentInstanceSlots::current<ViewController>(slot);
    if (screen && screen->navigationController())
        screen->navigationController()->popToRootViewController(false);
}

void startCall(const QString &number)
{
    ShellScreens::instance().startCall(number);
}

} // namespace

// The single gate for links that leave the app: they arrive inside notifications, so only http,
// https and tel pass. A text such as "file:..." is refused with false, and the log gets its scheme
// but not the rest of the link.
bool VoxlAppDelegate::openExternalLink(const QString &link)
{
    const QUrl url(link.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != u"http" && scheme != u"https" && scheme != u"tel")) {
        MyLog::sharedInstance()->printLogMsg(
            QStringLiteral("link not handed to the desktop: scheme \"%1\"").arg(scheme));
        return false;
    }
    return platform::openDesktopUrl(url);
}

// Recognises the answer of a share app by the start of the link. The text is upper-cased first, so
// "qq123..." matches "QQ" whatever its case. False means the link is no share answer or lacks its
// result field, and then onResp is not called.
bool VoxlAppDelegate::openURL(const QUrl &url)
{
    const QString text = url.toString().toUpper();
    const QUrlQuery query(url);
    ShareResponse response;
    if (text.startsWith(u"QQ")) {
        if (!query.hasQueryItem(QStringLiteral("result")))
            return false;
        response.from = ShareResponse::From::QQ;
        response.result = query.queryItemValue(QStringLiteral("result"));
    } else if (text.startsWith(u"WB")) {
        response.from = ShareResponse::From::Weibo;
    } else {
        // WeChat answers on its own scheme, "wx" and the registered app id.
        if (!text.startsWith(u"WX") || !query.hasQueryItem(QStringLiteral("errcode")))
            return false;
        // A non-numeric errcode would convert to 0, which onResp counts as success, so the
        // conversion flag has to be checked. The sender is not set in this branch; it stays as
        // ShareResponse constructs it.
        bool ok = false;
        response.errorCode = query.queryItemValue(QStringLiteral("errcode")).toInt(&ok);
        if (!ok)
            return false;
    }
    onResp(response);
    return true;
}

void VoxlAppDelegate::onResp(const ShareResponse &response)
{
    // QQ reports its result as text and WeChat as a number, hence "0" in one case and 0 in the
    // other. Other values, such as a cancelled share, leave no trace here.
    switch (response.from) {
    case ShareResponse::From::QQ:
        if (response.result == u"0")
            platform::Analytics::instance()->event(QStringLiteral("Share_QQShareFinished"));
        break;
    case ShareResponse::From::WeChat:
        if (response.errorCode == 0) {
            platform::Analytics::instance()->event(QStringLiteral("Share_WxShareFinished"));
            UserInfoManager::sharedInstance()->saveShareDotIcon(1);
        }
        break;
    case ShareResponse::From::Weibo:
        break;
    }
}

void VoxlAppDelegate::didReceiveRemoteNotification(const QVariantMap &payload)
{
    // A payload without my_push gives an empty map, which then fails the href test, so no separate
    // check is needed.
    const QVariantMap myPush = payload.value(QStringLiteral("my_push")).toMap();
    if (!myPush.contains(QStringLiteral("href")))
        return;
    // An active app ignores the push; one in the background was opened by the user from it.
    if (platform::AppLifecycle::instance()->state() == platform::AppLifecycle::State::Active)
        return;
    pushViewControllerByUrl(myPush.value(QStringLiteral("href")).toString());
}

void VoxlAppDelegate::didReceiveLocalNotification(
    const platform::LocalNotification &notification, const QString &action)
{
    // An empty action means the notification itself was opened and no button chosen; its default
    // action then stands in.
    const QString chosen = action.isEmpty() ? notification.alertAction : action;
    MyLog::sharedInstance()->printLogMsg(
        QStringLiteral("local notification: %1 (%2)").arg(chosen, notification.alertBody));
    // The notification's own alertAction marks its kind, here "answer" for a ringing call, while
    // chosen holds what the user picked. Whatever is picked other than "refuse" answers the call.
    // The notification is cancelled first on both paths.
    if (notification.alertAction == u"接听") {
        platform::Notifier::instance()->cancelLocalNotification(notification.identifier);
        if (chosen == u"拒绝") {
            refuseByLocalNotif(notification);
            return;
        }
        // Answered now, not when the window is next activated: a desktop may keep the focus where it
        // was, and the call would ring on.
        autoCallByLocalNotif();
        groupChatAutoCallByLocalNotif();
        return;
    }
    // Of the remaining notifications only those with the "show" action lead anywhere; cmd then
    // selects the target, and an unknown or missing cmd falls through to ordinary link routing.
    if (notification.alertAction != u"显示")
        return;
    const QString url = notification.userInfo.value(QStringLiteral("url")).toString();
    const QString cmd = notification.userInfo.value(QStringLiteral("cmd")).toString();
    if (cmd == u"happy_birthday") {
        auto *defaults = platform::UserDefaults::standard();
        // The two flags are written before the tips are shown and mark the local notification, not
        // a message, as the trigger. They change even when an animation is already playing and the
        // tips are left out.
        defaults->setValue(QStringLiteral("MsgReceivedShowBirAnima"), 0);
        defaults->setValue(QStringLiteral("LocalNotificationShowBirAnima"), 1);
        if (defaults->value(QStringLiteral("BirthdayIsPlaying")).toInt() != 1)
            showBirthdayTips();
    } else if (cmd == u"friend_birthday") {
        pushLocalNotificationViewControllerByUrl(url);
    } else if (cmd == u"group_missed_call") {
        push2GroupTalkChat();
    } else {
        pushViewControllerByUrl(url);
    }
}

void VoxlAppDelegate::pushLocalNotificationViewControllerByUrl(const QString &url)
{
    // An exact comparison, unlike the contains tests of pushViewControllerByUrl: a link with
    // anything added is ignored.
    if (url != u"ui://friendlist")
        return;
    // The target stack is looked up when the timer fires, not now, so a change of tab or root
    // within the two seconds is respected.
    m_friendListTimer.start(kFriendListDelayMs, [this] { gotoFriendListView(); });
}

void VoxlAppDelegate::gotoFriendListView()
{
    NavigationStack *nav = nullptr;
    // Two null pointers compare equal, so the second test keeps a missing tab bar controller from
    // being used. Without the tab bar as root, the root itself is taken if it is a navigation
    // stack; otherwise nothing is pushed.
    if (m_root == m_tabBarController && m_tabBarController) {
        nav = m_tabBarController->selectedViewController();
    } else {
        nav = qobject_cast<NavigationStack *>(m_root.data());
    }
    if (!nav)
        return;
    ViewController *top = nav->topViewController();
    // Keeps a second notification from stacking another friend list on the one already on top.
    if (top && top->nibName() == u"FriendListViewController")
        return;
    if (ViewController *list = ShellScreens::instance().friendListViewController())
        nav->pushViewController(withBottomBarHidden(list), true);
}

void VoxlAppDelegate::popFeatureStacksToRoot()
{
    popSlotToRoot(Slot::ContactsView);
    popSlotToRoot(Slot::DialController);
    popSlotToRoot(Slot::MoreViewController);
}

void VoxlAppDelegate::selectTab(int index)
{
    if (!m_tabBarController)
        return;
    // The panel's highlight and the controller's shown page are separate states; setting just one
    // would leave the bar marking a different tab from the page on screen.
    if (TabBarPanel *panel = m_tabBarController->tabBarPanel())
        panel->SetCurSel(index);
    m_tabBarController->setSelectedIndex(index);
}

void VoxlAppDelegate::push2GroupTalkChat()
{
    // Popped first so that no detail screen is left open in the other tabs when the user returns
    // to them.
    popFeatureStacksToRoot();
    selectTab(kGroupTalkTab);
}

void VoxlAppDelegate::hideDialControllKeyboard()
{
    // Sent as a broadcast, so the delegate needs no pointer to the keypad. The observer looks the
    // keys up by these exact spellings.
    const QVariantMap flags { { QStringLiteral("visbleflag"), true }, { QStringLiteral("aniflag"), true } };
    platform::NotificationCenter::defaultCenter()->postNotification(
        QStringLiteral("nfHideKeypadView002"), flags);
}

// Routes a link text by the first family it contains, so the order of the tests decides when a
// text matches several: goto, phone, contacts, More, upgrade. The stacks are popped before the
// text is looked at, so even an empty or unknown link closes open detail screens.
void VoxlAppDelegate::pushViewControllerByUrl(const QString &url)
{
    popFeatureStacksToRoot();
    if (url.isEmpty())
        return;

    if (url.contains(u"goto://")) {
        openExternalLink(after(url, QStringLiteral("goto://")));
        return;
    }

    // The tab test spells "dail" while the call test spells "dial": a link must pass the first to reach
    // the second, and one text may carry both calls.
    if (url.contains(u"ui://dail") || url.contains(u"ui://bh")) {
        selectTab(kPhoneTab);
        if (url.contains(u"ui://dial?callto="))
            startCall(after(url, QStringLiteral("ui://dial?callto=")));
        if (url.contains(u"ui://bh?callto="))
            startCall(after(url, QStringLiteral("ui://bh?callto=")));
        return;
    }

    if (url.contains(u"ui://lxr")) {
        if (m_tabBarController)
            m_tabBarController->setSelectedIndex(kContactsTab);
        if (m_tabBarController && m_tabBarController->tabBarPanel())
            m_tabBarController->tabBarPanel()->SetCurSel(kContactsTab);
        hideDialControllKeyboard();
        const QString userMarker = QStringLiteral("ui://lxr_lxrxq?userid=");
        const QString mobileMarker = QStringLiteral("&mobile=");
        const qsizetype userAt = url.indexOf(userMarker);
        if (userAt < 0)
            return;
        const qsizetype idStart = userAt + userMarker.size();
        const qsizetype mobileAt = url.indexOf(mobileMarker, idStart);
        if (mobileAt < 0 || mobileAt == idStart)
            return;
        // The link carries the number encrypted. The decrypted text must still look like a dial
        // string, so a damaged link ends on the contacts tab without opening a contact.
        const QString number = cipher_decrypt_string(url.mid(mobileAt + mobileMarker.size()));
        if (number.isEmpty() || !is_dial_string(number))
            return;
        ShellScreens::instance().openFriendContactByNumber(number);
        return;
    }

    if (url.contains(u"ui://gd")) {
        selectTab(kMoreTab);
        hideDialControllKeyboard();
        for (const auto &[key, operation] : kMorePages) {
            if (url == QLatin1String(key)) {
                ShellScreens::instance().openMorePage(QString::fromLatin1(operation));
                break;
            }
        }
        return;
    }

    if (url.contains(u"ui://app_upgrade")) {
        const QString version = url_query_value(url, QStringLiteral("v"));
        // The running version is already the announced one: no badge and no download page.
        if (version == QStringLiteral(VOXLIN_BUNDLE_VERSION))
            return;
        auto *settings = UserInfoManager::sharedInstance();
        // Both flags are saved before the panel refreshes, since the refresh is what brings the
        // dots on screen up to date.
        settings->saveUpdateNewIcon(1);
        settings->saveRedDotIcon(0);
        if (auto *panel = CurrentInstanceSlots::current<TabBarPanel>(Slot::TabBarPanel))
            panel->refreshRedDot();
        // The address is escaped twice inside the link: "%252F" becomes "%2F" and then "/". The
        // result still has to pass the scheme test of openExternalLink.
        openExternalLink(percent_unescape_twice(url_query_value(url, QStringLiteral("f"))));
    }
}
