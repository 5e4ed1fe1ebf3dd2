/*
 * Chooses the process's image cache: the installed override, else one shared CurlImageCache.
 */
#include "platform/gui/ImageCache.h"

#include "platform/gui/CurlImageCache.h"

namespace platform {

namespace {
ImageCache *g_imageCacheOverride = nullptr;
} // namespace

ImageCache *ImageCache::sharedInstance()
{
    // Built on the first call, even when an override is installed.
    static CurlImageCache shared;
    return g_imageCacheOverride ? g_imageCacheOverride : &shared;
}

void ImageCache::setInstance(ImageCache *cache)
{
    g_imageCacheOverride = cache;
}

} // namespace platform
