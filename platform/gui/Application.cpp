#include "platform/gui/Application.h"

#include "platform/StallMonitor.h"

namespace platform {

namespace {

// Qt WebEngine draws in OpenGL contexts that share with one global context. Qt's public way to have it is
// this attribute, set before the application, which then makes the context itself; set later, Qt warns,
// and only a private call could give the engine a context made on demand. The context maps the OpenGL
// stack at every start (on a software rasterizer tens of MiB), though few runs open a page.
int &beforeTheApplication(int &argc)
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    return argc;
}

} // namespace

Application::Application(int &argc, char **argv)
    : QApplication(beforeTheApplication(argc), argv)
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
