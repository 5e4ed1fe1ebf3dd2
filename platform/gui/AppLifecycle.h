#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

#include "platform/TimerSource.h"

namespace platform {

// The application's running state. On the desktop a minimised or hidden main window stands for the
// background, a window without focus for inactive, the focused window for active; tests drive the
// state directly with setState(). Every transition is reported once, on the GUI thread, in the order
// a phone reports it (a return from the background: will-enter-foreground, then did-become-active).
class AppLifecycle : public QObject
{
    Q_OBJECT
public:
    enum class State { Active, Inactive, Background };

    struct Listener
    {
        std::function<void()> willResignActive;
        std::function<void()> didEnterBackground;
        std::function<void()> willEnterForeground;
        std::function<void()> didBecomeActive;
        std::function<void()> willTerminate;
    };

    // Posted on the default notification centre beside the listener's calls, for the objects that
    // follow the running state themselves (the listener belongs to the application delegate).
    static inline const QString kDidEnterBackgroundNotification
        = QStringLiteral("AppLifecycleDidEnterBackgroundNotification");
    static inline const QString kWillEnterForegroundNotification
        = QStringLiteral("AppLifecycleWillEnterForegroundNotification");

    static AppLifecycle *instance();
    // Back to a running, active, never-terminated state with no listener, window or keep-alive.
    static void resetForTesting();

    State state() const { return m_state; }
    void setListener(Listener listener) { m_listener = std::move(listener); }
    // Follows this window's minimised, hidden and focus state.
    void watchWindow(QWidget *window);
    void setState(State state);
    // Reports termination once (also wired to the application's aboutToQuit).
    void terminate();

    // The keep-alive handler runs every intervalMs while the app is in the background.
    void setKeepAliveTimeout(std::int64_t intervalMs, std::function<void()> handler);
    void clearKeepAliveTimeout();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    AppLifecycle();
    void armKeepAlive();
    State stateOfWindow() const;

    State m_state = State::Active;
    Listener m_listener;
    QPointer<QWidget> m_window;
    bool m_terminated = false;
    std::int64_t m_keepAliveMs = 0;
    std::function<void()> m_keepAlive;
    CancellableTimer m_keepAliveTimer;
};

} // namespace platform
