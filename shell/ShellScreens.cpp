/*
 * Runs a screen maker and substitutes an empty screen when it is unset or returns null.
 */
#include "shell/ShellScreens.h"

#include <QDebug>

ViewController *ShellScreens::build(const Hook<ViewController *()> &maker, const QString &nibName)
{
    if (maker) {
        if (ViewController *screen = maker())
            return screen;
    }
    qCritical().noquote() << "no screen installed for" << nibName;
    return new ViewController(nibName);
}
