/*
 * Edits the signature with a live counter and limits how often it can be saved. sendMessageToSever
 * first tests the shared send flag, then raises it and starts its timer, and only then measures
 * the text: a fitting text is committed and the screen popped, a longer one releases the flag at
 * once. The flag and timer sit outside the object, so the wait goes on after the editor is closed
 * and applies to the next one opened.
 */
#include "account/ModifySignatureViewController.h"

#include <QLabel>
#include <QPushButton>

#include "account/ProfileEditing.h"
#include "account/UserBL.h"
#include "shell/NavigationController.h"
#include "platform/TimerSource.h"
#include "ui/Image.h"
#include "ui/NavigationStack.h"
#include "ui/ParentFrame.h"
#include "ui/QvProgressHUD.h"
#include "ui/UIPlaceHolderTextView.h"

namespace {

bool g_sendFlag = false;
// The pending clear of the flag, so that a refusal that clears it at once also drops the clear.
platform::CancellableTimer g_clear;

} // namespace

ModifySignatureViewController::ModifySignatureViewController()
    : ViewController(QStringLiteral("ModifySignatureViewController"))
{
}

ModifySignatureViewController::~ModifySignatureViewController() = default;

bool ModifySignatureViewController::sendFlag()
{
    return g_sendFlag;
}

void ModifySignatureViewController::onSetSendDelay()
{
    // Cancelling keeps the old clear from cutting a later wait short: refused at 0 s and saved at
    // 3 s, the flag falls at 8 s, not at 5 s.
    g_clear.cancel();
    g_sendFlag = false;
}

void ModifySignatureViewController::viewDidLoad()
{
    if (!m_userBL)
        m_userBL = std::make_shared<UserBL>();
    setTitle(QStringLiteral("设置签名"));
    NavigationController::setNavigationLeftButton(this, [this] { onGoBack(); });
    NavigationController::setNavigationRightButton(
        this, QStringLiteral("完成"), [this] { sendMessageToSever(); });
    // Creates m_textView and the counter, which the lines below use without a check.
    interfaceInit();
    if (!m_signatureString.isEmpty()) {
        m_textView->setText(m_signatureString);
        textViewDidChange();
    }
    setInitialFocus(m_textView);
}

void ModifySignatureViewController::interfaceInit()
{
    QWidget *bg = addPageBackground(this);
    auto *hide = new QPushButton(this);
    keepFillingParent(hide);
    hide->setFlat(true);
    // Only a tap on the background ends editing; it never holds the keyboard itself.
    hide->setFocusPolicy(Qt::NoFocus);
    hide->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
    connect(hide, &QPushButton::clicked, this, [this] { hideKeyBoard(); });
    m_textView = new UIPlaceHolderTextView(this);
    m_textView->setGeometry(0, 15, 320, 130);
    m_textView->setPlaceHolder(QStringLiteral("请输入您的签名"));
    m_textView->setTag(2);
    m_textView->setStyleSheet(QStringLiteral("UIPlaceHolderTextView { background: white; font-size: 15px; "
                                             "border: 0.5px solid rgb(188, 188, 188); }"));
    // The handler writes to m_numberOfCharsLabel, so no text may be set before the label is
    // created just below.
    connect(m_textView, &QPlainTextEdit::textChanged, this, [this] { textViewDidChange(); });
    m_numberOfCharsLabel = new QLabel(QString::number(kMaxCount), this);
    m_numberOfCharsLabel->setGeometry(275, 115, 20, 15);
    m_numberOfCharsLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_numberOfCharsLabel->setStyleSheet(
        QStringLiteral("background: transparent; color: lightgray; font-size: 12px;"));
    // Lowering the button and then the background leaves the background at the bottom, the tap
    // area above it and the text on top. The other way round, the background would cover the tap
    // area.
    hide->lower();
    bg->lower();
}

void ModifySignatureViewController::textViewDidChange()
{
    // Too long a text is shown as a negative rest: a count of 33 gives 30 - 33 = -3.
    m_numberOfCharsLabel->setText(
        QString::number(kMaxCount - ProfileEditing::sinaCountWord(m_textView->toPlainText())));
}

void ModifySignatureViewController::sendMessageToSever()
{
    if (g_sendFlag) {
        QvProgressHUD::shareInstance()->ShowMessage(QStringLiteral("您不能频繁提交，请5秒后提交"));
        return;
    }
    g_sendFlag = true;
    // The callback captures nothing of the screen, which is normally popped long before the 5 s
    // are over.
    g_clear.start(kSendDelayMs, [] { g_sendFlag = false; });
    hideKeyBoard();
    const QString text = m_textView->toPlainText();
    // The limit is inclusive: a count of 30 is saved, 31 is refused.
    if (ProfileEditing::sinaCountWord(text) <= kMaxCount) {
        commit(text);
        if (NavigationStack *nav = navigationController())
            nav->popViewController(true);
        return;
    }
    // Nothing was sent, so the user may correct the text and try again without waiting.
    onSetSendDelay();
    QvProgressHUD::shareInstance()->ShowMessage(QStringLiteral("签名不能超过30字"));
    m_textView->setFocus();
}

void ModifySignatureViewController::commit(const QString &text)
{
    // The answer works on these copies, since the editor may be gone by then.
    const UserinfoDelegateRef delegate = m_delegate;
    const QPointer<QWidget> host = window();
    m_userBL->updateSignText(text, ProfileEditing::answerTo(host, [delegate, text] {
        if (delegate)
            delegate->modifySignature(text);
    }));
}

void ModifySignatureViewController::hideKeyBoard()
{
    if (m_textView)
        m_textView->clearFocus();
}

void ModifySignatureViewController::onGoBack()
{
    hideKeyBoard();
    // Going back drops the edit; nothing is passed to UserBL or the delegate.
    if (m_textView)
        m_textView->clear();
    if (NavigationStack *nav = navigationController())
        nav->popViewController(true);
}
