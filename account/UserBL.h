#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

#include "core/ApiError.h"
#include "models/UserBaseInfo.h"

// The profile layer: fetches profiles from the web API and caches them in UserBaseInfo, changes the
// signed-in user's own profile, uploads the own avatar. Every screen that needs profiles keeps an
// instance of its own. The cached reads run on the caller's thread; everything else returns at once and
// runs on the worker pool, with completions on the GUI thread. Work already started goes on (and its
// completion still runs) when the instance is destroyed: an avatar upload keeps the layer's state alive
// until its answer arrived or it was cancelled by key.
class UserBL
{
public:
    using InfoBlock = std::function<void(const UserBaseInfoPtr &profile, const ApiError &error)>;
    using ErrorBlock = std::function<void(const ApiError &error)>;
    using AvatarBlock
        = std::function<void(const QString &smallUrl, const QString &largeUrl, const ApiError &error)>;

    UserBL();
    ~UserBL();
    UserBL(const UserBL &) = delete;
    UserBL &operator=(const UserBL &) = delete;

    // Fetches the profile ("/user/get_userinfo.php"); on code 0 with a profile it is cached, with or
    // without a block. The number and the country are not sent.
    void getUserInfoById(
        const QString &voxlinId, const QString &mobile, const QString &country, const InfoBlock &block);
    // The cached profile, or nullptr; synchronous on the caller's thread.
    UserBaseInfoPtr getLocalFriendInfoById(const QString &voxlinId) const;
    // Starts getUserInfoById and answers the cached profile at once.
    UserBaseInfoPtr getLocalAndNetFriendInfoById(
        const QString &voxlinId, const QString &mobile, const QString &country, const InfoBlock &block);
    // Fetches without number and country; only with a block is the answer cached, together with its
    // friend-of-friend record. Answers the cached profile at once.
    UserBaseInfoPtr getFriendInfoById(const QString &voxlinId, const InfoBlock &block);

    // Changes of the own profile ("/user/mod_userinfo.php"); on code 0 the own cached row takes the value.
    void updateNickName(const QString &nickname, const ErrorBlock &block);
    void updateUserSex(int sex, const ErrorBlock &block);
    void updateSignText(const QString &signature, const ErrorBlock &block);
    // An empty city is sent (it clears the city at the service).
    void updateProvince(const QString &province, const QString &city, const ErrorBlock &block);
    void updateBirthday(const QString &birthday, const ErrorBlock &block);

    // Uploads the JPEG data as "<key>.jpg". Empty data answers at once, on the caller's thread, with
    // kAvatarUploadErrorCode. A new upload replaces the completion of the previous one.
    void uploadAvatarImageData(const QByteArray &data, const QString &uniqueKey, const AvatarBlock &block);
    // The transfer goes on, but this layer no longer hears of it.
    void cancelUploadAvatarImageDataByUniqueKey(const QString &uniqueKey);

    // Cache writes in the background.
    void updateBaseInfo(const UserBaseInfoPtr &profile);
    void updateUserImageForGroup(const QString &smallUrl, const QString &largeUrl, const QString &voxlinId);
    void updateUserImageForGroupArray(
        const QStringList &smallUrls, const QStringList &largeUrls, const QStringList &voxlinIds);

    struct State;

private:
    std::shared_ptr<State> m_state;
};

// The code and text of a failed avatar upload.
constexpr int kAvatarUploadErrorCode = -9998;
extern const QString kAvatarUploadErrorText;
// The code of a reply that is not JSON (the description is the reader's message).
constexpr int kJsonReaderErrorCode = 3840;
