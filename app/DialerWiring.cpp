#include "app/DialerWiring.h"

#include <QCoreApplication>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include "account/ProfileHooks.h"
#include "calls/CallingObject.h"
#include "calls/CallingUIHooks.h"
#include "calls/SoundPlay.h"
#include "contacts/ContactHooks.h"
#include "contacts/ContactInfoHooks.h"
#include "core/CallGroupingSource.h"
#include "core/MyLog.h"
#include "shell/AppServices.h"
#include "shell/ShellScreens.h"
#include "dialer/CallAlertBL.h"
#include "dialer/CallNumBL.h"
#include "dialer/CallNumHome.h"
#include "dialer/CallRecDB.h"
#include "dialer/DialController.h"
#include "dialer/KeypadController.h"
#include "dialer/SystemCallLog.h"
#include "friends/screens/FriendOnlineView.h"
#include "friends/screens/RankViewController.h"
#include "platform/Dispatch.h"
#include "platform/UserDefaults.h"
#include "platform/gui/Telephony.h"
#include "settings/ReplaceKeyPadBgViewController.h"
#include "sip/CPjsua.h"
#include "ui/ModalAlert.h"

namespace {

// Objects that live as long as the application: owned by it, so they go before it does.
template<typename T>
void makeForTheApp()
{
    auto *object = new T;
    object->setParent(QCoreApplication::instance());
}

void writeCallRecord(const CallRecord &row)
{
    CallRecDB().addCallRecord(row);
    MyLog::sharedInstance()->printLogMsg(QStringLiteral("call history: %1 type %2, %3 s, group %4")
                                             .arg(row.phone)
                                             .arg(row.callType)
                                             .arg(row.seconds)
                                             .arg(row.groupID));
}

// Runs `step` on the live dial screen on the GUI thread; nothing without one.
void onDialScreen(std::function<void(DialController *)> step)
{
    platform::dispatch_main_async([step = std::move(step)] {
        if (DialController *dial = DialController::current())
            step(dial);
    });
}

void installDialScreen()
{
    ShellScreens::instance().dialController = []() -> ViewController * { return new DialController; };
    DialScreenHooks::instance().showOnlineFriends
        = [](QWidget *host, const QString &title, const QString &message, int keyWordLength,
              const QList<FriendInfoPtr> &online) {
              (new FriendOnlineView(title, message, keyWordLength, online))->show(host);
          };
    // Any thread: the history reloads on the GUI thread when it next runs its queue.
    auto updateCallRecord = [] { onDialScreen([](DialController *dial) { dial->updateCallRecord(); }); };
    auto &keypad = KeypadHooks::instance();
    keypad.clearNumberInputBox = [] { onDialScreen([](DialController *dial) { dial->clearNumberInputBox(); }); };
    keypad.updateCallRecord = updateCallRecord;
    keypad.restartKeyToneMelody = [] { SoundPlay::sharedInstance()->setMusicScoreSign(); };
    keypad.isUserRegistered = [] {
        CPjsua *sua = CPjsua::existingInstance();
        return sua && sua->isUserRegistered();
    };
    // A keypad background chosen in the skin page shows behind the dial keypad at once.
    KeypadBgHooks::instance().onKeypadBgChange
        = [] { onDialScreen([](DialController *dial) { dial->onKeypadBgChange(); }); };
    CallingUIHooks::instance().updateCallRecord = updateCallRecord;
    auto &hooks = ContactHooks::instance();
    hooks.dialUpdateCallRecord = updateCallRecord;
    hooks.dialRerunKeypadSearch = [] {
        onDialScreen([](DialController *dial) {
            dial->dialNumberChange(dial->getPhoneNumber());
            dial->prepareFirstKeys();
        });
    };
    hooks.dialDeleteSearchItemByRecId = [](int rcdId) {
        onDialScreen([rcdId](DialController *dial) { dial->deleteSearchItemByRecId(rcdId); });
    };
}

} // namespace

void installDialer()
{
    CallGroupingSource::setInstance(std::make_shared<CallRecGroupingSource>());
    // The rank page's outgoing-call figures are the call history's.
    auto &rank = RankHooks::instance();
    rank.allCallsCount = [] { return CallRecDB().getNotUseIpPhoneNumCount(); };
    rank.weekCallsCount = [] { return CallRecDB().getNotUseIpPhoneNumCountIn7Day(); };
    auto &services = AppServices::instance();
    services.createHomeLocationLookup = [] { makeForTheApp<CallNumHome>(); };
    services.createSystemCallLog = [] { makeForTheApp<SystemCallLog>(); };
    ShellScreens::instance().startCall = [](const QString &number) {
        // The call screen's money-saved notice tells calls from the dial tab by this mark.
        platform::UserDefaults::standard()->setValue(
            QStringLiteral("CURRENTDIALVIEW"), QStringLiteral("DialController"));
        KeypadController::sharedInstance()->startCall(number);
    };

    installDialScreen();
    // A phone call's confirmation is the app's own alert (呼叫/取消), over the window like every other
    // question, and it goes with the session that asked.
    platform::Telephony::instance()->setPromptConfirmer(
        [](const QString &number, std::function<void(bool)> answer) {
            ModalAlert::askWithCancelWithButtons(nullptr, number, QStringLiteral("取消"),
                { QStringLiteral("呼叫") }, [answer = std::move(answer)](int index) {
                    if (answer)
                        answer(index == 1);
                });
        });

    auto &history = CallingUIHooks::instance();
    history.addCallRecord = writeCallRecord;
    history.callRecordMessageIdExists
        = [](const QString &id) { return CallRecDB().getCallRecordMessageIdExists(id); };
    history.callRecordCountByNum
        = [](const QString &number) { return CallRecDB().getCallRecordByNum(number); };
    // A call screen coming up hides the keypad's after-call prompt (the dial tab's menus and overlay
    // join when that screen lands).
    history.hideCoveringViews = [] {
        KeypadController::sharedInstance()->viewHideZuAlert();
        if (DialController *dial = DialController::current())
            dial->hideMenu();
    };
    ContactInfoHooks::instance().playSaveMoneyAnima = &DialController::playSaveMoneyAnima;

    auto &hub = CallingObjectHooks::instance();
    hub.callAlertExistsByNum
        = [](const QString &number) { return CallAlertBL().getCallAlertExistsByNum(number); };
    hub.addCallAlert = [](const QString &number) { CallAlertBL().addCallAlert(number); };
    hub.currentDeviceSupportPhone = [] { return KeypadController::currentDeviceSupportPhone(); };
    hub.systemCalling
        = [](const QString &number) { KeypadController::sharedInstance()->systemCalling(number); };
    ContactInfoHooks::instance().systemCalling
        = [](const QString &number) { KeypadController::sharedInstance()->systemCalling(number); };

    // The own profile's region row shows the own number's home location.
    ProfileHooks::instance().phoneNumberAttributionTo
        = [](const QString &number) { return CallNumBL().phoneNumberAttributionTo(number); };
    auto &hooks = ContactHooks::instance();
    hooks.phoneNumberAttributionTo
        = [](const QString &number) { return CallNumBL().phoneNumberAttributionTo(number); };
}
