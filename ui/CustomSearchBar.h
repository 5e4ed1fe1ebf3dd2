#pragma once

#include <QLineEdit>

// A search field whose placeholder takes the theme colour "public_search_bar_text_placehold_color".
class CustomSearchBar : public QLineEdit
{
    Q_OBJECT
public:
    explicit CustomSearchBar(QWidget *parent = nullptr);
    // Reads the theme colour again (after a theme change).
    void applyThemeColor();
};
