#include "tests/support/control/AppControl.h"

#include <QAbstractAnimation>
#include <QAbstractItemView>
#include <QApplication>
#include <QChildEvent>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeySequence>
#include <QLocalServer>
#include <QLocalSocket>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QStyleHints>
#include <QMap>
#include <QPaintEvent>
#include <QInputMethodEvent>
#include <QPointer>
#include <QPixmap>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QSet>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>

#include <unistd.h>

#include "shell/TabBarController.h"
#include "shell/TabBarPanel.h"
#include "shell/VoxlAppDelegate.h"
#include "platform/gui/AppLifecycle.h"
#include "platform/gui/DesktopLinks.h"
#include "platform/StallMonitor.h"
#include "platform/gui/WebView.h"
#include "platform/gui/WindowSystemClock.h"
#include "sip/CPjsua.h"
#include "core/UserSession.h"
#include "dialer/ExceptionNumBL.h"
#include "core/WebApiHooks.h"
#include "platform/SessionScope.h"
#include "platform/gui/SessionSweep.h"
#include "calls/ReplaceSystemDialAlertView.h"
#include "contacts/ContactsView.h"
#include "core/UserInfoManager.h"
#include "dialer/DialController.h"
#include "grouptalk/GroupTalkController.h"
#include "tests/support/control/WidgetAudit.h"
#include "tests/support/RunQueueWait.h"
#include "ui/DoubleClickGuard.h"
#include "ui/TapGate.h"
#include "ui/ViewController.h"

namespace appcontrol {

namespace {

// A request longer than this is no test's: the connection is dropped.
constexpr qsizetype kMaxLine = 64 * 1024;

QJsonObject failure(const QString &error)
{
    return { { QStringLiteral("ok"), false }, { QStringLiteral("error"), error } };
}

QJsonObject success(QJsonObject fields = {})
{
    fields.insert(QStringLiteral("ok"), true);
    return fields;
}

// The window a user looks at: the app's own, else the largest visible top-level window.
QWidget *mainWindow()
{
    if (QWidget *window = VoxlAppDelegate::sharedInstance()->window(); window && window->isVisible())
        return window;
    QWidget *best = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->isVisible() && (!best || w->width() * w->height() > best->width() * best->height()))
            best = w;
    }
    return best;
}

// Layout requests and deferred deletions are posted: a reply describes the window as it will be drawn.
void settle()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

QJsonObject widgetJson(const QWidget *w)
{
    const QRect r = widgetaudit::visibleRect(w);
    return { { QStringLiteral("class"), QString::fromLatin1(w->metaObject()->className()) },
        { QStringLiteral("name"), w->objectName() }, { QStringLiteral("text"), widgetaudit::shownText(w) },
        { QStringLiteral("screen"), widgetaudit::screenOf(w) }, { QStringLiteral("x"), r.x() },
        { QStringLiteral("y"), r.y() }, { QStringLiteral("w"), r.width() }, { QStringLiteral("h"), r.height() },
        { QStringLiteral("enabled"), w->isEnabled() }, { QStringLiteral("tappable"), widgetaudit::isTappable(w) } };
}

bool matches(const QWidget *w, const QJsonObject &selector)
{
    const QString name = selector.value(QStringLiteral("name")).toString();
    const QString cls = selector.value(QStringLiteral("class")).toString();
    const QString text = selector.value(QStringLiteral("text")).toString();
    const QString contains = selector.value(QStringLiteral("contains")).toString();
    if (!name.isEmpty() && w->objectName() != name)
        return false;
    if (!cls.isEmpty() && !w->inherits(cls.toLatin1().constData()))
        return false;
    if (selector.contains(QStringLiteral("text")) && widgetaudit::shownText(w) != text)
        return false;
    if (!contains.isEmpty() && !widgetaudit::shownText(w).contains(contains))
        return false;
    // "in": the class of a widget around it.
    if (const QString in = selector.value(QStringLiteral("in")).toString(); !in.isEmpty()) {
        const QWidget *p = w->parentWidget();
        while (p && !p->inherits(in.toLatin1().constData()))
            p = p->parentWidget();
        if (!p)
            return false;
    }
    if (const QString with = selector.value(QStringLiteral("with")).toString(); !with.isEmpty()) {
        const QWidget *parent = w->parentWidget();
        const QList<QWidget *> beside
            = parent ? parent->findChildren<QWidget *>(Qt::FindDirectChildrenOnly) : QList<QWidget *>();
        if (std::none_of(beside.cbegin(), beside.cend(), [&](const QWidget *s) {
                return s != w && widgetaudit::shownText(s) == with && widgetaudit::isSeen(s);
            }))
            return false;
    }
    return true;
}

// The main window, then the other visible windows (dialogs, which stand above it).
QList<QWidget *> windows()
{
    QList<QWidget *> out;
    if (QWidget *main = mainWindow())
        out.append(main);
    for (QWidget *w : QApplication::topLevelWidgets()) {
        // The type, not a flag test: every window type shares the Window bit with Qt::ToolTip.
        if (w->isVisible() && !out.contains(w) && w->windowType() != Qt::ToolTip)
            out.append(w);
    }
    return out;
}

QList<QWidget *> seenEverywhere()
{
    QList<QWidget *> out;
    for (QWidget *window : windows())
        out += widgetaudit::seenWidgets(window);
    return out;
}

QList<QWidget *> found(const QJsonObject &selector)
{
    QList<QWidget *> out;
    for (QWidget *w : seenEverywhere()) {
        if (matches(w, selector))
            out.append(w);
    }
    return out;
}

// The mouse input this channel makes is stamped as made now by the window system's clock (where it has one),
// as a user's would be: a list's tap gate judges a press by its time.
void stampMouseNow()
{
    if (const std::optional<quint64> now = platform::WindowSystemClock::instance()->now()) {
        const int at = int(quint32(*now));
        if (platform::WindowSystemClock::before(quint64(quint32(QTest::lastMouseTimestamp)), quint64(quint32(at))))
            QTest::lastMouseTimestamp = at;
    }
}

// The window-system time of the last mouse input a window of the app took, whatever became of it: a test
// that clicks through the display and then moves the pointer once more knows, when the app has taken
// that move, that it has taken every click before it (the display hands input over in order).
class InputSeen : public QObject
{
public:
    static InputSeen *instance()
    {
        static auto *seen = new InputSeen(qApp);
        return seen;
    }
    std::optional<quint64> last() const { return m_last; }
    // The last press and where it was on the screen.
    std::optional<quint64> lastPress() const { return m_lastPress; }
    QPoint lastPressAt() const { return m_lastPressAt; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseMove:
            if (watched->isWindowType()) {
                const auto *mouse = static_cast<QMouseEvent *>(event);
                m_last = mouse->timestamp();
                if (event->type() == QEvent::MouseButtonPress) {
                    m_lastPress = mouse->timestamp();
                    m_lastPressAt = mouse->globalPosition().toPoint();
                }
            }
            break;
        default:
            break;
        }
        return false;
    }

private:
    explicit InputSeen(QObject *parent)
        : QObject(parent)
    {
        qApp->installEventFilter(this);
    }
    std::optional<quint64> m_last;
    std::optional<quint64> m_lastPress;
    QPoint m_lastPressAt;
};

// Whether a press at this window point now would be the second of a double click with the last press the
// window system delivered (one made through the display a moment ago, at the same spot).
bool wouldCompleteADoubleClick(QWidget *window, QPoint point)
{
    const std::optional<quint64> last = InputSeen::instance()->lastPress();
    const std::optional<quint64> now = platform::WindowSystemClock::instance()->now();
    if (!last || !now)
        return false;
    const QStyleHints *hints = QGuiApplication::styleHints();
    const QPoint moved = window->mapToGlobal(point) - InputSeen::instance()->lastPressAt();
    return moved.manhattanLength() <= hints->mouseDoubleClickDistance()
        && platform::WindowSystemClock::before(*now, *last + quint64(hints->mouseDoubleClickInterval()));
}

// Runs the input once a hand could: while the widget at the window point is behind a tap gate that is
// still closed (a list or menu not yet seen), the window's click guard would drop it, as it drops a
// user's tap on rows that were never on the screen; and while a click there would make a double click of
// the last one, as no hand that means a new click makes. Bounded: after a while it goes anyway.
void whenSeen(QPointer<QWidget> window, QPoint point, std::function<void()> input, int triesLeft = 300)
{
    QWidget *at = window ? widgetaudit::widgetAt(window, point) : nullptr;
    if (at && triesLeft > 0 && (TapGate::closedOver(at) || wouldCompleteADoubleClick(window, point))) {
        QTimer::singleShot(10, qApp, [window, point, input = std::move(input), triesLeft]() mutable {
            whenSeen(window, point, std::move(input), triesLeft - 1);
        });
        return;
    }
    input();
}

// A press and a release at a window point, through the window's platform window: the widget that is
// there for the user (QWidget::childAt, honouring transparency for mouse events) gets them.
// `aimed`, when given, is the widget the click is for: a layout that moves it before the click is
// delivered moves the click with it, as a finger follows a button it is reaching for.
QJsonObject clickAt(QWidget *window, QPoint point, QWidget *aimed = nullptr)
{
    QWindow *handle = window->windowHandle();
    if (!handle)
        return failure(QStringLiteral("the window has no platform window"));
    const QString hitName = widgetaudit::describe(widgetaudit::widgetAt(window, point));
    // After the reply: a click that opens a modal loop must not hold the answer back.
    QMetaObject::invokeMethod(
        qApp,
        [handle = QPointer<QWindow>(handle), window = QPointer<QWidget>(window), target = QPointer<QWidget>(aimed),
            point] {
            if (!handle)
                return;
            QPoint at = point;
            if (target && window && target->isVisible() && target->window() == window) {
                const QRect now = widgetaudit::visibleRect(target);
                if (!now.isEmpty())
                    at = now.center();
            }
            whenSeen(window, at, [handle, at] {
                if (!handle)
                    return;
                stampMouseNow();
                QTest::mouseClick(handle, Qt::LeftButton, Qt::NoModifier, at);
            });
        },
        Qt::QueuedConnection);
    return success({ { QStringLiteral("hit"), hitName }, { QStringLiteral("x"), point.x() },
        { QStringLiteral("y"), point.y() } });
}

TabBarController *tabs()
{
    return VoxlAppDelegate::sharedInstance()->tabBarController();
}

// Every web page the app opens, by the screen that shows it (the class of the nearest screen around the
// page area): how often a load started, ended well, was cut short by a navigation the screen took over
// (its filter refused it to load another address instead) and failed otherwise, and the addresses it ended
// on, without their queries. The app's own engine still makes each page area; the log only listens to it.
class PageLog : public QObject
{
public:
    static PageLog *instance()
    {
        static auto *log = new PageLog(qApp);
        return log;
    }
    // Loads of the screen's page that ended, well or failing, not those a navigation took over.
    int ended(const QString &screen) const
    {
        const Page page = m_pages.value(screen);
        return page.loaded + page.failed;
    }
    QJsonArray json() const
    {
        // What lies over each screen's page on show now (its class and name), "" when nothing does.
        QMap<QString, QString> covering;
        for (const QPointer<platform::WebView> &view : m_views) {
            if (!view || !view->isVisible())
                continue;
            const QWidget *over = view->coveringWidget();
            covering[screenOf(view)] = over ? widgetaudit::describe(over) : QString();
        }
        QJsonArray out;
        for (auto it = m_pages.cbegin(); it != m_pages.cend(); ++it) {
            QStringList addresses(it->addresses.cbegin(), it->addresses.cend());
            addresses.sort();
            QJsonArray errors;
            for (const int code : it->errors)
                errors.append(code);
            out.append(QJsonObject { { QStringLiteral("screen"), it.key() }, { QStringLiteral("opened"), it->opened },
                { QStringLiteral("loaded"), it->loaded }, { QStringLiteral("interrupted"), it->interrupted },
                { QStringLiteral("failed"), it->failed },
                { QStringLiteral("addresses"), QJsonArray::fromStringList(addresses) },
                { QStringLiteral("errors"), errors }, { QStringLiteral("covering"), covering.value(it.key()) } });
        }
        return out;
    }

private:
    struct Page
    {
        int opened = 0;
        int loaded = 0;
        int interrupted = 0;
        int failed = 0;
        QSet<QString> addresses;
        QSet<int> errors;
    };
    // A handful of screens show pages; more addresses than this on one is a page wandering, not news.
    static constexpr qsizetype kMaxAddresses = 16;

    explicit PageLog(QObject *parent)
        : QObject(parent)
    {
        platform::WebView::setMaker([this, inner = platform::WebView::currentMaker()](QWidget *owner) {
            platform::WebView *view = inner ? inner(owner) : new platform::FakeWebView(owner);
            watch(view);
            return view;
        });
    }
    static QString screenOf(const QWidget *view)
    {
        for (const QWidget *w = view->parentWidget(); w; w = w->parentWidget()) {
            if (w->inherits("ViewController"))
                return QString::fromLatin1(w->metaObject()->className());
        }
        return {};
    }
    void watch(platform::WebView *view)
    {
        m_views.removeAll(QPointer<platform::WebView>());
        m_views.append(view);
        connect(view, &platform::WebView::loadStarted, this, [this, view] {
            if (const QString screen = screenOf(view); !screen.isEmpty())
                ++m_pages[screen].opened;
        });
        connect(view, &platform::WebView::loadFinished, this, [this, view](bool ok) {
            const QString screen = screenOf(view);
            if (screen.isEmpty())
                return;
            Page &page = m_pages[screen];
            ++(ok                                                         ? page.loaded
                    : view->errorCode() == platform::WebView::kErrorInterrupted ? page.interrupted
                                                                                 : page.failed);
            if (ok && page.addresses.size() < kMaxAddresses)
                page.addresses.insert(platform::WebView::loggableUrl(view->url()));
            if (!ok && page.errors.size() < kMaxAddresses)
                page.errors.insert(view->errorCode());
        });
    }
    QMap<QString, Page> m_pages;
    QList<QPointer<platform::WebView>> m_views;
};

QJsonObject state()
{
    QJsonObject out;
    QWidget *window = mainWindow();
    QJsonArray screens;
    if (window) {
        for (QWidget *w : widgetaudit::seenWidgets(window)) {
            if (w->inherits("ViewController") && !w->inherits("NavigationStack") && !w->inherits("TabBarController"))
                screens.append(QString::fromLatin1(w->metaObject()->className()));
        }
    }
    out.insert(QStringLiteral("screens"), screens);
    bool tabBarSeen = false;
    if (TabBarController *tabBar = tabs(); tabBar && tabBar->isVisible()) {
        out.insert(QStringLiteral("tab"), tabBar->selectedIndex());
        if (TabBarPanel *panel = tabBar->tabBarPanel(); panel && widgetaudit::isSeen(panel)) {
            const QRect seen = widgetaudit::visibleRect(panel);
            QWidget *hit = widgetaudit::widgetAt(window, seen.center());
            tabBarSeen = seen.height() >= panel->height() / 2 && (hit == panel || panel->isAncestorOf(hit));
        }
    }
    out.insert(QStringLiteral("tabBar"), tabBarSeen);
    if (QWidget *focus = QApplication::focusWidget())
        out.insert(QStringLiteral("focus"), widgetaudit::describe(focus));
    return success(out);
}

// Which session each widget was made in (0: outside any), stamped as it is given its parent or, for
// a window of its own, as it is first shown. Kept apart from the app's own look at what is on show, so
// that the check does not take the app's word for it.
class MadeInSession : public QObject
{
public:
    static constexpr const char *kMadeIn = "voxlinTestMadeIn";
    static MadeInSession *instance()
    {
        static auto *made = new MadeInSession(qApp);
        return made;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        QObject *widget = nullptr;
        if (event->type() == QEvent::ChildAdded && watched->isWidgetType())
            widget = static_cast<QChildEvent *>(event)->child();
        else if (event->type() == QEvent::Show && watched->isWidgetType() && static_cast<QWidget *>(watched)->isWindow())
            widget = watched;
        if (widget && widget->isWidgetType() && !widget->property(kMadeIn).isValid())
            widget->setProperty(kMadeIn, QVariant::fromValue<qulonglong>(platform::SessionScope::current()));
        return false;
    }

private:
    explicit MadeInSession(QObject *parent)
        : QObject(parent)
    {
        qApp->installEventFilter(this);
    }
};

// Signed out: whatever a session made that is on show, of any class, in any window, the login form and
// what holds it aside; one name for a widget and what it holds.
QJsonArray madeBySessionsOnShow()
{
    QJsonArray out;
    const auto madeIn = [](const QWidget *w) { return w->property(MadeInSession::kMadeIn).toULongLong(); };
    // The forms and every widget that holds one.
    QSet<const QWidget *> holders;
    for (QWidget *w : QApplication::allWidgets()) {
        if (w->inherits("LoginEntryViewController")) {
            for (const QWidget *up = w; up; up = up->parentWidget())
                holders.insert(up);
        }
    }
    const auto besideTheForm = [&holders](const QWidget *w) {
        if (holders.contains(w))
            return true;
        for (const QWidget *up = w; up; up = up->parentWidget()) {
            if (up->inherits("LoginEntryViewController"))
                return true;
        }
        return false;
    };
    for (QWidget *window : QApplication::topLevelWidgets()) {
        QList<QWidget *> all = window->findChildren<QWidget *>();
        all.prepend(window);
        for (const QWidget *w : std::as_const(all)) {
            if (!w->isVisible() || madeIn(w) == 0 || besideTheForm(w))
                continue;
            const QWidget *parent = w->parentWidget();
            if (parent && !w->isWindow() && madeIn(parent) == madeIn(w) && parent->isVisible() && !besideTheForm(parent))
                continue;
            out.append(QJsonObject { { QStringLiteral("token"), qint64(madeIn(w)) },
                { QStringLiteral("widget"), widgetaudit::describe(w) } });
        }
    }
    return out;
}

// The session as the screen shows it: whether one is open and its token, what is on show that a session
// opened (its alerts, prompts, sheets, covers, dialogs, with the token each was opened under), the depth of
// every tab's stack and the screen that holds the keyboard.
QJsonObject sessionState()
{
    QJsonObject out;
    out.insert(QStringLiteral("open"), UserSession::instance().isOpen());
    out.insert(QStringLiteral("account"), UserSession::instance().account());
    out.insert(QStringLiteral("token"), qint64(platform::SessionScope::current()));
    QJsonArray overlays;
    for (QWidget *window : windows()) {
        QList<QWidget *> all = window->findChildren<QWidget *>();
        all.prepend(window);
        for (QWidget *w : std::as_const(all)) {
            const QVariant token = w->property(platform::SessionScope::kSessionProperty);
            if (!token.isValid() || !w->isVisible())
                continue;
            overlays.append(QJsonObject { { QStringLiteral("class"), QString::fromLatin1(w->metaObject()->className()) },
                { QStringLiteral("token"), qint64(token.toULongLong()) }, { QStringLiteral("widget"), widgetaudit::describe(w) } });
        }
    }
    out.insert(QStringLiteral("overlays"), overlays);
    if (!UserSession::instance().isOpen())
        out.insert(QStringLiteral("madeOnShow"), madeBySessionsOnShow());
    // What the session's end would close of what tied itself to nothing, as the app finds it.
    QJsonArray layers;
    for (const QWidget *w : platform::SessionSweep::onShow(platform::SessionScope::current()))
        layers.append(widgetaudit::describe(w));
    out.insert(QStringLiteral("layers"), layers);
    QJsonArray stacks;
    if (TabBarController *tabBar = tabs()) {
        for (const NavigationController *stack : tabBar->viewControllers())
            stacks.append(int(stack->viewControllers().size()));
    }
    out.insert(QStringLiteral("stacks"), stacks);
    QWidget *window = mainWindow();
    QWidget *focus = QApplication::focusWidget() ? QApplication::focusWidget() : window ? window->focusWidget() : nullptr;
    QString screen;
    for (QWidget *w = focus; w && screen.isEmpty(); w = w->parentWidget()) {
        if (w->inherits("ViewController") && !w->inherits("NavigationStack") && !w->inherits("TabBarController"))
            screen = QString::fromLatin1(w->metaObject()->className());
    }
    out.insert(QStringLiteral("focus"), focus ? widgetaudit::describe(focus) : QString());
    out.insert(QStringLiteral("focusScreen"), screen);
    return success(out);
}

// The app's state as its window's owner and the service see it, read without touching the window
// (every other command makes the window active first, as a user's click would).
QJsonObject reachability()
{
    const platform::AppLifecycle::State lifecycle = platform::AppLifecycle::instance()->state();
    CPjsua *sua = CPjsua::shareInstance();
    return success(
        { { QStringLiteral("lifecycle"),
              lifecycle == platform::AppLifecycle::State::Active         ? QStringLiteral("active")
                  : lifecycle == platform::AppLifecycle::State::Inactive ? QStringLiteral("inactive")
                                                                         : QStringLiteral("background") },
            { QStringLiteral("registered"), sua && sua->isUserRegistered() } });
}

// The app's window put in a state a user leaves it in: "inactive" (shown, another window in front),
// "minimized", "hidden", or "active" again.
QJsonObject setWindowState(const QString &wanted)
{
    QWidget *window = VoxlAppDelegate::sharedInstance()->window();
    if (!window)
        return failure(QStringLiteral("no window"));
    if (wanted == QLatin1String("minimized")) {
        window->showMinimized();
    } else if (wanted == QLatin1String("hidden")) {
        window->hide();
    } else if (wanted == QLatin1String("inactive") || wanted == QLatin1String("active")) {
        window->showNormal();
        if (wanted == QLatin1String("active")) {
            window->activateWindow();
        } else {
            // What another program's window taking the focus does.
            QApplication::setActiveWindow(nullptr);
        }
    } else {
        return failure(QStringLiteral("unknown window state"));
    }
    settle();
    return reachability();
}

QString frontScreen()
{
    const QJsonArray screens = state().value(QStringLiteral("screens")).toArray();
    return screens.isEmpty() ? QString() : screens.last().toString();
}

// What the user's clicks made the app do, counted as it shows it: a screen shown (pushed, or uncovered by
// a pop), a layer laid over a window (an alert, a sheet, a menu, a card) and a window opened. A test that
// clicks once and then twice from the same start compares the counts.
class ActCounter : public QObject
{
public:
    static ActCounter *instance()
    {
        static auto *counter = new ActCounter(qApp);
        return counter;
    }
    int take()
    {
        const int acts = m_acts;
        m_acts = 0;
        return acts;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            const auto *widget = static_cast<const QWidget *>(watched);
            if (widget->isWindow() || widget->parentWidget()->isWindow() || qobject_cast<const ViewController *>(widget))
                ++m_acts;
        }
        return false;
    }

private:
    explicit ActCounter(QObject *parent)
        : QObject(parent)
    {
        qApp->installEventFilter(this);
    }
    int m_acts = 0;
};

// The condition of a "wait": every key given must hold.
bool holds(const QJsonObject &request)
{
    settle();
    if (request.contains(QStringLiteral("screen"))
        && frontScreen() != request.value(QStringLiteral("screen")).toString())
        return false;
    if (request.contains(QStringLiteral("has")) && found(request.value(QStringLiteral("has")).toObject()).isEmpty())
        return false;
    if (request.contains(QStringLiteral("lacks")) && !found(request.value(QStringLiteral("lacks")).toObject()).isEmpty())
        return false;
    // A painted list row whose shown text holds this ("row"), or the whole of whose shown text (its
    // texts joined by tabs) matches this regular expression ("rowMatches").
    const auto rowSeen = [](const std::function<bool(const QString &)> &wanted) {
        if (QWidget *window = mainWindow()) {
            for (auto *view : window->findChildren<QAbstractItemView *>()) {
                if (!widgetaudit::isSeen(view))
                    continue;
                for (const auto &row : widgetaudit::seenRows(view))
                    if (wanted(row.text))
                        return true;
            }
        }
        return false;
    };
    if (request.contains(QStringLiteral("row"))) {
        const QString wanted = request.value(QStringLiteral("row")).toString();
        if (!rowSeen([&](const QString &text) { return text.contains(wanted); }))
            return false;
    }
    if (request.contains(QStringLiteral("rowMatches"))) {
        const QRegularExpression wanted(
            QRegularExpression::anchoredPattern(request.value(QStringLiteral("rowMatches")).toString()));
        if (!wanted.isValid() || !rowSeen([&](const QString &text) { return wanted.match(text).hasMatch(); }))
            return false;
    }
    if (request.value(QStringLiteral("clicksApart")).toBool()) {
        // The last press the window system delivered is a double-click interval past: a click now starts
        // anew, wherever it lands.
        const std::optional<quint64> last = InputSeen::instance()->lastPress();
        const std::optional<quint64> now = platform::WindowSystemClock::instance()->now();
        if (last && now
            && platform::WindowSystemClock::before(
                *now, *last + quint64(QGuiApplication::styleHints()->mouseDoubleClickInterval())))
            return false;
    }
    if (request.contains(QStringLiteral("inputSince"))) {
        // A window took mouse input stamped at or after this window-system time.
        const std::optional<quint64> last = InputSeen::instance()->last();
        const auto since = quint64(request.value(QStringLiteral("inputSince")).toDouble());
        if (!last || platform::WindowSystemClock::before(*last, since))
            return false;
    }
    if (request.value(QStringLiteral("tapsOpen")).toBool()) {
        // Every shown list behind a tap gate takes taps: its rows have been seen.
        for (QWidget *window : windows()) {
            for (const TapGate *gate : window->findChildren<TapGate *>()) {
                const auto *shown = qobject_cast<const QWidget *>(gate->parent());
                if (shown && shown->isVisible() && !gate->takesTaps())
                    return false;
            }
        }
    }
    if (request.value(QStringLiteral("still")).toBool()) {
        // No animation runs in any window: screens have slid into place, sheets have risen.
        for (QWidget *window : windows()) {
            const QList<QAbstractAnimation *> animations = window->findChildren<QAbstractAnimation *>();
            if (std::any_of(animations.cbegin(), animations.cend(),
                    [](const QAbstractAnimation *a) { return a->state() == QAbstractAnimation::Running; }))
                return false;
        }
    }
    if (request.contains(QStringLiteral("page"))
        && PageLog::instance()->ended(request.value(QStringLiteral("page")).toString()) == 0)
        return false;
    if (request.contains(QStringLiteral("tabBar"))
        && state().value(QStringLiteral("tabBar")).toBool() != request.value(QStringLiteral("tabBar")).toBool())
        return false;
    return true;
}

// A user's own choice of what to tap: every seen, enabled control that takes clicks and every seen row
// of an enabled list, in each window (0 the main one, then the dialogs), with its seen rectangle.
QJsonArray controls()
{
    QJsonArray out;
    const QList<QWidget *> all = windows();
    const auto add = [&](int window, const QRect &r, const QString &what) {
        out.append(QJsonObject { { QStringLiteral("window"), window }, { QStringLiteral("x"), r.x() },
            { QStringLiteral("y"), r.y() }, { QStringLiteral("w"), r.width() }, { QStringLiteral("h"), r.height() },
            { QStringLiteral("what"), what } });
    };
    for (int i = 0; i < all.size(); ++i) {
        for (QWidget *w : widgetaudit::seenWidgets(all.at(i))) {
            if (!w->isEnabled() || w->testAttribute(Qt::WA_TransparentForMouseEvents))
                continue;
            if (widgetaudit::isTappable(w))
                add(i, widgetaudit::visibleRect(w), widgetaudit::describe(w));
            if (auto *view = qobject_cast<QAbstractItemView *>(w)) {
                for (const auto &row : widgetaudit::seenRows(view))
                    add(i, row.rect & widgetaudit::visibleRect(view),
                        widgetaudit::screenOf(view) + QStringLiteral("/row \"") + row.text.left(24) + u'"');
            }
        }
    }
    return out;
}

// The window in front: a modal dialog, else the last visible window that is not the main one.
QWidget *frontWindow()
{
    if (QWidget *modal = QApplication::activeModalWidget())
        return modal;
    const QList<QWidget *> all = windows();
    return all.isEmpty() ? nullptr : all.last();
}

// A user's way back: the left item (the back button) of the front window's top navigation bar, else
// Escape to that window, which closes a dialog.
QJsonObject back()
{
    QWidget *front = frontWindow();
    if (!front)
        return failure(QStringLiteral("no window"));
    const QList<QWidget *> seen = widgetaudit::seenWidgets(front);
    for (auto bar = seen.crbegin(); bar != seen.crend(); ++bar) {
        if (!(*bar)->inherits("NavigationBar"))
            continue;
        const int middle = (*bar)->mapTo(front, (*bar)->rect().center()).x();
        for (QWidget *w : seen) {
            const QRect r = widgetaudit::visibleRect(w);
            if ((*bar)->isAncestorOf(w) && w->isEnabled() && widgetaudit::isTappable(w) && r.center().x() < middle)
                return clickAt(front, r.center());
        }
        break;
    }
    QMetaObject::invokeMethod(
        qApp,
        [front = QPointer<QWidget>(front)] {
            if (front)
                QTest::keyClick(front->focusWidget() ? front->focusWidget() : front.data(), Qt::Key_Escape);
        },
        Qt::QueuedConnection);
    return success({ { QStringLiteral("hit"), QStringLiteral("Escape") } });
}

// When the main window and the tab shell were first painted, in ms since the epoch (0: not yet), so
// that a driver which noted when it started the process reads the start's length off its own clock.
// Listens to every event only until both have been painted.
class FirstPaints : public QObject
{
public:
    static FirstPaints *instance()
    {
        static auto *paints = new FirstPaints(qApp);
        return paints;
    }
    QJsonObject json() const
    {
        return { { QStringLiteral("window_epoch_ms"), m_window },
            { QStringLiteral("tabs_epoch_ms"), m_tabs } };
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Paint)
            return false;
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        if (!m_window && watched == VoxlAppDelegate::sharedInstance()->window())
            m_window = now;
        if (!m_tabs && watched == VoxlAppDelegate::sharedInstance()->tabBarController())
            m_tabs = now;
        if (m_window && m_tabs)
            qApp->removeEventFilter(this);
        return false;
    }

private:
    explicit FirstPaints(QObject *parent)
        : QObject(parent)
    {
        qApp->installEventFilter(this);
    }
    qint64 m_window = 0;
    qint64 m_tabs = 0;
};

// What each tap on the keypad (a digit key or the number bar's delete) costs until its result is on the
// screen, from the release, on which a key acts: the release's X server time (on xcb the server stamps
// input with its monotonic clock, the clock read here), when it reached its key, when the tap's own
// work returned to the event loop, when the window began to paint after it and when that paint had
// been flushed. A paint pass that does not draw the dial list while it is
// shown does not end the tap: the hits are what the user waits for. Filters every event only while
// taps are recorded.
class KeyTaps : public QObject
{
public:
    static KeyTaps *instance()
    {
        static auto *taps = new KeyTaps(qApp);
        return taps;
    }
    void start()
    {
        m_taps.clear();
        m_current = -1;
        qApp->installEventFilter(this);
    }
    QJsonArray json() const
    {
        QJsonArray list;
        for (const Tap &tap : m_taps) {
            if (tap.passEndMs < 0)
                continue;
            const auto since = [](double at, quint32 x) { return at - double(x) - std::floor((at - double(x)) / 4294967296.0) * 4294967296.0; };
            list.append(QJsonObject { { QStringLiteral("key"), tap.key },
                { QStringLiteral("release_to_painted_ms"), since(tap.passEndMs, tap.releaseX) },
                { QStringLiteral("queued_ms"), since(tap.deliveredMs, tap.releaseX) },
                { QStringLiteral("work_ms"), tap.workEndMs - tap.deliveredMs },
                { QStringLiteral("until_paint_ms"), tap.paintStartMs - tap.workEndMs },
                { QStringLiteral("paint_ms"), tap.passEndMs - tap.paintStartMs },
                { QStringLiteral("rows"), tap.rows } });
        }
        return list;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if (type == QEvent::MouseButtonRelease) {
            const QString name = watched->objectName();
            if (!watched->isWidgetType() || !(name.startsWith(QLatin1String("key_")) || name == u"deleteButton"))
                return false;
            const auto x = quint32(static_cast<QMouseEvent *>(event)->timestamp());
            m_taps.append(Tap { name, x, nowMs() });
            m_current = int(m_taps.size()) - 1;
            // Looked up once a tap: a search of the window's tree at every paint event of the pass would
            // add its own time to the paint being measured.
            if (QWidget *window = mainWindow())
                m_list = window->findChild<QAbstractItemView *>(QStringLiteral("_tableView"));
            // Runs when the release's own work has returned to the event loop.
            QMetaObject::invokeMethod(this, [this, at = m_current] {
                if (at < m_taps.size())
                    m_taps[at].workEndMs = nowMs();
            }, Qt::QueuedConnection);
            return false;
        }
        if (type != QEvent::Paint || m_current < 0 || m_taps[m_current].workEndMs < 0)
            return false;
        auto *widget = qobject_cast<QWidget *>(watched);
        QWidget *window = mainWindow();
        if (!widget || !window || widget->window() != window)
            return false;
        Tap &tap = m_taps[m_current];
        if (!m_passOpen) {
            m_passOpen = true;
            m_passDrewList = false;
            if (tap.paintStartMs < 0)
                tap.paintStartMs = nowMs();
            // Runs once the whole pass has been painted and flushed.
            QMetaObject::invokeMethod(this, [this, at = m_current] { passEnded(at); }, Qt::QueuedConnection);
        }
        const QAbstractItemView *list = m_list;
        if (list && (widget == list->viewport() || list->viewport()->isAncestorOf(widget)))
            m_passDrewList = true;
        return false;
    }

private:
    struct Tap
    {
        QString key;
        quint32 releaseX = 0;
        double deliveredMs = -1;
        double workEndMs = -1;
        double paintStartMs = -1;
        double passEndMs = -1;
        int rows = -1;
    };

    explicit KeyTaps(QObject *parent)
        : QObject(parent)
    {
    }

    static double nowMs()
    {
        timespec now {};
        clock_gettime(CLOCK_MONOTONIC, &now);
        return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
    }

    void passEnded(int at)
    {
        m_passOpen = false;
        if (at >= m_taps.size() || at != m_current)
            return;
        const QAbstractItemView *list = m_list;
        const bool listShown = list && list->isVisible();
        if (listShown && !m_passDrewList)
            return;
        m_taps[at].passEndMs = nowMs();
        m_taps[at].rows = listShown && list->model() ? list->model()->rowCount() : 0;
        m_current = -1;
    }

    QList<Tap> m_taps;
    int m_current = -1;
    QPointer<QAbstractItemView> m_list;
    bool m_passOpen = false;
    bool m_passDrewList = false;
};

// The keypad's keys and the delete button, where to tap them in the main window, and the window's id
// on the display (what an input tool such as xdotool aims at).
QJsonObject keyTapTargets()
{
    QWidget *window = mainWindow();
    if (!window)
        return failure(QStringLiteral("no window"));
    QJsonObject keys;
    for (QWidget *w : window->findChildren<QWidget *>()) {
        const QString name = w->objectName();
        if (w->isVisible() && (name.startsWith(QLatin1String("key_")) || name == u"deleteButton")) {
            const QPoint center = w->mapTo(window, w->rect().center());
            keys.insert(name, QJsonArray { center.x(), center.y() });
        }
    }
    return success({ { QStringLiteral("window"), QString::number(window->winId()) }, { QStringLiteral("keys"), keys } });
}

// The paints of every widget class between a "paints" with "on" and the next "paints": how many and
// how many pixels, so that a measure of an idle screen's cost can say what it kept repainting. Off
// unless asked for, as it sees every event.
class PaintCount : public QObject
{
public:
    static PaintCount *instance()
    {
        static auto *count = new PaintCount(qApp);
        return count;
    }
    void start()
    {
        m_byClass.clear();
        qApp->installEventFilter(this);
    }
    QJsonObject take()
    {
        qApp->removeEventFilter(this);
        QJsonObject out;
        for (auto it = m_byClass.cbegin(); it != m_byClass.cend(); ++it)
            out.insert(it.key(),
                QJsonObject { { QStringLiteral("paints"), it->first }, { QStringLiteral("pixels"), it->second } });
        m_byClass.clear();
        return out;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType()) {
            const QRect area = static_cast<QPaintEvent *>(event)->rect();
            auto &entry = m_byClass[QString::fromLatin1(watched->metaObject()->className())];
            ++entry.first;
            entry.second += qint64(area.width()) * area.height();
        }
        return false;
    }

private:
    explicit PaintCount(QObject *parent)
        : QObject(parent)
    {
    }
    QMap<QString, std::pair<qint64, qint64>> m_byClass;
};

// The stall monitor's records since the last call (see platform/StallMonitor.h).
QJsonObject stalls()
{
    platform::StallMonitor *monitor = platform::StallMonitor::active();
    if (!monitor)
        return failure(QStringLiteral("no stall monitor runs (VOXLIN_STALL_MONITOR)"));
    QJsonArray list;
    for (const platform::StallMonitor::Stall &stall : monitor->takeStalls())
        list.append(QJsonDocument::fromJson(stall.toJsonLine().toUtf8()).object());
    return success({ { QStringLiteral("stalls"), list } });
}

QJsonObject run(const QJsonObject &request)
{
    const QString command = request.value(QStringLiteral("cmd")).toString();
    if (command == QLatin1String("stalls"))
        return stalls();
    if (command == QLatin1String("painted"))
        return success(FirstPaints::instance()->json());
    if (command == QLatin1String("paints")) {
        if (request.value(QStringLiteral("on")).toBool()) {
            PaintCount::instance()->start();
            return success({});
        }
        return success({ { QStringLiteral("paints"), PaintCount::instance()->take() } });
    }
    if (command == QLatin1String("reachability"))
        return reachability();
    if (command == QLatin1String("keytaps")) {
        if (request.value(QStringLiteral("start")).toBool())
            KeyTaps::instance()->start();
        return success({ { QStringLiteral("taps"), KeyTaps::instance()->json() } });
    }
    if (command == QLatin1String("keytargets"))
        return keyTapTargets();
    if (command == QLatin1String("window"))
        return setWindowState(request.value(QStringLiteral("state")).toString());
    settle();
    QWidget *window = mainWindow();
    if (!window)
        return failure(QStringLiteral("no window"));
    // As the window a user works in, it is active: fields take focus when clicked.
    if (!window->isActiveWindow())
        window->activateWindow();
    if (command == QLatin1String("find") || command == QLatin1String("widgets")) {
        QJsonArray list;
        for (QWidget *w : found(command == QLatin1String("find") ? request : QJsonObject()))
            list.append(widgetJson(w));
        return success({ { QStringLiteral("widgets"), list } });
    }
    if (command == QLatin1String("texts")) {
        QJsonArray list;
        for (QWidget *w : seenEverywhere()) {
            if (const QString t = widgetaudit::shownText(w); !t.isEmpty())
                list.append(t);
        }
        for (auto *view : window->findChildren<QAbstractItemView *>()) {
            if (widgetaudit::isSeen(view)) {
                for (const auto &row : widgetaudit::seenRows(view))
                    list.append(row.text);
            }
        }
        return success({ { QStringLiteral("texts"), list } });
    }
    if (command == QLatin1String("rows") || command == QLatin1String("clickrow")) {
        const QString contains = request.value(QStringLiteral("contains")).toString();
        QJsonArray list;
        for (auto *view : window->findChildren<QAbstractItemView *>()) {
            if (!widgetaudit::isSeen(view))
                continue;
            if (command == QLatin1String("clickrow")) {
                // Rows out of view are scrolled to first, as a user would scroll.
                const QAbstractItemModel *model = view->model();
                for (int row = 0; model && row < model->rowCount(view->rootIndex()); ++row) {
                    const QModelIndex index = model->index(row, 0, view->rootIndex());
                    if (index.data().toString().contains(contains)) {
                        view->scrollTo(index);
                        break;
                    }
                }
                settle();
            }
            for (const auto &row : widgetaudit::seenRows(view)) {
                if (!contains.isEmpty() && !row.text.contains(contains))
                    continue;
                if (command == QLatin1String("clickrow"))
                    return clickAt(window, row.rect.center());
                QJsonObject shown { { QStringLiteral("text"), row.text }, { QStringLiteral("x"), row.rect.x() },
                    { QStringLiteral("y"), row.rect.y() }, { QStringLiteral("w"), row.rect.width() },
                    { QStringLiteral("h"), row.rect.height() } };
                if (!row.record.isEmpty())
                    shown.insert(QStringLiteral("record"), row.record);
                list.append(shown);
            }
        }
        if (command == QLatin1String("clickrow"))
            return failure(QStringLiteral("no seen row contains \"%1\"").arg(contains));
        return success({ { QStringLiteral("rows"), list } });
    }
    if (command == QLatin1String("click")) {
        QList<QWidget *> list = found(request);
        if (list.isEmpty() && request.value(QStringLiteral("reveal")).toBool()) {
            // Scrolled out of its list: scrolled into view first, as a user would.
            for (QScrollArea *area : window->findChildren<QScrollArea *>()) {
                if (!widgetaudit::isSeen(area))
                    continue;
                for (QWidget *w : area->widget() ? area->widget()->findChildren<QWidget *>() : QList<QWidget *>()) {
                    if (w->isVisible() && matches(w, request)) {
                        area->ensureWidgetVisible(w);
                        break;
                    }
                }
            }
            // Or the row widget of an item view (a menu's cells): its row scrolled to.
            for (QAbstractItemView *view : window->findChildren<QAbstractItemView *>()) {
                const QAbstractItemModel *model = view->model();
                if (!model || !widgetaudit::isSeen(view))
                    continue;
                for (int row = 0; row < model->rowCount(view->rootIndex()); ++row) {
                    const QModelIndex index = model->index(row, 0, view->rootIndex());
                    QWidget *cell = view->indexWidget(index);
                    QList<QWidget *> inside = cell ? cell->findChildren<QWidget *>() : QList<QWidget *>();
                    if (cell)
                        inside.prepend(cell);
                    if (std::any_of(inside.cbegin(), inside.cend(), [&](const QWidget *w) { return matches(w, request); })) {
                        view->scrollTo(index);
                        break;
                    }
                }
            }
            settle();
            list = found(request);
        }
        const int index = request.value(QStringLiteral("index")).toInt(0);
        if (index < 0 || index >= list.size())
            return failure(QStringLiteral("no seen widget matches (%1 found)").arg(list.size()));
        QWidget *target = list.at(index);
        return clickAt(target->window(), widgetaudit::visibleRect(target).center(), target);
    }
    if (command == QLatin1String("drag")) {
        // A finger's swipe: press, moves in steps, release, all through the window.
        QWindow *handle = window->windowHandle();
        const QPoint from(request.value(QStringLiteral("x1")).toInt(), request.value(QStringLiteral("y1")).toInt());
        const QPoint to(request.value(QStringLiteral("x2")).toInt(), request.value(QStringLiteral("y2")).toInt());
        if (!handle)
            return failure(QStringLiteral("the window has no platform window"));
        QMetaObject::invokeMethod(
            qApp,
            [handle = QPointer<QWindow>(handle), window = QPointer<QWidget>(window), from, to] {
                whenSeen(window, from, [handle, from, to] {
                    if (!handle)
                        return;
                    stampMouseNow();
                    QTest::mousePress(handle, Qt::LeftButton, Qt::NoModifier, from);
                    constexpr int kSteps = 8;
                    for (int i = 1; i <= kSteps; ++i)
                        QTest::mouseMove(handle, from + (to - from) * i / kSteps);
                    QTest::mouseRelease(handle, Qt::LeftButton, Qt::NoModifier, to);
                });
            },
            Qt::QueuedConnection);
        return success();
    }
    if (command == QLatin1String("clickat")) {
        const QList<QWidget *> all = windows();
        const int at = request.value(QStringLiteral("window")).toInt(0);
        if (at < 0 || at >= all.size())
            return failure(QStringLiteral("no window %1").arg(at));
        return clickAt(all.at(at), QPoint(request.value(QStringLiteral("x")).toInt(), request.value(QStringLiteral("y")).toInt()));
    }
    if (command == QLatin1String("acts"))
        return success({ { QStringLiteral("acts"), ActCounter::instance()->take() } });
    if (command == QLatin1String("controls")) {
        QJsonObject out = state();
        out.insert(QStringLiteral("controls"), controls());
        return out;
    }
    if (command == QLatin1String("back"))
        return back();
    if (command == QLatin1String("pages"))
        return success({ { QStringLiteral("pages"), PageLog::instance()->json() } });
    if (command == QLatin1String("origin")) {
        // Where the main window lies on the display, for a test that clicks through the display itself.
        // With the window system's time now, where it has a clock.
        const QPoint origin = window->mapToGlobal(QPoint(0, 0));
        QJsonObject out { { QStringLiteral("x"), origin.x() }, { QStringLiteral("y"), origin.y() },
            { QStringLiteral("w"), window->width() }, { QStringLiteral("h"), window->height() } };
        if (const std::optional<quint64> now = platform::WindowSystemClock::instance()->now())
            out.insert(QStringLiteral("clock"), double(*now));
        return success(out);
    }
    if (command == QLatin1String("webstart")) {
        // What a first page costs the GUI thread: the page helper's process starting (the engine itself
        // starts in that process). The page is dropped at once, and the helper with it.
        QElapsedTimer clock;
        clock.start();
        platform::WebView *page = platform::WebView::create(nullptr);
        page->load(QUrl(QStringLiteral("about:blank")), 1000);
        delete page;
        return success({ { QStringLiteral("ms"), clock.elapsed() } });
    }
    if (command == QLatin1String("tab")) {
        TabBarController *tabBar = tabs();
        TabBarPanel *panel = tabBar ? tabBar->tabBarPanel() : nullptr;
        const int index = request.value(QStringLiteral("index")).toInt(-1);
        if (!panel || index < 0 || index >= int(panel->tabs().size()))
            return failure(QStringLiteral("no such tab"));
        const QPoint centre = panel->mapTo(window, panel->tabRect(index).center().toPoint());
        // With "uncovered", a slot that something lies over (the phone tab's number bar stands over
        // the strip while a number is typed) is not tapped: the answer names what covers it.
        if (request.value(QStringLiteral("uncovered")).toBool()) {
            settle();
            // The number bar is laid into the strip itself: only the strip's own face counts.
            QWidget *hit = widgetaudit::widgetAt(window, centre);
            if (hit != panel)
                return failure(QStringLiteral("covered by %1").arg(widgetaudit::describe(hit)));
        }
        return clickAt(window, centre);
    }
    if (command == QLatin1String("type") || command == QLatin1String("key")) {
        // The window's own focus widget when no window is active (offscreen, nothing activates windows).
        QWidget *focus = QApplication::focusWidget() ? QApplication::focusWidget() : window->focusWidget();
        if (!focus)
            return failure(QStringLiteral("nothing has the keyboard"));
        const QString text = request.value(QStringLiteral("text")).toString();
        if (request.value(QStringLiteral("later")).toBool()) {
            // After the reply, as a click: a key that opens a modal loop must not hold the answer back.
            QJsonObject now = request;
            now.remove(QStringLiteral("later"));
            QMetaObject::invokeMethod(qApp, [now] { run(now); }, Qt::QueuedConnection);
            return success({ { QStringLiteral("focus"), widgetaudit::describe(focus) } });
        }
        if (command == QLatin1String("type")) {
            // Each key goes to whatever has the keyboard when it comes, as the platform delivers keys (a
            // key may open a prompt that takes the keyboard).
            const auto keyboard = [&] {
                QWidget *now = QApplication::focusWidget() ? QApplication::focusWidget() : window->focusWidget();
                return now ? now : focus;
            };
            // Characters without a key arrive as an input method hands them over, in runs.
            QString run;
            const auto commit = [&] {
                if (run.isEmpty())
                    return;
                QInputMethodEvent event;
                event.setCommitString(run);
                QCoreApplication::sendEvent(keyboard(), &event);
                run.clear();
            };
            for (const QChar c : text) {
                if (c.unicode() >= 0x20 && c.unicode() < 0x7f) {
                    commit();
                    QTest::keyClick(keyboard(), char(c.unicode()));
                } else {
                    run += c;
                }
            }
            commit();
        } else {
            const QKeySequence key = QKeySequence::fromString(text);
            if (key.isEmpty())
                return failure(QStringLiteral("no key named %1").arg(text));
            QTest::keyClick(focus, key[0].key(), key[0].keyboardModifiers());
        }
        return success({ { QStringLiteral("focus"), widgetaudit::describe(focus) } });
    }
    if (command == QLatin1String("state"))
        return state();
    if (command == QLatin1String("session"))
        return sessionState();
    if (command == QLatin1String("popup")) {
        // A popup of a kind the session does not tie, opened where its screen opens it: the online
        // friends card, the replace-dial prompt, the contacts title's menu, the group picker.
        if (!UserSession::instance().isOpen())
            return failure(QStringLiteral("no session is open"));
        TabBarController *shell = tabs();
        if (!shell)
            return failure(QStringLiteral("no tab shell"));
        const QString kind = request.value(QStringLiteral("kind")).toString();
        const auto root = [shell](int index) { return shell->viewControllers().at(index)->viewControllers().first(); };
        if (kind == QLatin1String("card")) {
            shell->setSelectedIndex(0);
            DialScreenHooks::instance().showOnlineFriends(shell, QStringLiteral("Voxlin提示您"),
                QStringLiteral("你有1位好友在线，赶紧给他们打个Voxlin，体验下立体声电话"), 1, {});
        } else if (kind == QLatin1String("prompt")) {
            shell->setSelectedIndex(0);
            UserInfoManager::sharedInstance()->setHideInComingAndOutGoingDialog(false);
            ReplaceSystemDialAlertView::presentOver(shell->viewControllers().at(0)->topViewController());
        } else if (kind == QLatin1String("menu")) {
            shell->setSelectedIndex(1);
            if (auto *contacts = qobject_cast<ContactsView *>(root(1)); contacts && contacts->isVisible())
                contacts->onPullDownClick();
        } else if (kind == QLatin1String("picker")) {
            shell->setSelectedIndex(2);
            if (auto *groups = qobject_cast<GroupTalkController *>(root(2)))
                groups->addGroup();
        } else {
            return failure(QStringLiteral("no popup of kind ") + kind);
        }
        return success({});
    }
    if (command == QLatin1String("relogin")) {
        // What a refused password does wherever the user is: the re-login notice over the screen.
        if (!UserSession::instance().isOpen())
            return failure(QStringLiteral("no session is open"));
        WebApiHooks::instance().presentLoginController(UserSession::instance().account());
        return success({});
    }
    if (command == QLatin1String("keepnumbers")) {
        // Numbers kept from IP dialling, written into the account's database as its screen writes them:
        // as many as a user who added them one by one.
        if (!UserSession::instance().isOpen())
            return failure(QStringLiteral("no session is open"));
        const ExceptionNumBL store;
        for (const QJsonValue &v : request.value(QStringLiteral("numbers")).toArray()) {
            const QJsonObject entry = v.toObject();
            store.addConfigNotUsePhoneNum(std::make_shared<ConfigNotUsePhoneNum>(ConfigNotUsePhoneNum {
                entry.value(QStringLiteral("name")).toString(), entry.value(QStringLiteral("number")).toString() }));
        }
        return success({ { QStringLiteral("kept"), store.getConfigNotUsePhoneNumCount() } });
    }
    if (command == QLatin1String("reset")) {
        // Back to the tab shell between audit routes: sheets and alerts left open go without an
        // answer, every tab's stack returns to its root.
        for (QWidget *w : window->findChildren<QWidget *>()) {
            if (w->inherits("DimmedBackdrop") && w->isVisible()) {
                w->hide();
                w->deleteLater();
            }
        }
        if (TabBarController *tabBar = tabs()) {
            for (NavigationController *stack : tabBar->viewControllers()) {
                stack->dismissViewController();
                stack->popToRootViewController(false);
            }
            tabBar->dismissViewController();
            // The phone tab without a tap: a second tap on its slot would toggle the keypad.
            if (tabBar->tabBarPanel() && tabBar->tabBarPanel()->GetCurSel() != 0)
                tabBar->tabBarPanel()->SetCurSel(0);
            tabBar->setSelectedIndex(0);
        }
        settle();
        return state();
    }
    if (command == QLatin1String("audit")) {
        QJsonArray list;
        std::vector<widgetaudit::Fault> faults;
        for (QWidget *each : windows()) {
            // A window under a prompt window takes no clicks until the prompt goes: that is the prompt
            // at work, not a fault of what lies under it.
            const QWidget *atCentre = widgetaudit::widgetAt(each, each->rect().center());
            if (atCentre && atCentre->window() != each)
                continue;
            const auto more = widgetaudit::audit(each);
            faults.insert(faults.end(), more.begin(), more.end());
        }
        for (const auto &fault : faults)
            list.append(QJsonObject { { QStringLiteral("kind"), fault.kind }, { QStringLiteral("widget"), fault.widget },
                { QStringLiteral("detail"), fault.detail } });
        return success({ { QStringLiteral("faults"), list } });
    }
    if (command == QLatin1String("shot")) {
        const QString path = request.value(QStringLiteral("path")).toString();
        // On a display, what the screen shows: the web pages' helper draws into the window from outside.
        const QPixmap shot = QGuiApplication::platformName() == u"xcb" && window->screen()
            ? window->screen()->grabWindow(window->winId())
            : window->grab();
        if (path.isEmpty() || !shot.save(path))
            return failure(QStringLiteral("cannot save %1").arg(path));
        return success();
    }
    return failure(QStringLiteral("unknown command \"%1\"").arg(command));
}

// Measures how long the GUI thread goes without turning its event loop: a short timer that notes the
// longest gap between its ticks.
class LagProbe : public QObject
{
public:
    static LagProbe *instance()
    {
        static auto *probe = new LagProbe(qApp);
        return probe;
    }
    // The longest stall (ms beyond the tick) since the last call, the one still going included. A stall
    // is the app's own: the time a thread of it waited for a core on a machine busy with other work is not
    // the app's doing, and is left out. That is the GUI thread's own wait, or the longest wait of another
    // thread in that time: a GUI thread that waits for a worker (a thread's start while a library loads, a
    // queue's answer) waits as long as the worker waits for a core.
    qint64 take()
    {
        const qint64 worst = std::max(m_worst, stallSinceLastTick()) - kTickMs;
        m_worst = 0;
        return std::max<qint64>(worst, 0);
    }

private:
    // Fine enough for stalls of a second: each tick costs the GUI thread a look at its own wait.
    static constexpr int kTickMs = 50;
    // The other threads' waits are looked at only for a tick this late: most ticks cost one look, at the
    // GUI thread's own wait.
    static constexpr int kLateTickMs = 100;
    // Their waits so far are taken every this many ticks (a late tick's credit may so include up to that
    // much waiting from before the stall), and the list of threads made again every kTicksPerThreadScan.
    static constexpr int kTicksPerOthersLook = 4;
    static constexpr int kTicksPerThreadScan = 20;

    struct Followed
    {
        std::unique_ptr<testutil::ThreadRunQueueWait> wait;
        std::int64_t lookedNs = 0;
    };

    explicit LagProbe(QObject *parent)
        : QObject(parent)
        , m_guiWait(getpid(), gettid())
    {
        scanThreads();
        m_clock.start();
        m_guiLastNs = m_guiWait.ns();
        connect(&m_timer, &QTimer::timeout, this, [this] {
            m_worst = std::max(m_worst, stallSinceLastTick());
            m_lastTick = m_clock.elapsed();
            m_guiLastNs = m_guiWait.ns();
            ++m_ticks;
            if (m_ticks % kTicksPerThreadScan == 0)
                scanThreads();
            else if (m_ticks % kTicksPerOthersLook == 0)
                lookAtOthers();
        });
        m_timer.start(kTickMs);
    }

    void lookAtOthers()
    {
        for (auto &[tid, followed] : m_threads)
            followed.lookedNs = followed.wait->ns();
    }

    void scanThreads()
    {
        std::map<pid_t, Followed> now;
        testutil::forEachThread(getpid(), [&](pid_t tid) {
            if (auto known = m_threads.find(tid); known != m_threads.end())
                now.emplace(tid, std::move(known->second));
            else
                now.emplace(tid, Followed { std::make_unique<testutil::ThreadRunQueueWait>(getpid(), tid), 0 });
        });
        m_threads = std::move(now);
        lookAtOthers();
    }

    qint64 stallSinceLastTick() const
    {
        const qint64 elapsed = m_clock.elapsed() - m_lastTick;
        std::int64_t waitedNs = m_guiWait.ns() - m_guiLastNs;
        if (elapsed - waitedNs / 1000000 > kLateTickMs) {
            for (const auto &[tid, followed] : m_threads)
                waitedNs = std::max(waitedNs, followed.wait->ns() - followed.lookedNs);
        }
        return elapsed - qint64(waitedNs / 1000000);
    }

    const testutil::ThreadRunQueueWait m_guiWait;
    std::map<pid_t, Followed> m_threads;
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_lastTick = 0;
    qint64 m_worst = 0;
    std::int64_t m_guiLastNs = 0;
    int m_ticks = 0;
};

// The probe wakes the GUI thread twenty times a second and reads the scheduler's figures of its threads:
// only a run that reads the lag (the monkey) starts it, so that the benchmarks measure the app a user has.
bool lagProbeAsked()
{
    static const bool asked = qgetenv("VOXLIN_TEST_LAG_PROBE") == "1";
    return asked;
}

// Links the app hands to the desktop (web pages, "tel:", "sms:", "mailto:") are kept here, never opened:
// a test run starts no other program. "links" answers those kept since it was last asked.
class LinkCatcher : public QObject
{
    Q_OBJECT
public:
    static LinkCatcher *instance()
    {
        static auto *catcher = new LinkCatcher(qApp);
        return catcher;
    }
    QJsonArray takeLinks() { return std::exchange(m_links, {}); }

public Q_SLOTS:
    void open(const QUrl &url) { m_links.append(url.toString()); }

private:
    explicit LinkCatcher(QObject *parent)
        : QObject(parent)
    {
        platform::setDesktopUrlOpener([this](const QUrl &url) {
            open(url);
            return true;
        });
        for (const char *scheme : { "http", "https", "tel", "sms", "smsto", "mailto", "file", "ftp" })
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "open");
    }
    QJsonArray m_links;
};

class Channel : public QObject
{
public:
    using QObject::QObject;
    bool listen(const QString &path)
    {
        QLocalServer::removeServer(path);
        m_server.setSocketOptions(QLocalServer::UserAccessOption);
        if (!m_server.listen(path))
            return false;
        connect(&m_server, &QLocalServer::newConnection, this, [this] {
            while (QLocalSocket *socket = m_server.nextPendingConnection()) {
                connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
                connect(socket, &QLocalSocket::readyRead, this, [socket] { serve(socket); });
            }
        });
        return true;
    }

private:
    static void serve(QLocalSocket *socket)
    {
        while (socket->canReadLine()) {
            const QByteArray line = socket->readLine(kMaxLine).trimmed();
            QJsonParseError error;
            const QJsonDocument request = QJsonDocument::fromJson(line, &error);
            // A label for the stalls that follow, on any request.
            if (const QJsonValue action = request.object().value(QStringLiteral("action")); action.isString()) {
                if (platform::StallMonitor *monitor = platform::StallMonitor::active())
                    monitor->setAction(action.toString());
            }
            if (request.isObject() && request.object().value(QStringLiteral("cmd")) == QLatin1String("wait")) {
                wait(socket, request.object());
                continue;
            }
            if (request.isObject() && request.object().value(QStringLiteral("cmd")) == QLatin1String("ping")) {
                ping(socket);
                continue;
            }
            if (request.isObject() && request.object().value(QStringLiteral("cmd")) == QLatin1String("links")) {
                answer(socket, success({ { QStringLiteral("links"), LinkCatcher::instance()->takeLinks() } }));
                continue;
            }
            const QJsonObject reply = request.isObject() ? run(request.object())
                                                         : failure(QStringLiteral("not a JSON object"));
            answer(socket, reply);
        }
        if (socket->bytesAvailable() > kMaxLine)
            socket->abort();
    }

    // Answers after the work already queued in the app (a click sent before it, and a modal loop that
    // click opens serves the answer too), with the longest time the GUI thread was busy since the last
    // ping.
    static void ping(QLocalSocket *socket)
    {
        QMetaObject::invokeMethod(
            socket,
            [socket] {
                answer(socket,
                    success(
                        { { QStringLiteral("lag"), lagProbeAsked() ? LagProbe::instance()->take() : 0 } }));
            },
            Qt::QueuedConnection);
    }

    static void answer(QLocalSocket *socket, const QJsonObject &reply)
    {
        socket->write(QJsonDocument(reply).toJson(QJsonDocument::Compact) + '\n');
    }

    // Answers once the condition holds, looking again after each short tick of the app's own event
    // loop; at the time-out (at most 60 s) answers with the state as it is.
    static void wait(QLocalSocket *socket, const QJsonObject &request)
    {
        if (holds(request)) {
            answer(socket, state());
            return;
        }
        const int timeout = std::clamp(request.value(QStringLiteral("timeout")).toInt(10000), 0, 60000);
        auto *timer = new QTimer(socket);
        const QDeadlineTimer deadline(timeout);
        QObject::connect(timer, &QTimer::timeout, socket, [socket, timer, deadline, request] {
            const bool ok = holds(request);
            if (!ok && !deadline.hasExpired())
                return;
            timer->stop();
            timer->deleteLater();
            QJsonObject reply = state();
            if (!ok) {
                reply.insert(QStringLiteral("ok"), false);
                reply.insert(QStringLiteral("error"), QStringLiteral("timed out"));
            }
            answer(socket, reply);
        });
        timer->start(20);
    }

    QLocalServer m_server;
};

} // namespace

bool startIfAsked()
{
    if (qgetenv("VOXLIN_TEST_CONTROL") != "1")
        return false;
    // Only a home the caller named: never the user's real one.
    const QString home = QString::fromLocal8Bit(qgetenv("VOXLIN_HOME"));
    if (home.isEmpty() || !QDir().mkpath(home)) {
        std::fprintf(stderr, "voxlin: the test control channel needs VOXLIN_HOME\n");
        return false;
    }
    if (lagProbeAsked())
        LagProbe::instance();
    LinkCatcher::instance();
    MadeInSession::instance();
    FirstPaints::instance();
    // Installed after the window's click guard, so that it is asked first and sees the presses the guard
    // takes away as well (the last filter installed on the application runs first).
    doubleclickguard::install();
    InputSeen::instance();
    ActCounter::instance();
    PageLog::instance();
    auto *channel = new Channel(qApp);
    const QString path = QDir(home).filePath(QStringLiteral("control.sock"));
    if (!channel->listen(path)) {
        std::fprintf(stderr, "voxlin: cannot listen on %s\n", qPrintable(path));
        return false;
    }
    return true;
}

} // namespace appcontrol

#include "AppControl.moc"
