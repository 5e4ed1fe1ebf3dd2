#include "core/shell/ShellScreens.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/CurrentInstanceSlots.h"
#include "platform/NotificationCenter.h"
#include "ui/NavigationStack.h"

using CurrentInstanceSlots::Slot;

ShellScreens &ShellScreens::instance()
{
    static ShellScreens screens;
    return screens;
}

void ShellScreens::addMorePlaceholderRow(const QString &title, std::function<ViewController *()> make)
{
    for (MoreRow &row : morePlaceholderRows) {
        if (row.title == title) {
            row.make = std::move(make);
            return;
        }
    }
    morePlaceholderRows.push_back({ title, std::move(make) });
}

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
    if (m_slot >= 0)
        CurrentInstanceSlots::set(Slot(m_slot), this);
    if (Slot(m_slot) == Slot::MoreViewController)
        addMoreRows(layout);
    if (Slot(m_slot) == Slot::DialController) {
        platform::NotificationCenter::defaultCenter()->addObserver(
            this, QStringLiteral("nfHideKeypadView002"), [this](const platform::Notification &n) {
                m_keypadVisible = !n.object.toMap().value(QStringLiteral("visbleflag")).toBool();
            });
    }
}

void PlaceholderScreen::addMoreRows(QVBoxLayout *layout)
{
    for (const ShellScreens::MoreRow &row : ShellScreens::instance().morePlaceholderRows) {
        auto *button = new QPushButton(row.title, this);
        button->setObjectName(row.title);
        button->setStyleSheet(QStringLiteral("background: white; color: black; font-size: 16px; padding: "
                                             "12px; text-align: left; border: none;"));
        layout->addWidget(button);
        const auto make = row.make;
        connect(button, &QPushButton::clicked, this, [this, make] {
            NavigationStack *nav = navigationController();
            if (!nav || !make)
                return;
            if (ViewController *page = make())
                nav->pushViewController(page, true);
        });
    }
    layout->addStretch();
}

PlaceholderScreen::~PlaceholderScreen()
{
    if (m_slot >= 0)
        CurrentInstanceSlots::clear(Slot(m_slot), this);
}
