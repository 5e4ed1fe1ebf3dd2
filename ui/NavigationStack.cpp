/*
 * Keeps screens in a stacked widget, the last one being the top, and shows that screen's items in
 * the bar above. Pushing and popping both tell the leaving screen first, take the focus out of it,
 * switch the page, hand the focus over, emit stackChanged and only then report that the change is
 * complete. The bar follows the top screen, both on a switch and when that screen announces
 * changed items.
 */
#include "ui/NavigationStack.h"

#include <QVBoxLayout>

NavigationStack::NavigationStack(ViewController *root, QWidget *parent)
    : ViewController(QString(), parent)
    , m_bar(new NavigationBar(this))
    , m_stack(new QStackedWidget(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_bar);
    layout->addWidget(m_stack, 1);
    // Virtual dispatch does not reach a subclass during construction; the qualified name makes
    // plain that this class's push runs.
    if (root)
        NavigationStack::pushViewController(root, false);
}

void NavigationStack::pushViewController(ViewController *controller, bool animated)
{
    if (!controller)
        return;
    ViewController *previous = topViewController();
    if (previous)
        previous->viewWillDisappear(animated);
    m_lastAnimated = animated;
    // Set before the view is loaded, so the screen can already reach its stack while it builds
    // itself.
    controller->setNavigationController(this);
    controller->loadViewIfNeeded();
    controller->viewWillAppear(animated);
    const FocusHandover focus(previous);
    m_stack->addWidget(controller);
    connect(controller, &ViewController::navigationItemChanged, this, [this, controller] {
        // The connection outlives a pop for as long as the screen does, so this test also keeps
        // covered and popped screens from changing the bar.
        if (controller == topViewController())
            m_bar->showItem(&controller->navigationItem());
    });
    showTop();
    focus.to(controller);
    // Whoever lays the stack out (the tab shell) does so before the screen has appeared.
    emit stackChanged();
    if (previous)
        previous->viewDidDisappear(animated);
    controller->didAppear(animated);
}

ViewController *NavigationStack::popViewController(bool animated)
{
    return popTop(animated);
}

ViewController *NavigationStack::popTop(bool animated)
{
    // The root stays: with one screen or none, nothing is popped and null is returned.
    if (m_stack->count() <= 1)
        return nullptr;
    auto *top = topViewController();
    top->viewWillDisappear(animated);
    m_lastAnimated = animated;
    // Has to precede removeWidget, since the focus can only be found inside the leaving screen
    // while that screen is still in the window.
    const FocusHandover focus(top);
    m_stack->removeWidget(top);
    top->setNavigationController(nullptr);
    top->hide();
    // The bar took the screen's items as its own children; they go with the screen.
    NavigationItem &item = top->navigationItem();
    // Deletion is deferred because a click on one of these very items may have started the pop,
    // and its handler must be able to return.
    for (const auto &w : std::as_const(item.leftItems) + std::as_const(item.rightItems)) {
        if (w)
            w->deleteLater();
    }
    if (item.titleView)
        item.titleView->deleteLater();
    showTop();
    focus.to(topViewController());
    emit stackChanged();
    ViewController *now = topViewController();
    if (now)
        now->viewWillAppear(animated);
    top->viewDidDisappear(animated);
    if (now)
        now->didAppear(animated);
    // Comes last, because the steps above still call into the popped screen.
    top->releaseAfterPop();
    return top;
}

void NavigationStack::popToRootViewController(bool animated)
{
    // Goes through the virtual pop, so a subclass sees each screen leave: three screens give two
    // full pops, with the middle one appearing briefly between them.
    while (m_stack->count() > 1)
        popViewController(animated);
}

QList<ViewController *> NavigationStack::viewControllers() const
{
    QList<ViewController *> list;
    // The casts hold because pushViewController is the only place that adds pages, and it adds
    // only ViewControllers.
    for (int i = 0; i < m_stack->count(); ++i)
        list.append(static_cast<ViewController *>(m_stack->widget(i)));
    return list;
}

ViewController *NavigationStack::topViewController() const
{
    return m_stack->count() ? static_cast<ViewController *>(m_stack->widget(m_stack->count() - 1)) : nullptr;
}

bool NavigationStack::hidesBottomBar() const
{
    // Starts at 1 so that the root's own flag is ignored. One pushed screen that asks is enough,
    // even when another covers it.
    for (int i = 1; i < m_stack->count(); ++i) {
        if (static_cast<ViewController *>(m_stack->widget(i))->hidesBottomBarWhenPushed())
            return true;
    }
    return false;
}

void NavigationStack::setNavigationBarHidden(bool hidden)
{
    m_bar->setVisible(!hidden);
}

void NavigationStack::showTop()
{
    if (ViewController *top = topViewController()) {
        m_stack->setCurrentWidget(top);
        m_bar->showItem(&top->navigationItem());
    }
}

NavigationStack::FocusHandover::FocusHandover(QWidget *leaving)
{
    // Asking the window rather than the application finds the focus widget even while the window
    // is inactive.
    QWidget *focus = leaving ? leaving->window()->focusWidget() : nullptr;
    if (focus && (focus == leaving || leaving->isAncestorOf(focus))) {
        m_hadFocus = true;
        focus->clearFocus();
    }
}

void NavigationStack::FocusHandover::to(QWidget *screen) const
{
    if (!screen || !screen->isEnabled() || screen->focusPolicy() == Qt::NoFocus)
        return;
    // Keys held elsewhere (a field of the bar, say) stay where they are.
    if (m_hadFocus || !screen->window()->focusWidget())
        screen->setFocus(Qt::OtherFocusReason);
}
