#pragma once

#include <QDateTime>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QStringList>
#include <QVariantMap>

#include <optional>

// The one store of the app's settings and login values: device-wide user defaults, the per-account
// "UserConfigFile", and whole property-list files. A null QString stands for "no value" in both
// directions: setters ignore it, getters answer it for an absent value.
//
// The login password is never kept in clear: "password111" and "myPassword" hold the login digest
// (see stored_password_form), which is all the web login needs.
//
// Any thread: workers read and write settings as the screens do; the stores serialise their writers.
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

    // The per-account configuration dictionary and its file: the signed-in account's, from memory,
    // parsed again only when its file changed on disk (see PropertyList::read). A save puts its one key
    // onto the file as it is when written (PropertyList::mergeLater), so what another program wrote
    // there stays.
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

    // --- Feature settings -------------------------------------------------------------------------
    // Keypad background and keytone download bookkeeping, new-theme ids (mostly in "UserConfigFile");
    // the three choices in use are declared above.
    void saveDownLoadKeypadBgID(int bgId);
    bool getDownLoadKeypadBgID(int bgId) const;
    void saveKeytoneStr(const QString &text, const QString &key);
    QString getKeytoneStr(const QString &key) const;
    void saveNewSkinId(int skinId);
    int getNewSkinId() const;
    void saveOldSkinId(int skinId);
    int getOldSkinId() const;
    void saveNewKeytoneId(int keytoneId);
    int getNewKeytoneId() const;
    void saveOldKeytoneId(int keytoneId);
    int getOldKeytoneId() const;
    void saveCurrentThemeUpdate(const QVariant &update);
    QVariant getCurrentThemeUpdate() const;
    void saveTempThemeDownLoadDictionary(const QVariantMap &themes);
    QVariantMap getTempThemeDownLoadDictionary() const;
    void saveUpdateThemeId(const QStringList &ids);
    QStringList getUpdateThemeId() const;
    void setKeyToneDate(const QString &secs);
    QString getKeyToneDate() const;
    void setThemeDate(const QString &secs);
    QString getThemeDate() const;
    void setBgDate(const QString &secs);
    QString getBgDate() const;
    // These two are written without flushing the user defaults.
    void setUserThemeDictionary(const std::optional<QVariantMap> &map);
    QVariantMap getUserThemeDictionary() const;
    void setUserKeyPadDictionary(const std::optional<QVariantMap> &map);
    QVariantMap getUserPadDictionary() const;
    void setCurrentSkinVersion(const QString &version);
    QString currentSkinVersion() const;
    void setThemeInfo(const std::optional<QVariantMap> &map);
    std::optional<QVariantMap> getThemeInfo() const;
    void setKeyoneInfo(const std::optional<QVariantMap> &map);
    std::optional<QVariantMap> getKeyoneInfo() const;
    void setProgress(const QString &value, const QString &key);
    QString getProgress(const QString &key) const;
    void setTotalProgress(const QString &value, const QString &key);
    QString getTotalProgress(const QString &key) const;
    void setTotalPercentage(const QString &value, const QString &key);
    QString getTotalPercentage(const QString &key) const;

    // New marks and red dots.
    void saveSkinNewIcon(int value);
    int getSkinNewIcon() const;
    void saveKeypadNewIcon(int value);
    int getKeypadNewIcon() const;
    void saveKeytoneNewIcon(int value);
    int getKeytoneNewIcon() const;
    void saveRecordNewIcon(int value);
    int getRecordNewIcon() const;
    void saveRedDotIcon(int value);
    int getRedDotIcon() const;
    void saveShareDotIcon(int value);
    int getShareRedDotIcon() const;
    void savePersonInfoNewIcon(bool show);
    bool getPersonInfoNewIcon() const;
    void savePersonInfoNewIconHaveShow(bool shown);
    bool getPersonInfoNewIconShowStatus() const;
    void saveGroupChatRedDot(bool show);
    bool getGroupChatRedDot() const;
    void saveUpdateNewIcon(int value);
    int getUpdateNewIcon() const;
    void saveBirthdayRedDotIcon(int value);
    int getBirthdayRedDotIcon() const;
    void saveContactRedDotIcon(int value);
    int getContactRedDotIcon() const;
    void saveRankTipsShow(int value);
    int getRankTipsShow() const;

    // Sharing texts and switches.
    void setShareWeiXinId(const QString &appId);
    QString getShareWeiXinId() const;
    void setShareWeiXinFriendCircleId(const QString &appId);
    QString getShareWeiXinFriendCircleId() const;
    void setShowWeiXinFriends(int show);
    int getshowWeiXinFriends() const;
    void setShowWeiXinFriendsCircle(int show);
    int getShowWeiXinFriendsCircle() const;
    void setShowWeiXinFriendsCircleTop(int show);
    int getShowWeiXinFriendsCircleTop() const;
    void setClickedSharedFriendCircle(bool clicked);
    bool haveClickedSharedFriendCircle() const;
    void setqqTitle(const QString &text);
    QString getqqTitle() const;
    void setqqBody(const QString &text);
    QString getqqBody() const;
    void setqqUrlimg(const QString &url);
    QString getqqUrlimg() const;
    void setqqUrl(const QString &url);
    QString getqqUrl() const;
    void setSmsSharedMsg(const QString &text);
    QString getSmsSharedMsg() const;
    void setSmsSharedUrl(const QString &url);
    QString getSmsSharedUrl() const;
    void setSmsSharedDate(const QString &date);
    QString getSmsSharedDate() const;
    void setSendMessageDate(const QString &date);
    QString getSendMessageDate() const;
    void setWeiXinShareMsg(const QString &text);
    QString getWeiXinShareMsg() const;
    void setWeiXinShareFriendTitle(const QString &text);
    QString getWeiXinShareFriendTitle() const;
    void setWeiXinShareFriendQuanTitle(const QString &text);
    QString getWeiXinShareFriendQuanTitle() const;
    void setWeiXinShareFriendQuanBody(const QString &text);
    QString getWeiXinShareFriendQuanBody() const;
    void setWeiXinShareFriendQuanUrl(const QString &url);
    QString getWeiXinShareFriendQuanUrl() const;
    void setWeiXinSharedUrl(const QString &url);
    QString getWeiXinSharedUrl() const;
    void setSinaWeiboDic(const std::optional<QVariantMap> &map);
    QVariantMap getSinaWeiboDic() const;
    void setTencentWeiboDic(const std::optional<QVariantMap> &map);
    QVariantMap getTencentWeiboDic() const;
    void saveNotFirstLoadShareWebView(bool notFirst);
    bool isNotFirstLoadShareWebView() const;
    void saveInviteNotMoney(int value);
    int getInviteNotMoney() const;

    // Dial, calls and lists.
    void saveDialSetting(bool confirm);
    bool getDialSetting() const;
    void setDeleteKeyContinuousCount(int count);
    int getDeleteKeyContinuousCount() const;
    void setHideInComingAndOutGoingDialog(bool hide);
    bool hideInComingAndOutGoingDialog() const;
    void setInComingAndOutGoingCount(int count);
    int inComingAndOutGoingCount() const;
    void setCallingErrorTips(bool show);
    bool getcallingErrorTips() const;
    static void setOnlineFlag(const QVariant &flag);
    static QVariant getOnlineFlag();
    void setLastmodified(const QVariant &when);
    QVariant getLastmodified() const;
    void setDataBaseVer(const QString &version);
    QString getDataBaseVer() const;
    void setPreviewCommitMusicStatus(bool play);
    bool previewCommitMusicStatus() const;
    void setGrowUp(const QString &value);
    QString getGrowUp() const;
    void setCollection(const std::optional<QVariantMap> &map);
    std::optional<QVariantMap> getCollection() const;
    void setOneKeyConfig(const std::optional<QVariantMap> &map);
    std::optional<QVariantMap> getOneKeyConfig() const;
    void setIpConfig(const std::optional<QVariantMap> &map);
    std::optional<QVariantMap> getIpConfig() const;
    void addCustomIp(const QString &prefix);
    // Empty when there is no "IpConfig" or no custom prefixes in it.
    QStringList getAllCustomIp() const;

    // Rank dates.
    void setRankInfoDate(const QString &date);
    QString getRankInfoDate() const;
    void setRankDialDate(const QString &date);
    QString getRankDialDate() const;
    void setRankLoginDate(const QString &date);
    QString getRankLoginDate() const;
    void saveRankSystemContacts(int value);
    int getRankSystemContacts() const;

    // Group talk.
    void setClusterInfo(const std::optional<QVariantMap> &info);
    QVariantMap getClusterInfo() const;
    int getMaxGroupChatMemberCount() const;
    void storeKickedMeetID(const QString &meetId);
    void removeKickedMeetID(const QString &meetId);
    bool isCannJoinByMeetID(const QString &meetId);
    void setGroupFavarityValye(const QString &groupId, int value);
    int getFavarityValueByGroupID(const QString &groupId);
    int getMaxGroupFavarityValue();
    void deleteGroupFavarityValueByID(const QString &groupId);

    // --- Call-record grouping and pushed-message memory -------------------------------------------
    // The group id for a new call record with this number; 0 for an empty number. Safe to call from
    // several threads: requests are serialised so no two calls read the same counter.
    int getCallRecordGroupID(const QString &number);
    // Written without flushing the user defaults.
    void setCurrentCallIfSuc(bool missedIncoming);
    bool getCurrentCallIfSuc() const;
    void setCallType(int type);
    // Remembers a pushed message's id (the newest 99 are kept). True when the id was new, so a caller
    // can test and claim an id in one step.
    bool saveIDToArray(const QString &messageId);
    bool isSavedCurrentID(const QString &messageId) const;
    void saveReceiveMessageID(const QString &messageId);
    QString getReceiveMessageID() const;
    void saveinComingCallID(const QString &callId);
    QString getSavingComingCallID() const;
    void saveCallerNum(const QString &number);
    QString getCallerNum() const;
    void saveRetryVoxLinId(const QString &userId);
    QString getRetryVoxLinId() const;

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

};
