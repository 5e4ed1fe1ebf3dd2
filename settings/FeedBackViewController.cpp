/*
 * Builds a page with a contact field and a message field, checks what was typed and sends it from
 * a worker thread. A submission takes a process-wide lock before its checks; refuse opens it again
 * when a check fails, and doSendMsg does so when the request fails. After a success the lock stays
 * shut until its timer runs out. The request's result comes back to the main thread, where the
 * page may already be gone, so the page is reached there through a QPointer.
 */
#include "settings/FeedBackViewController.h"

#include <QCoreApplication>
#include <QPushButton>
#include <QTextDocument>

#include <memory>

#include "core/WebApiEndpoints.h"
#include "shell/NavigationController.h"
#include "platform/Dispatch.h"
#include "platform/TimerSource.h"
#include "ui/AlertView.h"
#include "ui/Localizable.h"
#include "ui/ParentFrame.h"
#include "ui/QvProgressHUD.h"
#include "ui/UIPlaceHolderTextView.h"

namespace {

// The lock outlives the page: a page opened anew within the 5 seconds is refused too.
struct SendLock
{
    // True from an admitted tap until the timer, a refusal or a failed request clears it.
    bool locked = false;
    platform::CancellableTimer release;
};

// The static local is created on first use and then shared by every caller in the process, so no
// page owns the lock.
SendLock &sendLock()
{
    static SendLock lock;
    return lock;
}

const QString kContactPlaceholder = QStringLiteral("请输入您的QQ号");

} // namespace

FeedBackViewController::FeedBackViewController()
    : ViewController(QStringLiteral("FeedBackViewController"))
{
}

FeedBackViewController::~FeedBackViewController() = default;

bool FeedBackViewController::sendLocked()
{
    return sendLock().locked;
}

void FeedBackViewController::onSetSendDelay()
{
    // The pending release goes together with the lock, so that it cannot fire later on a lock
    // taken by a new attempt.
    sendLock().release.cancel();
    sendLock().locked = false;
}

void FeedBackViewController::viewDidLoad()
{
    setTitle(QStringLiteral("用户反馈"));
    NavigationController::setPatternBackground(this);
    NavigationController::setNavigationLeftButton(this, [this] { onGoBack(); });
    m_submit = NavigationController::setNavigationRightButton(
        this, QStringLiteral("提交"), [this] { sendMessageToSever(); });
    interfaceInit();
    setInitialFocus(_textView_QQ);
}

void FeedBackViewController::interfaceInit()
{
    // A transparent button behind the fields ends editing when the background is tapped.
    auto *background = new QPushButton(this);
    background->setFlat(true);
    background->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
    keepFillingParent(background);
    // Lowered beneath its siblings, the button gets just the taps that miss the fields.
    background->lower();
    connect(background, &QPushButton::clicked, this, [this] { hideKeyBoard(); });

    const QString style
        = QStringLiteral("background: white; border: 0.5px solid rgb(188,188,188); font-size: 15px;");
    _textView_QQ = new UIPlaceHolderTextView(this);
    _textView_QQ->setObjectName(QStringLiteral("contactField"));
    _textView_QQ->setTag(1);
    _textView_QQ->setPlaceHolder(kContactPlaceholder);
    _textView_QQ->setGeometry(0, 15, 320, 44);
    _textView_QQ->setStyleSheet(style);
    _textView_QQ->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // This margin lasts until the first edit; from then on textViewDidChange picks it.
    _textView_QQ->document()->setDocumentMargin(10);

    // The message is not cut while typing: the 400-character rule is checked on submission.
    _textView_Content = new UIPlaceHolderTextView(this);
    _textView_Content->setObjectName(QStringLiteral("contentField"));
    _textView_Content->setPlaceHolder(
        QStringLiteral("请提出您的宝贵意见或建议，Voxlin的成长离不开您的支持，我们将抽取一些用户给予奖励！"));
    _textView_Content->setGeometry(0, 69, 320, 130);
    _textView_Content->setStyleSheet(style);
    connect(_textView_QQ, &QPlainTextEdit::textChanged, this, [this] { textViewDidChange(); });
    connect(_textView_Content, &QPlainTextEdit::textChanged, this, [this] { textViewDidChange(); });
}

// Runs on edits of either field, though just the contact field's margin depends on the text:
// typing "1" gives 4, the exact sample string gives 10.
void FeedBackViewController::textViewDidChange()
{
    // The placeholder-like text sits lower, as the empty field's placeholder does.
    _textView_QQ->document()->setDocumentMargin(_textView_QQ->toPlainText() == u"QQ/邮箱/电话" ? 10 : 4);
}

void FeedBackViewController::hideKeyBoard()
{
    _textView_QQ->clearFocus();
    _textView_Content->clearFocus();
}

// Ends an attempt that failed a check. The lock opens at once, so the user can correct the text
// and submit again without the wait, and the focus that hideKeyBoard took away goes to the field
// at fault.
void FeedBackViewController::refuse(const QString &message, UIPlaceHolderTextView *focus)
{
    onSetSendDelay();
    QvProgressHUD::shareInstance()->ShowMessage(message);
    focus->setFocus();
}

void FeedBackViewController::sendMessageToSever()
{
    SendLock &lock = sendLock();
    if (lock.locked) {
        QvProgressHUD::shareInstance()->ShowMessage(QStringLiteral("您不能频繁提交反馈，请5秒后提交反馈"));
        return;
    }
    lock.locked = true;
    // The callback captures nothing and calls a static method, so the lock opens on time even if
    // this page has been closed.
    lock.release.start(kSendLockMs, [] { onSetSendDelay(); });
    hideKeyBoard();
    const QString contact = _textView_QQ->toPlainText();
    const QString content = _textView_Content->toPlainText();
    const QString trimmedContent = content.trimmed();
    // The contact is checked first: with both fields empty, the user is asked for the contact.
    if (contact.trimmed().isEmpty())
        return refuse(QStringLiteral("请输入您的QQ/邮箱/电话"), _textView_QQ);
    if (trimmedContent.isEmpty())
        return refuse(QStringLiteral("请详细描述您所遇到的问题"), _textView_Content);
    // The size counts UTF-16 units after trimming: 400 passes, 401 is refused, and an emoji
    // outside the basic plane counts as two.
    if (trimmedContent.size() > kMaxContentLength)
        return refuse(QStringLiteral("内容不能超过400字"), _textView_Content);
    QvProgressHUD::shareInstance()->showWating(this, QStringLiteral("正在提交反馈"));
    // The texts go as typed; only the checks look at them trimmed.
    doSendMsg(contact, content);
}

void FeedBackViewController::doSendMsg(const QString &contact, const QString &body)
{
    // The worker merely carries this pointer along; it is tested and used back on the main thread,
    // where the page lives and dies.
    QPointer<FeedBackViewController> self(this);
    platform::dispatch_global_async([self, contact, body] {
        const bool ok = sendFeedback(contact, body, nullptr);
        platform::dispatch_main_async([self, ok] {
            if (!ok) {
                // Done before looking at the page: the lock is shared, so a failure must open it
                // even when the page has gone.
                onSetSendDelay();
                if (self)
                    QvProgressHUD::shareInstance()->showFailInView(self, localizedString("Network Error"));
                return;
            }
            if (!self)
                return;
            QvProgressHUD::shareInstance()->hideProgress();
            auto *alert = new AlertView(localizedString("Voxl Prompts you"),
                QStringLiteral("提交成功，谢谢反馈！"), nullptr, QString(), { QStringLiteral("确定") });
            alert->setProperty("tag", 1);
            self->m_doneAlert = alert;
            // With the page as context, the connection ends with it; button 0 closes the page.
            connect(alert, &AlertView::clickedButtonAtIndex, self, [self](int index) {
                if (index == 0 && self)
                    self->onGoBack();
            });
            alert->show();
        });
    });
}

// Emptying the fields runs textViewDidChange, so the fields must exist before this is called.
// Without a navigation controller the page stays, with its fields cleared.
void FeedBackViewController::onGoBack()
{
    hideKeyBoard();
    _textView_QQ->setText(QString());
    _textView_Content->setText(QString());
    if (auto *nav = navigationController())
        nav->popViewController(true);
}
