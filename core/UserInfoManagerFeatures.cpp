// The feature settings of the store: theme, keypad and keytone choices, new marks, share texts,
// dial switches, the IP-dial, one-key and favourites files, and the group-talk values.
#include "core/UserInfoManager.h"

#include <QMutex>
#include <QMutexLocker>

#include "core/DeploymentConfig.h"

namespace {

// Guards the read-modify-write of the dictionaries below that several screens and work queues update.
QMutex g_dictionaryMutex;

// User-defaults key of a dictionary from user id to that user's list of meet ids, so two accounts
// on one device don't share their lists.
const QString kKickedMeetIds = QStringLiteral("GroupChatKickMeetIDs");
// User-defaults key of the dictionary from group id to favourite value. The odd spelling is part
// of the stored key, so correcting it would orphan the values already saved.
const QString kGroupFavourites = QStringLiteral("__GroupFarivityStoreValue__");
// Not a user-defaults key of its own but an entry inside the kGroupFavourites dictionary, next to
// the group ids. No group id may therefore equal this text.
const QString kGroupMaxValue = QStringLiteral("GroupChatMAXValue");
// Entry of the "IpConfig" map that holds the custom prefixes, joined into one string with
// kCustomIpSeparator.
const QString kCustomIpKey = QStringLiteral("IPNUM_Custom_AllIP_DIAL");
// addCustomIp joins with this and getAllCustomIp splits on it, so both must use the same text.
// After a change, a list stored earlier would come back as one long entry.
const QString kCustomIpSeparator = QStringLiteral("\r||\n");

// A built-in text that a deployment may override by name.
QString builtIn(const char *name, const QString &fallback)
{
    // An empty answer counts as no override, so a deployment can replace a text but can't blank
    // it.
    const QString value = DeploymentConfig::value(QLatin1String(name));
    return value.isEmpty() ? fallback : value;
}

QString weChatAppId()
{
    return builtIn("weChatAppId", QStringLiteral("wxvoxlin0000000001"));
}

// Callers append a path that begins with a slash, so the override is expected without a trailing
// one.
QString mobileSiteUrl()
{
    return builtIn("mobileSiteUrl", DeploymentConfig::defaultWebUrl());
}

QString sharePageSiteUrl()
{
    return builtIn("sharePageSiteUrl", DeploymentConfig::defaultWebUrl());
}

// Null and empty both count as absent, so a stored empty string brings the built-in text back. The
// fallback is only returned and never written to the store, so a later change to it reaches each
// user who has no value saved.
QString orDefault(const QString &stored, const QString &fallback)
{
    return stored.isEmpty() ? fallback : stored;
}

// An invalid variant, which is what configValue gives for a missing key, becomes a null QString. A
// valid variant goes through its own string conversion, so the number 5 comes back as "5".
QString textOf(const QVariant &v)
{
    return v.isValid() ? v.toString() : QString();
}

// The fallback of getTempThemeDownLoadDictionary: a dictionary with the built-in theme as its one
// record, under the key "0_1". The id and the progress are strings while the type, lock and size
// are numbers, so readers must expect both kinds.
QVariantMap defaultThemeRecords()
{
    const QVariantMap builtInTheme {
        { QStringLiteral("id"), QStringLiteral("0") },
        { QStringLiteral("name"), QStringLiteral("默认主题") },
        { QStringLiteral("skinDownLoadType"), 3 },
        { QStringLiteral("skinDownLoadProgress"), QStringLiteral("1.0") },
        { QStringLiteral("lock"), 0 },
        { QStringLiteral("new"), 0 },
        { QStringLiteral("hits"), 0 },
        { QStringLiteral("filesize"), 258048 },
    };
    return QVariantMap { { QStringLiteral("0_1"), builtInTheme } };
}

} // namespace

// --- per-account values ("UserConfigFile") ------------------------------------------------------

namespace {

// The single read path for the per-account getters below. A missing file and a missing key both
// give an invalid variant, which toInt() turns into 0 and toBool() into false. Those getters
// therefore can't tell "never saved" from a saved 0 or false.
QVariant configValue(const UserInfoManager *store, const QString &key)
{
    const auto config = store->loadUserConfigFile();
    return config ? config->value(key) : QVariant();
}

} // namespace

// Each id gets a key of its own, so marking one background leaves the others marked: id 12 is
// stored as "12" under "DownLoadKeypadBgID12".
void UserInfoManager::saveDownLoadKeypadBgID(int bgId)
{
    saveUserConfigFileByKey(QStringLiteral("DownLoadKeypadBgID%1").arg(bgId), QString::number(bgId));
}

// Only the presence of some text counts, not its value. Id 0 works too, because it is stored as
// the text "0", which isn't empty.
bool UserInfoManager::getDownLoadKeypadBgID(int bgId) const
{
    return !textOf(configValue(this, QStringLiteral("DownLoadKeypadBgID%1").arg(bgId))).isEmpty();
}

// The caller's key goes unprefixed into the same dictionary as the fixed keys used here, so it
// must differ from them. A key of "SkinNewId", for example, would overwrite the value of
// saveNewSkinId.
void UserInfoManager::saveKeytoneStr(const QString &text, const QString &key)
{
    saveUserConfigFileByKey(key, text);
}

QString UserInfoManager::getKeytoneStr(const QString &key) const
{
    // An empty key is answered with a null string before the configuration is loaded.
    return key.isEmpty() ? QString() : textOf(configValue(this, key));
}

void UserInfoManager::saveNewSkinId(int id)
{
    saveUserConfigFileByKey(QStringLiteral("SkinNewId"), id);
}
// Returns 0 when no id was saved, so 0 can't serve as a distinct id here. The same holds for the
// old skin id and the two keytone ids below.
int UserInfoManager::getNewSkinId() const
{
    return configValue(this, QStringLiteral("SkinNewId")).toInt();
}
void UserInfoManager::saveOldSkinId(int id)
{
    saveUserConfigFileByKey(QStringLiteral("SkinOldId"), id);
}
int UserInfoManager::getOldSkinId() const
{
    return configValue(this, QStringLiteral("SkinOldId")).toInt();
}
void UserInfoManager::saveNewKeytoneId(int id)
{
    saveUserConfigFileByKey(QStringLiteral("NewKeytoneId"), id);
}
int UserInfoManager::getNewKeytoneId() const
{
    return configValue(this, QStringLiteral("NewKeytoneId")).toInt();
}
void UserInfoManager::saveOldKeytoneId(int id)
{
    saveUserConfigFileByKey(QStringLiteral("OldKeytoneId"), id);
}
int UserInfoManager::getOldKeytoneId() const
{
    return configValue(this, QStringLiteral("OldKeytoneId")).toInt();
}
void UserInfoManager::saveCurrentThemeUpdate(const QVariant &u)
{
    saveUserConfigFileByKey(QStringLiteral("ThemeUpdate"), u);
}
// The variant is handed back unconverted, and an invalid one means that nothing is stored. The
// caller must check the type it expects.
QVariant UserInfoManager::getCurrentThemeUpdate() const
{
    return configValue(this, QStringLiteral("ThemeUpdate"));
}

void UserInfoManager::saveTempThemeDownLoadDictionary(const QVariantMap &themes)
{
    saveUserConfigFileByKey(QStringLiteral("TempThemeDownLoadDictionary"), themes);
}

QVariantMap UserInfoManager::getTempThemeDownLoadDictionary() const
{
    const QVariant stored = configValue(this, QStringLiteral("TempThemeDownLoadDictionary"));
    // The test is for a missing entry, not for an empty one: a saved empty dictionary comes back
    // empty, and the built-in record appears only when the key is absent. That record isn't saved
    // by this call.
    return stored.isValid() ? stored.toMap() : defaultThemeRecords();
}

// Stores the ids as one text with a comma after each, leaving out empty ones: "3", "" and "7"
// become "3,7,". An id must not contain a comma itself, because getUpdateThemeId splits on it.
void UserInfoManager::saveUpdateThemeId(const QStringList &ids)
{
    QString text(QLatin1String(""));
    for (const QString &id : ids) {
        if (!id.isEmpty())
            text += id + u',';
    }
    saveUserConfigFileByKey(QStringLiteral("UpdateThemeId"), text);
}

QStringList UserInfoManager::getUpdateThemeId() const
{
    const QString text = textOf(configValue(this, QStringLiteral("UpdateThemeId")));
    // Splitting an empty text would give a list with one empty string, so the empty case is
    // answered with an empty list instead.
    return text.isEmpty() ? QStringList() : text.split(u',');
}

// Kept per account, unlike the theme and background dates further down, which are device-wide. A
// change of account therefore changes this date but not those two.
void UserInfoManager::setKeyToneDate(const QString &s)
{
    saveUserConfigFileByKey(QStringLiteral("KeyToneDate123"), s);
}
QString UserInfoManager::getKeyToneDate() const
{
    return textOf(configValue(this, QStringLiteral("KeyToneDate123")));
}

void UserInfoManager::saveSkinNewIcon(int v)
{
    saveUserConfigFileByKey(QStringLiteral("skinNewIconShow"), v);
}
int UserInfoManager::getSkinNewIcon() const
{
    return configValue(this, QStringLiteral("skinNewIconShow")).toInt();
}
void UserInfoManager::saveKeypadNewIcon(int v)
{
    saveUserConfigFileByKey(QStringLiteral("KeypadIconShow"), v);
}

// The skin mark gates the stored keypad value without clearing it. With a keypad value of 2 saved,
// the answer is 0 while the skin mark is 0, and 2 again as soon as the skin mark is anything else.
int UserInfoManager::getKeypadNewIcon() const
{
    // The keypad mark belongs to the skin mark: while that shows, so does this one.
    if (getSkinNewIcon() == 0)
        return 0;
    return configValue(this, QStringLiteral("KeypadIconShow")).toInt();
}

void UserInfoManager::saveKeytoneNewIcon(int v)
{
    saveUserConfigFileByKey(QStringLiteral("keytoneNewIconShow"), v);
}
int UserInfoManager::getKeytoneNewIcon() const
{
    return configValue(this, QStringLiteral("keytoneNewIconShow")).toInt();
}
void UserInfoManager::saveRecordNewIcon(int v)
{
    saveUserConfigFileByKey(QStringLiteral("recordNewIconShow"), v);
}
int UserInfoManager::getRecordNewIcon() const
{
    return configValue(this, QStringLiteral("recordNewIconShow")).toInt();
}
void UserInfoManager::saveRedDotIcon(int v)
{
    saveUserConfigFileByKey(QStringLiteral("RedDotIcon"), v);
}
int UserInfoManager::getRedDotIcon() const
{
    return configValue(this, QStringLiteral("RedDotIcon")).toInt();
}
void UserInfoManager::saveShareDotIcon(int v)
{
    saveUserConfigFileByKey(QStringLiteral("ShareRedDotIcon"), v);
}
int UserInfoManager::getShareRedDotIcon() const
{
    return configValue(this, QStringLiteral("ShareRedDotIcon")).toInt();
}
void UserInfoManager::savePersonInfoNewIcon(bool v)
{
    saveUserConfigFileByKey(QStringLiteral("personInfoNewIcon"), v);
}
bool UserInfoManager::getPersonInfoNewIcon() const
{
    return configValue(this, QStringLiteral("personInfoNewIcon")).toBool();
}

void UserInfoManager::savePersonInfoNewIconHaveShow(bool v)
{
    saveUserConfigFileByKey(QStringLiteral("personInfoNewIconHaveShow"), v);
}

bool UserInfoManager::getPersonInfoNewIconShowStatus() const
{
    return configValue(this, QStringLiteral("personInfoNewIconHaveShow")).toBool();
}

void UserInfoManager::saveGroupChatRedDot(bool v)
{
    saveUserConfigFileByKey(QStringLiteral("groupChatRedDot"), v);
}
bool UserInfoManager::getGroupChatRedDot() const
{
    return configValue(this, QStringLiteral("groupChatRedDot")).toBool();
}

// --- device-wide values (user defaults) ---------------------------------------------------------

void UserInfoManager::setThemeDate(const QString &s)
{
    setString(QStringLiteral("ThemeDate"), s);
}
// One value for the device, whichever account is signed in.
QString UserInfoManager::getThemeDate() const
{
    return string(QStringLiteral("ThemeDate"));
}
void UserInfoManager::setBgDate(const QString &s)
{
    setString(QStringLiteral("BgDate123"), s);
}
QString UserInfoManager::getBgDate() const
{
    return string(QStringLiteral("BgDate123"));
}

void UserInfoManager::setUserThemeDictionary(const std::optional<QVariantMap> &map)
{
    // No map leaves the stored dictionary as it is, while an empty map replaces it. The value is
    // written as a whole and not merged, so a caller that changes one entry must pass the others
    // along.
    if (map)
        setDefaultsValue(QStringLiteral("userThemeDictionary"), *map, false);
}

QVariantMap UserInfoManager::getUserThemeDictionary() const
{
    // A missing dictionary reads as an empty one, so callers can look up entries without checking
    // first.
    return defaultsValue(QStringLiteral("userThemeDictionary")).toMap();
}

void UserInfoManager::setUserKeyPadDictionary(const std::optional<QVariantMap> &map)
{
    // Follows the same rule as setUserThemeDictionary: nothing is written without a map, and a
    // given map replaces the stored one whole.
    if (map)
        setDefaultsValue(QStringLiteral("userKeyPadDictionary"), *map, false);
}

QVariantMap UserInfoManager::getUserPadDictionary() const
{
    return defaultsValue(QStringLiteral("userKeyPadDictionary")).toMap();
}

void UserInfoManager::setCurrentSkinVersion(const QString &v)
{
    setString(QStringLiteral("currentSkinVersion"), v);
}
QString UserInfoManager::currentSkinVersion() const
{
    return string(QStringLiteral("currentSkinVersion"));
}
// Unlike the dictionary setters above, this passes a missing map on, and writeAccountFile decides
// what that means.
void UserInfoManager::setThemeInfo(const std::optional<QVariantMap> &m)
{
    writeAccountFile(QStringLiteral("ThemeInfo"), m);
}
// The result can be empty as an optional, which is different from holding an empty map, so callers
// must test it before they use it.
std::optional<QVariantMap> UserInfoManager::getThemeInfo() const
{
    return readAccountFile(QStringLiteral("ThemeInfo"));
}
void UserInfoManager::setKeyoneInfo(const std::optional<QVariantMap> &m)
{
    writeAccountFile(QStringLiteral("KeyoneInfo"), m);
}
std::optional<QVariantMap> UserInfoManager::getKeyoneInfo() const
{
    return readAccountFile(QStringLiteral("KeyoneInfo"));
}

void UserInfoManager::setProgress(const QString &value, const QString &key)
{
    // A null key is refused because the prefix alone would otherwise become the stored key. The
    // prefix keeps the three progress families apart for the same item: key "12" gives
    // "PROGRESS12", "TOTALPROGRESS12" and "Percentage12".
    if (!key.isNull())
        setString(QStringLiteral("PROGRESS") + key, value);
}

QString UserInfoManager::getProgress(const QString &key) const
{
    // Must build the key exactly as setProgress does, since the prefix is the only link between
    // the two.
    return string(QStringLiteral("PROGRESS") + key);
}

void UserInfoManager::setTotalProgress(const QString &value, const QString &key)
{
    if (!key.isNull())
        setString(QStringLiteral("TOTALPROGRESS") + key, value);
}

QString UserInfoManager::getTotalProgress(const QString &key) const
{
    return string(QStringLiteral("TOTALPROGRESS") + key);
}

void UserInfoManager::setTotalPercentage(const QString &value, const QString &key)
{
    // The prefix here is just "Percentage", without the word "TOTAL" from the method's name.
    // Values already stored depend on that text.
    if (!key.isNull())
        setString(QStringLiteral("Percentage") + key, value);
}

QString UserInfoManager::getTotalPercentage(const QString &key) const
{
    return string(QStringLiteral("Percentage") + key);
}

// This mark and the three settings after it are device-wide, whereas the skin, keypad, keytone and
// other marks above belong to the account.
void UserInfoManager::saveUpdateNewIcon(int v)
{
    setInt(QStringLiteral("updateNewIconShow"), v);
}
int UserInfoManager::getUpdateNewIcon() const
{
    return integer(QStringLiteral("updateNewIconShow"));
}
void UserInfoManager::saveBirthdayRedDotIcon(int v)
{
    setInt(QStringLiteral("BirthdayRedDotIcon"), v);
}
int UserInfoManager::getBirthdayRedDotIcon() const
{
    return integer(QStringLiteral("BirthdayRedDotIcon"));
}
void UserInfoManager::saveContactRedDotIcon(int v)
{
    setInt(QStringLiteral("ContactRedDotIcon"), v);
}
int UserInfoManager::getContactRedDotIcon() const
{
    return integer(QStringLiteral("ContactRedDotIcon"));
}
void UserInfoManager::saveRankTipsShow(int v)
{
    setInt(QStringLiteral("rankTipsShow"), v);
}
int UserInfoManager::getRankTipsShow() const
{
    return integer(QStringLiteral("rankTipsShow"));
}

// --- sharing ------------------------------------------------------------------------------------

void UserInfoManager::setShareWeiXinId(const QString &id)
{
    setString(QStringLiteral("shareWeiXinId"), id);
}
QString UserInfoManager::getShareWeiXinId() const
{
    // The built-in id is looked up at each call and not stored, so it gives way as soon as a
    // non-empty id is saved.
    return orDefault(string(QStringLiteral("shareWeiXinId")), weChatAppId());
}

void UserInfoManager::setShareWeiXinFriendCircleId(const QString &id)
{
    setString(QStringLiteral("shareWeiXinFriendCircleId"), id);
}

QString UserInfoManager::getShareWeiXinFriendCircleId() const
{
    // Has its own stored key but shares the built-in id with getShareWeiXinId, so saving one id
    // doesn't change the other.
    return orDefault(string(QStringLiteral("shareWeiXinFriendCircleId")), weChatAppId());
}

namespace {

// For switches that are on until told otherwise. It reads the raw variant because a plain int
// can't tell a missing value from a saved 0: a missing value gives 1, a saved 0 stays 0 and a
// saved 2 stays 2.
int flagOrOne(const UserInfoManager *store, const QString &key)
{
    const QVariant v = store->defaultsValue(key);
    return v.isValid() ? v.toInt() : 1;
}

} // namespace

void UserInfoManager::setShowWeiXinFriends(int v)
{
    setInt(QStringLiteral("showWeiXinFriends"), v);
}
int UserInfoManager::getshowWeiXinFriends() const
{
    return flagOrOne(this, QStringLiteral("showWeiXinFriends"));
}
void UserInfoManager::setShowWeiXinFriendsCircle(int v)
{
    setInt(QStringLiteral("showWeiXinFriendsCircle"), v);
}
int UserInfoManager::getShowWeiXinFriendsCircle() const
{
    return flagOrOne(this, QStringLiteral("showWeiXinFriendsCircle"));
}
void UserInfoManager::setShowWeiXinFriendsCircleTop(int v)
{
    setInt(QStringLiteral("showWeiXinFriendsCircleTop"), v);
}

int UserInfoManager::getShowWeiXinFriendsCircleTop() const
{
    return flagOrOne(this, QStringLiteral("showWeiXinFriendsCircleTop"));
}

void UserInfoManager::setClickedSharedFriendCircle(bool v)
{
    setBool(QStringLiteral("haveClickedSharedFriendCircle"), v);
}
bool UserInfoManager::haveClickedSharedFriendCircle() const
{
    return boolean(QStringLiteral("haveClickedSharedFriendCircle"));
}

void UserInfoManager::setqqTitle(const QString &t)
{
    setString(QStringLiteral("QQTitle"), t);
}
QString UserInfoManager::getqqTitle() const
{
    return orDefault(string(QStringLiteral("QQTitle")), QStringLiteral("Voxlin来了！朋友圈的免费电话"));
}
void UserInfoManager::setqqBody(const QString &t)
{
    setString(QStringLiteral("QQBody"), t);
}
QString UserInfoManager::getqqBody() const
{
    return orDefault(string(QStringLiteral("QQBody")), QStringLiteral("发短信用微信，打电话用Voxlin。"));
}
void UserInfoManager::setqqUrlimg(const QString &u)
{
    setString(QStringLiteral("QQUrlimg"), u);
}
// This one has no built-in fallback, unlike the title, body and link around it, so callers must
// handle an empty result.
QString UserInfoManager::getqqUrlimg() const
{
    return string(QStringLiteral("QQUrlimg"));
}
void UserInfoManager::setqqUrl(const QString &u)
{
    setString(QStringLiteral("QQUrl"), u);
}
QString UserInfoManager::getqqUrl() const
{
    // The path is added only to the built-in site. A stored link is returned exactly as saved and
    // must therefore be complete.
    return orDefault(string(QStringLiteral("QQUrl")), mobileSiteUrl() + QStringLiteral("/index.html?t=2"));
}

void UserInfoManager::setSmsSharedMsg(const QString &t)
{
    setString(QStringLiteral("smsSharedMsg"), t);
}
// The SMS text, link and date have no built-in values, so the caller has to cope with there being
// none.
QString UserInfoManager::getSmsSharedMsg() const
{
    return string(QStringLiteral("smsSharedMsg"));
}
void UserInfoManager::setSmsSharedUrl(const QString &u)
{
    setString(QStringLiteral("smsSharedUrl"), u);
}
QString UserInfoManager::getSmsSharedUrl() const
{
    return string(QStringLiteral("smsSharedUrl"));
}
void UserInfoManager::setSmsSharedDate(const QString &d)
{
    setString(QStringLiteral("smsSharedDate"), d);
}
QString UserInfoManager::getSmsSharedDate() const
{
    return string(QStringLiteral("smsSharedDate"));
}
void UserInfoManager::setSendMessageDate(const QString &d)
{
    setString(QStringLiteral("SendMessageDate123"), d);
}
QString UserInfoManager::getSendMessageDate() const
{
    return string(QStringLiteral("SendMessageDate123"));
}

void UserInfoManager::setWeiXinShareMsg(const QString &t)
{
    setString(QStringLiteral("weiXinSharedMsg"), t);
}

QString UserInfoManager::getWeiXinShareMsg() const
{
    return orDefault(string(QStringLiteral("weiXinSharedMsg")),
        QStringLiteral("可免费煲电话粥，国际长途也免费，立体声电话，能查归属地，能弹钢琴..."));
}

void UserInfoManager::setWeiXinShareFriendTitle(const QString &t)
{
    setString(QStringLiteral("WeiXinShareTitle"), t);
}

QString UserInfoManager::getWeiXinShareFriendTitle() const
{
    return orDefault(
        string(QStringLiteral("WeiXinShareTitle")), QStringLiteral("新一代免费电话，谁都需要的电话神器！"));
}

void UserInfoManager::setWeiXinShareFriendQuanTitle(const QString &t)
{
    setString(QStringLiteral("WeiXinShareFriendQuanTitle"), t);
}

QString UserInfoManager::getWeiXinShareFriendQuanTitle() const
{
    return orDefault(string(QStringLiteral("WeiXinShareFriendQuanTitle")),
        QStringLiteral("新一代免费电话，国际也免费，能查归属地，能弹钢琴"));
}

void UserInfoManager::setWeiXinShareFriendQuanBody(const QString &t)
{
    setString(QStringLiteral("WeiXinShareFriendQuanBody"), t);
}

QString UserInfoManager::getWeiXinShareFriendQuanBody() const
{
    // No built-in body exists, though the title and link of the same share do have one.
    return string(QStringLiteral("WeiXinShareFriendQuanBody"));
}

void UserInfoManager::setWeiXinShareFriendQuanUrl(const QString &u)
{
    setString(QStringLiteral("WeiXinShareFriendQuanUrl"), u);
}

QString UserInfoManager::getWeiXinShareFriendQuanUrl() const
{
    // Shares its built-in page with getWeiXinSharedUrl, but each link has its own stored key, so
    // one can be replaced without the other.
    return orDefault(string(QStringLiteral("WeiXinShareFriendQuanUrl")),
        sharePageSiteUrl() + QStringLiteral("/weixinshare.html?t=1"));
}

void UserInfoManager::setWeiXinSharedUrl(const QString &u)
{
    setString(QStringLiteral("weiXinSharedUrl"), u);
}

QString UserInfoManager::getWeiXinSharedUrl() const
{
    return orDefault(string(QStringLiteral("weiXinSharedUrl")),
        sharePageSiteUrl() + QStringLiteral("/weixinshare.html?t=1"));
}

void UserInfoManager::setSinaWeiboDic(const std::optional<QVariantMap> &m)
{
    // A missing map keeps what is stored, and an empty one replaces it. Unlike the theme and
    // keypad dictionaries, this write leaves the flush at its default, which is on.
    if (m)
        setDefaultsValue(QStringLiteral("SinaWeiboShareDic"), *m);
}

QVariantMap UserInfoManager::getSinaWeiboDic() const
{
    return defaultsValue(QStringLiteral("SinaWeiboShareDic")).toMap();
}

void UserInfoManager::setTencentWeiboDic(const std::optional<QVariantMap> &m)
{
    if (m)
        setDefaultsValue(QStringLiteral("tencentWeiboDic"), *m);
}

QVariantMap UserInfoManager::getTencentWeiboDic() const
{
    return defaultsValue(QStringLiteral("tencentWeiboDic")).toMap();
}
void UserInfoManager::saveNotFirstLoadShareWebView(bool v)
{
    setBool(QStringLiteral("isNotFirstLoadShareWebView"), v);
}
bool UserInfoManager::isNotFirstLoadShareWebView() const
{
    return boolean(QStringLiteral("isNotFirstLoadShareWebView"));
}
void UserInfoManager::saveInviteNotMoney(int v)
{
    setInt(QStringLiteral("InviteNotMoney"), v);
}
int UserInfoManager::getInviteNotMoney() const
{
    return integer(QStringLiteral("InviteNotMoney"));
}

// --- dial, calls and lists ----------------------------------------------------------------------

void UserInfoManager::saveDialSetting(bool v)
{
    setBool(QStringLiteral("dialSetting"), v);
}
bool UserInfoManager::getDialSetting() const
{
    return boolean(QStringLiteral("dialSetting"));
}
void UserInfoManager::setDeleteKeyContinuousCount(int c)
{
    setInt(QStringLiteral("deleteKeyContinuousCount"), c);
}
int UserInfoManager::getDeleteKeyContinuousCount() const
{
    return integer(QStringLiteral("deleteKeyContinuousCount"));
}
void UserInfoManager::setHideInComingAndOutGoingDialog(bool v)
{
    setBool(QStringLiteral("hideInComingAndOutGoingDialog"), v);
}
bool UserInfoManager::hideInComingAndOutGoingDialog() const
{
    return boolean(QStringLiteral("hideInComingAndOutGoingDialog"));
}
void UserInfoManager::setInComingAndOutGoingCount(int c)
{
    setInt(QStringLiteral("inComingAndOutGoingCount"), c);
}
int UserInfoManager::inComingAndOutGoingCount() const
{
    return integer(QStringLiteral("inComingAndOutGoingCount"));
}
void UserInfoManager::setCallingErrorTips(bool v)
{
    setBool(QStringLiteral("CallingErrorTips"), v);
}
bool UserInfoManager::getcallingErrorTips() const
{
    return boolean(QStringLiteral("CallingErrorTips"));
}

// Static, so callers need no instance at hand; the value still lives in the shared store with the
// other user defaults. The flag is passed on without a check, so an invalid variant reaches
// setDefaultsValue too.
void UserInfoManager::setOnlineFlag(const QVariant &flag)
{
    sharedInstance()->setDefaultsValue(QStringLiteral("__OnlineFlag__"), flag);
}

QVariant UserInfoManager::getOnlineFlag()
{
    return sharedInstance()->defaultsValue(QStringLiteral("__OnlineFlag__"));
}

void UserInfoManager::setLastmodified(const QVariant &when)
{
    // Invalid and null variants are both dropped, so the last good value survives. This setter
    // can't be used to clear it.
    if (when.isValid() && !when.isNull())
        setDefaultsValue(QStringLiteral("lastmodified"), when);
}

QVariant UserInfoManager::getLastmodified() const
{
    return defaultsValue(QStringLiteral("lastmodified"));
}
void UserInfoManager::setDataBaseVer(const QString &v)
{
    setString(QStringLiteral("databaseVersions"), v);
}
QString UserInfoManager::getDataBaseVer() const
{
    return string(QStringLiteral("databaseVersions"));
}
void UserInfoManager::setPreviewCommitMusicStatus(bool v)
{
    setBool(QStringLiteral("PreviewMusicPlay"), v);
}
bool UserInfoManager::previewCommitMusicStatus() const
{
    return boolean(QStringLiteral("PreviewMusicPlay"));
}
void UserInfoManager::setGrowUp(const QString &v)
{
    setString(QStringLiteral("growUp"), v);
}
QString UserInfoManager::getGrowUp() const
{
    return string(QStringLiteral("growUp"));
}
void UserInfoManager::setCollection(const std::optional<QVariantMap> &m)
{
    writeSharedFile(QStringLiteral("Collection"), m);
}
std::optional<QVariantMap> UserInfoManager::getCollection() const
{
    return readSharedFile(QStringLiteral("Collection"));
}
void UserInfoManager::setOneKeyConfig(const std::optional<QVariantMap> &m)
{
    writeSharedFile(QStringLiteral("OneKeyConfig"), m);
}
std::optional<QVariantMap> UserInfoManager::getOneKeyConfig() const
{
    return readSharedFile(QStringLiteral("OneKeyConfig"));
}
// The custom prefixes travel in this same map under kCustomIpKey. A caller that builds a new map
// must carry that entry over if the prefixes are to stay.
void UserInfoManager::setIpConfig(const std::optional<QVariantMap> &m)
{
    writeSharedFile(QStringLiteral("IpConfig"), m);
}
std::optional<QVariantMap> UserInfoManager::getIpConfig() const
{
    return readSharedFile(QStringLiteral("IpConfig"));
}

void UserInfoManager::addCustomIp(const QString &prefix)
{
    if (prefix.isNull())
        return;
    // Reading the list, adding to it and writing it back must be one step. Without the lock, two
    // adds at once could start from the same list, and the later write would drop the other's
    // prefix.
    QMutexLocker lock(&g_dictionaryMutex);
    auto config = getIpConfig();
    // No file is created here: without an "IpConfig" the prefix isn't kept, and the caller isn't
    // told.
    if (!config)
        return;
    // Called with g_dictionaryMutex held. QMutex isn't recursive, so neither getIpConfig,
    // getAllCustomIp nor setIpConfig may take this lock, or the call would block forever.
    QStringList prefixes = getAllCustomIp();
    if (!prefixes.contains(prefix))
        prefixes.append(prefix);
    // Only this entry of the map changes, and the rest goes back as read. With "12" stored, adding
    // "34" gives "12\r||\n34", while adding "12" again writes the same text back.
    config->insert(kCustomIpKey, prefixes.join(kCustomIpSeparator));
    setIpConfig(config);
}

QStringList UserInfoManager::getAllCustomIp() const
{
    const auto config = getIpConfig();
    // A missing file and a missing entry are both answered here, before the split, which would
    // turn a missing text into a list with one empty string.
    if (!config || !config->contains(kCustomIpKey))
        return QStringList();
    return config->value(kCustomIpKey).toString().split(kCustomIpSeparator);
}

void UserInfoManager::setRankInfoDate(const QString &d)
{
    setString(QStringLiteral("rankInfoDate"), d);
}
QString UserInfoManager::getRankInfoDate() const
{
    return string(QStringLiteral("rankInfoDate"));
}
void UserInfoManager::setRankDialDate(const QString &d)
{
    setString(QStringLiteral("rankDialDate"), d);
}
QString UserInfoManager::getRankDialDate() const
{
    return string(QStringLiteral("rankDialDate"));
}
void UserInfoManager::setRankLoginDate(const QString &d)
{
    setString(QStringLiteral("rankLoginDate"), d);
}
QString UserInfoManager::getRankLoginDate() const
{
    return string(QStringLiteral("rankLoginDate"));
}
// The stored key is "loadSystemContacts", which doesn't follow the method's name. The getter must
// use the same text.
void UserInfoManager::saveRankSystemContacts(int v)
{
    setInt(QStringLiteral("loadSystemContacts"), v);
}
int UserInfoManager::getRankSystemContacts() const
{
    return integer(QStringLiteral("loadSystemContacts"));
}

// --- group talk ---------------------------------------------------------------------------------

void UserInfoManager::setClusterInfo(const std::optional<QVariantMap> &info)
{
    if (info)
        setDefaultsValue(QStringLiteral("__ClusterInfo__"), *info);
}

QVariantMap UserInfoManager::getClusterInfo() const
{
    return defaultsValue(QStringLiteral("__ClusterInfo__")).toMap();
}

int UserInfoManager::getMaxGroupChatMemberCount() const
{
    // Gives 0 when no cluster info is stored, when it lacks this entry or when the entry isn't a
    // number. Callers should read 0 as "not known" rather than as a limit.
    return getClusterInfo().value(QStringLiteral("maxusercount")).toInt();
}

namespace {

// Selects what updateKickedMeetIds does, so that the three operations share one lookup and one
// lock. Only Store and Remove write.
enum class KickedOp { Store, Remove, Contains };

// The meet ids the signed-in user was removed from, kept per user id.
bool updateKickedMeetIds(UserInfoManager *store, const QString &meetId, KickedOp op)
{
    // Read before the lock is taken, so the call into the store for the user id doesn't happen
    // while g_dictionaryMutex is held.
    const QString userId = store->getLoginUserId();
    // False here means that nothing was done. For Contains it looks the same as "not in the list",
    // so a caller that cares must check both ids itself, as isCannJoinByMeetID does.
    if (meetId.isEmpty() || userId.isEmpty())
        return false;
    QMutexLocker lock(&g_dictionaryMutex);
    // A user without an entry gets an empty list, so the first Store needs no special case.
    QVariantMap byUser = store->defaultsValue(kKickedMeetIds).toMap();
    QStringList meetIds = byUser.value(userId).toStringList();
    switch (op) {
    case KickedOp::Contains:
        // Leaves before the write below, so a query never touches the stored dictionary. Here the
        // result is the answer, while for the other two operations true means that the update ran.
        return meetIds.contains(meetId);
    case KickedOp::Store:
        // Keeps each meet id once, however often the user is removed from that meeting.
        if (!meetIds.contains(meetId))
            meetIds.append(meetId);
        break;
    case KickedOp::Remove:
        meetIds.removeAll(meetId);
        break;
    }
    // Replaces this user's list and keeps those of the others. For example, storing "m2" for user
    // "7" turns {"7": ["m1"], "9": ["m1"]} into {"7": ["m1", "m2"], "9": ["m1"]}. Removing the
    // last id leaves the user with an empty list.
    byUser.insert(userId, meetIds);
    store->setDefaultsValue(kKickedMeetIds, byUser);
    return true;
}

// The favourite values by group id; made empty (and stored) when none are stored yet.
QVariantMap groupFavourites(UserInfoManager *store)
{
    // Must be called with g_dictionaryMutex held, because it may write. It doesn't take the lock
    // itself, since its callers already have it and a second lock on the same thread would never
    // return.
    const QVariant stored = store->defaultsValue(kGroupFavourites);
    if (!stored.isValid())
        store->setDefaultsValue(kGroupFavourites, QVariantMap());
    // On the first call the variant is still the invalid one read above, which converts to the
    // same empty map that was just stored.
    return stored.toMap();
}

} // namespace

void UserInfoManager::storeKickedMeetID(const QString &meetId)
{
    updateKickedMeetIds(this, meetId, KickedOp::Store);
}
void UserInfoManager::removeKickedMeetID(const QString &meetId)
{
    updateKickedMeetIds(this, meetId, KickedOp::Remove);
}

// True when the signed-in user isn't on record as removed from this meeting. After
// storeKickedMeetID("m1") the answer for "m1" is false, and removeKickedMeetID("m1") makes it true
// again.
bool UserInfoManager::isCannJoinByMeetID(const QString &meetId)
{
    // Needed because updateKickedMeetIds also returns false for an empty id, and the negation
    // below would turn that into permission to join.
    if (meetId.isEmpty() || getLoginUserId().isEmpty())
        return false;
    return !updateKickedMeetIds(this, meetId, KickedOp::Contains);
}

void UserInfoManager::setGroupFavarityValye(const QString &groupId, int value)
{
    if (groupId.isEmpty())
        return;
    // Covers the read and the write, so that values set for two groups at the same time are both
    // kept.
    QMutexLocker lock(&g_dictionaryMutex);
    // Reads the dictionary directly and not through groupFavourites: the write at the end creates
    // it anyway, so storing an empty one first would be wasted.
    QVariantMap values = defaultsValue(kGroupFavourites).toMap();
    // Values below zero are stored as 0, so -3 becomes 0 and 4 stays 4.
    const int stored = qMax(0, value);
    values.insert(groupId, stored);
    values.insert(kGroupMaxValue, stored);
    setDefaultsValue(kGroupFavourites, values);
}

// Not const, because the first read may store the empty dictionary. An unknown group gives 0, the
// same as a group whose value is 0.
int UserInfoManager::getFavarityValueByGroupID(const QString &groupId)
{
    QMutexLocker lock(&g_dictionaryMutex);
    // Runs before the check of the id, so the dictionary is set up even when the id is empty.
    const QVariantMap values = groupFavourites(this);
    return groupId.isEmpty() ? 0 : values.value(groupId).toInt();
}

int UserInfoManager::getMaxGroupFavarityValue()
{
    QMutexLocker lock(&g_dictionaryMutex);
    // Gives 0 as long as no entry has been written under kGroupMaxValue.
    return groupFavourites(this).value(kGroupMaxValue).toInt();
}

void UserInfoManager::deleteGroupFavarityValueByID(const QString &groupId)
{
    QMutexLocker lock(&g_dictionaryMutex);
    QVariantMap values = groupFavourites(this);
    if (groupId.isEmpty())
        return;
    // An id that isn't in the map changes nothing, and the same dictionary is written back.
    values.remove(groupId);
    setDefaultsValue(kGroupFavourites, values);
}
