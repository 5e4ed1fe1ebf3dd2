/*
 * Stands in for a shell screen with a centred title, and registers itself in the current-instance
 * slot it is given for as long as it lives.
 */
#include "core/shell/ShellScreens.h"

#include <QLabel>
#include <QVBoxLayout>

#include "core/CurrentInstanceSlots.h"
#include "platform/NotificationCenter.h"

using CurrentInstanceSlots::Slot;

PlaceholderScreen::PlaceholderScreen(const QString &nibName, const QString &title, int slot)
    : ViewController(nibName)
    , m_slot(slot)
{
    setTitle(title);
    auto *layout = new QVBoxLayout(this);
    auto *label = new QLabel(title, this);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
    setStyleSheet(QStringLiteral("background: #f2f2f2;"));
    // A negative slot means the screen is not registered anywhere; the destructor makes the same
    // test.
    if (m_slot >= 0)
        CurrentInstanceSlots::set(Slot(m_slot), this);
    if (Slot(m_slot) == Slot::DialController) {
        platform::NotificationCenter::defaultCenter()->addObserver(
            this, QStringLiteral("nfHideKeypadView002"), [this](const platform::Notification &n) {
                // The stored state is the inverse of the flag: true marks the keypad hidden, and a
                // notification without the flag marks it visible.
                m_keypadVisible = !n.object.toMap().value(QStringLiteral("visbleflag")).toBool();
            });
    }
}

PlaceholderScreen::~PlaceholderScreen()
{
    if (m_slot >= 0)
        CurrentInstanceSlots::clear(Slot(m_slot), this);
}
