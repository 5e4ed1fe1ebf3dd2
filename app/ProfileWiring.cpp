/*
 * Connects profile data, the feature tour and the row avatars to the hook tables through which
 * other parts call them. Nickname, phone number and contact detail lookups share one UserBL, while
 * avatars pass through the shared image cache in separate lookup, download and store steps. The
 * callables fetch the live tour, cache or profile layer when they run, so installing them creates
 * none of these.
 */
#include "app/ProfileWiring.h"

#include <QBuffer>
#include <QImage>
#include <QPointer>
#include <QTextEdit>

#include "account/PreviewController.h"
#include "account/UserBL.h"
#include "account/UserinfoViewController.h"
#include "calls/CallingObject.h"
#include "contacts/ContactInfoHooks.h"
#include "core/UserInfoManager.h"
#include "shell/AppServices.h"
#include "shell/ShellScreens.h"
#include "platform/gui/ImageCache.h"
#include "ui/MoreCell.h"

namespace {

// The lookups that answer from the cache share one layer; it lives as long as the process.
UserBL &sharedProfiles()
{
    // Made at the first lookup and deliberately never deleted, so no static destructor can remove
    // it while a late lookup still uses it.
    static UserBL *profiles = new UserBL;
    return *profiles;
}

void installAvatarSource()
{
    auto &source = MoreCell::AvatarSource::instance();
    source.cachedImage = [](const QString &url) {
        auto *cache = platform::ImageCache::sharedInstance();
        QImage image = cache->imageFromMemoryCacheForKey(url);
        // Disk is tried only after a memory miss; if both miss, the null image becomes a null
        // pixmap, which tells the caller there is no cached picture.
        if (image.isNull())
            image = cache->imageFromDiskCacheForKey(url);
        return QPixmap::fromImage(image);
    };
    source.download = [](const QString &url) {
        const QImage image = platform::ImageCache::sharedInstance()->loadImageSync(url);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        // A failed load leaves the array empty, so empty bytes mean failure to the caller.
        if (!image.isNull() && buffer.open(QIODevice::WriteOnly))
            image.save(&buffer, "PNG");
        return bytes;
    };
    source.store = [](const QString &url, const QByteArray &bytes) {
        QImage image;
        // Bytes that don't decode as an image are dropped, so they never enter the cache under
        // this url.
        if (image.loadFromData(bytes))
            platform::ImageCache::sharedInstance()->storeImage(image, url);
    };
}

} // namespace

void installProfile()
{
    auto &services = AppServices::instance();
    // After a sign-in the tour shows without its buttons; from the signed-out entry screen, with them.
    services.makeFeatureTour = [] {
        auto *tour = new PreviewController;
        tour->setHideRegisterAndLoginButton(UserInfoManager::sharedInstance()->getLoginStatus());
        // Loaded only after the button flag is set, so the view is built with the flag already
        // known.
        tour->loadViewIfNeeded();
        return static_cast<ViewController *>(tour);
    };
    services.previewStopMusic = [] {
        if (PreviewController *tour = PreviewController::current())
            tour->applicationBackgroundChanged(true);
    };
    services.previewPlayMusicOnPage2 = [] {
        if (PreviewController *tour = PreviewController::current())
            tour->applicationBackgroundChanged(false);
    };

    auto &hub = CallingObjectHooks::instance();
    hub.profileNickName = [](const QString &userId) {
        const UserBaseInfoPtr profile = sharedProfiles().getLocalFriendInfoById(userId);
        return profile ? profile->nickname() : QString(QLatin1String(""));
    };
    hub.profilePhoneNumber = [](const QString &userId) {
        const UserBaseInfoPtr profile = sharedProfiles().getLocalFriendInfoById(userId);
        return profile ? profile->phoneNum() : QString(QLatin1String(""));
    };
    ContactInfoHooks::instance().getLocalAndNetFriendInfoById
        = [](const QString &voxlinId, const QString &mobile, const QString &country,
              ContactInfoHooks::ProfileDone done) {
              return sharedProfiles().getLocalAndNetFriendInfoById(
                  voxlinId, mobile, country, [done](const UserBaseInfoPtr &profile, const ApiError &error) {
                      if (!done)
                          return;
                      // The caller gets either a profile with code 0 or a null profile with an
                      // error code. Code 0 without a profile is reported as
                      // kApiTransportErrorCode, and a nonzero code such as 5 is passed on as 5,
                      // even if a profile came with it.
                      if (error.code == 0 && profile)
                          done(profile, 0);
                      else
                          done(nullptr, error.code != 0 ? error.code : kApiTransportErrorCode);
                  });
          };
    installAvatarSource();
}
