/*
 * Talks to the profile endpoints of the web API and turns their JSON into a UserBaseInfo or an
 * ApiError. Calls block the calling thread and invoke the block before they return, so they belong
 * on a worker. A fetch also reads the local cache, because a phone number already stored there
 * takes precedence over the one in the reply.
 */
#include "account/UserDao.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include "account/UserBL.h"
#include "account/UserDBDao.h"
#include "core/StringCipher.h"
#include "core/WebApi.h"

const QString kUserFetchErrorText = QStringLiteral("服务器忙，请稍后再试！");
const QString kUserChangeErrorText = QStringLiteral("网络连接异常，请检查您的网络。");

namespace {

ApiError replyError(const QVariantMap &reply)
{
    // toInt accepts the code as a number or as text, so 12 and "12" both give 12.
    return { reply.value(QStringLiteral("errno")).toInt(),
        reply.value(QStringLiteral("content")).toString() };
}

} // namespace

// The block is called once on each path: with the transport code when the request fails or the
// answer is not valid, with the reader's code when it is not a JSON object, otherwise with the
// service's own code. Code 0 can still come with a null profile, when the reply has no data, so
// callers test both.
void UserDao::getUserInfoById(
    const QString &voxlinId, const QString &, const QString &, const InfoBlock &block) const
{
    // The arguments go into a single arg call, which replaces the markers in one pass. With
    // chained calls, an encoded "+" in the id, "%2B", would itself be read as marker %2. The
    // mobile and country keys are sent with empty values.
    const QString url = QStringLiteral("%1/user/get_userinfo.php?userid=%2&mobile=%3&country=%4")
                            .arg(webBaseUrl(), percent_encode_value(voxlinId), QString(), QString());
    QString text;
    if (!apiGetWithRetryAndFallback(url, &text) || !isApiResponseValid(text)) {
        if (block)
            block(nullptr, { kApiTransportErrorCode, kUserFetchErrorText });
        return;
    }
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &parseError);
    if (parseError.error != QJsonParseError::NoError || !doc.isObject()) {
        if (block)
            block(nullptr, { kJsonReaderErrorCode, parseError.errorString() });
        return;
    }
    const QVariantMap reply = doc.object().toVariantMap();
    const ApiError error = replyError(reply);
    UserBaseInfoPtr profile;
    if (error.code == 0)
        parseFriendInfoFromData(reply, &profile);
    if (block)
        block(profile, error);
}

// Builds the form body from the fields that are set. Nickname, signature and city count as unset
// only when null, so "" is sent and clears them; sex 0 and an empty province or birthday are left
// out. Nickname "Al", sex 1 and city "" give "name=Al&sex=1&city=".
QString UserDao::changeBody(const Change &change)
{
    QStringList fields;
    const auto add = [&](const char *key, const QString &value) {
        fields << QLatin1String(key) + QLatin1Char('=') + percent_encode_value(value);
    };
    if (!change.nickname.isNull())
        add("name", change.nickname);
    if (change.sex != 0)
        fields << QStringLiteral("sex=%1").arg(change.sex);
    if (!change.signature.isNull())
        add("sign", change.signature);
    if (!change.province.isEmpty())
        add("province", change.province);
    if (!change.city.isNull())
        add("city", change.city.isEmpty() ? QLatin1String("") : change.city);
    if (!change.birthday.isEmpty())
        add("birthday", change.birthday);
    return fields.join(QLatin1Char('&'));
}

void UserDao::updateUserInfo(const Change &change, const ErrorBlock &block) const
{
    const QString url = QStringLiteral("%1/user/mod_userinfo.php?").arg(webBaseUrl());
    QString text;
    // Starts as a failure and is replaced only by a reply with a numeric "errno". A failed
    // request, unreadable JSON or a missing code thus all end in the same transport error.
    ApiError error { kApiTransportErrorCode, kUserChangeErrorText };
    if (apiPostWithRetryAndFallback(url, changeBody(change), &text) && isApiResponseValid(text)) {
        const std::optional<QVariantMap> reply = parseApiReply(text);
        bool isNumber = false;
        const int code = reply ? reply->value(QStringLiteral("errno")).toInt(&isNumber) : 0;
        // A reply whose "errno" is not a number cannot count as the server's consent.
        if (reply && isNumber)
            error = { code, reply->value(QStringLiteral("content")).toString() };
    }
    if (block)
        block(error);
}

// Deciphers the number and strips the country code from its front, at most twice. With country
// "86", "8686555" becomes "86555" and then "555". The second step runs only if digits remain
// afterwards, so "8686" ends as "86". An empty country leaves the number whole.
QString UserDao::plainMobile(const QString &ciphered, const QString &country)
{
    QString number = cipher_decrypt_string(ciphered);
    if (!country.isEmpty() && number.startsWith(country))
        number.remove(0, country.size());
    if (!country.isEmpty() && country.size() < number.size() && number.startsWith(country))
        number.remove(0, country.size());
    return number;
}

// Leaves the caller's pointer untouched when the reply has no data. Keys missing from the data
// become null texts, or 0 for the sex.
void UserDao::parseFriendInfoFromData(const QVariantMap &reply, UserBaseInfoPtr *profile)
{
    const QVariantMap data = reply.value(QStringLiteral("data")).toMap();
    if (data.isEmpty() || !profile)
        return;
    const auto text = [&](const char *key) { return data.value(QLatin1String(key)).toString(); };
    auto info = std::make_shared<UserBaseInfo>();
    const QString id = text("userid");
    const UserBaseInfoPtr cached = id.isEmpty() ? nullptr : UserDBDao().getLocalUserInfofoByVoxLinId(id);
    // The reply's number is deciphered only when the id has no cached row. This happens before
    // update, which keeps the database read out of its callback.
    const QString phone = cached ? cached->phoneNum() : plainMobile(text("mobile"), text("country"));
    info->update([&](UserBaseInfo::Fields &f) {
        f.voxlinId = id;
        f.voxlinUserName = text("username");
        f.country = text("country");
        f.nickname = text("name");
        f.friendSex = data.value(QStringLiteral("sex")).toInt();
        f.birthday = text("birthday");
        f.faceUrl = text("imageurl");
        f.large = text("imageurl_large");
        f.signature = text("sign");
        f.email = text("email");
        f.qq = text("qq");
        f.province = text("province");
        f.city = text("city");
        f.phoneNum = phone;
    });
    *profile = info;
}
