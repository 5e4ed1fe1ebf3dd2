/*
 * Sends one typed text to a list of numbers through the SMS composer, batch by batch. send()
 * passes the list and the text to m_batches, which keeps the position between batches. When the
 * composer reports back, messageComposeFinished() runs the appearance steps again:
 * viewWillAppear() refreshes the progress label and viewDidAppear() starts the next batch. The
 * round ends once m_batches no longer reports a group send.
 */
#include "settings/MessageGroupSendViewController.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>

#include "shell/NavigationController.h"
#include "settings/SmsInvitation.h"

MessageGroupSendViewController::MessageGroupSendViewController(
    const QStringList &numbers, const QString &firstName)
    : ViewController(QStringLiteral("MessageGroupSendViewController"))
    , _listForMsg(numbers)
    , _name(firstName)
{
}

void MessageGroupSendViewController::viewDidLoad()
{
    setTitle(QStringLiteral("群发短信"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("MessageGroupSendViewController { background: rgb(244,243,239); }"));
    NavigationController::setNavigationLeftButton(this, [this] {
        if (auto *nav = navigationController())
            nav->popViewController(true);
    });
    NavigationController::setNavigationRightButton(this, QStringLiteral("确定"), [this] { send(); });
    m_titleLabel = new QLabel(SmsInvitation::groupSendTitle(_name, int(_listForMsg.size())), this);
    m_titleLabel->setGeometry(0, 0, 320, 40);
    m_titleLabel->setStyleSheet(QStringLiteral(
        "background: #8a8a8a; color: white; font-weight: bold; font-size: 15px; padding-left: 8px;"));
    textview = new QPlainTextEdit(this);
    textview->setGeometry(0, 40, 320, 130);
    textview->setStyleSheet(
        QStringLiteral("background: rgb(244,243,239); font-weight: bold; font-size: 14px; border: none;"));
    labelShowCount = new QLabel(this);
    labelShowCount->setGeometry(0, 180, 320, 30);
    labelShowCount->setAlignment(Qt::AlignCenter);
    labelShowCount->setStyleSheet(QStringLiteral("color: #666;"));
    labelShowCount->hide();
    setInitialFocus(textview);
}

void MessageGroupSendViewController::viewWillAppear(bool)
{
    // The label is made in viewDidLoad(), so an appearance before that has nothing to update.
    if (!labelShowCount)
        return;
    if (!m_batches.groupSend()) {
        labelShowCount->hide();
    } else {
        // In the second of three batches the label reads 正在发送第2/3次.
        labelShowCount->setText(QStringLiteral("正在发送第%1/%2次")
                                    .arg(m_batches.currentMsgCount())
                                    .arg(SmsInvitation::batchCount(int(_listForMsg.size()))));
        labelShowCount->show();
    }
}

void MessageGroupSendViewController::viewDidAppear(bool)
{
    // Both conditions are needed: the page also appears when it is first opened, and that alone
    // must not send anything.
    if (m_batches.groupSend() && m_batches.currentMsgCount() > 0)
        sendMSGWithPerGroup();
}

void MessageGroupSendViewController::send()
{
    sendMSGWithPerGroup();
}

void MessageGroupSendViewController::sendMSGWithPerGroup()
{
    QPointer<MessageGroupSendViewController> self(this);
    // The field is read again at each batch, so the text passed on is the one it holds at that
    // moment.
    m_batches.sendNext(this, _listForMsg, textview->toPlainText(),
        [self](platform::SmsComposer::Result r) { self->messageComposeFinished(r); });
}

void MessageGroupSendViewController::messageComposeFinished(platform::SmsComposer::Result)
{
    // In front again once the composer has gone: the next batch follows by itself.
    viewWillAppear(true);
    didAppear(true);
}
