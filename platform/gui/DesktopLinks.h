#pragma once

#include <QUrl>

#include <functional>

namespace platform {

// Hands a URL to the desktop (the browser for web pages, the dialler for "tel:"). Tests install a
// recorder so that nothing leaves the process.
using UrlOpener = std::function<bool(const QUrl &)>;
bool openDesktopUrl(const QUrl &url);
// nullptr restores the desktop's own handler.
void setDesktopUrlOpener(UrlOpener opener);

} // namespace platform
