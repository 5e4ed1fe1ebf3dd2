/*
 * Gives a screen its title, its load and appear hooks, and a way to show one other screen over the
 * whole window. Presenting loads the other screen, runs its hooks around show() and remembers it
 * in m_presented; dismissing runs the closing hooks and releases it. The links to other widgets
 * are weak pointers, so they turn null when the widget is destroyed.
 */
#include "ui/ViewController.h"

#include <QLabel>
#include <QResizeEvent>

#include "platform/NotificationCenter.h"
#include "platform/SessionScope.h"
#include "ui/NavigationStack.h"
#include "ui/DoubleClickGuard.h"
#include "ui/PlainTextLabels.h"
#include "ui/ThemeConfigManager.h"

ViewController::ViewController(const QString &nibName, QWidget *parent)
    : QWidget(parent)
    , m_nibName(nibName.isEmpty() ? QString() : nibName)
{
    if (m_nibName.isEmpty())
        m_nibName = QString::fromLatin1(metaObject()->className());
    PlainTextLabels::install();
    doubleclickguard::install();
}

void ViewController::setTitle(const QString &title)
{
    m_title = title;
    auto *label = new QLabel(title);
    PlainTextLabels::apply(label);
    label->setFixedSize(200, 24);
    label->setAlignment(Qt::AlignCenter);
    QFont font = label->font();
    font.setBold(true);
    font.setPixelSize(20);
    label->setFont(font);
    const auto paint = [label] {
        const QColor colour = ThemeConfigManager::sharedInstance()->themeColor(
            QStringLiteral("header_font_color"), Qt::white);
        label->setStyleSheet(QStringLiteral("background: transparent; color: %1;").arg(colour.name()));
    };
    paint();
    // Every screen's title follows a theme applied while it lives, not only those made afterwards.
    platform::NotificationCenter::defaultCenter()->addObserver(
        label, QStringLiteral("nfThemePackChange004"), [paint](const platform::Notification &) { paint(); });
    // The navigation item holds the label weakly, so the replaced one is deleted here. The signal
    // goes out last so that listeners find the new label in place.
    if (m_navigationItem.titleView)
        m_navigationItem.titleView->deleteLater();
    m_navigationItem.titleView = label;
    emit navigationItemChanged();
}

NavigationStack *ViewController::navigationController() const
{
    return qobject_cast<NavigationStack *>(m_navigationController.data());
}

void ViewController::setNavigationController(NavigationStack *stack)
{
    m_navigationController = stack;
}

void ViewController::presentViewController(ViewController *controller)
{
    if (!controller)
        return;
    // One screen is presented at a time, so an earlier one goes first. The new one becomes a child
    // of the window, not of this screen.
    dismissViewController();
    QWidget *host = window();
    controller->setParent(host);
    controller->setGeometry(host->rect());
    controller->loadViewIfNeeded();
    controller->viewWillAppear(true);
    controller->show();
    controller->raise();
    controller->didAppear(true);
    m_presented = controller;
    // A screen presented for the signed-in account goes with its session, not over the next account.
    const QPointer<ViewController> presenter(this);
    // The check on m_presented keeps this callback from dismissing a different screen presented
    // since.
    platform::SessionScope::tie(controller, [presenter, controller] {
        if (presenter && presenter->m_presented == controller)
            presenter->dismissViewController();
    });
}

void ViewController::dismissViewController()
{
    if (!m_presented)
        return;
    m_presented->viewWillDisappear(true);
    m_presented->hide();
    m_presented->viewDidDisappear(true);
    // Deletion waits for the event loop, so a handler of the presented screen can dismiss it and
    // still return. Clearing the pointer now keeps a second dismissal from running the hooks
    // again.
    m_presented->deleteLater();
    m_presented.clear();
}

void ViewController::releaseAfterPop()
{
    deleteLater();
}

void ViewController::loadViewIfNeeded()
{
    if (m_loaded)
        return;
    // Set before the hook, so a nested call from viewDidLoad() does not load twice.
    m_loaded = true;
    viewDidLoad();
}

void ViewController::didAppear(bool animated)
{
    if (m_initialFocus && m_initialFocus->isEnabled())
        m_initialFocus->setFocus(Qt::OtherFocusReason);
    viewDidAppear(animated);
}

void ViewController::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The presented screen is the window's child, so no layout of this screen resizes it.
    if (m_presented)
        m_presented->setGeometry(window()->rect());
}
