/*
 * Looks for a window to use, starting with the active one and then going through the top-level
 * widgets. Popups and tooltips are passed over in that search, and mainWindow() also passes over
 * stay-on-top windows.
 */
#include "ui/MainScreen.h"

#include <QApplication>
#include <QWidget>

namespace {

bool isOrdinaryWindow(const QWidget *w)
{
    return w->isWindow() && w->isVisible() && w->windowType() != Qt::Popup && w->windowType() != Qt::ToolTip
        && !w->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
}

} // namespace

QWidget *MainScreen::mainWindow()
{
    if (QWidget *active = QApplication::activeWindow(); active && isOrdinaryWindow(active))
        return active;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (isOrdinaryWindow(w))
            return w;
    }
    // With no ordinary window visible, a stay-on-top one is accepted; the result can still be
    // nullptr.
    return keyWindow();
}

QWidget *MainScreen::keyWindow()
{
    if (QWidget *active = QApplication::activeWindow())
        return active;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->isWindow() && w->isVisible() && w->windowType() != Qt::Popup && w->windowType() != Qt::ToolTip)
            return w;
    }
    return nullptr;
}
