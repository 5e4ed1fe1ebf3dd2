#pragma once

// Input through the X display itself, as a user's hand makes it: xdotool speaks the X test extension to
// the server, which stamps the input with its own time and hands it to the app like any other. Only for
// journeys that run the app on an X display (VOXLIN_JOURNEY_PLATFORM=xcb under xvfb-run).
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QProcess>

#include <optional>

#include "AppProcess.h"

namespace ondisplay {

inline bool onX11()
{
    return qEnvironmentVariable("VOXLIN_JOURNEY_PLATFORM") == u"xcb";
}

inline bool xdotool(const QStringList &arguments)
{
    QProcess tool;
    tool.start(QStringLiteral("xdotool"), arguments);
    const bool done
        = tool.waitForFinished(10000) && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
    EXPECT_TRUE(done) << "xdotool " << qPrintable(arguments.join(u' ')) << ": "
                      << tool.readAllStandardError().toStdString() << tool.errorString().toStdString();
    return done;
}

// Where the app's main window lies on the display.
inline std::optional<QPoint> originOf(AppProcess &app)
{
    const QJsonObject window = app.ask(QStringLiteral("origin"));
    EXPECT_TRUE(window.value(QStringLiteral("ok")).toBool()) << QJsonDocument(window).toJson().toStdString();
    if (!window.value(QStringLiteral("ok")).toBool())
        return std::nullopt;
    return QPoint(window.value(QStringLiteral("x")).toInt(), window.value(QStringLiteral("y")).toInt());
}

// `count` left clicks at a point of the main window, in its coordinates, each `gapMs` after the one before
// (xdotool's --repeat and --delay: two at 60 to 150 ms are a double click). With `taken`, answers once the
// app has taken every one of them: when it has taken a move of the pointer made after them (the display
// hands input over in order; the pointer ends where the clicks were). A click on a web page goes to the
// page helper's window, and the app takes none of it.
inline bool clicksOnDisplay(AppProcess &app, QPoint at, int count = 1, int gapMs = 90, bool taken = true)
{
    // A new action of the hand, not the tail of the last one's double click: a machine answers faster
    // than a hand, and clicks at one spot of two rounds could come within the interval.
    EXPECT_TRUE(app.waitFor({ { QStringLiteral("clicksApart"), true } }, 10000)) << app.last().toStdString();
    const std::optional<QPoint> origin = originOf(app);
    if (!origin)
        return false;
    const QPoint global = *origin + at;
    const QStringList clicks { QStringLiteral("mousemove"), QString::number(global.x()), QString::number(global.y()),
        QStringLiteral("click"), QStringLiteral("--repeat"), QString::number(count), QStringLiteral("--delay"),
        QString::number(gapMs), QStringLiteral("1") };
    if (!xdotool(clicks))
        return false;
    if (!taken)
        return true;
    const QJsonObject now = app.ask(QStringLiteral("origin"));
    if (!now.contains(QStringLiteral("clock")))
        return true;
    const double since = now.value(QStringLiteral("clock")).toDouble();
    if (!xdotool({ QStringLiteral("mousemove_relative"), QStringLiteral("--"), QStringLiteral("0"), QStringLiteral("1") })
        || !xdotool({ QStringLiteral("mousemove_relative"), QStringLiteral("--"), QStringLiteral("0"), QStringLiteral("-1") }))
        return false;
    const bool seen = app.waitFor({ { QStringLiteral("inputSince"), since } }, 20000);
    EXPECT_TRUE(seen) << "the app never took the input: " << app.last().toStdString();
    return seen;
}

// Clicks at window points one after the other, each `gapMs` after the last (0: as soon as xdotool can),
// a burst over several spots.
inline bool burstOnDisplay(AppProcess &app, const QList<QPoint> &spots, int gapMs)
{
    EXPECT_TRUE(app.waitFor({ { QStringLiteral("clicksApart"), true } }, 10000)) << app.last().toStdString();
    const std::optional<QPoint> origin = originOf(app);
    if (!origin)
        return false;
    QStringList arguments;
    for (const QPoint &spot : spots) {
        const QPoint global = *origin + spot;
        if (!arguments.isEmpty() && gapMs > 0)
            arguments << QStringLiteral("sleep") << QString::number(gapMs / 1000.0, 'f', 3);
        arguments << QStringLiteral("mousemove") << QString::number(global.x()) << QString::number(global.y())
                  << QStringLiteral("click") << QStringLiteral("1");
    }
    return xdotool(arguments);
}

// The rectangle of the seen widget the selector finds (the n-th, where it gives an "index"), in window
// points.
inline std::optional<QRect> rectOf(AppProcess &app, const QJsonObject &selector)
{
    const QJsonArray found = app.ask(QStringLiteral("find"), selector).value(QStringLiteral("widgets")).toArray();
    const int index = selector.value(QStringLiteral("index")).toInt(0);
    if (index < 0 || index >= found.size())
        return std::nullopt;
    const QJsonObject w = found.at(index).toObject();
    return QRect(w.value(QStringLiteral("x")).toInt(), w.value(QStringLiteral("y")).toInt(),
        w.value(QStringLiteral("w")).toInt(), w.value(QStringLiteral("h")).toInt());
}

} // namespace ondisplay
