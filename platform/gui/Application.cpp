/*
 * Settles the session bus address before QApplication is built, and times event delivery while a
 * stall monitor is active.
 */
#include "platform/gui/Application.h"

#include <QDir>
#include <QFileInfo>

#include "platform/StallMonitor.h"

namespace platform {

QByteArray sessionBusOverride(const QProcessEnvironment &environment, const QString &launcher)
{
    // A variable that is set counts as given, even with an empty value.
    if (environment.contains(QStringLiteral("DBUS_SESSION_BUS_ADDRESS")))
        return {};
    const QString runtimeDir = environment.value(QStringLiteral("XDG_RUNTIME_DIR"));
    if (!runtimeDir.isEmpty() && QFileInfo::exists(QDir(runtimeDir).filePath(QStringLiteral("bus"))))
        return {};
    const QFileInfo program(launcher);
    if (program.isFile() && program.isExecutable())
        return {};
    return QByteArrayLiteral("disabled:");
}

namespace {

// Passes argc through by reference so that the call fits in the base-class initializer; the
// constructor's body would run only after QApplication is built.
int &withSessionBusSet(int &argc)
{
    const QByteArray address = sessionBusOverride(QProcessEnvironment::systemEnvironment());
    if (!address.isEmpty())
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);
    return argc;
}

} // namespace

Application::Application(int &argc, char **argv)
    : QApplication(withSessionBusSet(argc), argv)
{
}

bool Application::notify(QObject *receiver, QEvent *event)
{
    StallMonitor *monitor = StallMonitor::active();
    if (!monitor) [[likely]]
        return QApplication::notify(receiver, event);
    // A named local, so it lives until the base class has finished delivering the event.
    const StallMonitor::Delivery timed(monitor, receiver, event);
    return QApplication::notify(receiver, event);
}

} // namespace platform
