#pragma once

#include <QLabel>
#include <QList>
#include <QPushButton>
#include <QStringList>
#include <QWidget>

#include "grouptalk/GroupObject.h"

// What the detail screen hears from its member grid.
class GroupHeaderViewDelegate
{
public:
    virtual ~GroupHeaderViewDelegate() = default;
    virtual void headerTapToCell(const GroupMemberPtr &member) = 0;
    virtual void headerTapRemoveMember(const GroupMemberPtr &member, QPushButton *sender) = 0;
    virtual void headerViewBtnAdd() = 0;
};

// What one cell of the grid shows: a member (or the add or cut entry) and whether he is in a running
// call of the group.
struct CellViewObject
{
    GroupMemberPtr groupMember;
    bool isCalling = false;
};

// One cell of the grid: avatar, name, calling mark and remove button.
class CellView : public QWidget
{
    Q_OBJECT
public:
    CellView(const CellViewObject &cellObject, QWidget *parent);
    const CellViewObject &cellObject() const { return m_cellObject; }
    GroupMemberPtr member() const { return m_cellObject.groupMember; }
    bool isCalling() const { return m_cellObject.isCalling; }
    bool isAddCell() const;
    bool isCutCell() const;
    void setRemoveButtonHide(bool hide);
    void setCalling(bool calling);
    bool removeButtonIsHide() const { return !m_removeBtn || m_removeBtn->isHidden(); }
    bool callingMarkShown() const { return !m_micCallingView->isHidden(); }
    // The remove button, once a cut has shown it; nullptr before.
    QPushButton *removeButton() const { return m_removeBtn; }
    QLabel *nameLabel() const { return m_nameLabel; }

signals:
    void headAction(CellView *cell);
    void removeAction(CellView *cell, QPushButton *button);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    bool isOwnCell() const;
    QPushButton *ensureRemoveButton();
    CellViewObject m_cellObject;
    QLabel *m_headImageView = nullptr;
    QLabel *m_nameLabel = nullptr;
    QLabel *m_micCallingView = nullptr;
    QPushButton *m_removeBtn = nullptr;
};

// The member grid of the detail screen, four cells to a row; the add and cut cells when editable.
class GroupDetialHeadView : public QWidget
{
    Q_OBJECT
public:
    static const QString kAddUserId;
    static const QString kCutUserId;

    GroupDetialHeadView(const GroupObjectPtr &group, const QStringList &meetIds, bool showAddAndCutButton,
        QWidget *parent = nullptr);

    // The entries in grid order: members once each, the creator first, then add (and cut for the
    // creator `loginUserId`).
    static QList<GroupMemberPtr> buildEntries(
        const GroupObjectPtr &group, bool showAddAndCutButton, const QString &loginUserId);
    static int gridHeight(int entries);
    // The cell object of an entry: calling when its user id is among the running call's ids.
    CellViewObject cellObjectByMemberObject(const GroupMemberPtr &member) const;

    void setDelegate(GroupHeaderViewDelegate *delegate) { m_delegate = delegate; }
    void cutButtonAction();
    // The running call's members changed: the cells' calling marks follow, the grid stays as it is.
    void setMeetIds(const QStringList &meetIds);
    void setCellViewRemoveBtnHide();
    const QList<GroupMemberPtr> &dataArray() const { return m_dataArray; }
    const QList<CellView *> &cells() const { return m_cells; }

private:
    void cellHeadAction(CellView *cell);

    GroupObjectPtr m_group;
    QStringList m_meetIds;
    QList<GroupMemberPtr> m_dataArray;
    QList<CellView *> m_cells;
    GroupHeaderViewDelegate *m_delegate = nullptr;
};
