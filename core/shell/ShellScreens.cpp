#include "core/shell/ShellScreens.h"

#include <QDebug>

ShellScreens &ShellScreens::instance()
{
    static ShellScreens screens;
    return screens;
}

ViewController *ShellScreens::build(const std::function<ViewController *()> &maker, const QString &nibName)
{
    if (maker) {
        if (ViewController *screen = maker())
            return screen;
    }
    qCritical().noquote() << "no screen installed for" << nibName;
    return new ViewController(nibName);
}
