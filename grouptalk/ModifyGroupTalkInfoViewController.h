#pragma once

#include <QPointer>
#include <QString>

#include "grouptalk/GroupObject.h"
#include "platform/TimerSource.h"
#include "ui/ImageButton.h"
#include "ui/ViewController.h"

class QLabel;
class QLineEdit;

class ModifyGroupTalkInfoDelegate
{
public:
    virtual ~ModifyGroupTalkInfoDelegate() = default;
    // The group's name now holds the new name.
    virtual void changeGroupNameSucceed() = 0;
    // The own member entry now holds the new group nickname.
    virtual void changeMyGroupNickNameSucceed() = 0;
};

// Edits a group's name or the own nickname in it, in memory only, with a "n/24" counter where a
// character outside ASCII counts twice; the delegate sends the change. GUI thread only.
class ModifyGroupTalkInfoViewController : public ViewController
{
    Q_OBJECT
public:
    static constexpr int kMaxCount = 24;
    static constexpr int kFirstCountDelayMs = 300;

    ModifyGroupTalkInfoViewController(
        const QString &title, const GroupObjectPtr &group, QWidget *parent = nullptr);

    void setGroupNickName(const QString &nickName) { m_nickName = nickName; }
    void setDelegate(ModifyGroupTalkInfoDelegate *delegate) { m_delegate = delegate; }
    bool nickNameMode() const;

    // A code unit below 128 or a space or tab counts 1, any other 2.
    static int sinaCountWord(const QString &text);

    void calculateTextLength();
    void completeModifiction();
    void goBack();

    QLineEdit *textField() const { return m_textField; }
    QLabel *countLabel() const { return m_labShowCount; }
    ImageButton *doneButton() const { return m_doneButton; }

    void viewDidLoad() override;

private:
    GroupMemberPtr ownMember() const;

    GroupObjectPtr m_groupObj;
    QString m_title;
    QString m_nickName;
    QLineEdit *m_textField = nullptr;
    QLabel *m_labShowCount = nullptr;
    QPointer<ImageButton> m_doneButton;
    ModifyGroupTalkInfoDelegate *m_delegate = nullptr;
    platform::CancellableTimer m_firstCount;
};
