#pragma once

#include <QPointer>
#include <QStackedWidget>

#include "shell/NavigationController.h"
#include "shell/TabBarPanel.h"
#include "ui/ViewController.h"

// The signed-in shell: four tabs (phone, contacts, group talk, More), each in its own navigation
// controller, under the custom tab strip; and the one-time guide pictures over it. GUI thread only.
class TabBarController : public ViewController, public TabBarPanelDelegate
{
    Q_OBJECT
public:
    static constexpr int kGuideTag = 77777777;

    explicit TabBarController(QWidget *parent = nullptr);
    ~TabBarController() override;

    void viewDidLoad() override;
    void initMyViewControllers();
    void initCustomTabBar();
    void tabBarPanelClick(TabBarPanel *panel, int index) override;
    void showUserGuideViewByBgImageName(const QString &imageName, const QString &key, bool alignCenter);
    void hideUserGuideViewDialController();
    void showUserGuideViewDialController();
    void reloginSuccessRefresh();

    QList<NavigationController *> viewControllers() const { return m_tabs; }
    int selectedIndex() const;
    void setSelectedIndex(int index);
    TabBarPanel *tabBarPanel() const { return m_panel; }
    // Whether the selected tab's stack holds a screen that asked for the strip to be hidden.
    bool tabBarHidden() const;
    // Puts the tab strip back in its place under the tabs (after a screen moved or covered it).
    void setTabBarPreFrame();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void layoutChildren();
    QWidget *makeGuideButton(QWidget *overlay, const QRect &rect, std::function<void()> action);

    QStackedWidget *m_stack;
    QPointer<TabBarPanel> m_panel;
    QList<NavigationController *> m_tabs;
};
