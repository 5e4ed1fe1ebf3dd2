#pragma once

#include <QList>
#include <QPointer>
#include <QStackedWidget>
#include <QWidget>

#include "ui/NavigationBar.h"
#include "ui/ViewController.h"

// A stack of screens under one navigation bar (the phone's navigation controller). GUI thread only.
class NavigationStack : public ViewController
{
    Q_OBJECT
public:
    explicit NavigationStack(ViewController *root = nullptr, QWidget *parent = nullptr);

    virtual void pushViewController(ViewController *controller, bool animated);
    virtual ViewController *popViewController(bool animated);
    void popToRootViewController(bool animated);

    QList<ViewController *> viewControllers() const;
    ViewController *topViewController() const;
    NavigationBar *navigationBar() const { return m_bar; }
    void setNavigationBarHidden(bool hidden);
    bool lastTransitionAnimated() const { return m_lastAnimated; }
    // Whether a screen above the root asks for the tab strip to be hidden.
    bool hidesBottomBar() const;

    // Keeps the keyboard from wandering when a page of a stack (a pushed screen, a tab) gives way
    // to another. Left to itself, a stacked widget hands the focus to the first field of the page
    // that comes, and a field that takes focus without a tap starts its editing mode (the contacts
    // search darkens the list and takes every click on it). Made before the switch, it takes the
    // focus out of the page that leaves; to() gives it to the screen that comes when that screen
    // takes keys itself (the dial pad) and no other part of the window holds them, else to nothing.
    class FocusHandover
    {
    public:
        explicit FocusHandover(QWidget *leaving);
        void to(QWidget *screen) const;

    private:
        bool m_hadFocus = false;
    };

signals:
    // A screen was pushed or popped.
    void stackChanged();

protected:
    // The pop itself, without page-view reporting; subclasses add to it.
    ViewController *popTop(bool animated);

private:
    void showTop();

    NavigationBar *m_bar;
    QStackedWidget *m_stack;
    bool m_lastAnimated = false;
};
