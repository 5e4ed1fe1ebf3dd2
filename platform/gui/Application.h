#pragma once

#include <QApplication>

namespace platform {

// The app's application object: QApplication, with every event the GUI thread delivers timed by the
// stall monitor when one runs (platform/StallMonitor.h). Without a monitor, notify costs one test more.
class Application : public QApplication
{
public:
    Application(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};

} // namespace platform
