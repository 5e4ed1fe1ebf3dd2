#include "platform/gui/Notifier.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDir>
#include <QFileInfo>
#include <QWidget>

#include <memory>

#include "platform/gui/BannerNotifier.h"
#include "platform/gui/DBusNotifier.h"

namespace platform {

namespace {

Notifier *g_installed = nullptr;

// Only a bus that is there: without an address libdbus may try to start one of its own.
bool sessionBusConfigured()
{
    if (qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS"))
        return true;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo::exists(QDir(runtime).filePath(QStringLiteral("bus")));
}

} // namespace

Notifier *Notifier::instance()
{
    if (g_installed)
        return g_installed;
    static const std::unique_ptr<Notifier> chosen = sessionBusConfigured()
        ? makeDesktopNotifier(QDBusConnection::sessionBus())
        : std::unique_ptr<Notifier>(new BannerNotifier);
    return chosen.get();
}

void Notifier::demandAttention()
{
    // Only the app's own windows on show; an active one needs no mark (Qt leaves it alone).
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (window->isWindow() && !window->isHidden() && window->windowType() == Qt::Window)
            QApplication::alert(window);
    }
}

void Notifier::setInstance(Notifier *notifier)
{
    g_installed = notifier;
}

} // namespace platform
