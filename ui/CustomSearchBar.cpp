/*
 * Keeps a line edit's placeholder colour in step with the theme: applyThemeColor runs on
 * construction, on the observed notification and before the field is shown.
 */
#include "ui/CustomSearchBar.h"

#include <QColor>
#include <QPalette>
#include <QString>

#include "platform/NotificationCenter.h"
#include "ui/ThemeConfigManager.h"

CustomSearchBar::CustomSearchBar(QWidget *parent)
    : QLineEdit(parent)
{
    setClearButtonEnabled(true);
    platform::NotificationCenter::defaultCenter()->addObserver(this, QStringLiteral("nfThemePackChange004"),
        [this](const platform::Notification &) { applyThemeColor(); });
    applyThemeColor();
}

void CustomSearchBar::applyThemeColor()
{
    const QColor colour = ThemeConfigManager::sharedInstance()->themeColor(
        QStringLiteral("public_search_bar_text_placehold_color"), QColor(Qt::gray));
    // It runs at every show, so an unchanged colour returns early and spares the widget a palette
    // change.
    if (palette().color(QPalette::PlaceholderText) == colour)
        return;
    QPalette pal = palette();
    pal.setColor(QPalette::PlaceholderText, colour);
    setPalette(pal);
}

void CustomSearchBar::showEvent(QShowEvent *event)
{
    applyThemeColor();
    QLineEdit::showEvent(event);
}
