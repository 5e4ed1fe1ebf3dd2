#pragma once

#include <QDateTime>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

// The one store of the app's settings and login values: device-wide user defaults, the per-account
// "UserConfigFile", and whole property-list files. A null QString stands for "no value" in both
// directions: setters ignore it, getters answer it for an absent value.
//
// The login password is never kept in clear: "password111" and "myPassword" hold the login digest
// (see stored_password_form), which is all the web login needs.
class UserInfoManager
{
public:
    static UserInfoManager *sharedInstance();
    // Forgets the instance so the next sharedInstance() starts as a new process would.
    static void resetForTesting();

    // Account and login values.
    void saveName(const QString &name, const QString &pwd);
    QString getUserName() const;
    QString getPassword() const;
    void savePwd(const QString &pwd);
    QString getPwd() const;
    void setLoginToken(const QString &token);
    QString getLoginToken() const;
    void setLoginUserId(const QString &userId);
    QString getLoginUserId() const;
    void setPushToken(const QString &token);
    QString getPushToken() const;
    void saveCountryCode(const QString &code);
    QString getCountryCode() const;
    bool getLoginStatus() const;
    void saveLastVersion(const QString &version);
    QString getLastVersion() const;
    void saveCurrentVersion(const QString &version);
    QString getCurrentVersion() const;
    void setUpdateUrl(const QString &url);
    QString getUpdateUrl() const;
    void saveStartCount(int count);
    int getStartCount() const;
    void saveLoginCount(int count);
    int getLoginCount() const;
    void setSmsVerificationCodeCount(int count);
    int getSmsVerificationCodeCount() const;
    void saveHidePreViewGuide(bool hide);
    bool hidePreViewGuide() const;
    void saveFriendOlder2New(bool done);
    bool getFriendOlder2NewState() const;
    void saveCurrentSqlLiteId(const QString &id);
    QString getCurrentSqlLiteId() const;

    // Contact-upload bookkeeping.
    void setUploadAddressBookStatus(bool status);
    bool getUploadAddressBookStatus() const;
    void setAllUploadStatus(bool status);
    bool getAllUploadStatus() const;
    void saveUpLoadMaxRecId(int recId);
    int getUpLoadMaxRecId() const;
    void setLastContactMaxModifyDate(const QDateTime &date);
    QDateTime lastContactMaxModifyDate() const;
    void setSystemContactsCount(int count);
    int systemContactsCount() const;

    // Values set from the server.
    void saveHoldingTime(int seconds);
    int getHoldingTime() const;
    void saveInviteTime(int seconds);
    int getInviteTime() const;
    void saveAMinuteSpendMoney(double price);
    double getAMinuteSpendMoney() const;
    void saveReSendSmsVeriCodeTime(double seconds);
    double getReSendSmsVeriCodeTime() const;
    void saveReSendAudioVeriCodeTime(double seconds);
    double getReSendAudioVeriCodeTime() const;
    void saveSendAudioTelphoneNumber(const QString &number);
    QString getSendAudioTelphoneNumber() const;
    void saveIpWebUrl(const QString &url);
    QString getIpWebUrl() const;
    void setSDVideoUrl(const QString &url);
    QString getSDVideoUrl() const;
    void setHDVideoUrl(const QString &url);
    QString getHDVideoUrl() const;
    void setMobilePhoneOperator(const std::optional<QVariantList> &operators);
    QVariantList getMobilePhoneOperator() const;
    void saveMovieUrl(const QString &url);
    QString getMovieUrl() const;
    void setQQGroup(const QString &group);
    QString getQQGroup() const;
    void setShowMeFlag(int flag);
    int getShowMeFlag() const;

    // Whether free calls may use cellular data ("callOf3GStatus").
    void setCallOf3GStatusSetting(bool allowed);
    bool getCallOf3GStatusSetting() const;

    // The per-account configuration dictionary and its file.
    std::optional<QVariantMap> loadUserConfigFile() const;
    void saveUserConfigFileByKey(const QString &key, const QVariant &value);
    QString userDataStorePath() const;

    // Whole property-list files: per account ("KeyoneInfo", "ThemeInfo") and device-wide
    // ("Collection", "OneKeyConfig", "IpConfig").
    std::optional<QVariantMap> readAccountFile(const QString &name) const;
    void writeAccountFile(const QString &name, const std::optional<QVariantMap> &map);
    std::optional<QVariantMap> readSharedFile(const QString &name) const;
    void writeSharedFile(const QString &name, const std::optional<QVariantMap> &map);
    void setCustomAllIpDial(const QVariant &value);

    // Raw access for the few screens that keep keys of their own in the user defaults.
    QVariant defaultsValue(const QString &key) const;
    void setDefaultsValue(const QString &key, const QVariant &value, bool flush = true);

    // Theme, keypad background and keytone in use (per account, "UserConfigFile").
    void saveThemePackID(const QString &packId);
    QString getThemePackID() const;
    void saveKeypadBgID(int bgId);
    int getKeypadBgID() const;
    void saveKeytoneID(const QString &keytoneId);
    QString getKeytoneID() const;

    // The four demo accounts for which the share entry is hidden.
    static bool isDemoAccount(const QString &name);

private:
    UserInfoManager();
    void initUserInfo();
    QString accountFilePath(const QString &name) const;

    void setString(const QString &key, const QString &value);
    QString string(const QString &key) const;
    void setInt(const QString &key, int value);
    int integer(const QString &key) const;
    void setBool(const QString &key, bool value);
    bool boolean(const QString &key) const;
    void setDouble(const QString &key, double value);
    double real(const QString &key) const;

    std::optional<QVariantMap> m_allUserConfigDic;
};
