/*
 * Declares the nested views of a group call's invitation. The outer view creates the three parts
 * as its children and exposes them through getters, by which its controller replaces the inviter's
 * name, the picture and the title after construction. The delegate serves in two ways: the outer
 * constructor takes its texts from it, and the foot reports clicks to it. The parts keep plain
 * pointers to child widgets, which Qt deletes together with their parent.
 */
#pragma once

#include <QLabel>
#include <QString>

#include "calls/CallBackground.h"
#include "grouptalk/GroupChatBaseView.h"
#include "grouptalk/GroupObject.h"
#include "ui/ElidingLabel.h"

// Pointers need no more than these names; CallBackground is a value member, so its header has to
// be included above.
class AspectImageView;
class GroupChatDelegate;
class ImageButton;

// The invitation's top: who invites, and "邀请你加入群聊" under it.
class GroupDialingHeadView : public GroupChatBaseView
{
    Q_OBJECT
public:
    explicit GroupDialingHeadView(const QRect &frame, const QString &inviterName, QWidget *parent = nullptr);
    void setContactName(const QString &name);
    ElidingLabel *contactNameLabel() const { return m_contactNameLabel; }
    ElidingLabel *styleLabel() const { return m_styleLabel; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ElidingLabel *m_contactNameLabel = nullptr;
    ElidingLabel *m_styleLabel = nullptr;
};

// The invitation's centre: the group's picture and its name.
class GroupDialingCenterView : public GroupChatBaseView
{
    Q_OBJECT
public:
    GroupDialingCenterView(
        const QRect &frame, const QString &picturePath, const QString &title, QWidget *parent = nullptr);
    // The group's picture and its name alone (no member count); no group changes nothing.
    void setGroupHeadImageAndName(const GroupObjectPtr &group);
    AspectImageView *groupChatHeadView() const { return m_groupChatHeadView; }
    ElidingLabel *groupNameLabel() const { return m_groupNameLabel; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    AspectImageView *m_groupChatHeadView = nullptr;
    ElidingLabel *m_groupNameLabel = nullptr;
};

// The invitation's buttons; each acts at most once per screen.
class GroupDialingFootView : public GroupChatBaseView
{
    Q_OBJECT
public:
    GroupDialingFootView(const QRect &frame, GroupChatDelegate *delegate, QWidget *parent = nullptr);
    // Changes where later clicks go; null is accepted and leaves them without effect. The click
    // flags are not reset.
    void setDelegate(GroupChatDelegate *delegate) { m_delegate = delegate; }
    ImageButton *btnRefuse() const { return m_btnRefuse; }
    ImageButton *btnAccept() const { return m_btnAccept; }

private:
    void refuse();
    void accept();

    // Not owned: the delegate has to outlive this view or be replaced through setDelegate before
    // it goes.
    GroupChatDelegate *m_delegate = nullptr;
    ImageButton *m_btnRefuse = nullptr;
    ImageButton *m_btnAccept = nullptr;
    // One flag per button, raised at its first click and not lowered again, so another round of
    // clicks needs a new foot view.
    bool m_multiClickFlag2 = false;
    bool m_multiClickFlag3 = false;
};

// The invitation screen's view: background, head, centre and the refuse and accept buttons.
class GroupDialingView : public GroupChatBaseView
{
    Q_OBJECT
public:
    GroupDialingView(const QRect &frame, GroupChatDelegate *delegate, QWidget *parent = nullptr);
    void setDelegate(GroupChatDelegate *delegate);

    GroupDialingHeadView *headView() const { return m_headView; }
    GroupDialingCenterView *centerView() const { return m_centerView; }
    GroupDialingFootView *footView() const { return m_footView; }
    QString backgroundName() const { return m_background.imageName(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // Built before the child views, with the picture chosen by screen height.
    CallBackground m_background;
    GroupDialingHeadView *m_headView = nullptr;
    GroupDialingCenterView *m_centerView = nullptr;
    GroupDialingFootView *m_footView = nullptr;
};
