#include "app/AppWiring.h"

#include "settings/ReplaceKeyPadBgViewController.h"

#include <QDebug>
#include <QString>

#include <memory>

#include "account/AccountScreens.h"
#include "account/LoginBaseViewController.h"
#include "account/ProfileHooks.h"
#include "app/ContactDetailWiring.h"
#include "app/ContactGroupsWiring.h"
#include "app/ContactsWiring.h"
#include "app/DialSettingsWiring.h"
#include "app/DialerWiring.h"
#include "app/GroupTalkWiring.h"
#include "app/ProfileWiring.h"
#include "app/RosterWiring.h"
#include "app/SettingsWiring.h"
#include "app/T9Wiring.h"
#include "calls/CallControl.h"
#include "calls/CallPeerLookups.h"
#include "calls/CallingObject.h"
#include "calls/CallingUIHooks.h"
#include "calls/CallingUIView.h"
#include "calls/InComingUILocalNotificationShared.h"
#include "calls/LocalNotification.h"
#include "calls/PjSipObject.h"
#include "calls/SIPServerListManager.h"
#include "calls/SoundPlay.h"
#include "calls/VibratePlayManager.h"
#include "contacts/ContactHooks.h"
#include "contacts/ContactInfoHooks.h"
#include "contacts/ContactsList.h"
#include "contacts/ContactsView.h"
#include "core/CurrentInstanceSlots.h"
#include "core/HttpClient.h"
#include "core/MyLog.h"
#include "core/UserInfoManager.h"
#include "core/WebApiHooks.h"
#include "core/shell/AppServices.h"
#include "core/shell/ShellScreens.h"
#include "core/shell/TabBarController.h"
#include "core/shell/TabBarPanel.h"
#include "core/shell/VoxlAppDelegate.h"
#include "dialer/KeypadController.h"
#include "friends/FriendBirthdayTipsView.h"
#include "friends/RankInfoManager.h"
#include "friends/StrangerBL.h"
#include "friends/StrangerDAO.h"
#include "friends/screens/FriendListViewController.h"
#include "friends/screens/FriendOnlineView.h"
#include "grouptalk/GroupCallViewController.h"
#include "models/UserBaseInfo.h"
#include "platform/Dispatch.h"
#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"
#include "platform/VdirAddressBookStore.h"
#include "platform/webengine/WebEngineView.h"
#include "settings/DialConfigView.h"
#include "settings/MoreViewController.h"

namespace {

// How long the exit path waits for workers still finishing a cancelled request.
constexpr int kWorkerExitWaitMs = 5000;

// The SIP layer behind the application delegate's lifecycle; the call-event hub receives every call
// and conference event.
void installCallControl()
{
    auto &services = AppServices::instance();
    services.sipInit = [] { sipInit(CallingObject::sharedInstance()); };
    services.sipLogin = [] { sipLogin(); };
    services.sipBecomeActive = [] { sipBecomeActive(); };
    services.sipEnterBackground = [] { sipEnterBackground(); };
    services.sipEnterForeground = [] { sipEnterForeground(); };
    services.sipLogout = [] { sipLogout(); };
    services.sipUninit = [] { sipUninit(); };
    WebApiHooks::update([](WebApiHooks &hooks) { hooks.sipLogout = [] { sipLogout(); }; });
}

// The server configuration: fetched at the first background set-up, its new marks shown on the live
// tab strip.
void installServerConfiguration()
{
    AppServices::instance().upgrade = [] { CallingObject::sharedInstance()->upgrade(); };
    WebApiHooks::update([](WebApiHooks &hooks) {
        hooks.refreshRedDot = [] {
            if (auto *panel
                = CurrentInstanceSlots::current<TabBarPanel>(CurrentInstanceSlots::Slot::TabBarPanel))
                panel->refreshRedDot();
        };
    });
}

// The incoming-call and invitation notices while the app is not in front, taken back when the app
// comes to the front or answers from one.
void installCallNotices()
{
    PjSipObject::updateAlertHooks([](PjSipObject::AlertHooks &hooks) {
        hooks.startIncomingCall = [](const QString &user, const QString &name) {
            LocalNotification::sharedInstance()->startIncomingCall(user, name);
        };
        hooks.startGroupChatIncomingCall = [](const QString &inviter, const QString &groupId) {
            LocalNotification::sharedInstance()->startGroupChatIncomingCall(inviter, groupId);
        };
    });
    AppServices::instance().cancelTheInComingNotification
        = [] { InComingUILocalNotificationShared::instance()->cancelTheInComingNotification(); };
}

// The birthday greeting over the whole signed-in shell (its tab bar too), or the window when there is
// none. A flag left by a process that ended with the greeting up is cleared first.
// The friend screens: the list the link router and the contacts tab open, and what its rows and the
// online pop-up start. The web pages run on Qt WebEngine.
void installFriendScreens()
{
    platform::installWebEngineViews();
    ShellScreens::instance().friendListViewController = [] { return new FriendListViewController; };
    FriendListViewController::showFriendDetail() = [](ViewController *, const FriendInfoPtr &f) {
        const auto &open = ShellScreens::instance().openFriendContactByNumber;
        if (open && f->userBaseInfo())
            open(f->userBaseInfo()->phoneNum());
    };
    FriendOnlineViewController::startFreeCall() = [](const QString &, const QString &number) {
        if (const auto &call = ShellScreens::instance().startCall)
            call(number);
    };
}

void installBirthdayTips()
{
    FriendBirthdayTipsView::clearPlayingFlagAtStart();
    AppServices::instance().showFriendBirthdayTips = [] {
        QWidget *host
            = CurrentInstanceSlots::current<TabBarController>(CurrentInstanceSlots::Slot::TabBarController);
        if (host && !host->isVisible())
            host = nullptr;
        FriendBirthdayTipsView::showOver(host);
    };
}

// The usage counters: one login counted per day when the background data is set up.
void installFriendServices()
{
    AppServices::instance().addEventLogin
        = [] { RankInfoManager::sharedInstance()->addEventLogin(RankInfoManager::kEventLogin); };
}

// The device address book is the vCard folder of the home (or the one the settings name); what it
// cannot read goes to the application log.
void installAddressBook()
{
    platform::VdirAddressBookStore::Options options;
    options.log = [](const QString &line) {
        MyLog::sharedInstance()->printLogMsg(QStringLiteral("address book: ") + line);
    };
    platform::AddressBookStore::setInstance(std::make_shared<platform::VdirAddressBookStore>(
        platform::VdirAddressBookStore::defaultFolder(), std::move(options)));
}

// An incoming call rings and vibrates; answering, refusing, ending it or a volume key stops that.
void installRinging()
{
    installRingingAlertHooks();
    AppServices::instance().stopP2pCallSound = [] { SoundPlay::sharedInstance()->stopP2pCallSound(true); };
}

// The password error and the kick-off end at the login entry. On a kick-off the call screen closes
// first and the account is dropped without un-registering; the roster goes with the account.
void installAccountExit()
{
    auto &steps = MoreViewController::ExitSteps::instance();
    steps.sipLogout = [] { callIfSet(AppServices::instance().sipLogout); };
    steps.hideCallingUIView = [] {
        if (CallingUIView *screen = CallingUIView::sharedInstance())
            screen->hideCallingUIView();
    };
    steps.userDelQuietly = [] { sipUserDelQuietly(); };
    steps.accountDropped = [] { clearRosterAtLogout(); };
    AppServices::instance().logoutCurrentCount = [] { MoreViewController::logoutCurrentCount(); };
    CallingObjectHooks::instance().kickingCurrentCount = [] { MoreViewController::kickingCurrentCount(); };
}

void installCallHub()
{
    auto &hooks = CallingObjectHooks::instance();
    hooks.setPasswordErrorReLoginFlag
        = [](bool flag) { LoginBaseViewController::setPasswordErrorReLoginFlag(flag); };
    hooks.showFriendBirthdayTips = [] { callIfSet(AppServices::instance().showFriendBirthdayTips); };
}

// The two-party call screen: answered from the incoming-call notice, asked for by the lifecycle (the
// dial tab's call entry is the keypad's).
void installCallScreen()
{
    CallingUIHooks::instance().isInAddressBookByNumber = [](const QString &number) {
        const ContactsList *book = ContactsList::current();
        return book && book->isInAddressBookByNumber(number);
    };
    auto &services = AppServices::instance();
    services.onAutoAccept = [] { CallingUIView::onAutoAccept(); };
    services.hasLiveCallScreen = [] { return CallingUIView::sharedInstance() != nullptr; };
    CallScreenHooks::instance().p2pGroupChatAction = [] {
        if (CallingUIView *screen = CallingUIView::sharedInstance())
            screen->p2pGroupChatAction();
    };
}

template<typename Hook>
void noteIfUnset(QStringList &names, const char *table, const char *member, const Hook &hook)
{
    if (!hook)
        names.append(QLatin1String(table) + u'.' + QLatin1String(member));
}

} // namespace

void installAppHooks()
{
    SIPServerListManager::installWebLoginHook();
    installAddressBook();
    installAccountServices();
    installCallControl();
    installServerConfiguration();
    installFriendServices();
    installContactsServices();
    installT9Search();
    installContactDetail();
    installContactGroups();
    installRosterAndUploads();
    installRinging();
    installCallNotices();
    installBirthdayTips();
    installFriendScreens();
    installCallHub();
    installCallScreen();
    // After the call screen: the keypad takes over the call entry.
    installDialer();
    installDialSettings();
    installProfile();
    installGroupTalk();
    installSettingsScreens();
    installAccountExit();
}

QStringList unsetHookNames()
{
    QStringList names;
#define VOXLIN_HOOK(table, object, member) noteIfUnset(names, #table, #member, object.member)
    const AppServices &a = AppServices::instance();
    VOXLIN_HOOK(AppServices, a, sipInit);
    VOXLIN_HOOK(AppServices, a, sipLogin);
    VOXLIN_HOOK(AppServices, a, sipBecomeActive);
    VOXLIN_HOOK(AppServices, a, sipEnterBackground);
    VOXLIN_HOOK(AppServices, a, sipEnterForeground);
    VOXLIN_HOOK(AppServices, a, sipLogout);
    VOXLIN_HOOK(AppServices, a, sipUninit);
    VOXLIN_HOOK(AppServices, a, upgrade);
    VOXLIN_HOOK(AppServices, a, createHomeLocationLookup);
    VOXLIN_HOOK(AppServices, a, createSystemCallLog);
    VOXLIN_HOOK(AppServices, a, createAddressBook);
    VOXLIN_HOOK(AppServices, a, createFriendRoster);
    VOXLIN_HOOK(AppServices, a, markUserAsVip);
    VOXLIN_HOOK(AppServices, a, loadRosterWhenInit);
    VOXLIN_HOOK(AppServices, a, getAllRostersAgainFromServer);
    VOXLIN_HOOK(AppServices, a, addEventLogin);
    VOXLIN_HOOK(AppServices, a, uploadContact);
    VOXLIN_HOOK(AppServices, a, getPasswordErrorReLoginFlag);
    VOXLIN_HOOK(AppServices, a, setPasswordErrorReLoginFlag);
    VOXLIN_HOOK(AppServices, a, makeFeatureTour);
    VOXLIN_HOOK(AppServices, a, previewStopMusic);
    VOXLIN_HOOK(AppServices, a, previewPlayMusicOnPage2);
    VOXLIN_HOOK(AppServices, a, cancelTheInComingNotification);
    VOXLIN_HOOK(AppServices, a, onAutoAccept);
    VOXLIN_HOOK(AppServices, a, acceptGroupChat);
    VOXLIN_HOOK(AppServices, a, hasLiveCallScreen);
    VOXLIN_HOOK(AppServices, a, stopP2pCallSound);
    VOXLIN_HOOK(AppServices, a, refreshContactInfo);
    VOXLIN_HOOK(AppServices, a, showFriendBirthdayTips);
    VOXLIN_HOOK(AppServices, a, todayBirthdayFriendCount);
    VOXLIN_HOOK(AppServices, a, logoutCurrentCount);
    VOXLIN_HOOK(AppServices, a, makeLoginThemeUpdateView);

    const ShellScreens &s = ShellScreens::instance();
    VOXLIN_HOOK(ShellScreens, s, dialController);
    VOXLIN_HOOK(ShellScreens, s, contactsView);
    VOXLIN_HOOK(ShellScreens, s, groupTalkController);
    VOXLIN_HOOK(ShellScreens, s, moreViewController);
    VOXLIN_HOOK(ShellScreens, s, loginEntryViewController);
    VOXLIN_HOOK(ShellScreens, s, compareContactsChange);
    VOXLIN_HOOK(ShellScreens, s, moreGetUserinfo);
    VOXLIN_HOOK(ShellScreens, s, friendListViewController);
    VOXLIN_HOOK(ShellScreens, s, startCall);
    VOXLIN_HOOK(ShellScreens, s, openFriendContactByNumber);
    VOXLIN_HOOK(ShellScreens, s, openMorePage);

    const AccountScreens &c = AccountScreens::instance();
    VOXLIN_HOOK(AccountScreens, c, registController);
    VOXLIN_HOOK(AccountScreens, c, getPwdController);
    VOXLIN_HOOK(AccountScreens, c, getPwdFirstStepViewController);
    VOXLIN_HOOK(AccountScreens, c, countryCodeSelectViewController);
    VOXLIN_HOOK(AccountScreens, c, countryByCode);
    VOXLIN_HOOK(AccountScreens, c, threadUploadAllContact);
    VOXLIN_HOOK(AccountScreens, c, threadDiffContacts);
    VOXLIN_HOOK(AccountScreens, c, threadUploadAddContact);

    const WebApiHooks w = WebApiHooks::current();
    VOXLIN_HOOK(WebApiHooks, w, sipLogout);
    VOXLIN_HOOK(WebApiHooks, w, presentLoginController);
    VOXLIN_HOOK(WebApiHooks, w, takeSipServerList);
    VOXLIN_HOOK(WebApiHooks, w, refreshRedDot);
    VOXLIN_HOOK(WebApiHooks, w, friendCount);

    // isApplicationActive stays empty on purpose: the Qt application state decides.
    const PjSipObject::AlertHooks &alerts = PjSipObject::alertHooks();
    VOXLIN_HOOK(AlertHooks, alerts, stopRinging);
    noteIfUnset(names, "ReplaceKeyPadBgViewController", "onKeypadBgChange", ReplaceKeyPadBgViewController::onKeypadBgChange());
    VOXLIN_HOOK(AlertHooks, alerts, startVibrateAndPlaySound);
    VOXLIN_HOOK(AlertHooks, alerts, startIncomingCall);
    VOXLIN_HOOK(AlertHooks, alerts, startGroupChatIncomingCall);
    const GroupCallViews &groupCall = GroupCallViews::instance();
    VOXLIN_HOOK(GroupCallViews, groupCall, dialingView);
    VOXLIN_HOOK(GroupCallViews, groupCall, chatView);
    VOXLIN_HOOK(GroupCallViews, groupCall, logView);
    VOXLIN_HOOK(GroupCallViews, groupCall, presenter);
    VOXLIN_HOOK(GroupCallViews, groupCall, groupDetail);
    VOXLIN_HOOK(GroupCallViews, groupCall, memberDetail);
    VOXLIN_HOOK(GroupCallViews, groupCall, invitePicker);
    VOXLIN_HOOK(GroupCallViews, groupCall, setIdleTimerDisabled);
    VOXLIN_HOOK(GroupCallViews, groupCall, setProximityMonitoring);
    const PjSipObject::ConfHooks &conf = PjSipObject::confHooks();
    VOXLIN_HOOK(ConfHooks, conf, setLogText);
    const CallingObjectHooks &hub = CallingObjectHooks::instance();
    VOXLIN_HOOK(CallingObjectHooks, hub, callAlertExistsByNum);
    VOXLIN_HOOK(CallingObjectHooks, hub, addCallAlert);
    VOXLIN_HOOK(CallingObjectHooks, hub, currentDeviceSupportPhone);
    VOXLIN_HOOK(CallingObjectHooks, hub, systemCalling);
    VOXLIN_HOOK(CallingObjectHooks, hub, contactByNumber);
    VOXLIN_HOOK(CallingObjectHooks, hub, addOneContact);
    VOXLIN_HOOK(CallingObjectHooks, hub, friendReverseMatch);
    VOXLIN_HOOK(CallingObjectHooks, hub, groupNickName);
    VOXLIN_HOOK(CallingObjectHooks, hub, addOrInsertGroupChat);
    VOXLIN_HOOK(CallingObjectHooks, hub, startGroupChat);
    VOXLIN_HOOK(CallingObjectHooks, hub, endGroupChat);
    VOXLIN_HOOK(CallingObjectHooks, hub, hasGroupCallScreen);
    VOXLIN_HOOK(CallingObjectHooks, hub, userStatusChanged);
    VOXLIN_HOOK(CallingObjectHooks, hub, userEntedGroupChat);
    VOXLIN_HOOK(CallingObjectHooks, hub, haveLowVersionIDs);
    VOXLIN_HOOK(CallingObjectHooks, hub, haveNewSessionID);
    VOXLIN_HOOK(CallingObjectHooks, hub, inviteUserOver);
    VOXLIN_HOOK(CallingObjectHooks, hub, profileNickName);
    VOXLIN_HOOK(CallingObjectHooks, hub, profilePhoneNumber);
    VOXLIN_HOOK(CallingObjectHooks, hub, kickingCurrentCount);
    VOXLIN_HOOK(CallingObjectHooks, hub, setPasswordErrorReLoginFlag);
    VOXLIN_HOOK(CallingObjectHooks, hub, showFriendBirthdayTips);

    // What the call view and the notices look up in features still to come.
    const ContactHooks contacts = ContactHooks::current();
    VOXLIN_HOOK(ContactHooks, contacts, phoneNumberAttributionTo);
    VOXLIN_HOOK(ContactHooks, contacts, t9InitSearchData);
    VOXLIN_HOOK(ContactHooks, contacts, t9AddOneNewSearchItem);
    VOXLIN_HOOK(ContactHooks, contacts, t9ModifyOneSearchItem);
    VOXLIN_HOOK(ContactHooks, contacts, t9DeleteOneSearchItem);
    VOXLIN_HOOK(ContactHooks, contacts, dialUpdateCallRecord);
    VOXLIN_HOOK(ContactHooks, contacts, dialRerunKeypadSearch);
    VOXLIN_HOOK(ContactHooks, contacts, dialDeleteSearchItemByRecId);
    VOXLIN_HOOK(ContactHooks, contacts, contactsBuildTableContents);
    VOXLIN_HOOK(ContactHooks, contacts, contactsDeleteSearchResultsByRecId);
    VOXLIN_HOOK(ContactHooks, contacts, pushSelectContactsView);
    VOXLIN_HOOK(ContactHooks, contacts, oneKeyDialSetConfig);
    VOXLIN_HOOK(ContactHooks, contacts, exceptionNumbersChosen);
    VOXLIN_HOOK(ContactHooks, contacts, pushMessageGroupSend);
    VOXLIN_HOOK(ContactHooks, contacts, startGroupChat);
    VOXLIN_HOOK(ContactHooks, contacts, createGroupByMemberList);
    VOXLIN_HOOK(ContactHooks, contacts, pushInviteFriends);
    VOXLIN_HOOK(ContactHooks, contacts, contactsReloadCurrentGroup);
    VOXLIN_HOOK(ContactHooks, contacts, friendRecommendView);
    VOXLIN_HOOK(ContactHooks, contacts, contactsOnContactInfoShow);
    VOXLIN_HOOK(ContactHooks, contacts, friendNicknameByNumber);
    VOXLIN_HOOK(ContactHooks, contacts, linkContactToRoster);
    VOXLIN_HOOK(ContactHooks, contacts, uploadEditContactsIdArrays);
    VOXLIN_HOOK(ContactHooks, contacts, upOneContact);
    VOXLIN_HOOK(ContactHooks, contacts, upOneNewContact);
    const ContactInfoHooks &detail = ContactInfoHooks::instance();
    VOXLIN_HOOK(ContactInfoHooks, detail, systemCalling);
    VOXLIN_HOOK(ContactInfoHooks, detail, getLocalAndNetFriendInfoById);
    VOXLIN_HOOK(ContactInfoHooks, detail, makeContactGroupManage);
    VOXLIN_HOOK(ContactInfoHooks, detail, makeSelectContactsView);
    VOXLIN_HOOK(ContactInfoHooks, detail, buildTableContentsCollection);
    VOXLIN_HOOK(ContactInfoHooks, detail, playSaveMoneyAnima);
    VOXLIN_HOOK(ContactsViewHooks, ContactsViewHooks::instance(), shareViewController);
    const CallPeerLookups peers = CallPeerLookups::current();
    VOXLIN_HOOK(CallPeerLookups, peers, nameByPhoneNumber);
    VOXLIN_HOOK(CallPeerLookups, peers, bigImageByNumber);
    VOXLIN_HOOK(CallPeerLookups, peers, rosterFriendByVoxLinId);
    VOXLIN_HOOK(CallPeerLookups, peers, rosterFriendByPhoneNum);
    VOXLIN_HOOK(CallPeerLookups, peers, storedFriendByVoxLinId);
    VOXLIN_HOOK(CallPeerLookups, peers, numberCacheEntry);
    VOXLIN_HOOK(CallPeerLookups, peers, friendOfFriendById);
    VOXLIN_HOOK(CallPeerLookups, peers, saveStranger);
    VOXLIN_HOOK(CallPeerLookups, peers, strangerIdByNumber);
    VOXLIN_HOOK(CallPeerLookups, peers, userSetGroupName);
    const CallScreenHooks &screen = CallScreenHooks::instance();
    VOXLIN_HOOK(CallScreenHooks, screen, p2pGroupChatAction);
    VOXLIN_HOOK(CallScreenHooks, screen, proximityMonitorStart);
    VOXLIN_HOOK(CallScreenHooks, screen, proximityMonitorStop);
    const CallingUIHooks &history = CallingUIHooks::instance();
    VOXLIN_HOOK(CallingUIHooks, history, addCallRecord);
    VOXLIN_HOOK(CallingUIHooks, history, callRecordMessageIdExists);
    VOXLIN_HOOK(CallingUIHooks, history, callRecordCountByNum);
    VOXLIN_HOOK(CallingUIHooks, history, updateCallRecord);
    VOXLIN_HOOK(CallingUIHooks, history, hideCoveringViews);
    VOXLIN_HOOK(CallingUIHooks, history, isInAddressBookByNumber);
    VOXLIN_HOOK(CallingUIHooks, history, judgeEnableP2P2GroupChat);
    VOXLIN_HOOK(CallingUIHooks, history, stringWithUUID);
    VOXLIN_HOOK(CallingUIHooks, history, groupChatSessionID);
    VOXLIN_HOOK(CallingUIHooks, history, pushShareScreen);
    const KeypadHooks &keypad = KeypadHooks::instance();
    VOXLIN_HOOK(KeypadHooks, keypad, makeOneKeyDialConfigController);
    VOXLIN_HOOK(KeypadHooks, keypad, clearNumberInputBox);
    VOXLIN_HOOK(KeypadHooks, keypad, updateCallRecord);
    VOXLIN_HOOK(KeypadHooks, keypad, playKeyTone);
    VOXLIN_HOOK(KeypadHooks, keypad, restartKeyToneMelody);
    VOXLIN_HOOK(KeypadHooks, keypad, isUserRegistered);
    VOXLIN_HOOK(KeypadHooks, keypad, makeCallRecViewController);
    const ProfileHooks &profile = ProfileHooks::instance();
    VOXLIN_HOOK(ProfileHooks, profile, phoneNumberAttributionTo);
    const DialConfigView::Openers &dialConfig = DialConfigView::Openers::instance();
    VOXLIN_HOOK(DialConfigView::Openers, dialConfig, oneKeyDialConfig);
    VOXLIN_HOOK(DialConfigView::Openers, dialConfig, ipDialConfig);
    VOXLIN_HOOK(DialConfigView::Openers, dialConfig, modifyPassword);
    VOXLIN_HOOK(DialConfigView::Openers, dialConfig, matchAddressbook);
    const MoreViewController::ExitSteps &exit = MoreViewController::ExitSteps::instance();
    VOXLIN_HOOK(MoreViewController::ExitSteps, exit, sipLogout);
    VOXLIN_HOOK(MoreViewController::ExitSteps, exit, hideCallingUIView);
    VOXLIN_HOOK(MoreViewController::ExitSteps, exit, userDelQuietly);
    VOXLIN_HOOK(MoreViewController::ExitSteps, exit, accountDropped);
#undef VOXLIN_HOOK
    return names;
}

void logUnsetHooks()
{
    const QStringList names = unsetHookNames();
    const QString line = names.isEmpty()
        ? QStringLiteral("every hook is installed")
        : QStringLiteral("hooks not installed yet: %1").arg(names.join(QStringLiteral(", ")));
    // In the application log and on the console, where whoever starts the app sees it.
    MyLog::sharedInstance()->printLogMsg(line);
    qInfo().noquote() << line;
}

void stopWaitersAndTransfers()
{
    platform::beginShutdown();
    HttpClient::cancelAll();
}

bool shutDownApp()
{
    stopWaitersAndTransfers();
    VoxlAppDelegate::shutDown();
    CallingObject::shutDown();
    stopRosterAndUploads(kWorkerExitWaitMs);
    stopContactsServices();
    const bool workersEnded = platform::SerialQueue::joinRetired(kWorkerExitWaitMs);
    platform::PropertyList::flush();
    return workersEnded;
}

void storeSignInAccount(const QString &mobile, const QString &password)
{
    auto *settings = UserInfoManager::sharedInstance();
    settings->saveName(mobile, password);
    settings->savePwd(password);
    settings->saveCountryCode(QStringLiteral("0086"));
}
