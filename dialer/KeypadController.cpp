/*
 * Decides how a dialled number goes out, as a free call or through the phone, and follows up when
 * the call ends. On the way to the phone, the IP settings may put a prefix before the number. The
 * number is remembered until the call-ended notification arrives, which carries only the time and
 * length; the handler joins the two into a call record. It then refreshes the dialler on the main
 * queue and may offer to invite the person or to save the number as a contact. The observer is
 * registered in the constructor, so the instance must exist before a call ends.
 */
#include "dialer/KeypadController.h"

#include <QMutexLocker>

#include <memory>
#include <mutex>
#include <vector>

#include "calls/CallingUIView.h"
#include "contacts/ContactsList.h"
#include "contacts/SystemContactOperate.h"
#include "core/CommonHelpers.h"
#include "core/CurrentInstanceSlots.h"
#include "core/DeviceHardwareInfo.h"
#include "core/MyLog.h"
#include "core/UserInfoManager.h"
#include "shell/VoxlAppDelegate.h"
#include "dialer/CallAlertBL.h"
#include "dialer/CallNumBL.h"
#include "dialer/CallRecDB.h"
#include "dialer/DialController.h"
#include "dialer/KeypadView.h"
#include "dialer/ExceptionNumBL.h"
#include "dialer/IpDialNumController.h"
#include "friends/FriendList.h"
#include "friends/RankInfoManager.h"
#include "friends/StrangerBL.h"
#include "platform/Dispatch.h"
#include "platform/NetworkMonitor.h"
#include "platform/NotificationCenter.h"
#include "platform/gui/Telephony.h"
#include "ui/NavigationStack.h"
#include "ui/QvProgressHUD.h"
#include "ui/SystemSmsOperate.h"
#include "ui/ViewController.h"

namespace {

std::mutex g_instanceMutex;
KeypadController *g_keypad = nullptr;
KeypadController::FreeCallStarter g_freeCallStarter;

const QString kCallEnded = QStringLiteral("nfCallStateDialing003");
// Where the invitation points when the service configured no text of its own.
const QString kMobileSite = QStringLiteral("http://m.voxlin.com");

// Missing settings and a missing key both give an empty string, so callers can test a switch with
// isEmpty alone.
QString configValue(const std::optional<QVariantMap> &config, const char *key)
{
    return config ? config->value(QLatin1String(key)).toString() : QString();
}

// Falls back to the number itself when there is no contact list or no match, so prompts and
// records still have something to show.
QString nameFor(const QString &number)
{
    const ContactsList *book = ContactsList::current();
    const QString name = book ? book->getNameByPhoneNumber(number) : QString();
    return name.isEmpty() ? number : name;
}

} // namespace

KeypadController::KeypadController()
{
    platform::NotificationCenter::defaultCenter()->addObserver(
        this, kCallEnded, [this](const platform::Notification &note) { onAddCallRecordToDB(note.userInfo); });
}

KeypadController::~KeypadController()
{
    platform::NotificationCenter::defaultCenter()->removeObserver(this);
}

KeypadController *KeypadController::sharedInstance()
{
    // The lock covers both the test and the creation, so two threads asking at once get the same
    // instance.
    std::lock_guard lock(g_instanceMutex);
    if (!g_keypad)
        g_keypad = new KeypadController;
    return g_keypad;
}

void KeypadController::setTelephoneNumAttribution(const QString &text)
{
    if (auto *dial = qobject_cast<DialController *>(CurrentInstanceSlots::get(CurrentInstanceSlots::Slot::DialController)))
        if (TelephoneNumberAttributionView *bar = dial->numberBar())
            bar->setDailbuttonTitle(text);
}

void KeypadController::resetForTesting()
{
    std::lock_guard lock(g_instanceMutex);
    // The prompt is hidden while its delegate still exists; the instance is deleted after that,
    // and the next sharedInstance call builds a new one.
    if (g_keypad && g_keypad->m_pendingAlert)
        g_keypad->m_pendingAlert->hide();
    delete g_keypad;
    g_keypad = nullptr;
}

QString KeypadController::rememberedNumber() const
{
    // Setter and getter share this lock and the getter returns a copy, so a reader cannot see a
    // half-written string.
    QMutexLocker lock(&m_numberLock);
    return m_rememberedNumber;
}

void KeypadController::setRememberedNumber(const QString &number)
{
    QMutexLocker lock(&m_numberLock);
    m_rememberedNumber = number;
}

void KeypadController::setFreeCallStarterForTesting(FreeCallStarter starter)
{
    g_freeCallStarter = std::move(starter);
}

void KeypadController::startFreeCall(const QString &userId, const QString &number)
{
    // An empty starter means the real call screen, so a test can restore normal behaviour by
    // setting an empty function.
    if (g_freeCallStarter)
        g_freeCallStarter(userId, number);
    else
        CallingUIView::startP2pCall(userId, number, CallingUIView::kOutgoing);
}

bool KeypadController::currentDeviceSupportPhone()
{
    return platform::Telephony::instance()->canDial();
}

void KeypadController::startCall(const QString &rawNumber)
{
    const QString number = rawNumber.isNull() ? QString(QLatin1String("")) : rawNumber;
    const bool canPhone = currentDeviceSupportPhone();
    const FriendInfoPtr rosterFriend = FriendList::sharedInstance()->getFriendByPhoneNum(number);
    // A device without a phone can still make free calls, so the alert appears only when the
    // number belongs to neither a friend nor another member.
    if (!canPhone && !rosterFriend && StrangerBL().checkVoxlinIDExist(number).isEmpty()) {
        auto *alert = new AlertView(QvProgressHUD::promptTitle(), QStringLiteral("您的设备不支持打电话功能"),
            nullptr, QStringLiteral("知道了"));
        alert->show();
        return;
    }
    if (number.size() <= 2) {
        // One ASCII digit is a one-key dial; empty and two-character input does nothing. The bound
        // of 128 is needed because isDigit also accepts digits of other scripts.
        if (number.size() == 1 && number.at(0).isDigit() && number.at(0).unicode() < 128)
            oneKeyDial(number);
        return;
    }
    if (!is_dial_string(number))
        return;
    // Outside the friend list, a member found by number gets a free call and anyone else goes
    // through the phone. This branch does not look at the network.
    if (!rosterFriend) {
        const QString memberId = StrangerBL().checkVoxlinIDExist(number);
        if (!memberId.isEmpty())
            startFreeCall(memberId, number);
        else
            systemCalling(number);
        setRememberedNumber(number);
    } else if (!platform::NetworkMonitor::instance()->isReachable()) {
        systemCalling(number);
    } else {
        const QString kind = network_type_name();
        // For a friend, the setting decides whether 2g and 3g may carry a free call. Any other
        // network kind, once reachable, takes the free call without asking the setting.
        const bool cellularFree = UserInfoManager::sharedInstance()->getCallOf3GStatusSetting();
        if (kind == QLatin1String("2g") && !cellularFree) {
            systemCalling(number);
        } else if (kind == QLatin1String("3g") && !cellularFree) {
            systemCalling(number);
            return;
        } else {
            startFreeCall(rosterFriend->voxlinId(), number);
            setRememberedNumber(number);
        }
    }
    RankInfoManager::sharedInstance()->addEventDial(RankInfoManager::kEventDial);
}

bool KeypadController::oneKeyDial(const QString &digit)
{
    const auto config = UserInfoManager::sharedInstance()->getOneKeyConfig();
    if (config) {
        const QStringList entry = config->value(digit).toStringList();
        // The number is the second element of the stored entry, so a shorter list counts as not
        // configured and leads to the prompt.
        if (config->contains(digit) && entry.size() >= 2) {
            sharedInstance()->startCall(entry.at(1));
            return true;
        }
    }
    showAlert(digit);
    return false;
}

void KeypadController::showAlert(const QString &key)
{
    auto *alert = new AlertView(QStringLiteral("设置一键拨号"),
        QStringLiteral("%1键尚未设置一键拨号，现在设置？").arg(key), this, QStringLiteral("取消"),
        { QStringLiteral("确定") });
    alert->setProperty("tag", kOneKeyTag);
    alert->show();
}

void KeypadController::alertViewClickedButtonAtIndex(AlertView *alert, int buttonIndex)
{
    // Index 1 is the confirm button, after cancel at 0. The tag keeps answers to other alerts from
    // opening the one-key settings.
    if (alert->property("tag").toInt() != kOneKeyTag || buttonIndex != 1)
        return;
    const auto &make = KeypadHooks::instance().makeOneKeyDialConfigController;
    auto *dial = CurrentInstanceSlots::current<ViewController>(CurrentInstanceSlots::Slot::DialController);
    NavigationStack *navigation = dial ? dial->navigationController() : nullptr;
    // The screen comes from a hook and is pushed on the dialler's navigation stack; if either is
    // absent, the tap has no effect.
    if (make && navigation)
        navigation->pushViewController(withBottomBarHidden(make()), true);
}

void KeypadController::armCallEndListener()
{
    if (VoxlAppDelegate *app = VoxlAppDelegate::sharedInstance())
        app->setShouldListenerSystemCalling(true);
}

QString KeypadController::systemCalling(const QString &rawNumber)
{
    // Four-character numbers skip the IP rules and are dialled as they are. What is remembered and
    // returned is the number actually dialled, prefix included.
    const QString number = rawNumber.size() == 4 ? rawNumber : addIpConfigNum(rawNumber);
    auto *phone = platform::Telephony::instance();
    if (UserInfoManager::sharedInstance()->getDialSetting())
        phone->dialWithPrompt(number);
    else
        phone->dial(number);
    setRememberedNumber(number);
    armCallEndListener();
    return number;
}

// Unlike systemCalling, this ignores the dial-prompt setting and applies the IP rules to numbers
// of every length.
void KeypadController::systemCall(const QString &rawNumber)
{
    const QString number = addIpConfigNum(rawNumber);
    platform::Telephony::instance()->dial(number);
    sharedInstance()->setRememberedNumber(number);
    armCallEndListener();
}

bool KeypadController::numberPrefixIsContainedCountryCode(const QString &number)
{
    return number.startsWith(QStringLiteral("00")) || number.startsWith(QStringLiteral("+86"))
        || number.startsWith(QStringLiteral("0086"));
}

QString KeypadController::getCallNumIpNumber(const QString &number, bool includeCustom)
{
    QString prefix(QLatin1String(""));
    // A known carrier prefix has five digits, so a number of four or fewer is answered with an
    // empty string without a lookup.
    if (number.size() <= 4)
        return prefix;
    IpDialNumController::numberIsIpNumber(number.left(5), &prefix, includeCustom);
    return prefix;
}

bool KeypadController::isNeedAddIpNumber(const QString &number)
{
    const auto config = UserInfoManager::sharedInstance()->getIpConfig();
    // A missing key counts as consent; only a key that is present with a value other than "Yes"
    // turns the prefix off. That is why contains is tested separately from the value.
    if (config && config->contains(QStringLiteral("IPNUM_Custom_UserIP"))
        && configValue(config, "IPNUM_Custom_UserIP") != QLatin1String("Yes"))
        return false;
    if (numberPrefixIsContainedCountryCode(number))
        return false;
    if (!CallRecDB().getIpDialFlag(number).isEmpty())
        return false;
    // Looks for the carriers' prefixes only. A number already starting with "17951" is refused
    // here, so it does not get a second prefix.
    return getCallNumIpNumber(number, false).isEmpty();
}

// The called city without the carrier word that mobile locations carry ("深圳移动"), so that it can
// equal a city picked in the region picker.
static QString withoutCarrier(QString city)
{
    for (const char16_t *carrier : { u"移动", u"联通", u"电信" }) {
        // Each carrier word is two characters long, which is what chopped(2) relies on; a word of
        // another length would need its own count. A city without such an ending is returned
        // unchanged.
        if (city.endsWith(QStringView(carrier)))
            return city.chopped(2);
    }
    return city;
}

// Returns the number unchanged as soon as one rule speaks against a prefix: automatic dialling
// off, an exception number, a call within the own region, or no prefix stored. Otherwise
// isNeedAddIpNumber has the last word. With "17951" stored and nothing against it, "075512345678"
// becomes "17951075512345678".
QString KeypadController::addIpConfigNum(const QString &number)
{
    const auto config = UserInfoManager::sharedInstance()->getIpConfig();
    if (configValue(config, "AUTOMATIC_IP_DIAL").isEmpty())
        return number;
    std::vector<ConfigNotUsePhoneNumPtr> exceptions;
    ExceptionNumBL().getAllNotUseIpPhoneNum(exceptions);
    for (const auto &exception : exceptions) {
        // Exceptions match the full number as dialled, so the same number written with a country
        // code is not covered by the entry.
        if (exception->phoneNum == number)
            return number;
    }
    if (!configValue(config, "LONGTRIP_IP_DIAL").isEmpty()) {
        const CallNumBL home;
        // The mobile lookup goes first and the fixed-line lookup fills in when it finds nothing;
        // the city may still be empty after both.
        QString city = home.getCityByChinaMobileNumber(number);
        if (city.isEmpty())
            city = home.GetFixedNumHome(number);
        city = withoutCarrier(city);
        const QString own = configValue(config, "CITY_IP_DIAL");
        if (!own.isEmpty()) {
            const QStringList parts = own.split(u'-');
            // The own region is stored as two parts joined by "-". With "广东-深圳" stored, a called
            // city "深圳移动" is cut to "深圳", equals the second part, and the number stays without a
            // prefix. An unknown city does not count as a match.
            if (parts.size() > 1 && !city.isEmpty() && (city == parts.at(1) || city == parts.at(0)))
                return number;
            if (is_short_or_local_number(number))
                return number;
        }
    }
    const QString prefix = configValue(config, "IPNUM_Custom_IP_DIAL");
    if (prefix.isEmpty())
        return number;
    return (isNeedAddIpNumber(number) ? prefix : QString()) + number;
}

void KeypadController::onAddCallRecordToDB(const QVariantMap &info)
{
    const QString number = rememberedNumber();
    CallRecord record;
    const qint64 tick = info.value(QStringLiteral("callingTick")).toLongLong();
    // A missing or non-positive start time is replaced with the current time, so the record still
    // has a usable date.
    record.tick = tick > 0 ? tick : CallRecDB::nowSecs();
    record.seconds = info.value(QStringLiteral("seconds")).toInt();
    record.callType = 5205;
    record.groupID = UserInfoManager::sharedInstance()->getCallRecordGroupID(number);
    record.phone = number;
    record.ipDial = getCallNumIpNumber(number, true);
    // The name is looked up without the prefix: for "17951075512345678" ipDial is "17951", and the
    // lookup uses "075512345678".
    record.name = nameFor(record.ipDial.isEmpty() ? number : number.mid(record.ipDial.size()));
    // The app adds its own record only when the system call log is not available to it; the screen
    // refresh below happens in both cases.
    if (!DeviceHardwareInfo::isGetSystemCallLog()) {
        CallRecDB().addCallRecord(record);
        MyLog::sharedInstance()->printLogMsg(QStringLiteral("call history: %1 %2 s group %3")
                                                 .arg(number)
                                                 .arg(record.seconds)
                                                 .arg(record.groupID));
    }
    // The block runs later on the main queue, when the instance may already be deleted; the
    // guarded pointer then turns it into a no-op.
    QPointer<KeypadController> self(this);
    platform::dispatch_main_async([self] {
        if (self)
            self->updateCallRecordUI(true);
    });
}

void KeypadController::updateCallRecordUI(bool ended)
{
    const auto &hooks = KeypadHooks::instance();
    hooks.clearNumberInputBox();
    hooks.updateCallRecord();
    const QString number = rememberedNumber();
    const bool isFriend = FriendList::sharedInstance()->getFriendByPhoneNum(number) != nullptr;
    const ContactsList *book = ContactsList::current();
    const bool isContact = book && book->getContactInfoByNumber(number);
    const CallAlertBL alerts;
    const bool prompted = alerts.getCallAlertExistsByNum(number);
    const int rows = CallRecDB().getCallRecordByNum(number);
    const bool china = UserInfoManager::sharedInstance()->getCountryCode() == QLatin1String("0086");
    // Conditions shared by both prompts: the call has ended, the number has not been prompted
    // before, and it is a mobile number if the account's country is China. Elsewhere any number
    // qualifies.
    const bool common = (is_china_mobile_number(number) || !china) && ended && !prompted;
    // A contact who is not a friend is invited from the second record on; a stranger is offered
    // for saving from the fifth. With four records a stranger gets no prompt.
    if (common && isContact && !isFriend && rows >= 2) {
        // The alert is noted before the prompt is shown, so cancelling it still counts as having
        // been asked.
        alerts.addCallAlert(number);
        showPrompt(
            kInviteTag, QStringLiteral("您刚才呼叫的%1尚未注册Voxlin，邀请他加入").arg(nameFor(number)));
    } else if (common && !isContact && !isFriend && rows >= 5) {
        alerts.addCallAlert(number);
        showPrompt(kAddContactTag, QStringLiteral("他还不是您的联系人，为方便以后联络，把他加入联系人？"));
    }
}

void KeypadController::showPrompt(int tag, const QString &message)
{
    ZuAlertView *alert = ZuAlertView::createWithCancelButton(
        QvProgressHUD::promptTitle(), message, QStringLiteral("取消"), QStringLiteral("确定"));
    alert->setDelegate(this);
    // The alert and its tag are kept together because the delegate callback receives no purpose,
    // and uses them to recognise the alert and choose the action.
    m_pendingAlert = alert;
    m_pendingTag = tag;
    alert->show();
}

void KeypadController::viewHideZuAlert()
{
    if (m_pendingAlert)
        m_pendingAlert->hide();
}

QString KeypadController::invitationText()
{
    const UserInfoManager *settings = UserInfoManager::sharedInstance();
    const QString message = settings->getSmsSharedMsg();
    const QString url = settings->getSmsSharedUrl();
    // The configured text is used only when message and address are both set; with one of them
    // missing, the built-in pair replaces both.
    if (!message.isEmpty() && !url.isEmpty())
        return message + u' ' + url;
    return QStringLiteral("我在用Voxlin打免费电话，你也来试试吧！") + u' ' + kMobileSite;
}

void KeypadController::hideZuAlertViewIsChecked(ZuAlertView *alert, bool, int isSure)
{
    // Answers from an alert other than the latest prompt are ignored, as is a cancel, which
    // arrives as zero in isSure.
    if (alert != m_pendingAlert || !isSure)
        return;
    const QString number = rememberedNumber();
    if (m_pendingTag == kInviteTag) {
        SystemSmsOperate::sharedInstance()->sendSystemSMSBody(number, invitationText());
    } else if (m_pendingTag == kAddContactTag) {
        QWidget *dial = CurrentInstanceSlots::get(CurrentInstanceSlots::Slot::DialController)
            ? qobject_cast<QWidget *>(CurrentInstanceSlots::get(CurrentInstanceSlots::Slot::DialController))
            : nullptr;
        SystemContactOperate::getShareSystemContactOperate(dial)->addOneContact(number);
    }
}
