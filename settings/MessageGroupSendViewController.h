#pragma once

#include <QStringList>

#include "platform/gui/SmsComposer.h"
#include "settings/SmsBatchSender.h"
#include "ui/ViewController.h"

class QLabel;
class QPlainTextEdit;

// The group SMS: a text typed here goes to many numbers in batches of 30, each further batch following
// by itself once the previous one was sent. GUI thread only.
class MessageGroupSendViewController : public ViewController
{
    Q_OBJECT
public:
    MessageGroupSendViewController(const QStringList &numbers, const QString &firstName);

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;

    void send();
    void sendMSGWithPerGroup();
    void messageComposeFinished(platform::SmsComposer::Result result);

    QPlainTextEdit *textView() const { return textview; }
    QLabel *titleLabel() const { return m_titleLabel; }
    QLabel *progressLabel() const { return labelShowCount; }
    bool groupSend() const { return m_batches.groupSend(); }
    int currentMsgCount() const { return m_batches.currentMsgCount(); }

private:
    QStringList _listForMsg;
    QString _name;
    QPlainTextEdit *textview = nullptr;
    QLabel *m_titleLabel = nullptr;
    QLabel *labelShowCount = nullptr;
    SmsBatchSender m_batches;
};
