// The single entry through which every screen calls a number: a free call to a friend or member, else
// the desktop's phone with the IP-dial rules; afterwards the cellular call's history row and prompts.
#pragma once

#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <functional>

#include "models/CallRecord.h"
#include "ui/AlertView.h"
#include "ui/ZuAlertView.h"
#include "platform/Hooks.h"

class ViewController;

// What the keypad reaches in screens built later; an unset hook is skipped.
struct KeypadHooks : HookTable<KeypadHooks>
{
    // The app calls every member on the GUI thread.
    // The one-key dial settings screen the not-set prompt opens over the dial tab.
    Hook<ViewController *()> makeOneKeyDialConfigController { this, "makeOneKeyDialConfigController" };
    // The dial screen: clear the typed number; reload its call history.
    Hook<void()> clearNumberInputBox { this, "clearNumberInputBox" };
    Hook<void()> updateCallRecord { this, "updateCallRecord" };
    // The key tone of the key with this tag, played on every tap.
    Hook<void(int tag)> playKeyTone { this, "playKeyTone" };
    // Finds the sounds the next key tone plays ahead of the key.
    Hook<void()> prepareKeyTone { this, "prepareKeyTone" };
    // The melody of the key tones starts again from its first note (the number was cleared).
    Hook<void()> restartKeyToneMelody { this, "restartKeyToneMelody" };
    // Whether the SIP account is registered now; taken as registered while unset.
    Hook<bool()> isUserRegistered { this, "isUserRegistered" };
    // The record detail screen of one history group (its record, number as shown and name).
    Hook<ViewController *(const CallRecord &record, const QString &number, const QString &name)>
        makeCallRecViewController { this, "makeCallRecViewController" };
};

class KeypadController : public QObject, public ZuAlertViewDelegate, public AlertViewDelegate
{
    Q_OBJECT
public:
    static constexpr int kInviteTag = 1;
    static constexpr int kAddContactTag = 2;
    static constexpr int kOneKeyTag = 1;

    static KeypadController *sharedInstance();
    // The number bar's dial button shows this text (the dial screen passes the typed number's home).
    static void setTelephoneNumAttribution(const QString &text);
    static void resetForTesting();
    ~KeypadController() override;

    void startCall(const QString &number);
    // A cellular call after the IP-dial rules (numbers of exactly four characters keep no prefix);
    // answers the dialled text.
    QString systemCalling(const QString &number);
    static void systemCall(const QString &number);
    static bool currentDeviceSupportPhone();
    static QString addIpConfigNum(const QString &number);
    static bool isNeedAddIpNumber(const QString &number);
    static QString getCallNumIpNumber(const QString &number, bool includeCustom);
    static bool numberPrefixIsContainedCountryCode(const QString &number);

    // One-key dial of key 1-9: calls the stored number and answers true, else shows the not-set prompt.
    bool oneKeyDial(const QString &digit);
    // The one-key not-set prompt for key `key`.
    void showAlert(const QString &key);
    // The end of a cellular call placed here ("nfCallStateDialing003"); runs on the thread that
    // reports it.
    void onAddCallRecordToDB(const QVariantMap &info);
    void updateCallRecordUI(bool ended);
    void viewHideZuAlert();

    QString rememberedNumber() const;
    ZuAlertView *pendingAlert() const { return m_pendingAlert; }
    int pendingAlertTag() const { return m_pendingTag; }

    void hideZuAlertViewIsChecked(ZuAlertView *alert, bool isChecked, int isSure) override;
    void alertViewClickedButtonAtIndex(AlertView *alert, int buttonIndex) override;

    // Who opens a free call (user id, number); nullptr restores the call screen.
    using FreeCallStarter = std::function<void(const QString &userId, const QString &number)>;
    static void setFreeCallStarterForTesting(FreeCallStarter starter);

    // The invitation SMS text: the service's configured text and address, else the built-in one.
    static QString invitationText();

private:
    KeypadController();
    static void startFreeCall(const QString &userId, const QString &number);
    void setRememberedNumber(const QString &number);
    static void armCallEndListener();
    void showPrompt(int tag, const QString &message);

    // Written by call starts on the GUI thread, read by the telephony thread at the call's end.
    mutable QMutex m_numberLock;
    QString m_rememberedNumber;
    QPointer<ZuAlertView> m_pendingAlert;
    int m_pendingTag = 0;
};
