#pragma once

#include <QString>
#include <QUrl>

#include <functional>

class QWidget;

namespace platform {

// The page area as the engine's module makes it. The module is loaded on the first page the app opens,
// so that the engine's large libraries are mapped and started only by a user who opens one; only Qt and
// standard types cross between the app and the module.
class WebEnginePart
{
public:
    struct Events
    {
        // A main-frame navigation: true lets it load.
        std::function<bool(const QUrl &url, bool linkClicked)> accept;
        std::function<void()> started;
        // The end of a load, with the reason of a failure as WebView's errorCode() gives it.
        std::function<void(bool ok, int errorCode)> finished;
    };

    virtual ~WebEnginePart() = default;
    // The engine's widget, a child of the parent given to the maker.
    virtual QWidget *widget() = 0;
    virtual void load(const QUrl &url, int timeoutMs) = 0;
    virtual void runJavaScript(const QString &script) = 0;
    virtual QUrl url() const = 0;
    virtual void toPlainText(std::function<void(const QString &)> done) = 0;
    virtual void setScalesPageToFit(bool fit) = 0;
};

// The module's one exported function.
using MakeWebEnginePart = WebEnginePart *(*)(QWidget *parent, WebEnginePart::Events events);
inline constexpr char kMakeWebEnginePartSymbol[] = "voxlin_make_web_engine_part";

} // namespace platform
