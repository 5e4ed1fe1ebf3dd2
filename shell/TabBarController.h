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

    // Every tab's stack with its root screen: a tab whose screen is not built yet is built now.
    QList<NavigationController *> viewControllers();
    // One tab's stack with its root screen (built now if it was not yet); nullptr past the tabs.
    NavigationController *tabStack(int index);
    // The stack of the tab on screen.
    NavigationController *selectedViewController() { return tabStack(selectedIndex()); }
    int selectedIndex() const;
    void setSelectedIndex(int index);
    TabBarPanel *tabBarPanel() const { return m_panel; }
    // Whether the selected tab's stack holds a screen that asked for the strip to be hidden.
    bool tabBarHidden() const;
    // Puts the tab strip back in its place under the tabs (after a screen moved or covered it).
    void setTabBarPreFrame();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void customEvent(QEvent *event) override;

private:
    void layoutChildren();
    // Builds the root screen of one tab into its stack, once.
    void buildTab(int index);
    // The hidden tabs are built after the hand-over, one per turn of the event loop.
    void buildNextTabLater();
    QWidget *makeGuideButton(QWidget *overlay, const QRect &rect, std::function<void()> action);

    QStackedWidget *m_stack;
    QPointer<TabBarPanel> m_panel;
    QList<NavigationController *> m_tabs;
    QList<bool> m_tabBuilt;
};
