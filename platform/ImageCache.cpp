/*
 * Picks the process's image cache: the one last given to setInstance, or a built-in CurlImageCache
 * after null.
 */
#include "platform/ImageCache.h"

#include "platform/CurlImageCache.h"

namespace platform {

namespace {
ImageCache *g_override = nullptr;
} // namespace

ImageCache *ImageCache::sharedInstance()
{
    static CurlImageCache shared;
    return g_override ? g_override : &shared;
}

void ImageCache::setInstance(ImageCache *cache)
{
    g_override = cache;
}

} // namespace platform
