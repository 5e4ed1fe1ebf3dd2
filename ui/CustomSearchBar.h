#pragma once

#include <QLineEdit>

// A search field whose placeholder takes the theme colour "public_search_bar_text_placehold_color",
// and takes it again whenever a theme is applied or the field is shown (another user may have signed
// in with another theme meanwhile).
class CustomSearchBar : public QLineEdit
{
    Q_OBJECT
public:
    explicit CustomSearchBar(QWidget *parent = nullptr);
    // Reads the theme colour again.
    void applyThemeColor();

protected:
    void showEvent(QShowEvent *event) override;
};
