#pragma once

#include "ui/ImageButton.h"

#include <QStringList>

#include <functional>

#include "ui/NavigationStack.h"

// The themed navigation controller every tab and most modal flows run in. It repaints its bar when the
// theme changes and reports every pushed and popped screen as a page view. Its class helpers give all
// screens the same navigation buttons, titles, cell backgrounds, badges and empty-list tips. GUI thread only.
class NavigationController : public NavigationStack
{
    Q_OBJECT
public:
    static constexpr int kTagView = 520;
    static constexpr int kTagTitle = 10;

    explicit NavigationController(ViewController *root = nullptr, QWidget *parent = nullptr);
    ~NavigationController() override;

    void pushViewController(ViewController *controller, bool animated) override;
    ViewController *popViewController(bool animated) override;
    void initNavigationBar();

    using Action = std::function<void()>;
    // The built-in pictures of a bar and its back and done buttons, for drawing ahead on workers while the
    // start builds the window. Any thread.
    static QStringList barPictureNames();
    static ImageButton *setNavigationLeftButton(ViewController *screen, Action action);
    static void setNavigationTitle(ViewController *screen, const QString &title);
    static ImageButton *setNavigationRightButton(ViewController *screen, const QString &text, Action action);
    static ImageButton *setNavigationRightMoreButton(ViewController *screen, Action action);
    static void setUIViewControllerBg(ViewController *screen);
    // The screen's background patterned with the theme's "public_bg.jpg", following theme changes.
    static void setPatternBackground(ViewController *screen);
    static void reloadNavigationLeftButton(ViewController *screen);
    static void reloadNavigationRightButton(ViewController *screen);
    // The picture a grouped cell shows when selected; every position gets the rectangular one.
    static void setCellSelectedBackgroundView(QWidget *cell, int position);
    static void setCellNewIconView(QWidget *cell);
    static void hideCellNewIconView(QWidget *cell);
    static void showNoDataTips(ViewController *screen, const QString &text);
    static void hideNoDataTips(ViewController *screen);

    // Finds a direct child by the tag the helpers give their views.
    static QWidget *viewWithTag(QWidget *parent, int tag);
};
