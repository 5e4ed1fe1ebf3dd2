#include "platform/gui/WebView.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>

#include <algorithm>
#include <utility>
#include <vector>

namespace platform {

// Tells every page when what lies over it may have changed. The app lays its overlays (alerts, sheets,
// progress notices, presented screens, banners, an incoming call) over a window from many places; rather
// than each of them telling the pages, the pages watch the widgets of their windows appear, go, move and
// restack. The watch exists while a page does.
class CoverWatch : public QObject
{
public:
    static void add(WebView *view)
    {
        if (!s_watch)
            s_watch = new CoverWatch;
        s_watch->m_views.push_back(view);
    }
    static void remove(WebView *view)
    {
        if (!s_watch)
            return;
        std::erase(s_watch->m_views, view);
        // Later: the last page may go from inside the watch's own check (a screen closed on its signal).
        // A page made meanwhile gets a new watch.
        if (s_watch->m_views.empty())
            std::exchange(s_watch, nullptr)->deleteLater();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::ZOrderChange:
        case QEvent::ParentChange:
        // A widget deleted while shown leaves its parent without a hide of its own.
        case QEvent::ChildRemoved:
            if (watched->isWidgetType())
                schedule();
            break;
        default:
            break;
        }
        return false;
    }

private:
    CoverWatch()
        : QObject(qApp)
    {
        qApp->installEventFilter(this);
    }
    ~CoverWatch() override
    {
        if (qApp)
            qApp->removeEventFilter(this);
    }

    // Once per turn of the event loop, whatever number of widgets changed in it: an overlay is shown,
    // placed and raised in one go, and its content shown with it.
    void schedule()
    {
        if (m_scheduled)
            return;
        m_scheduled = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_scheduled = false;
                // A view that the answer of another deletes is gone from the list by then.
                const std::vector<WebView *> views = m_views;
                for (WebView *view : views) {
                    if (std::find(m_views.begin(), m_views.end(), view) != m_views.end())
                        view->updateCovered();
                }
            },
            Qt::QueuedConnection);
    }

    std::vector<WebView *> m_views;
    bool m_scheduled = false;
    static inline QPointer<CoverWatch> s_watch;
};

WebView::WebView(QWidget *parent)
    : QWidget(parent)
{
    CoverWatch::add(this);
}

WebView::~WebView()
{
    CoverWatch::remove(this);
}

const QWidget *WebView::coveringWidget() const
{
    if (!isVisible() || isWindow())
        return nullptr;
    // A notice laid into the page area itself (a screen that shows its progress in the view it was given).
    for (const QObject *object : children()) {
        if (object->isWidgetType() && object != m_surface) {
            const auto *inside = static_cast<const QWidget *>(object);
            if (!inside->isWindow() && inside->isVisible() && inside->geometry().intersects(rect()))
                return inside;
        }
    }
    const QWidget *top = window();
    // The part of the page its ancestors let show, in the window's coordinates.
    QRect shown(mapTo(top, QPoint(0, 0)), size());
    const QWidget *branch = this;
    for (const QWidget *level = parentWidget(); level; branch = level, level = level->parentWidget()) {
        shown &= QRect(level->mapTo(top, QPoint(0, 0)), level->size());
        if (shown.isEmpty())
            return nullptr;
        // Siblings are stacked in the order of their parent's children: those after the branch lie above.
        const QObjectList &stack = level->children();
        for (qsizetype i = stack.indexOf(const_cast<QWidget *>(branch)) + 1; i < stack.size(); ++i) {
            const QObject *object = stack.at(i);
            if (!object->isWidgetType())
                continue;
            const auto *above = static_cast<const QWidget *>(object);
            if (above->isWindow() || !above->isVisible())
                continue;
            if (QRect(above->mapTo(top, QPoint(0, 0)), above->size()).intersects(shown))
                return above;
        }
        if (level->isWindow())
            break;
    }
    return nullptr;
}

void WebView::updateCovered()
{
    const bool covered = coveringWidget() != nullptr;
    if (covered == m_covered)
        return;
    m_covered = covered;
    pageCoverChanged(covered);
    emit pageCoveredChanged(covered);
}

namespace {
WebView::Maker &maker()
{
    static WebView::Maker m;
    return m;
}
} // namespace

WebView *WebView::create(QWidget *parent)
{
    // Without an engine installed the page area stays blank rather than missing.
    return maker() ? maker()(parent) : new FakeWebView(parent);
}

void WebView::setMaker(Maker m)
{
    maker() = std::move(m);
}

WebView::Maker WebView::currentMaker()
{
    return maker();
}

QString WebView::loggableUrl(const QUrl &url)
{
    return url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo).toString();
}

void FakeWebView::load(const QUrl &url, int timeoutMs)
{
    m_timeoutMs = timeoutMs;
    m_asked.append(url);
    if (!acceptNavigation(url, NavigationType::Other))
        return;
    m_url = url;
    m_loads.append(url);
    emit loadStarted();
}

bool FakeWebView::navigate(const QUrl &url)
{
    m_asked.append(url);
    if (!acceptNavigation(url, NavigationType::Other))
        return false;
    m_url = url;
    m_loads.append(url);
    emit loadStarted();
    return true;
}

bool FakeWebView::clickLink(const QUrl &url)
{
    m_asked.append(url);
    if (!acceptNavigation(url, NavigationType::LinkClicked))
        return false;
    m_url = url;
    m_loads.append(url);
    emit loadStarted();
    return true;
}

} // namespace platform
