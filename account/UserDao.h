#pragma once

#include <QString>
#include <QVariantMap>

#include <functional>

#include "core/ApiError.h"
#include "models/UserBaseInfo.h"

// The profile calls to the web API. Synchronous; completions run on the calling thread.
class UserDao
{
public:
    using InfoBlock = std::function<void(const UserBaseInfoPtr &profile, const ApiError &error)>;
    using ErrorBlock = std::function<void(const ApiError &error)>;

    // "/user/get_userinfo.php". The number and the country are not sent; the number comes from the
    // cached row, else from the reply's enciphered "mobile".
    void getUserInfoById(
        const QString &voxlinId, const QString &mobile, const QString &country, const InfoBlock &block) const;

    // What a profile change sends. A field counts as absent when it is null (nickname, signature, city),
    // 0 (sex) or empty (province, birthday).
    struct Change
    {
        QString nickname;
        int sex = 0;
        QString signature;
        QString province;
        QString city;
        QString birthday;
    };
    // "/user/mod_userinfo.php", a form POST of the present fields.
    void updateUserInfo(const Change &change, const ErrorBlock &block) const;
    // The form body of a change: "name=…&sex=…&sign=…&province=…&city=…&birthday=…" in that order, only
    // the present fields, every value percent-encoded.
    static QString changeBody(const Change &change);

    // A profile from a parsed reply's "data"; profile is left untouched when "data" is empty or missing.
    static void parseFriendInfoFromData(const QVariantMap &reply, UserBaseInfoPtr *profile);
    // The enciphered "mobile" deciphered, with the country prefix cut (twice when it repeats).
    static QString plainMobile(const QString &ciphered, const QString &country);
};

extern const QString kUserFetchErrorText;
extern const QString kUserChangeErrorText;
