#include "platform/gui/Telephony.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>

#include "platform/gui/DesktopLinks.h"

namespace platform {

Telephony *Telephony::instance()
{
    static Telephony telephony;
    return &telephony;
}

bool Telephony::dial(const QString &number)
{
    if (number.trimmed().isEmpty())
        return false;
    return openDesktopUrl(
        QUrl(QStringLiteral("tel:") + QString::fromLatin1(QUrl::toPercentEncoding(number, "+#,*"))));
}

bool Telephony::dialWithPrompt(const QString &number)
{
    if (number.trimmed().isEmpty())
        return false;
    Confirmer confirmer;
    {
        std::lock_guard lock(m_mutex);
        confirmer = m_confirmer;
    }
    auto answer = [this, number](bool yes) {
        if (yes)
            dial(number);
    };
    if (confirmer) {
        confirmer(number, answer);
        return true;
    }
    auto *box = new QMessageBox(
        QMessageBox::Question, QString(), number, QMessageBox::NoButton, QApplication::activeWindow());
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setTextFormat(Qt::PlainText);
    box->addButton(QStringLiteral("取消"), QMessageBox::RejectRole);
    QPushButton *call = box->addButton(QStringLiteral("呼叫"), QMessageBox::AcceptRole);
    QObject::connect(
        box, &QMessageBox::finished, box, [box, call, answer] { answer(box->clickedButton() == call); });
    box->open();
    return true;
}

bool Telephony::canDial() const
{
    std::lock_guard lock(m_mutex);
    if (m_canDial)
        return *m_canDial;
    return qgetenv("VOXLIN_TELEPHONY") != "none";
}

void Telephony::setCanDialForTesting(std::optional<bool> canDial)
{
    std::lock_guard lock(m_mutex);
    m_canDial = canDial;
}

void Telephony::setPromptConfirmer(Confirmer confirmer)
{
    std::lock_guard lock(m_mutex);
    m_confirmer = std::move(confirmer);
}

void Telephony::setCallEventHandler(Handler handler)
{
    std::lock_guard lock(m_mutex);
    m_handler = std::move(handler);
}

bool Telephony::hasCallEventHandler() const
{
    std::lock_guard lock(m_mutex);
    return bool(m_handler);
}

void Telephony::injectCallEvent(CallEvent event)
{
    Handler handler;
    {
        std::lock_guard lock(m_mutex);
        handler = m_handler;
    }
    if (handler)
        handler(event);
}

} // namespace platform
