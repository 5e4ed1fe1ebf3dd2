/*
 * Lays out a page for writing a text message and reports how the user leaves it. Each edit of the
 * recipients field reruns recipients(), whose cleaned result decides whether sending is enabled.
 * Both buttons lead to answer(), which emits finished; the texts stay in the fields, where
 * recipients() and body() read them.
 */
#include "platform/gui/SmsComposeDialog.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/gui/SmsComposer.h"

namespace platform {

SmsComposeDialog::SmsComposeDialog(QWidget *window, const QStringList &recipients, const QString &body)
    : CoveringScreen(window, "smsCompose",
        QStringLiteral(
            "#smsCompose { background: #f4f4f4; }"
            "QPushButton { border: none; background: transparent; color: #1e9be8; font-size: 16px; }"
            "QPushButton:disabled { color: #a8c8e0; }"
            "QLineEdit, QPlainTextEdit { background: white; border: 1px solid #d6d6d6; font-size: 15px;"
            " padding: 6px; }"),
        QStringLiteral("新信息"), QStringLiteral("取消"), QStringLiteral("发送"))
{
    m_cancel = leftBarButton();
    m_send = rightBarButton();
    m_to = new QLineEdit(recipients.join(u','), this);
    m_to->setPlaceholderText(QStringLiteral("收件人"));
    m_body = new QPlainTextEdit(body, this);
    m_body->setPlaceholderText(QStringLiteral("信息"));

    QVBoxLayout *fields = contentLayout();
    fields->setContentsMargins(10, 0, 10, 10);
    fields->setSpacing(8);
    fields->addWidget(m_to);
    fields->addWidget(m_body, 1);

    // Nothing to send to: the send button waits for a number.
    const auto updateSend = [this] { m_send->setEnabled(!this->recipients().isEmpty()); };
    connect(m_to, &QLineEdit::textChanged, this, updateSend);
    // textChanged does not fire for text given to the field's constructor, so the first state is
    // set by hand.
    updateSend();
    connect(m_send, &QPushButton::clicked, this, [this] { answer(true); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { answer(false); });
}

QStringList SmsComposeDialog::recipients() const
{
    // For "+12 34, ,abc" the result is just "+1234": blank and digitless parts are dropped by the
    // cleaning.
    return SmsComposer::cleanRecipients(m_to->text().split(u',', Qt::SkipEmptyParts));
}

QString SmsComposeDialog::body() const
{
    return m_body->toPlainText();
}

void SmsComposeDialog::answer(bool send)
{
    if (m_answered)
        return;
    // Set before the emit, so a slot that leads back here finds the answer already given.
    m_answered = true;
    emit finished(send);
}

} // namespace platform
