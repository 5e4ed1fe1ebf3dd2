#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

class NavigationStack;

// What a screen shows in the navigation bar while it is on top.
struct NavigationItem
{
    QPointer<QWidget> titleView;
    QList<QPointer<QWidget>> leftItems;
    QList<QPointer<QWidget>> rightItems;
};

// A screen: a widget with a name (the interface file it was made from), a navigation item, appear hooks.
// GUI thread only, as is every screen; a screen method that may be called from another thread says so.
class ViewController : public QWidget
{
    Q_OBJECT
public:
    explicit ViewController(const QString &nibName = QString(), QWidget *parent = nullptr);

    QString nibName() const { return m_nibName; }
    NavigationItem &navigationItem() { return m_navigationItem; }
    // Puts a bold 20-point title in the theme's header colour (white by default) in the bar.
    void setTitle(const QString &title);
    QString title() const { return m_title; }

    NavigationStack *navigationController() const;
    void setNavigationController(NavigationStack *stack);

    // Modal presentation over this screen's window content.
    void presentViewController(ViewController *controller);
    void dismissViewController();
    ViewController *presentedViewController() const { return m_presented; }

    void loadViewIfNeeded();
    // Whoever shows a screen (a navigation stack, the tab shell, a presentation) calls this once the
    // screen is on show, in place of viewDidAppear: the initial focus goes in, then viewDidAppear runs.
    void didAppear(bool animated);
    // The field that takes the keyboard each time this screen has appeared, so that what the user types
    // as the screen opens lands in it. Focus asked for while a screen is built or about to appear is
    // lost: the screen is not in its window yet, and the page switch hands the focus on by its own rule.
    void setInitialFocus(QWidget *widget) { m_initialFocus = widget; }
    virtual void viewDidLoad() {}
    virtual void viewWillAppear(bool animated) {}
    virtual void viewDidAppear(bool animated) {}
    virtual void viewWillDisappear(bool animated) {}
    // The navigation stack is done with this screen (popped). A screen deletes itself here unless
    // something it started must still reach it (an answer in flight) or it lives on by design.
    virtual void releaseAfterPop();
    virtual void viewDidDisappear(bool animated) { }

    // Asked by the tab shell: while this screen is on a tab's stack above its root, the tab strip is
    // hidden and the stack takes the whole window height.
    bool hidesBottomBarWhenPushed() const { return m_hidesBottomBarWhenPushed; }
    void setHidesBottomBarWhenPushed(bool hides) { m_hidesBottomBarWhenPushed = hides; }

signals:
    void navigationItemChanged();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QString m_nibName;
    QString m_title;
    NavigationItem m_navigationItem;
    QPointer<QWidget> m_navigationController;
    QPointer<ViewController> m_presented;
    QPointer<QWidget> m_initialFocus;
    bool m_loaded = false;
    bool m_hidesBottomBarWhenPushed = false;
};

// A screen made to be pushed with the tab strip hidden, for a push written in one line.
template<class Screen>
Screen *withBottomBarHidden(Screen *screen)
{
    if (screen)
        screen->setHidesBottomBarWhenPushed(true);
    return screen;
}
