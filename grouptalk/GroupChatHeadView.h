#pragma once

#include <QPointer>
#include <QString>

#include "grouptalk/GroupChatBaseView.h"
#include "ui/AlertView.h"

class ElidingLabel;
class GroupChatDelegate;
class ImageButton;

// The in-call screen's top bar: the call's title, a leave button that asks first, and an invite
// button; a touch anywhere else opens the group's detail. The live bar is in its slot.
class GroupChatHeadView : public GroupChatBaseView, public AlertViewDelegate
{
    Q_OBJECT
public:
    GroupChatHeadView(const QRect &frame, GroupChatDelegate *delegate, QWidget *parent = nullptr);
    ~GroupChatHeadView() override;

    static GroupChatHeadView *sharedInstance();

    void setDelegate(GroupChatDelegate *delegate) { m_delegate = delegate; }
    void setHeadTitle(const QString &title);
    // Closes an open leave confirmation without acting on it.
    void hideAlertView();

    ElidingLabel *groupNameLabel() const { return m_groupNameLabel; }
    ImageButton *leaveButton() const { return m_leaveButton; }
    ImageButton *inviteButton() const { return m_inviteButton; }
    AlertView *alertView() const { return m_alertView; }

    void alertViewClickedButtonAtIndex(AlertView *alert, int buttonIndex) override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void layoutChildren();
    void leaveAction();

    GroupChatDelegate *m_delegate = nullptr;
    QPointer<AlertView> m_alertView;
    ElidingLabel *m_groupNameLabel = nullptr;
    ImageButton *m_leaveButton = nullptr;
    ImageButton *m_inviteButton = nullptr;
};
