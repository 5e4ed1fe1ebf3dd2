/*
 * Fetches user profiles, keeps the local cache in step with them, and sends the signed-in user's
 * own changes and avatar to the service. The slow work is queued on the worker pool, where UserDao
 * and UserDBDao block until they are done; answers then travel through onMain to the GUI thread. A
 * change of the own profile goes to the service first and reaches the cached row only on code 0.
 * The avatar takes another path: State is the upload's delegate, holds the completion and keeps
 * itself alive until the transfer reports or is cancelled.
 */
#include "account/UserBL.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QVariantMap>

#include <mutex>

#include "account/UserDBDao.h"
#include "account/UserDao.h"
#include "core/HttpRequest.h"
#include "core/HttpUpLoadClass.h"
#include "core/HttpUpLoadClassDelegate.h"
#include "core/UserInfoManager.h"
#include "core/WebApi.h"
#include "friends/FriendOfFriendDB.h"
#include "platform/Dispatch.h"
#include "platform/SessionScope.h"

const QString kAvatarUploadErrorText = QStringLiteral("上传失败");

namespace {

// Changes of the own row read it, set one field and write it back. Two such changes may run at once
// (several screens, several instances), so they go one at a time and neither loses the other's field.
std::mutex &ownRowLock()
{
    // A function-local static is built on the first call, and C++ guarantees that this happens
    // once even when several workers arrive together, so they share one lock.
    static std::mutex lock;
    return lock;
}

// Applies a change to the cached row of the signed-in user. With no login or no cached row it
// returns without writing, so it does not create a row. The read and the write both block on the
// database, which is why the callers are already on a worker.
void changeOwnRow(const std::function<void(UserBaseInfo::Fields &)> &change)
{
    const QString ownId = UserInfoManager::sharedInstance()->getLoginUserId();
    if (ownId.isEmpty())
        return;
    // The lock has to cover the read as well as the write, because the write replaces the whole
    // row and not just the changed column.
    std::lock_guard guard(ownRowLock());
    const UserDBDao dao;
    const UserBaseInfoPtr own = dao.getLocalUserInfofoByVoxLinId(ownId);
    if (!own)
        return;
    own->update(change);
    dao.updateBaseInfo(own);
}

// Each is an answer to the screen that asked: none for a session that has ended meanwhile.
void onMain(platform::Task task)
{
    platform::SessionScope::answerOnGuiThread(std::move(task));
}

} // namespace

// The delegate of an avatar upload, kept apart from UserBL because the answer may come after the
// screen and its UserBL are gone. While an upload runs, the state holds a reference to itself;
// release, requestFailed and requestFinished break that cycle. A new way out of an upload must
// break it too, or the state is never freed.
struct UserBL::State : HttpUpLoadClassDelegate
{
    // Guards both members below. The completion is copied out under it and called after it is
    // released, so a completion may start another upload without a deadlock.
    std::mutex lock;
    AvatarBlock uploadBlock;
    // Held while an upload may still report to this state, so it outlives its UserBL if need be.
    std::shared_ptr<State> selfWhileUploading;

    // Returns a copy and leaves the member in place; the result is empty when the upload was
    // started without a block.
    AvatarBlock takeUploadBlock()
    {
        std::lock_guard guard(lock);
        AvatarBlock block = uploadBlock;
        return block;
    }

    // Ends the self-reference without calling the completion. When no upload is running it swaps
    // two empty pointers, so calling it then does nothing.
    void release()
    {
        std::shared_ptr<State> keep;
        std::lock_guard guard(lock);
        keep.swap(selfWhileUploading); // destroyed after the lock is left
    }

    // Reports the fixed upload error. The request is not looked at, so uploadAvatarImageData can
    // call this with nullptr when no transfer was queued.
    void requestFailed(HttpRequest *) override
    {
        const AvatarBlock block = takeUploadBlock();
        std::shared_ptr<State> keep;
        {
            std::lock_guard guard(lock);
            // This may be the last reference to the state. It is moved to a local declared outside
            // the block, so that the mutex is unlocked before the state that contains it can be
            // destroyed.
            keep.swap(selfWhileUploading);
        }
        if (block)
            onMain([block] {
                block(QString(), QString(), { kAvatarUploadErrorCode, kAvatarUploadErrorText });
            });
    }

    void requestFinished(HttpRequest *request) override
    {
        // The text is read before the hop to the worker, which gets a copied string and does not
        // touch the request.
        const QString text = request->responseString();
        // Keeps the state alive after the self-reference is cleared: takeUploadBlock below still
        // uses its lock and its member, even if the UserBL is gone by then.
        std::shared_ptr<State> keep;
        {
            std::lock_guard guard(lock);
            keep.swap(selfWhileUploading);
        }
        const AvatarBlock block = takeUploadBlock();
        platform::dispatch_global_async([text, block, keep] {
            QJsonParseError parseError;
            const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &parseError);
            // Both tests are needed: a reply such as [1] parses without an error but is not an
            // object.
            if (parseError.error != QJsonParseError::NoError || !doc.isObject()) {
                const ApiError error { kJsonReaderErrorCode, parseError.errorString() };
                if (block)
                    onMain([block, error] { block(QString(), QString(), error); });
                return;
            }
            const QVariantMap reply = doc.object().toVariantMap();
            const ApiError error { reply.value(QStringLiteral("errno")).toInt(),
                reply.value(QStringLiteral("content")).toString() };
            // The service refused the picture: the completion gets its code and text with empty
            // URLs, and the cached row keeps the old picture.
            if (error.code != 0) {
                if (block)
                    onMain([block, error] { block(QString(), QString(), error); });
                return;
            }
            const QVariantMap data = reply.value(QStringLiteral("data")).toMap();
            const QString smallUrl = data.value(QStringLiteral("imageurl")).toString();
            const QString largeUrl = data.value(QStringLiteral("imageurl_large")).toString();
            // The cache first, so that whoever hears of the new picture reads it from the table too.
            changeOwnRow([&](UserBaseInfo::Fields &f) {
                f.faceUrl = smallUrl;
                f.large = largeUrl;
            });
            if (block)
                onMain([block, smallUrl, largeUrl, error] { block(smallUrl, largeUrl, error); });
        });
    }
};

UserBL::UserBL()
    : m_state(std::make_shared<State>())
{
}

UserBL::~UserBL() = default;

// The outer lambda copies its arguments, since it runs after this method has returned. The inner
// one may capture by reference because UserDao calls its block before getUserInfoById returns. The
// cache is written before the answer is posted, so a screen that rereads the table finds the new
// profile.
void UserBL::getUserInfoById(
    const QString &voxlinId, const QString &mobile, const QString &country, const InfoBlock &block)
{
    platform::dispatch_global_async([voxlinId, mobile, country, block] {
        UserDao().getUserInfoById(
            voxlinId, mobile, country, [&](const UserBaseInfoPtr &profile, const ApiError &error) {
                if (error.code == 0 && profile)
                    UserDBDao().updateBaseInfo(profile);
                if (block)
                    onMain([block, profile, error] { block(profile, error); });
            });
    });
}

UserBaseInfoPtr UserBL::getLocalFriendInfoById(const QString &voxlinId) const
{
    return UserDBDao().getLocalUserInfofoByVoxLinId(voxlinId);
}

// The caller gets two results: the return value, nullptr when nothing is cached, and later the
// block with the service's answer.
UserBaseInfoPtr UserBL::getLocalAndNetFriendInfoById(
    const QString &voxlinId, const QString &mobile, const QString &country, const InfoBlock &block)
{
    getUserInfoById(voxlinId, mobile, country, block);
    return getLocalFriendInfoById(voxlinId);
}

UserBaseInfoPtr UserBL::getFriendInfoById(const QString &voxlinId, const InfoBlock &block)
{
    // The stored profile is read before the fetch starts: a fetch that wins the race would store its
    // answer first, and the caller would take the fresh profile for the stored one.
    UserBaseInfoPtr stored = getLocalFriendInfoById(voxlinId);
    platform::dispatch_global_async([voxlinId, block] {
        UserDao().getUserInfoById(
            voxlinId, QString(), QString(), [&](const UserBaseInfoPtr &profile, const ApiError &error) {
                if (!block)
                    return;
                if (error.code == 0 && profile) {
                    UserDBDao().updateBaseInfo(profile);
                    // The friend-of-friend record takes just the id, the small avatar URL and the
                    // nickname from the profile.
                    auto record = std::make_shared<FriendOfFriend>();
                    record->setVoxLinId(profile->voxlinId());
                    record->setFaceUrl(profile->faceUrl());
                    record->setNickName(profile->nickname());
                    FriendOfFriendDB().saveOrUpdateFriendOfFriend(record);
                }
                onMain([block, profile, error] { block(profile, error); });
            });
    });
    return stored;
}

namespace {

// The common path of the own-profile changes: send the fields, on code 0 apply the same change to
// the cached row, then answer. After a failure the cache keeps the old value, so it does not run
// ahead of the service.
void change(const UserDao::Change &fields, const std::function<void(UserBaseInfo::Fields &)> &apply,
    const UserBL::ErrorBlock &block)
{
    platform::dispatch_global_async([fields, apply, block] {
        UserDao().updateUserInfo(fields, [&](const ApiError &error) {
            if (error.code == 0)
                changeOwnRow(apply);
            if (block)
                onMain([block, error] { block(error); });
        });
    });
}

} // namespace

void UserBL::updateNickName(const QString &nickname, const ErrorBlock &block)
{
    UserDao::Change fields;
    // UserDao::changeBody leaves out a null nickname but sends an empty one. Turning null into ""
    // therefore makes this call send "name=" and not an empty body.
    fields.nickname = nickname.isNull() ? QLatin1String("") : nickname;
    change(
        fields, [v = fields.nickname](UserBaseInfo::Fields &f) { f.nickname = v; }, block);
}

void UserBL::updateUserSex(int sex, const ErrorBlock &block)
{
    UserDao::Change fields;
    fields.sex = sex;
    change(
        fields, [sex](UserBaseInfo::Fields &f) { f.friendSex = sex; }, block);
}

void UserBL::updateSignText(const QString &signature, const ErrorBlock &block)
{
    UserDao::Change fields;
    // As with the nickname, null becomes "" so that the signature is sent and can be cleared.
    fields.signature = signature.isNull() ? QLatin1String("") : signature;
    change(
        fields, [v = fields.signature](UserBaseInfo::Fields &f) { f.signature = v; }, block);
}

void UserBL::updateProvince(const QString &province, const QString &city, const ErrorBlock &block)
{
    UserDao::Change fields;
    fields.province = province;
    // The city is sent even when absent, so an old city does not stay beside a new province:
    // province "A" with a null city gives "province=A&city=".
    fields.city = city.isNull() ? QLatin1String("") : city;
    change(
        fields,
        [province, city = fields.city](UserBaseInfo::Fields &f) {
            f.province = province;
            f.city = city;
        },
        block);
}

void UserBL::updateBirthday(const QString &birthday, const ErrorBlock &block)
{
    UserDao::Change fields;
    fields.birthday = birthday;
    change(
        fields, [birthday](UserBaseInfo::Fields &f) { f.birthday = birthday; }, block);
}

void UserBL::uploadAvatarImageData(const QByteArray &data, const QString &uniqueKey, const AvatarBlock &block)
{
    if (data.isEmpty()) {
        if (block)
            block(QString(), QString(), { kAvatarUploadErrorCode, kAvatarUploadErrorText });
        return;
    }
    const std::shared_ptr<State> state = m_state;
    {
        // The completion and the self-reference are set before the transfer starts, because its
        // answer may arrive as soon as it is queued.
        std::lock_guard guard(state->lock);
        state->uploadBlock = block;
        state->selfWhileUploading = state;
    }
    const QString url = QStringLiteral("%1/%2").arg(webBaseUrl(), QStringLiteral("user/set_avatar.php"));
    const QVariantMap info { { QStringLiteral("downLoadKey"), uniqueKey } };
    // The upload gets a plain pointer, which does not keep the state alive; selfWhileUploading
    // does that. The key names the file and also goes along as "downLoadKey", so key "a1" uploads
    // "a1.jpg".
    const int job = HttpUpLoadClass::sharedUpLoadInstance()->uploadDataFileName(data,
        QStringLiteral("%1.jpg").arg(uniqueKey), QStringLiteral("imageurl"), url, {}, info, state.get());
    // Nothing was queued (a transfer with this key still runs): no answer will come, so say so now.
    if (job < 0)
        state->requestFailed(nullptr);
}

// The order matters: the transfer is detached from its delegate first, and only then is the
// reference dropped that may be the last one keeping that delegate alive. The completion is not
// called.
void UserBL::cancelUploadAvatarImageDataByUniqueKey(const QString &uniqueKey)
{
    HttpUpLoadClass::sharedUpLoadInstance()->cancelDelegateOnlyByKey(uniqueKey);
    m_state->release();
}

// The task shares the profile object with the caller and does not copy it; the cache write also
// turns its null texts into "" in place.
void UserBL::updateBaseInfo(const UserBaseInfoPtr &profile)
{
    platform::dispatch_global_async([profile] { UserDBDao().updateBaseInfo(profile); });
}

void UserBL::updateUserImageForGroup(
    const QString &smallUrl, const QString &largeUrl, const QString &voxlinId)
{
    platform::dispatch_global_async(
        [=] { UserDBDao().updateUserImageForGroup(smallUrl, largeUrl, voxlinId); });
}

void UserBL::updateUserImageForGroupArray(
    const QStringList &smallUrls, const QStringList &largeUrls, const QStringList &voxlinIds)
{
    platform::dispatch_global_async(
        [=] { UserDBDao().updateUserImageForGroupArray(smallUrls, largeUrls, voxlinIds); });
}
