#include "ui/MainScreen.h"

#include <QApplication>
#include <QWidget>

QWidget *MainScreen::keyWindow()
{
    if (QWidget *active = QApplication::activeWindow())
        return active;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->isWindow() && w->isVisible() && !(w->windowFlags() & Qt::Popup) && !w->inherits("QMenu"))
            return w;
    }
    return nullptr;
}
