#pragma once

#include <QStringList>

#include "platform/gui/CoveringScreen.h"

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace platform {

// The compose page: recipients (comma separated), the text, "取消" and "发送"; it covers the window it
// is shown in, as a modal screen would.
class SmsComposeDialog : public CoveringScreen
{
    Q_OBJECT
public:
    SmsComposeDialog(QWidget *window, const QStringList &recipients, const QString &body);

    QStringList recipients() const;
    QString body() const;
    QPushButton *sendButton() const { return m_send; }
    QPushButton *cancelButton() const { return m_cancel; }
    QLineEdit *recipientsField() const { return m_to; }
    QPlainTextEdit *bodyField() const { return m_body; }

signals:
    // send: true for "发送", false for "取消". Emitted once.
    void finished(bool send);

private:
    void answer(bool send);

    QLineEdit *m_to = nullptr;
    QPlainTextEdit *m_body = nullptr;
    QPushButton *m_send = nullptr;
    QPushButton *m_cancel = nullptr;
    bool m_answered = false;
};

} // namespace platform
