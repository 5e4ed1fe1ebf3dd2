#include "ui/CustomSearchBar.h"

#include "ui/ThemeConfigManager.h"

CustomSearchBar::CustomSearchBar(QWidget *parent)
    : QLineEdit(parent)
{
    setClearButtonEnabled(true);
    applyThemeColor();
}

void CustomSearchBar::applyThemeColor()
{
    QPalette pal = palette();
    pal.setColor(QPalette::PlaceholderText,
        ThemeConfigManager::sharedInstance()->themeColor(
            QStringLiteral("public_search_bar_text_placehold_color"), QColor(Qt::gray)));
    setPalette(pal);
}
