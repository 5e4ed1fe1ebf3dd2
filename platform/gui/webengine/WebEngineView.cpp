#include "platform/gui/webengine/WebEngineView.h"

#include <QByteArray>
#include <QDebug>
#include <QCoreApplication>
#include <QFileInfo>
#include <QLibrary>
#include <QOpenGLContext>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

#include <unistd.h>

#include "platform/gui/webengine/WebEnginePart.h"

QT_BEGIN_NAMESPACE
// Qt's own, exported by Qt GUI and used by Qt WebEngine the same way; declared in no public header.
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext *context);
QT_END_NAMESPACE

namespace platform {

namespace {

// Where the engine's module is: named by VOXLIN_WEBENGINE_MODULE, else beside the executable, else
// where the build put it.
QString modulePath()
{
    const QString named = qEnvironmentVariable("VOXLIN_WEBENGINE_MODULE");
    if (!named.isEmpty())
        return named;
    const QString beside
        = QCoreApplication::applicationDirPath() + QLatin1Char('/') + QFileInfo(QStringLiteral(VOXLIN_WEBENGINE_MODULE)).fileName();
    return QFileInfo::exists(beside) ? beside : QStringLiteral(VOXLIN_WEBENGINE_MODULE);
}

QOpenGLContext *g_shareContext = nullptr;

void deleteShareContext()
{
    if (QOpenGLContext::globalShareContext() == g_shareContext)
        qt_gl_set_global_share_context(nullptr);
    delete g_shareContext;
    g_shareContext = nullptr;
}

// The engine draws in OpenGL contexts that share with one the application makes. Made at start (as
// Qt::AA_ShareOpenGLContexts asks), that context maps the whole OpenGL stack, software rendering
// included (tens of MiB and a share of the start-up), in every run, though few runs open a page. The
// first page makes it instead, before the engine loads and before any other context exists, as the
// attribute would have; the engine finds it and asks for nothing earlier. The attribute itself stays
// unset: set after the application exists, Qt only warns, and the engine needs the context, not the flag.
void shareOpenGLContexts()
{
    if (QOpenGLContext::globalShareContext())
        return;
    g_shareContext = new QOpenGLContext;
    g_shareContext->setFormat(QSurfaceFormat::defaultFormat());
    // As at start: a platform without OpenGL (offscreen) keeps the context uncreated, and the engine
    // draws in software all the same.
    if (!g_shareContext->create())
        qInfo("web pages: no OpenGL context to share; the engine draws without one");
    qt_gl_set_global_share_context(g_shareContext);
    qAddPostRoutine(deleteShareContext);
}

// The module's maker, loaded on the first call; null (and said once) when it cannot be.
MakeWebEnginePart engineMaker()
{
    static const MakeWebEnginePart maker = []() -> MakeWebEnginePart {
        shareOpenGLContexts();
        QLibrary module(modulePath());
        auto make = reinterpret_cast<MakeWebEnginePart>(module.resolve(kMakeWebEnginePartSymbol));
        if (!make)
            qWarning().noquote() << "web pages: the engine module did not load:" << module.errorString();
        // Kept loaded for the life of the process (QLibrary unloads nothing it is not told to).
        return make;
    }();
    return maker;
}

class WebEngineView : public WebView
{
public:
    explicit WebEngineView(QWidget *parent)
        : WebView(parent)
    {
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        const MakeWebEnginePart make = engineMaker();
        if (!make)
            return;
        WebEnginePart::Events events;
        events.accept = [this](const QUrl &url, bool linkClicked) {
            return acceptNavigation(url, linkClicked ? NavigationType::LinkClicked : NavigationType::Other);
        };
        events.started = [this] { emit loadStarted(); };
        events.finished = [this](bool ok, int code) { finishLoad(ok, code); };
        m_part.reset(make(this, std::move(events)));
        layout->addWidget(m_part->widget());
    }

    void load(const QUrl &url, int timeoutMs) override
    {
        if (m_part) {
            m_part->load(url, timeoutMs);
            return;
        }
        // Without the engine a page fails as an unreachable one would, after the caller has returned.
        m_url = url;
        QTimer::singleShot(0, this, [this] { finishLoad(false, kErrorInterrupted); });
    }
    void runJavaScript(const QString &script) override
    {
        if (m_part)
            m_part->runJavaScript(script);
    }
    QUrl url() const override { return m_part ? m_part->url() : m_url; }
    void toPlainText(std::function<void(const QString &)> done) override
    {
        if (m_part)
            m_part->toPlainText(std::move(done));
        else
            done(QString());
    }
    void setScalesPageToFit(bool fit) override
    {
        WebView::setScalesPageToFit(fit);
        if (m_part)
            m_part->setScalesPageToFit(fit);
    }

private:
    std::unique_ptr<WebEnginePart> m_part;
    QUrl m_url;
};

} // namespace

void installWebEngineViews()
{
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (!flags.contains("--disable-gpu"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", (flags + " --disable-gpu").trimmed());
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    WebView::setMaker([](QWidget *parent) { return new WebEngineView(parent); });
}

} // namespace platform
