/*
 * Turns the watched window's visibility and focus events into a running state and reports each
 * change to the listener, with notifications for entering and leaving the background. Events go
 * from eventFilter through stateOfWindow to setState, which ignores repeats and anything after
 * termination. While in the background, a keep-alive timer calls its handler and arms itself
 * again.
 */
#include "platform/gui/AppLifecycle.h"

#include <QCoreApplication>
#include <QEvent>

#include "platform/NotificationCenter.h"

namespace platform {

namespace {
void run(const std::function<void()> &f)
{
    if (f)
        f();
}
} // namespace

AppLifecycle *AppLifecycle::instance()
{
    // Never deleted, so no destructor runs during static teardown, after the application object
    // has gone.
    static AppLifecycle *lifecycle = new AppLifecycle;
    return lifecycle;
}

void AppLifecycle::resetForTesting()
{
    AppLifecycle *lifecycle = instance();
    lifecycle->watchWindow(nullptr);
    lifecycle->clearKeepAliveTimeout();
    lifecycle->m_listener = Listener();
    // Written directly, after the listener is cleared: setState would do nothing once terminated,
    // and otherwise would report the change.
    lifecycle->m_state = State::Active;
    lifecycle->m_terminated = false;
}

AppLifecycle::AppLifecycle()
{
    // The hook to aboutToQuit is made only if the application object exists when instance() is
    // first called.
    if (auto *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &AppLifecycle::terminate);
}

void AppLifecycle::watchWindow(QWidget *window)
{
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = window;
    if (window)
        window->installEventFilter(this);
}

bool AppLifecycle::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::WindowStateChange:
    case QEvent::ActivationChange:
    case QEvent::Hide:
    case QEvent::Show:
        if (watched == m_window)
            setState(stateOfWindow());
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

AppLifecycle::State AppLifecycle::stateOfWindow() const
{
    if (!m_window || !m_window->isVisible() || m_window->isMinimized())
        return State::Background;
    return m_window->isActiveWindow() ? State::Active : State::Inactive;
}

void AppLifecycle::setState(State state)
{
    if (state == m_state || m_terminated)
        return;
    const State from = m_state;
    // Stored before any callback, so a listener that reads state() sees the new state. Active to
    // Background gives willResignActive, then didEnterBackground; Background to Inactive gives
    // willEnterForeground alone.
    m_state = state;
    if (from == State::Active)
        run(m_listener.willResignActive);
    if (state == State::Background) {
        run(m_listener.didEnterBackground);
        NotificationCenter::defaultCenter()->postNotification(kDidEnterBackgroundNotification);
        armKeepAlive();
        return;
    }
    if (from == State::Background) {
        m_keepAliveTimer.cancel();
        run(m_listener.willEnterForeground);
        NotificationCenter::defaultCenter()->postNotification(kWillEnterForegroundNotification);
    }
    if (state == State::Active)
        run(m_listener.didBecomeActive);
}

void AppLifecycle::terminate()
{
    if (m_terminated)
        return;
    // Set before the listener runs, so a nested terminate() or setState() returns at once.
    m_terminated = true;
    m_keepAliveTimer.cancel();
    run(m_listener.willTerminate);
}

void AppLifecycle::setKeepAliveTimeout(std::int64_t intervalMs, std::function<void()> handler)
{
    m_keepAliveMs = intervalMs;
    m_keepAlive = std::move(handler);
    // Already in the background there is no coming transition to start the timer, so it is started
    // here.
    if (m_state == State::Background)
        armKeepAlive();
}

void AppLifecycle::clearKeepAliveTimeout()
{
    m_keepAlive = nullptr;
    m_keepAliveTimer.cancel();
}

void AppLifecycle::armKeepAlive()
{
    if (!m_keepAlive || m_keepAliveMs <= 0)
        return;
    m_keepAliveTimer.start(m_keepAliveMs, [this] {
        run(m_keepAlive);
        // Looked at after the handler, which may itself have changed the state.
        if (m_state == State::Background)
            armKeepAlive();
    });
}

} // namespace platform
