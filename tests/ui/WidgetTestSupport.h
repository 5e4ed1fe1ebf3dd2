#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QTimer>
#include <QWidget>

#include <functional>

#include <gtest/gtest.h>

#include "platform/TimerSource.h"
#include "support/Renders.h"
#include "ui/MainScreen.h"

namespace uitest {

// Saves a picture of the widget as <build>/renders/<name>.png, for a look at the result.
inline void saveRender(QWidget *widget, const QString &name)
{
    EXPECT_TRUE(renderWidget(widget, name));
}

// Installs a manual clock for the test's lifetime.
struct ManualClock
{
    ManualClock() { platform::TimerSource::setInstance(&source); }
    ~ManualClock() { platform::TimerSource::setInstance(nullptr); }
    void advance(std::int64_t ms) { source.advance(ms); }
    platform::ManualTimerSource source;
};

// A window of the app's main window's size, shown and active, as the app's main window is.
inline std::unique_ptr<QWidget> makeMainWindow()
{
    auto window = std::make_unique<QWidget>();
    window->resize(MainScreen::kWidth, MainScreen::kHeight);
    window->setStyleSheet(QStringLiteral("background: #eef1f4;"));
    window->show();
    window->activateWindow();
    return window;
}

// Carries out pending deleteLater() calls, which plain event processing leaves for the outer loop.
inline void flushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Runs fn from the event loop once the caller has entered its wait (how a user answers a blocking
// question).
inline void whenIdle(std::function<void()> fn)
{
    QTimer::singleShot(0, qApp, std::move(fn));
}

} // namespace uitest
