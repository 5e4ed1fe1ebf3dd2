/*
 * Lays a message form over its parent window and reports through finished() whether the user chose
 * to send or to cancel. It does not send or close itself here; recipients() and body() read the
 * fields as they stand. The cleaned recipient list also decides whether the send button is
 * enabled, so the button and the result agree.
 */
#include "platform/SmsComposeDialog.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/SmsComposer.h"

namespace platform {

// The window must not be null: its size is read and its events are watched.
SmsComposeDialog::SmsComposeDialog(QWidget *window, const QStringList &recipients, const QString &body)
    : QWidget(window)
{
    setObjectName("smsCompose");
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet("#smsCompose { background: #f4f4f4; }"
                  "QPushButton { border: none; background: transparent; color: #1e9be8; font-size: 16px; }"
                  "QPushButton:disabled { color: #a8c8e0; }"
                  "QLineEdit, QPlainTextEdit { background: white; border: 1px solid #d6d6d6; font-size: 15px;"
                  " padding: 6px; }");
    setGeometry(window->rect());
    // The form sets its own geometry, so it has to watch the window to follow a change of size.
    window->installEventFilter(this);

    auto *bar = new QWidget(this);
    bar->setFixedHeight(44);
    auto *barBox = new QHBoxLayout(bar);
    barBox->setContentsMargins(10, 0, 10, 0);
    m_cancel = new QPushButton(QStringLiteral("取消"), bar);
    auto *title = new QLabel(QStringLiteral("新信息"), bar);
    title->setStyleSheet("font-size: 17px; font-weight: bold;");
    title->setAlignment(Qt::AlignCenter);
    m_send = new QPushButton(QStringLiteral("发送"), bar);
    barBox->addWidget(m_cancel);
    barBox->addWidget(title, 1);
    barBox->addWidget(m_send);

    m_to = new QLineEdit(recipients.join(u','), this);
    m_to->setPlaceholderText(QStringLiteral("收件人"));
    m_body = new QPlainTextEdit(body, this);
    m_body->setPlaceholderText(QStringLiteral("信息"));

    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(8);
    box->addWidget(bar);
    auto *fields = new QVBoxLayout;
    fields->setContentsMargins(10, 0, 10, 10);
    fields->setSpacing(8);
    fields->addWidget(m_to);
    fields->addWidget(m_body, 1);
    box->addLayout(fields, 1);

    // Nothing to send to: the send button waits for a number.
    const auto updateSend = [this] { m_send->setEnabled(!this->recipients().isEmpty()); };
    connect(m_to, &QLineEdit::textChanged, this, updateSend);
    // The recipients given at the start were in the field before the signal was connected, so the
    // button's first state is set by hand.
    updateSend();
    connect(m_send, &QPushButton::clicked, this, [this] { answer(true); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { answer(false); });
}

QStringList SmsComposeDialog::recipients() const
{
    // The comma matches the one the constructor joins with; empty parts go before the cleaning, so
    // "1,,2" hands on two entries.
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
    // Set before the signal goes out, so a slot that leads back here, or a second click, does not
    // answer twice.
    m_answered = true;
    emit finished(send);
}

bool SmsComposeDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    // The resize is only observed, not consumed, so the window still handles it itself.
    return QWidget::eventFilter(watched, event);
}

} // namespace platform
