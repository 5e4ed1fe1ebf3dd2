#include "platform/gui/SessionSweep.h"

#include <QApplication>
#include <QChildEvent>
#include <QEvent>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include "platform/GuiThread.h"
#include "platform/SessionScope.h"

namespace platform {

namespace {

// The session a widget was last shown in.
constexpr const char *kShownIn = "voxlinShownIn";
// Set on a widget given to a parent that was on show then: a layer put over a screen, not a part the
// screen was built with.
constexpr const char *kPutOver = "voxlinPutOver";
// Set on a layer the sweep hid and disabled, which is enabled again if its owner shows it again.
constexpr const char *kSwept = "voxlinSwept";

std::function<bool(const QWidget *)> g_isFrame;
std::function<void(const QStringList &)> g_report;

class ShowWatch : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::ChildAdded: {
            QObject *child = static_cast<QChildEvent *>(event)->child();
            if (!watched->isWidgetType() || !child || !child->isWidgetType())
                break;
            const bool over = static_cast<QWidget *>(watched)->isVisible();
            if (over)
                child->setProperty(kPutOver, true);
            else if (child->property(kPutOver).isValid())
                child->setProperty(kPutOver, QVariant());
            break;
        }
        case QEvent::Show:
            if (watched->isWidgetType()) {
                if (watched->property(kSwept).toBool()) {
                    watched->setProperty(kSwept, QVariant());
                    static_cast<QWidget *>(watched)->setEnabled(true);
                }
                const qulonglong token = SessionScope::current();
                if (watched->property(kShownIn).toULongLong() != token || !watched->property(kShownIn).isValid())
                    watched->setProperty(kShownIn, token);
            }
            break;
        default:
            break;
        }
        return false;
    }
};

bool shownIn(const QWidget *w, quint64 token)
{
    const QVariant shown = w->property(kShownIn);
    return shown.isValid() && shown.toULongLong() == token;
}

// Over at least half of its parent: a layer, not a badge or a label that came with new data.
bool spreadsOverParent(const QWidget *w)
{
    const QWidget *parent = w->parentWidget();
    if (!parent || parent->width() <= 0 || parent->height() <= 0)
        return false;
    const QRect over = w->geometry().intersected(parent->rect());
    return qint64(over.width()) * over.height() * 2 >= qint64(parent->width()) * parent->height();
}

// Given to a window or a screen: a popup lies over one of those, where a banner or a list a screen
// builds late lies inside the screen's own parts.
bool overAScreen(const QWidget *w)
{
    const QWidget *parent = w->parentWidget();
    return parent && (parent->isWindow() || parent->inherits("ViewController"));
}

bool isLayerOf(const QWidget *w, quint64 token)
{
    return w->isVisible() && w->property(kPutOver).toBool() && shownIn(w, token) && !w->inherits("ViewController")
        && overAScreen(w) && spreadsOverParent(w);
}

} // namespace

void SessionSweep::install(std::function<bool(const QWidget *window)> isFrame)
{
    VOXLIN_ASSERT_GUI_THREAD();
    g_isFrame = std::move(isFrame);
    static QPointer<ShowWatch> watch;
    if (!watch && qApp) {
        watch = new ShowWatch(qApp);
        qApp->installEventFilter(watch);
    }
    SessionScope::setSweep([](quint64 token) {
        const QStringList swept = sweep(token);
        if (g_report && !swept.isEmpty())
            g_report(swept);
    });
}

QList<QWidget *> SessionSweep::onShow(quint64 token)
{
    VOXLIN_ASSERT_GUI_THREAD();
    QList<QWidget *> found;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (!window->isVisible())
            continue;
        if (!(g_isFrame && g_isFrame(window))) {
            if (shownIn(window, token))
                found.append(window);
            continue;
        }
        // The topmost layer of a stack of them is enough: what lies inside it goes with it.
        for (QWidget *w : window->findChildren<QWidget *>()) {
            if (!isLayerOf(w, token))
                continue;
            bool inside = false;
            for (const QWidget *up = w->parentWidget(); up && up != window && !inside; up = up->parentWidget())
                inside = isLayerOf(up, token);
            if (!inside)
                found.append(w);
        }
    }
    return found;
}

QStringList SessionSweep::sweep(quint64 token)
{
    QStringList swept;
    // Newest on top first: a prompt's close may take the layer under it along.
    QList<QPointer<QWidget>> found;
    for (QWidget *w : onShow(token))
        found.prepend(w);
    for (const QPointer<QWidget> &w : std::as_const(found)) {
        if (!w || !w->isVisible())
            continue;
        swept.append(describe(w));
        if (w->isWindow()) {
            w->close();
            continue;
        }
        // Hidden and deaf: a click already queued for it, or its owner's own call, cannot act on it.
        w->setProperty(kSwept, true);
        w->setEnabled(false);
        w->hide();
    }
    return swept;
}

QString SessionSweep::describe(const QWidget *widget)
{
    if (!widget)
        return QString();
    const QString name = widget->objectName();
    return QString::fromLatin1(widget->metaObject()->className()) + (name.isEmpty() ? QString() : u'(' + name + u')');
}

void SessionSweep::setReport(std::function<void(const QStringList &swept)> report)
{
    g_report = std::move(report);
}

} // namespace platform
