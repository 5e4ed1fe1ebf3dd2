#pragma once

// A screen hosted the way the app hosts it: the signed-in tab shell in a 320 x 568 window, shown, and
// the screen presented after it was made, either pushed onto a tab's navigation stack (as a user opens
// it) or as a tab's root. Layout tests then see the geometry of the running app instead of a size
// given by hand, and can ask the widget audit for dead controls, clipped texts and stray children.
//
// Header-only: a suite that uses it links voxlin_shell and voxlin_widget_audit.
#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/ShellScreens.h"
#include "shell/TabBarController.h"
#include "ui/MainScreen.h"
#include "ui/ViewController.h"
#include "tests/support/control/WidgetAudit.h"

// For failure messages: one fault a line.
inline std::string describeFaults(const std::vector<widgetaudit::Fault> &faults)
{
    std::string out;
    for (const auto &f : faults)
        out += (f.kind + u' ' + f.widget + QStringLiteral(": ") + f.detail).toStdString() + '\n';
    return out;
}

class HostedScreen
{
public:
    enum class As { Pushed, TabRoot };

    // Takes the screen; it lives as long as the shell (the navigation stack owns it).
    explicit HostedScreen(ViewController *screen, int tab = 0, As as = As::Pushed)
        : m_screen(screen)
    {
        m_window = std::make_unique<QWidget>();
        m_window->setFixedSize(MainScreen::kWidth, MainScreen::kHeight);
        auto *layout = new QVBoxLayout(m_window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        // A tab root is made by the shell through the screen makers, as at the app's start.
        Hook<ViewController *()> *slot = as == As::TabRoot ? makerOf(tab) : nullptr;
        std::function<ViewController *()> kept;
        if (slot) {
            kept = slot->function();
            *slot = [screen] { return screen; };
        }
        m_shell = new TabBarController;
        m_shell->loadViewIfNeeded();
        // A hidden tab's screen is made when the tab is first reached: here, while the maker is ours.
        m_shell->tabStack(tab);
        if (slot)
            *slot = kept;
        layout->addWidget(m_shell);
        m_window->show();
        m_window->activateWindow();
        m_shell->setSelectedIndex(tab);
        if (as == As::Pushed)
            m_shell->viewControllers().at(tab)->pushViewController(screen, false);
        settle();
    }

    QWidget *window() const { return m_window.get(); }
    TabBarController *shell() const { return m_shell; }
    NavigationController *stack() const { return m_shell->viewControllers().at(m_shell->selectedIndex()); }
    template<typename T = ViewController>
    T *screen() const
    {
        return static_cast<T *>(m_screen.data());
    }

    // Lets posted layout requests and deletions run, as the event loop would before the next paint.
    static void settle()
    {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QCoreApplication::processEvents();
        }
    }

    // The layout faults of what the window shows now (see WidgetAudit.h).
    std::vector<widgetaudit::Fault> faults() const
    {
        settle();
        return widgetaudit::audit(m_window.get());
    }

    // The widget's rectangle in window coordinates.
    QRect inWindow(const QWidget *widget) const
    {
        return QRect(widget->mapTo(m_window.get(), QPoint(0, 0)), widget->size());
    }

    // Hosts the screen pushed with the strip hidden, as the app pushes its full-height pages, and says
    // what keeps it from filling the window under the bar: a layout fault, a shown child reaching past
    // the screen (a background or pane sized for another screen), the strip still shown, a gap above
    // the window's bottom. "" when nothing does.
    static std::string fillingFaults(ViewController *screen, int tab = 3)
    {
        HostedScreen host(withBottomBarHidden(screen), tab);
        std::string out = describeFaults(host.faults());
        for (QWidget *child : screen->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            if (child->isVisible() && !screen->rect().contains(child->geometry()))
                out += "past the screen " + widgetaudit::describe(child).toStdString() + '\n';
        }
        if (host.shell()->tabBarPanel()->isVisible())
            out += "the tab strip is shown\n";
        if (host.inWindow(screen).bottom() != host.window()->rect().bottom())
            out += "the screen ends above the window's bottom\n";
        return out;
    }

private:
    static Hook<ViewController *()> *makerOf(int tab)
    {
        ShellScreens &makers = ShellScreens::instance();
        switch (tab) {
        case 0:
            return &makers.dialController;
        case 1:
            return &makers.contactsView;
        case 2:
            return &makers.groupTalkController;
        default:
            return &makers.moreViewController;
        }
    }

    std::unique_ptr<QWidget> m_window;
    TabBarController *m_shell = nullptr;
    QPointer<ViewController> m_screen;
};
