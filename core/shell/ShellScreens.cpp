#include "core/shell/ShellScreens.h"

#include <QLabel>
#include <QLineEdit>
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
    if (Slot(m_slot) == Slot::DialController) {
        addCallEntry(layout);
        platform::NotificationCenter::defaultCenter()->addObserver(
            this, QStringLiteral("nfHideKeypadView002"), [this](const platform::Notification &n) {
                m_keypadVisible = !n.object.toMap().value(QStringLiteral("visbleflag")).toBool();
            });
    }
}

void PlaceholderScreen::addCallEntry(QVBoxLayout *layout)
{
    // Until the dial pad lands, a number field and a call button reach the shell's call entry.
    m_numberField = new QLineEdit(this);
    m_numberField->setObjectName(QStringLiteral("numberField"));
    m_numberField->setPlaceholderText(QStringLiteral("输入号码"));
    m_numberField->setStyleSheet(QStringLiteral("background: white; font-size: 18px; padding: 6px;"));
    m_callButton = new QPushButton(QStringLiteral("免费电话"), this);
    m_callButton->setObjectName(QStringLiteral("callButton"));
    m_callButton->setStyleSheet(QStringLiteral(
        "background: #2bb24c; color: white; font-size: 18px; padding: 8px; border-radius: 6px;"));
    layout->addWidget(m_numberField);
    layout->addWidget(m_callButton);
    if (const auto &results = ShellScreens::instance().dialSearchResults)
        layout->addWidget(results(m_numberField, this), 1);
    else
        layout->addStretch();
    auto call = [this] {
        const QString number = m_numberField->text().trimmed();
        const auto &start = ShellScreens::instance().startCall;
        if (!number.isEmpty() && start)
            start(number);
    };
    connect(m_callButton, &QPushButton::clicked, this, call);
    connect(m_numberField, &QLineEdit::returnPressed, this, call);
}

PlaceholderScreen::~PlaceholderScreen()
{
    if (m_slot >= 0)
        CurrentInstanceSlots::clear(Slot(m_slot), this);
}
