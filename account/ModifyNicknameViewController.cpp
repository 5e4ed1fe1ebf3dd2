/*
 * Builds the edit page for the nickname and, on 完成, checks the length and sends the text through
 * UserBL. Typing drives the counter through textFieldDidChange, and completeModifiction measures
 * with the same sinaCountWord, so label and limit agree. A valid text goes through commit and then
 * goBack, without waiting for the answer. setUserBL, setDelegate and setNickName belong before
 * viewDidLoad or, for the delegate, at least before commit copies it.
 */
#include "account/ModifyNicknameViewController.h"

#include <QLabel>
#include <QLineEdit>

#include "account/ProfileEditing.h"
#include "account/UserBL.h"
#include "shell/NavigationController.h"
#include "ui/Image.h"
#include "ui/NavigationStack.h"
#include "ui/ParentFrame.h"
#include "ui/QvProgressHUD.h"

ModifyNicknameViewController::ModifyNicknameViewController()
    : ViewController(QStringLiteral("ModifyNicknameViewController"))
{
}

ModifyNicknameViewController::~ModifyNicknameViewController() = default;

void ModifyNicknameViewController::viewDidLoad()
{
    if (!m_userBL)
        m_userBL = std::make_shared<UserBL>();
    setTitle(QStringLiteral("设置名字"));
    NavigationController::setNavigationLeftButton(this, [this] { goBack(); });
    NavigationController::setNavigationRightButton(
        this, QStringLiteral("完成"), [this] { completeModifiction(); });

    m_bgView = addPageBackground(this);
    m_bgNickname = new QLabel(this);
    m_bgNickname->setGeometry(0, 15, 320, 44);
    m_bgNickname->setScaledContents(true);
    m_bgNickname->setPixmap(Image::imageNamed(QStringLiteral("more_nickName_bg.png")));
    m_bgNickname->setStyleSheet(QStringLiteral("background: white;"));
    m_field = new QLineEdit(this);
    m_field->setGeometry(5, 18, 300, 38);
    m_field->setClearButtonEnabled(true);
    m_field->setPlaceholderText(QStringLiteral("未设置"));
    m_field->setFrame(false);
    m_field->setStyleSheet(QStringLiteral("background: transparent; font-size: 15px; padding-left: 8px;"));
    m_countLabel = new QLabel(this);
    m_countLabel->setGeometry(270, 62, 40, 18);
    m_countLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_countLabel->setStyleSheet(
        QStringLiteral("color: lightgray; font-size: 13px; background: transparent;"));
    m_countLabel->setText(QString::number(kMaxCount));
    // Each call drops its widget to the very bottom, so the page background must be lowered last;
    // swapped, it would cover the white strip.
    m_bgNickname->lower();
    m_bgView->lower();
    // The handler uses m_countLabel without a null check, so the label has to exist before this
    // connection.
    connect(m_field, &QLineEdit::textChanged, this, [this] { textFieldDidChange(); });
    if (!m_nickName.isEmpty()) {
        m_field->setText(m_nickName);
        textFieldDidChange();
    }
    setInitialFocus(m_field);
}

// Nothing blocks typing past the limit: a count of 18 shows 16 - 18 = -2, and the refusal comes in
// completeModifiction.
void ModifyNicknameViewController::textFieldDidChange()
{
    m_countLabel->setText(QString::number(kMaxCount - ProfileEditing::sinaCountWord(m_field->text())));
}

void ModifyNicknameViewController::completeModifiction()
{
    if (ProfileEditing::sinaCountWord(m_field->text()) > kMaxCount) {
        QvProgressHUD::shareInstance()->ShowMessage(QStringLiteral("昵称不能超过16汉字或者32字符"));
        return;
    }
    commit();
    goBack();
}

void ModifyNicknameViewController::commit()
{
    const QString text = m_field->text().isNull() ? QLatin1String("") : m_field->text();
    // The callback gets copies of the delegate reference and the text, and nothing of this object.
    const UserinfoDelegateRef delegate = m_delegate;
    const QPointer<QWidget> host = window();
    // The answer outlives this screen, which has already left the stack.
    m_userBL->updateNickName(text, ProfileEditing::answerTo(host, [delegate, text] {
        if (delegate)
            delegate->modifyNickname(text);
    }));
}

void ModifyNicknameViewController::goBack()
{
    if (m_field)
        m_field->clearFocus();
    if (NavigationStack *nav = navigationController())
        nav->popViewController(true);
}
