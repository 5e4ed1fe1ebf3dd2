/*
 * Numbers the requests of each view in a property on the view itself, so a finished download can
 * tell whether it is still the latest one wanted.
 */
#include "grouptalk/GroupCallPicture.h"

#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QVariant>

#include "platform/gui/ImageCache.h"
#include "ui/AspectImageView.h"
#include "ui/Image.h"

void showGroupCallPicture(AspectImageView *view, const QString &url, const QString &placeholder)
{
    static const char *const kGeneration = "voxlinPictureGeneration";
    // An unset property reads as 0, so the first request is 1. It rises even for an empty url,
    // which thereby cancels an earlier download's claim.
    const qulonglong generation = view->property(kGeneration).toULongLong() + 1;
    view->setProperty(kGeneration, generation);
    view->setPixmap(Image::imageNamed(placeholder));
    if (url.isEmpty())
        return;
    QPointer<AspectImageView> target(view);
    platform::ImageCache::sharedInstance()->loadImage(url, [target, generation](const QImage &image) {
        if (target && target->property(kGeneration).toULongLong() == generation && !image.isNull())
            target->setPixmap(QPixmap::fromImage(image));
    });
}
