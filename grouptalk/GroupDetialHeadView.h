#pragma once

#include <QHash>
#include <QList>
#include <QListView>
#include <QPixmap>
#include <QStringList>

#include "grouptalk/GroupObject.h"

class QAbstractListModel;

// What the detail screen hears from its member grid.
class GroupHeaderViewDelegate
{
public:
    virtual ~GroupHeaderViewDelegate() = default;
    virtual void headerTapToCell(const GroupMemberPtr &member) = 0;
    virtual void headerTapRemoveMember(const GroupMemberPtr &member) = 0;
    virtual void headerViewBtnAdd() = 0;
};

// What one cell of the grid shows: a member (or the add or cut entry) and whether he is in a running
// call of the group.
struct CellViewObject
{
    GroupMemberPtr groupMember;
    bool isCalling = false;
};

// The member grid of the detail screen, four cells to a row: avatar, name, calling mark and, in removal
// mode, a remove button on each member; the add and cut cells when editable. A group holds up to a
// hundred members, so the cells are rows of a model painted by the view's delegate, not widgets; the
// grid does not scroll itself, the detail screen around it does.
class GroupDetialHeadView : public QListView
{
    Q_OBJECT
public:
    static const QString kAddUserId;
    static const QString kCutUserId;
    static constexpr int kCellWidth = 73;
    static constexpr int kCellHeight = 93;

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
    // Shows the remove buttons when the second cell's is hidden, else hides them all.
    void cutButtonAction();
    void setCellViewRemoveBtnHide();
    // The running call's members changed: the cells' calling marks follow, the grid stays as it is.
    void setMeetIds(const QStringList &meetIds);
    const QList<GroupMemberPtr> &dataArray() const { return m_dataArray; }

    // What cell `k` shows, as its delegate paints it.
    struct Shown
    {
        QString name;
        bool callingMark = false;
        bool removeButton = false;
    };
    Shown cellShown(int k) const;
    // Where cell `k` and its remove button stand in the grid.
    QRect cellRect(int k) const;
    QRect removeButtonRect(int k) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    // The detail screen scrolls, not the grid.
    void wheelEvent(QWheelEvent *event) override;

private:
    friend class GroupGridDelegate;
    struct Cell
    {
        CellViewObject object;
        bool add = false;
        bool cut = false;
        bool own = false;
    };
    int cellAt(QPoint point) const;
    void cellHeadAction(int k);
    bool removeButtonShown(int k) const;
    QPixmap face(const GroupMemberPtr &member) const;
    void repaintCells();

    GroupObjectPtr m_group;
    QStringList m_meetIds;
    QList<GroupMemberPtr> m_dataArray;
    QList<Cell> m_cells;
    QAbstractListModel *m_model = nullptr;
    GroupHeaderViewDelegate *m_delegate = nullptr;
    bool m_removing = false;
    // The press under way: its cell and whether it began on that cell's remove button.
    int m_pressed = -1;
    bool m_pressedRemove = false;
    // The members' pictures by address, each asked for once.
    mutable QHash<QString, QPixmap> m_faces;
};
