#include "platform/gui/Application.h"

#include "platform/StallMonitor.h"

namespace platform {

Application::Application(int &argc, char **argv)
    : QApplication(argc, argv)
{
}

bool Application::notify(QObject *receiver, QEvent *event)
{
    StallMonitor *monitor = StallMonitor::active();
    if (!monitor) [[likely]]
        return QApplication::notify(receiver, event);
    const StallMonitor::Delivery timed(monitor, receiver, event);
    return QApplication::notify(receiver, event);
}

} // namespace platform
