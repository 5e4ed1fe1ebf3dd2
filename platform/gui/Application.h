#pragma once

#include <QApplication>
#include <QByteArray>
#include <QProcessEnvironment>

namespace platform {

// What the session bus address must be set to before the app's first D-Bus use, or empty to leave it
// as the environment gives it. With no address and no user bus socket, the D-Bus library forks the whole
// app to run its dbus-launch (`launcher`, at the path the library was built with), and Qt makes the GUI
// thread wait for that at the first accessible text it shows. Where that program is missing the fork can
// reach no bus: "disabled:" spares it.
QByteArray sessionBusOverride(
    const QProcessEnvironment &environment, const QString &launcher = QStringLiteral("/usr/bin/dbus-launch"));

// The app's application object: QApplication, with every event the GUI thread delivers timed by the
// stall monitor when one runs (platform/StallMonitor.h). Without a monitor, notify costs one test more.
class Application : public QApplication
{
public:
    // Sets the session bus address sessionBusOverride gives, before Qt can open the bus.
    Application(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};

} // namespace platform
