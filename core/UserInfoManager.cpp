/*
 * Keeps settings, sign-in data and server-set values behind one shared object. Device-wide values
 * go to the UserDefaults store, where the typed setters write and synchronise at once; per-account
 * values go to property-list files in a folder chosen by the current user name. Construction fills
 * in missing defaults, and several getters rely on them. Since each file path is worked out from
 * getUserName() at the moment of the call, saveName() has to run before account files are read or
 * written for a new user.
 */
#include "core/UserInfoManager.h"

#include <QDir>
#include <QMutex>

#include <memory>

#include "core/CommonHelpers.h"
#include "core/DeploymentConfig.h"
#include "core/MyLog.h"
#include "platform/Paths.h"
#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"

namespace {

// Guards only the creation and the reset of the instance, not the calls made on it afterwards.
QMutex g_userInfoInstanceMutex;
std::unique_ptr<UserInfoManager> g_userInfo;

const QString kUserConfigFile = QStringLiteral("UserConfigFile");

platform::UserDefaults *appDefaults()
{
    return platform::UserDefaults::standard();
}

} // namespace

UserInfoManager *UserInfoManager::sharedInstance()
{
    QMutexLocker lock(&g_userInfoInstanceMutex);
    if (!g_userInfo)
        g_userInfo.reset(new UserInfoManager);
    return g_userInfo.get();
}

void UserInfoManager::resetForTesting()
{
    QMutexLocker lock(&g_userInfoInstanceMutex);
    // Pointers handed out by sharedInstance() before this are dangling from here on.
    g_userInfo.reset();
    platform::UserDefaults::resetForTesting();
}

UserInfoManager::UserInfoManager()
{
    // Runs while sharedInstance() holds its mutex. Nothing reached from here may call
    // sharedInstance(), or the thread would wait for itself.
    initUserInfo();
}

void UserInfoManager::initUserInfo()
{
    // Empty but not null, unlike a default-constructed QString; setString() makes the same
    // distinction.
    const QString empty(QLatin1String(""));
    const QVariantMap registration{
        {"pushToken", empty},      {"lastVersion", empty},   {"callRecordNumber", empty},
        {"UPDATEURL", empty},      {"LOGINUSERID", empty},   {"LOGINTOKEN", empty},
        {"smsSharedDate", empty},  {"smsSharedMsg", empty},  {"smsSharedUrl", empty},
        {"rankInfoDate", empty},   {"rankDialDate", empty},  {"rankLoginDate", empty},
        {"callRecordGroupID", 0},  {"loginCount", 0},        {"loadSystemContacts", 0},
        {"rankTipsShow", 0},       {"smsCount", 2},          {"dialSetting", true},
        {"callOf3GStatus", true},  {"uploadAddressBook", true}, {"SHOWMEFLAG", 1},
    };
    auto *store = appDefaults();
    for (auto it = registration.begin(); it != registration.end(); ++it) {
        // Only missing keys are filled, so this can run at each start without undoing a choice: a
        // stored dialSetting of false stays false although the table says true.
        if (!store->contains(it.key()))
            store->setValue(it.key(), it.value());
    }
    // The signed-in account's dictionary is in memory from the start.
    loadUserConfigFile();
}

// --- typed access -------------------------------------------------------------------------------

void UserInfoManager::setString(const QString &key, const QString &value)
{
    // Null means "leave the stored value alone". To clear a value, pass an empty text:
    // setLoginToken(QString()) keeps the old token, while an empty non-null text overwrites it.
    if (value.isNull())
        return;
    appDefaults()->setValue(key, value);
    appDefaults()->synchronize();
}

QString UserInfoManager::string(const QString &key) const
{
    const QVariant v = appDefaults()->value(key);
    // A key that was never stored answers null, which a caller can tell from a stored empty text
    // by isNull().
    return v.isValid() ? v.toString() : QString();
}

void UserInfoManager::setInt(const QString &key, int value)
{
    appDefaults()->setValue(key, value);
    appDefaults()->synchronize();
}

int UserInfoManager::integer(const QString &key) const
{
    // A missing key or a value that isn't a number answers 0, so callers can't tell either from a
    // stored 0.
    return appDefaults()->value(key).toInt();
}

void UserInfoManager::setBool(const QString &key, bool value)
{
    appDefaults()->setValue(key, value);
    appDefaults()->synchronize();
}

bool UserInfoManager::boolean(const QString &key) const
{
    // A missing key answers false. Settings that should start as true, such as uploadAddressBook
    // and callOf3GStatus, therefore need their entry in the initUserInfo() table.
    return appDefaults()->value(key).toBool();
}

void UserInfoManager::setDouble(const QString &key, double value)
{
    appDefaults()->setValue(key, value);
    appDefaults()->synchronize();
}

double UserInfoManager::real(const QString &key) const
{
    return appDefaults()->value(key).toDouble();
}

QVariant UserInfoManager::defaultsValue(const QString &key) const
{
    return appDefaults()->value(key);
}

// Unlike setString(), this hands a null or invalid value on to the store. With flush false the
// value is set but not synchronised here, so a caller can set several keys and flush with the last
// one.
void UserInfoManager::setDefaultsValue(const QString &key, const QVariant &value, bool flush)
{
    appDefaults()->setValue(key, value);
    if (flush)
        appDefaults()->synchronize();
}

// --- account and login --------------------------------------------------------------------------

void UserInfoManager::saveName(const QString &name, const QString &pwd)
{
    // Both or neither: with one part missing, the stored pair stays whole. Otherwise a new name
    // could end up beside the previous user's password.
    if (name.isNull() || pwd.isNull())
        return;
    // Changing this name also switches the folder that accountFilePath() returns, and with it the
    // configuration dictionary that later calls see.
    appDefaults()->setValue(QStringLiteral("username111"), name);
    appDefaults()->setValue(QStringLiteral("password111"), stored_password_form(pwd));
    appDefaults()->synchronize();
}

QString UserInfoManager::getUserName() const { return string(QStringLiteral("username111")); }
QString UserInfoManager::getPassword() const { return string(QStringLiteral("password111")); }

void UserInfoManager::savePwd(const QString &pwd)
{
    // Tested before the conversion, because setString() sees only the converted text and might no
    // longer recognise a missing password.
    if (pwd.isNull())
        return;
    // Stored under its own key, apart from the password saveName() keeps; getLoginStatus() and the
    // request signatures don't look at this one.
    setString(QStringLiteral("myPassword"), stored_password_form(pwd));
}

QString UserInfoManager::getPwd() const { return string(QStringLiteral("myPassword")); }
void UserInfoManager::setLoginToken(const QString &token) { setString(QStringLiteral("LOGINTOKEN"), token); }
QString UserInfoManager::getLoginToken() const { return string(QStringLiteral("LOGINTOKEN")); }
void UserInfoManager::setLoginUserId(const QString &userId) { setString(QStringLiteral("LOGINUSERID"), userId); }
QString UserInfoManager::getLoginUserId() const { return string(QStringLiteral("LOGINUSERID")); }
void UserInfoManager::setPushToken(const QString &token) { setString(QStringLiteral("pushToken"), token); }
QString UserInfoManager::getPushToken() const { return string(QStringLiteral("pushToken")); }
void UserInfoManager::saveCountryCode(const QString &code) { setString(QStringLiteral("--countryCode"), code); }
QString UserInfoManager::getCountryCode() const { return string(QStringLiteral("--countryCode")); }

bool UserInfoManager::getLoginStatus() const
{
    // Signed in means that a name and a password are stored. The login token and the user id play
    // no part, so clearing them alone doesn't change the answer.
    return !getUserName().isEmpty() && !getPassword().isEmpty();
}

void UserInfoManager::saveLastVersion(const QString &v) { setString(QStringLiteral("lastVersion"), v); }
QString UserInfoManager::getLastVersion() const { return string(QStringLiteral("lastVersion")); }
void UserInfoManager::saveCurrentVersion(const QString &v) { setString(QStringLiteral("currentVersion"), v); }
QString UserInfoManager::getCurrentVersion() const { return string(QStringLiteral("currentVersion")); }
void UserInfoManager::setUpdateUrl(const QString &url) { setString(QStringLiteral("UPDATEURL"), url); }
QString UserInfoManager::getUpdateUrl() const { return string(QStringLiteral("UPDATEURL")); }
void UserInfoManager::saveStartCount(int count) { setInt(QStringLiteral("startCount"), count); }
// Not in the defaults table, so it reads 0 until the first save. The caller does the counting; the
// setter just stores the number it is given.
int UserInfoManager::getStartCount() const { return integer(QStringLiteral("startCount")); }
void UserInfoManager::saveLoginCount(int count) { setInt(QStringLiteral("loginCount"), count); }
int UserInfoManager::getLoginCount() const { return integer(QStringLiteral("loginCount")); }
void UserInfoManager::setSmsVerificationCodeCount(int count) { setInt(QStringLiteral("smsCount"), count); }
// Reads 2 on a fresh store, from the initUserInfo() table, not 0 like an unregistered key.
int UserInfoManager::getSmsVerificationCodeCount() const { return integer(QStringLiteral("smsCount")); }
void UserInfoManager::saveHidePreViewGuide(bool hide) { setBool(QStringLiteral("hidePreViewGuide"), hide); }
bool UserInfoManager::hidePreViewGuide() const { return boolean(QStringLiteral("hidePreViewGuide")); }
void UserInfoManager::saveFriendOlder2New(bool done) { setBool(QStringLiteral("friendOlder2NewKey"), done); }
bool UserInfoManager::getFriendOlder2NewState() const { return boolean(QStringLiteral("friendOlder2NewKey")); }

void UserInfoManager::saveCurrentSqlLiteId(const QString &id)
{
    if (id.isNull())
        return;
    // Goes into the account's own dictionary and not into the defaults, so each user name keeps
    // its own id.
    saveUserConfigFileByKey(QStringLiteral("CurrentSqlLiteId"), id);
}

QString UserInfoManager::getCurrentSqlLiteId() const
{
    const auto config = loadUserConfigFile();
    // Null stands for both cases, no dictionary for this account and a dictionary without the key.
    if (!config)
        return QString();
    const QVariant v = config->value(QStringLiteral("CurrentSqlLiteId"));
    return v.isValid() ? v.toString() : QString();
}

// --- contact upload -----------------------------------------------------------------------------

void UserInfoManager::setUploadAddressBookStatus(bool s) { setBool(QStringLiteral("uploadAddressBook"), s); }
bool UserInfoManager::getUploadAddressBookStatus() const { return boolean(QStringLiteral("uploadAddressBook")); }
void UserInfoManager::setAllUploadStatus(bool s) { setBool(QStringLiteral("AllUploadStatus"), s); }
// The key holds no account name, and saveName() doesn't reset it, so the status carries over when
// another user signs in on the device. The same goes for the other contact upload values in this
// section.
bool UserInfoManager::getAllUploadStatus() const { return boolean(QStringLiteral("AllUploadStatus")); }
void UserInfoManager::saveUpLoadMaxRecId(int id) { setInt(QStringLiteral("UpLoadmaxRecId"), id); }
int UserInfoManager::getUpLoadMaxRecId() const { return integer(QStringLiteral("UpLoadmaxRecId")); }

void UserInfoManager::setLastContactMaxModifyDate(const QDateTime &date)
{
    // An invalid date is ignored, so this setter can move the stored date but not remove it.
    if (!date.isValid())
        return;
    appDefaults()->setValue(QStringLiteral("lastContactMaxModifyDate"), date);
    appDefaults()->synchronize();
}

QDateTime UserInfoManager::lastContactMaxModifyDate() const
{
    // Invalid until a date has been stored; test isValid() before comparing with it.
    return appDefaults()->value(QStringLiteral("lastContactMaxModifyDate")).toDateTime();
}

void UserInfoManager::setSystemContactsCount(int c) { setInt(QStringLiteral("systemContactsCount"), c); }
int UserInfoManager::systemContactsCount() const { return integer(QStringLiteral("systemContactsCount")); }

// --- server-set values --------------------------------------------------------------------------

void UserInfoManager::saveHoldingTime(int s) { setInt(QStringLiteral("holdingtime"), s); }
// There is no fallback here, unlike getInviteTime(): 0 comes back until a value has been saved.
int UserInfoManager::getHoldingTime() const { return integer(QStringLiteral("holdingtime")); }
void UserInfoManager::saveInviteTime(int s) { setInt(QStringLiteral("InviteTime"), s); }

int UserInfoManager::getInviteTime() const
{
    const int stored = integer(QStringLiteral("InviteTime"));
    // 0 is taken as "not set", so saving 0 brings back 300, while 45 answers 45. Negative values
    // are returned as stored.
    return stored == 0 ? 300 : stored;
}

void UserInfoManager::saveAMinuteSpendMoney(double p) { setDouble(QStringLiteral("AMinuteSpendMoney"), p); }
double UserInfoManager::getAMinuteSpendMoney() const { return real(QStringLiteral("AMinuteSpendMoney")); }
void UserInfoManager::saveReSendSmsVeriCodeTime(double s) { setDouble(QStringLiteral("ReSendSmsVeriCodeTime"), s); }
double UserInfoManager::getReSendSmsVeriCodeTime() const { return real(QStringLiteral("ReSendSmsVeriCodeTime")); }

void UserInfoManager::saveReSendAudioVeriCodeTime(double s)
{
    setDouble(QStringLiteral("ReSendAudioVeriCodeTime"), s);
}

double UserInfoManager::getReSendAudioVeriCodeTime() const
{
    return real(QStringLiteral("ReSendAudioVeriCodeTime"));
}

void UserInfoManager::saveSendAudioTelphoneNumber(const QString &n)
{
    setString(QStringLiteral("SendAudioTelphoneNumber"), n);
}

QString UserInfoManager::getSendAudioTelphoneNumber() const
{
    return string(QStringLiteral("SendAudioTelphoneNumber"));
}

void UserInfoManager::saveIpWebUrl(const QString &url) { setString(QStringLiteral("WebUrl"), url); }

QString UserInfoManager::getIpWebUrl() const
{
    const QString url = string(QStringLiteral("WebUrl"));
    // Saving an empty address brings the deployment's default back, whereas saving null changes
    // nothing because setString() ignores it.
    return url.isEmpty() ? DeploymentConfig::defaultWebUrl() : url;
}

void UserInfoManager::setSDVideoUrl(const QString &url) { setString(QStringLiteral("sd_url"), url); }
QString UserInfoManager::getSDVideoUrl() const { return string(QStringLiteral("sd_url")); }
void UserInfoManager::setHDVideoUrl(const QString &url) { setString(QStringLiteral("hd_url"), url); }
QString UserInfoManager::getHDVideoUrl() const { return string(QStringLiteral("hd_url")); }

void UserInfoManager::setMobilePhoneOperator(const std::optional<QVariantList> &operators)
{
    // No list leaves the stored one in place; an empty list is a value and replaces it.
    if (!operators)
        return;
    appDefaults()->setValue(QStringLiteral("MobilePhoneOperator"), *operators);
    appDefaults()->synchronize();
}

QVariantList UserInfoManager::getMobilePhoneOperator() const
{
    // Empty both when nothing was ever stored and when an empty list was.
    return appDefaults()->value(QStringLiteral("MobilePhoneOperator")).toList();
}

void UserInfoManager::saveMovieUrl(const QString &url) { setString(QStringLiteral("MovieUrl"), url); }
QString UserInfoManager::getMovieUrl() const { return string(QStringLiteral("MovieUrl")); }
void UserInfoManager::setQQGroup(const QString &group) { setString(QStringLiteral("qqgroup"), group); }
QString UserInfoManager::getQQGroup() const { return string(QStringLiteral("qqgroup")); }
void UserInfoManager::setShowMeFlag(int flag) { setInt(QStringLiteral("SHOWMEFLAG"), flag); }

int UserInfoManager::getShowMeFlag() const
{
    // Overrides the stored flag without changing it, so the saved value applies again as soon as
    // another name is signed in. For other accounts it starts as 1 from the defaults table.
    if (isDemoAccount(getUserName()))
        return 0;
    return integer(QStringLiteral("SHOWMEFLAG"));
}

bool UserInfoManager::isDemoAccount(const QString &name)
{
    static const QStringList demo{QStringLiteral("10000000001"), QStringLiteral("10000000002"),
                                  QStringLiteral("10000000003"), QStringLiteral("10000000004")};
    // Compares the whole text exactly; the same number with a country prefix or a space is not a
    // demo account.
    return demo.contains(name);
}

void UserInfoManager::setCallOf3GStatusSetting(bool allowed) { setBool(QStringLiteral("callOf3GStatus"), allowed); }
// True until it is switched off, thanks to the defaults table; without that entry a fresh store
// would answer false.
bool UserInfoManager::getCallOf3GStatusSetting() const { return boolean(QStringLiteral("callOf3GStatus")); }

// --- files --------------------------------------------------------------------------------------

QString UserInfoManager::accountFilePath(const QString &name) const
{
    // Not user_caches_dir(): that asks the shared instance, which may be this one under construction.
    return user_caches_dir_for(getUserName()) + u'/' + name;
}

std::optional<QVariantMap> UserInfoManager::loadUserConfigFile() const
{
    // The account signed in now: another account's dictionary never answers for it. Parsed only when
    // the file changed since it was last read or written (PropertyList keeps what it parsed), so the many
    // reads per key press and paint cost no parse; a file gone from under the running app still answers
    // what it last held.
    return platform::PropertyList::readKept(accountFilePath(kUserConfigFile));
}

void UserInfoManager::saveUserConfigFileByKey(const QString &key, const QVariant &value)
{
    // The last test is needed because a QVariant holding a null QString still counts as valid. A
    // refused value leaves the stored one as it was, so this method can't remove a key.
    if (key.isNull() || !value.isValid() || (value.typeId() == QMetaType::QString && value.toString().isNull()))
        return;
    // Only this key goes onto the file as it is when written: what another program wrote there stays.
    platform::PropertyList::mergeLater(accountFilePath(kUserConfigFile), { { key, value } });
}

QString UserInfoManager::userDataStorePath() const
{
    const QString userId = getLoginUserId();
    // The folder depends on the login user id, not on the user name as the cache files do: id "42"
    // gives the subfolder "42", and without an id it is the documents folder itself.
    const QString path = userId.isEmpty() ? platform::documentsDir() : platform::documentsDir() + u'/' + userId;
    if (!platform::ensureDir(path)) {
        MyLog::sharedInstance()->printLogMsg(QStringLiteral("error is : %1\n").arg(path));
        // Null marks the failure. Check for it before appending a file name, or the result would
        // be a path outside the documents folder.
        return QString();
    }
    return path;
}

std::optional<QVariantMap> UserInfoManager::readAccountFile(const QString &name) const
{
    // The folder follows the user name stored at the time of this call, so the same file name
    // answers differently after another sign-in.
    return platform::PropertyList::read(accountFilePath(name));
}

void UserInfoManager::writeAccountFile(const QString &name, const std::optional<QVariantMap> &map)
{
    // The path is fixed now, before the deferred write, so a change of user in between can't send
    // this data to the other account's folder. No map writes nothing; an empty map is still passed
    // on.
    if (map)
        platform::PropertyList::writeLater(accountFilePath(name), *map);
}

std::optional<QVariantMap> UserInfoManager::readSharedFile(const QString &name) const
{
    // Sits directly in the caches folder, so all accounts on the device see the same file.
    return platform::PropertyList::read(caches_dir() + u'/' + name);
}

void UserInfoManager::writeSharedFile(const QString &name, const std::optional<QVariantMap> &map)
{
    // As with account files, a missing map leaves the file alone, and an empty one is handed on as
    // the new content.
    if (map)
        platform::PropertyList::writeLater(caches_dir() + u'/' + name, *map);
}

void UserInfoManager::setCustomAllIpDial(const QVariant &value)
{
    // Merges a single key, so the other entries of IpConfig survive; writeSharedFile() would hand
    // over a whole map instead. The value isn't checked here, unlike in saveUserConfigFileByKey().
    platform::PropertyList::mergeLater(
        caches_dir() + QStringLiteral("/IpConfig"), { { QStringLiteral("IPNUM_Custom_AllIP_DIAL"), value } });
}
