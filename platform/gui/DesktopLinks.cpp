/*
 * Opens a valid URL through the installed opener or, without one, through QDesktopServices.
 */
#include "platform/gui/DesktopLinks.h"

#include <QDesktopServices>

#include <mutex>

namespace platform {

namespace {
std::mutex g_mutex;
UrlOpener g_opener;
} // namespace

bool openDesktopUrl(const QUrl &url)
{
    UrlOpener opener;
    {
        std::lock_guard lock(g_mutex);
        // Copied so that the opener runs unlocked and may itself call setDesktopUrlOpener.
        opener = g_opener;
    }
    if (!url.isValid())
        return false;
    return opener ? opener(url) : QDesktopServices::openUrl(url);
}

void setDesktopUrlOpener(UrlOpener opener)
{
    std::lock_guard lock(g_mutex);
    g_opener = std::move(opener);
}

} // namespace platform
