#include <QApplication>
#include <QMainWindow>

#include "core/FileLoger.h"
#include "core/UserInfoManager.h"

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Voxlin"));

    UserInfoManager::sharedInstance();
    FileLoger::share();

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Voxlin"));
    // The phone-sized screen every view is laid out in.
    window.setFixedSize(320, 568);
    window.show();
    return app.exec();
}
