#pragma once

#include <memory>

#include "account/UserinfoPassValueDelegate.h"
#include "ui/ViewController.h"

class QLabel;
class QLineEdit;
class UserBL;

// Edits the own nickname: at most 16 CJK characters or 32 letters; saves and leaves at once, the
// answer comes later. GUI thread only.
class ModifyNicknameViewController : public ViewController
{
    Q_OBJECT
public:
    static constexpr int kMaxCount = 16;

    ModifyNicknameViewController();
    ~ModifyNicknameViewController() override;

    void viewDidLoad() override;

    void setDelegate(UserinfoPassValueDelegate *delegate) { m_delegate = UserinfoDelegateRef(delegate); }
    void setNickName(const QString &nickName) { m_nickName = nickName; }
    QString nickName() const { return m_nickName; }
    // An injected layer (tests); otherwise the screen makes its own when it loads.
    void setUserBL(std::shared_ptr<UserBL> bl) { m_userBL = std::move(bl); }

    QLineEdit *nicknameTextField() const { return m_field; }
    QLabel *countLabel() const { return m_countLabel; }

    void textFieldDidChange();
    void completeModifiction();
    void goBack();

private:
    void commit();

    UserinfoDelegateRef m_delegate;
    QString m_nickName;
    std::shared_ptr<UserBL> m_userBL;
    QLineEdit *m_field = nullptr;
    QLabel *m_bgNickname = nullptr;
    QWidget *m_bgView = nullptr;
    QLabel *m_countLabel = nullptr;
};
