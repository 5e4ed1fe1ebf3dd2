/*
 * Reads the server configuration reply, saves its values in the shared UserInfoManager and returns
 * the upgrade part as a GkEntity. parserJson() first stores the general settings, then compares
 * theme and key tone numbers to raise "new" marks, and last handles the upgrade object. The small
 * member readers accept numbers sent either as JSON numbers or as text. A missing member either
 * falls back to a fixed value or leaves the saved one alone, depending on the setting.
 */
#include "core/GkJsonParser.h"

#include <QJsonDocument>
#include <QJsonObject>

#include "core/MyLog.h"
#include "core/UserInfoManager.h"
#include "core/WebApiHooks.h"
#include "platform/Dispatch.h"

namespace {

// The reply is parsed on the call hub's worker queue; the tab strip that shows the mark is the GUI
// thread's.
void raiseRedDot()
{
    // Saved before the refresh is posted, so the GUI thread cannot run the refresh ahead of the
    // new value.
    UserInfoManager::sharedInstance()->saveRedDotIcon(0);
    platform::dispatch_main_async([] { WebApiHooks::instance().refreshRedDot(); });
}

// The absent value is used only for a missing or null member. Text that is no number gives 0
// instead: with absent 60, "45" gives 45 and "abc" gives 0.
int intMember(const QJsonObject &o, const char *name, int absent)
{
    const QJsonValue v = o.value(QLatin1String(name));
    if (v.isUndefined() || v.isNull())
        return absent;
    return v.isString() ? v.toString().toInt() : v.toInt();
}

double realMember(const QJsonObject &o, const char *name)
{
    const QJsonValue v = o.value(QLatin1String(name));
    return v.isString() ? v.toString().toDouble() : v.toDouble();
}

QString textMember(const QJsonObject &o, const char *name)
{
    const QJsonValue v = o.value(QLatin1String(name));
    if (v.isString())
        return v.toString();
    return v.isDouble() ? QString::number(v.toDouble()) : QString(QLatin1String(""));
}

// True for a member that is present but null as well, so a null "unitchange" is saved as 0 by
// realMember() rather than skipped.
bool has(const QJsonObject &o, const char *name)
{
    return o.contains(QLatin1String(name));
}

void storeServerValues(const QJsonObject &o)
{
    auto *store = UserInfoManager::sharedInstance();
    const QJsonValue operators = o.value(QLatin1String("mobileoper"));
    // The list is replaced only when the reply has an array under "0086"; otherwise the saved one
    // stays.
    if (operators.isObject() && operators.toObject().value(QLatin1String("0086")).isArray())
        store->setMobilePhoneOperator(operators.toObject().value(QLatin1String("0086")).toArray().toVariantList());

    if (has(o, "holdingtime")) {
        const int seconds = intMember(o, "holdingtime", 60);
        store->saveHoldingTime(seconds);
        MyLog::sharedInstance()->printLogMsg(QStringLiteral("holdingTime: %1 seconds").arg(seconds));
    } else {
        store->saveHoldingTime(60);
        MyLog::sharedInstance()->printLogMsg(QStringLiteral("没有获取到 holdingTime "));
    }
    // Saved on every reply, so leaving out "sharetime" resets it to 300. The members guarded by
    // has() below keep their earlier saved value instead.
    store->saveInviteTime(intMember(o, "sharetime", 300));
    if (has(o, "unitchange"))
        store->saveAMinuteSpendMoney(realMember(o, "unitchange"));
    if (has(o, "audiomobile"))
        store->saveSendAudioTelphoneNumber(textMember(o, "audiomobile"));
    if (has(o, "audiotime"))
        store->saveReSendAudioVeriCodeTime(realMember(o, "audiotime"));
    if (has(o, "smstime"))
        store->saveReSendSmsVeriCodeTime(realMember(o, "smstime"));
    if (has(o, "secondip"))
        store->saveIpWebUrl(textMember(o, "secondip"));
    // Not guarded: a reply without "advurl" overwrites the saved address with empty text.
    store->saveMovieUrl(textMember(o, "advurl"));
}

void storeMarks(const QJsonObject &o)
{
    auto *store = UserInfoManager::sharedInstance();
    const int newKeytone = intMember(o, "newmusic", 0);
    const int newTheme = intMember(o, "newtheme", 0);
    store->saveNewKeytoneId(newKeytone);
    store->saveNewSkinId(newTheme);
    // The mark appears only when the server's number is higher than the old one: old 3 and new 5
    // raise it, old 5 and new 5 do not. A missing number reads as 0. The key tone check below
    // follows the same rule.
    if (store->getOldSkinId() < newTheme) {
        store->saveSkinNewIcon(0);
        raiseRedDot();
    }
    if (store->getOldKeytoneId() < newKeytone) {
        store->saveKeytoneNewIcon(0);
        raiseRedDot();
    }
    const QJsonValue cluster = o.value(QLatin1String("cluster_config"));
    if (cluster.isObject())
        store->setClusterInfo(cluster.toObject().toVariantMap());
}

} // namespace

GkEntity GkJsonParser::parserJson(const QString &replyText)
{
    // Text that is not a JSON object gives an empty object, and the code below still runs: the
    // fallbacks are saved and the entity carries 500 as its error number.
    const QJsonObject o = QJsonDocument::fromJson(replyText.toUtf8()).object();
    storeServerValues(o);
    storeMarks(o);

    const QJsonValue upgrate = o.value(QLatin1String("upgrate"));
    const QJsonObject upgrade = upgrate.toObject();
    int upgradeFlag = 0;
    // Three cases: no upgrade object leaves 0, an object without its flag gives 500, and otherwise
    // the server's number is taken.
    if (upgrate.isObject())
        upgradeFlag = intMember(upgrade, "upgrade", 500);
    auto *store = UserInfoManager::sharedInstance();
    // Only 1 raises the update mark; 0, 2 and 500 all clear it, although the entity still carries
    // the exact number.
    if (upgradeFlag == 1) {
        store->saveUpdateNewIcon(1);
        raiseRedDot();
    } else {
        store->saveUpdateNewIcon(0);
    }

    GkEntity entity;
    entity.setShowWeiXinFriends(intMember(o, "showWeiXinFriends", 0));
    entity.setShowWeiXinFriendsCircle(intMember(o, "showWeiXinFriendsCircle", 0));
    entity.setShowWeiXinFriendsCircleTop(intMember(o, "showWeiXinFriendsCircleTop", 0));
    // The switches are saved as well as returned, so code without the entity can read them from
    // the store.
    store->setShowWeiXinFriends(entity.showWeiXinFriends());
    store->setShowWeiXinFriendsCircle(entity.showWeiXinFriendsCircle());
    store->setShowWeiXinFriendsCircleTop(entity.showWeiXinFriendsCircleTop());

    entity.set_content(textMember(o, "content"));
    entity.set_errno(intMember(o, "errno", 500));
    entity.set_uplog(intMember(o, "uplog", 500));
    // Without an upgrade object, `upgrade` is empty and both texts come out empty.
    entity.set_upgrateContent(textMember(upgrade, "content"));
    entity.set_downloadurl(textMember(upgrade, "download"));
    entity.set_upgrade(upgradeFlag);
    return entity;
}
