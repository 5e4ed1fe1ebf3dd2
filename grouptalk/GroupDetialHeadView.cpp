/*
 * Shows a group's members as a grid of cells, with add and cut cells at the end when asked for,
 * and turns taps into delegate calls. The constructor builds the entries and one cell for each in
 * the same order, so a row number means the same member in the model, the cells and the painting.
 * Removal mode, meeting ids and the pressed cell are fields of the grid; changing them asks for a
 * repaint, and the painter reads them back. Painting and tapping share the same rules and
 * rectangles, so a button can be tapped just where it is drawn.
 */
#include "grouptalk/GroupDetialHeadView.h"

#include <QAbstractListModel>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QWheelEvent>

#include <algorithm>
#include <utility>

#include "core/CommonHelpers.h"
#include "core/UserInfoManager.h"
#include "platform/gui/ImageCache.h"
#include "ui/ElidingLabel.h"
#include "ui/Image.h"

namespace {

// Where the parts stand in a cell.
const QRect kHeadFrame(7, 8, 58, 58);
// Overlaps the head's top right corner by 15 by 17 pixels: it starts at x 50 where the head ends
// at 65, and ends at y 25 where the head starts at 8.
const QRect kMarkFrame(50, 0, 25, 25);
// Five pixels narrower than the cell, which keeps long names in neighbouring cells apart.
const QRect kNameFrame(0, 73, GroupDetialHeadView::kCellWidth - 5, 13);
constexpr int kNamePixelSize = 13;
constexpr qreal kHeadRadius = 4;
constexpr int kGridWidth = 300;
constexpr int kGridLeft = 14;

// Makes a button cell an ordinary entry, so that it is laid out like a member. Only its reserved
// id tells it apart later.
GroupMemberPtr placeholder(const QString &userId)
{
    auto m = std::make_shared<GroupMember>();
    m->setUserId(userId);
    m->setGroupId(QStringLiteral("_50000"));
    return m;
}

QString loginUserId()
{
    return UserInfoManager::sharedInstance()->getLoginUserId();
}

QFont nameFont()
{
    QFont font;
    font.setPixelSize(kNamePixelSize);
    return font;
}

// The grid's entries as rows: a member's name for what reads the list, the painting from the view.
class GroupGridModel : public QAbstractListModel
{
public:
    GroupGridModel(const QList<GroupMemberPtr> &entries, QObject *parent)
        : QAbstractListModel(parent)
        , m_entries(entries)
    {
    }
    int rowCount(const QModelIndex &parent) const override { return parent.isValid() ? 0 : int(m_entries.size()); }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || index.row() >= m_entries.size() || role != Qt::DisplayRole)
            return {};
        const GroupMemberPtr &m = m_entries.at(index.row());
        const QString id = m ? m->userId() : QString();
        // The button cells answer with an empty name, so their reserved ids do not reach whatever
        // reads the list.
        if (!m || id == GroupDetialHeadView::kAddUserId || id == GroupDetialHeadView::kCutUserId)
            return QString();
        return m->showName();
    }
    void changed() { emit dataChanged(index(0), index(int(m_entries.size()) - 1)); }

private:
    // A copy of the list, but its members are shared: a changed name shows at the next read, while
    // a member added to the group later does not appear.
    QList<GroupMemberPtr> m_entries;
};

} // namespace

// Paints one cell from what the grid says it shows.
class GroupGridDelegate : public QStyledItemDelegate
{
public:
    explicit GroupGridDelegate(GroupDetialHeadView *grid)
        : QStyledItemDelegate(grid)
        , m_grid(grid)
    {
    }
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        return { GroupDetialHeadView::kCellWidth, GroupDetialHeadView::kCellHeight };
    }
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const int k = index.row();
        if (k < 0 || k >= m_grid->m_cells.size())
            return;
        const GroupDetialHeadView::Cell &cell = m_grid->m_cells.at(k);
        const QPoint at = option.rect.topLeft();
        const bool pressed = m_grid->m_pressed == k;
        QPixmap head;
        if (cell.add)
            head = Image::imageNamed(pressed ? QStringLiteral("group_add_h.png") : QStringLiteral("group_add_n.png"));
        else if (cell.cut)
            head = Image::imageNamed(pressed ? QStringLiteral("group_cut_h.png") : QStringLiteral("group_cut_n.png"));
        else
            head = m_grid->face(cell.object.groupMember);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath corners;
        corners.addRoundedRect(QRectF(kHeadFrame.translated(at)), kHeadRadius, kHeadRadius);
        // The clip rounds the picture's corners, within whatever clip the view has set. It must be
        // lifted by the restore before the name and the mark are drawn, as both reach outside the
        // head.
        painter->setClipPath(corners, Qt::IntersectClip);
        painter->drawPixmap(kHeadFrame.translated(at), head);
        painter->restore();

        const GroupDetialHeadView::Shown shown = m_grid->cellShown(k);
        if (!cell.add && !cell.cut) {
            const QFont font = nameFont();
            const QRect frame = kNameFrame.translated(at);
            // A phone number is shortened in the middle, so its first and last digits stay
            // readable; other names lose their end.
            const Qt::TextElideMode mode = is_china_mobile_number(shown.name) ? Qt::ElideMiddle : Qt::ElideRight;
            painter->save();
            painter->setFont(font);
            painter->setPen(Qt::black);
            elided::draw(painter, frame, shown.name, Qt::AlignCenter, mode);
            painter->restore();
        }
        if (shown.callingMark)
            painter->drawPixmap(kMarkFrame.translated(at), Image::imageNamed(QStringLiteral("group_detail_calling.png")));
        if (shown.removeButton) {
            // The button looks pressed only when the press began on it, not when it began
            // elsewhere on the same cell.
            const bool down = pressed && m_grid->m_pressedRemove;
            painter->drawPixmap(kMarkFrame.translated(at),
                Image::builtinImageNamed(down ? QStringLiteral("group_remove_h.png") : QStringLiteral("group_remove_n.png")));
        }
    }

private:
    GroupDetialHeadView *m_grid;
};

// Reserved ids: a member carrying one of them would be drawn and tapped as a button.
const QString GroupDetialHeadView::kAddUserId = QStringLiteral("voxlinInfoAdd");
const QString GroupDetialHeadView::kCutUserId = QStringLiteral("voxlinInfoCut");

GroupDetialHeadView::GroupDetialHeadView(
    const GroupObjectPtr &group, const QStringList &meetIds, bool showAddAndCutButton, QWidget *parent)
    : QListView(parent)
    , m_group(group)
    , m_meetIds(meetIds)
{
    const QString me = loginUserId();
    // Entries and cells must be complete before the model is set below, since the painter looks a
    // cell up by its row.
    m_dataArray = buildEntries(group, showAddAndCutButton, me);
    for (const GroupMemberPtr &m : std::as_const(m_dataArray)) {
        Cell cell;
        cell.object = cellObjectByMemberObject(m);
        cell.add = m->userId() == kAddUserId;
        cell.cut = m->userId() == kCutUserId;
        // Without the empty check, a missing login id would make each member without an id count
        // as the user's own.
        cell.own = !m->userId().isEmpty() && m->userId() == me;
        m_cells.append(cell);
    }
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFlow(QListView::LeftToRight);
    setWrapping(true);
    setMovement(QListView::Static);
    setResizeMode(QListView::Adjust);
    setUniformItemSizes(true);
    setSpacing(0);
    setGridSize(QSize(kCellWidth, kCellHeight));
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFocusPolicy(Qt::NoFocus);
    setMouseTracking(false);
    // The grid's background is the section's.
    setAttribute(Qt::WA_TranslucentBackground);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QListView { background: transparent; border: none; }"));
    setItemDelegate(new GroupGridDelegate(this));
    m_model = new GroupGridModel(m_dataArray, this);
    setModel(m_model);
    setGeometry(kGridLeft, 0, kGridWidth, gridHeight(int(m_dataArray.size())));
    // The grid's left edge depends on the parent's width, and a child gets no resize event when
    // only its parent is resized.
    if (parent)
        parent->installEventFilter(this);
}

// The left edge is the holder's width less 300, held between 0 and 14: a width of 320 gives 14,
// 310 gives 10 and 290 gives 0.
bool GroupDetialHeadView::eventFilter(QObject *watched, QEvent *event)
{
    // The grid keeps its left margin where its holder has the room, and moves nearer the left where it
    // has not (a scroll bar beside a long detail takes its width), so that no cell lies under the bar.
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        move(std::clamp(parentWidget()->width() - kGridWidth, 0, kGridLeft), y());
    return QListView::eventFilter(watched, event);
}

// A null member or an empty id is never calling, even if the meeting ids hold an empty string.
CellViewObject GroupDetialHeadView::cellObjectByMemberObject(const GroupMemberPtr &member) const
{
    return { member, member && !member->userId().isEmpty() && m_meetIds.contains(member->userId()) };
}

// Drops null and repeated members, then brings the creator to the front, then adds the buttons, so
// that these stay last. Members A, B, C, B with creator C become C, B, A: the creator and the
// first member swap places. A null group gives no members, but still the add cell when buttons are
// wanted.
QList<GroupMemberPtr> GroupDetialHeadView::buildEntries(
    const GroupObjectPtr &group, bool showAddAndCutButton, const QString &loginUserId)
{
    QList<GroupMemberPtr> entries;
    QStringList seen;
    for (const GroupMemberPtr &m : group ? group->members() : QList<GroupMemberPtr>()) {
        if (!m)
            continue;
        const QString id = m->userId();
        // Members without an id cannot be told apart, so they are all kept.
        if (!id.isEmpty()) {
            if (seen.contains(id))
                continue;
            seen.append(id);
        }
        entries.append(m);
    }
    const QString creator = group ? group->creatorUsersID() : QString();
    for (int i = 0; i < entries.size(); ++i) {
        if (!creator.isEmpty() && entries.at(i)->userId() == creator) {
            entries.swapItemsAt(0, i);
            break;
        }
    }
    if (showAddAndCutButton) {
        entries.append(placeholder(kAddUserId));
        // Only the creator may cut members. An empty creator id must not match an empty login id.
        if (!creator.isEmpty() && creator == loginUserId)
            entries.append(placeholder(kCutUserId));
    }
    return entries;
}

// Rounds up to whole rows of four, with one row as the least: 0 to 4 entries give one row, 5 to 8
// give two and 9 gives three. Below four the division yields 0, which the last line turns into one
// row.
int GroupDetialHeadView::gridHeight(int n)
{
    int rows = n / 4;
    if (n >= 5 && n % 4 != 0)
        ++rows;
    return rows == 0 ? kCellHeight : kCellHeight * rows;
}

// The row is read unchecked, so callers must pass one that exists. The add cell ends removal mode
// before the delegate hears of it, and the cut cell only switches the mode within the grid.
void GroupDetialHeadView::cellHeadAction(int k)
{
    const Cell &cell = m_cells.at(k);
    if (cell.add) {
        setCellViewRemoveBtnHide();
        if (m_delegate)
            m_delegate->headerViewBtnAdd();
    } else if (cell.cut) {
        cutButtonAction();
    } else if (m_delegate) {
        // This also holds in removal mode: a tap beside the remove button still reports the member
        // as tapped.
        m_delegate->headerTapToCell(cell.object.groupMember);
    }
}

// One flag serves the whole grid; the cells that can never be removed are left out here, for
// painting and tapping alike.
bool GroupDetialHeadView::removeButtonShown(int k) const
{
    const Cell &cell = m_cells.at(k);
    return m_removing && !cell.add && !cell.cut && !cell.own;
}

GroupDetialHeadView::Shown GroupDetialHeadView::cellShown(int k) const
{
    Shown shown;
    if (k < 0 || k >= m_cells.size())
        return shown;
    const Cell &cell = m_cells.at(k);
    const GroupMemberPtr &m = cell.object.groupMember;
    if (!cell.add && !cell.cut && m)
        shown.name = m->showName();
    shown.removeButton = removeButtonShown(k);
    // The mark and the remove button share the corner; the user's own cell never shows the mark.
    shown.callingMark = cell.object.isCalling && !cell.add && !cell.cut && !cell.own && !shown.removeButton;
    return shown;
}

// In viewport coordinates, like the mouse positions and the painter's cell rectangles, so they can
// be compared directly.
QRect GroupDetialHeadView::cellRect(int k) const
{
    return visualRect(m_model->index(k, 0));
}

QRect GroupDetialHeadView::removeButtonRect(int k) const
{
    return kMarkFrame.translated(cellRect(k).topLeft());
}

void GroupDetialHeadView::cutButtonAction()
{
    // The first cell is the creator's, the only one to have a cut cell: the second tells the mode.
    const bool hidden = m_cells.size() >= 2 ? !removeButtonShown(1) : false;
    // The old hidden state becomes the new mode: buttons that were hidden now show, and the next
    // tap hides them again.
    m_removing = hidden;
    repaintCells();
}

void GroupDetialHeadView::setCellViewRemoveBtnHide()
{
    m_removing = false;
    repaintCells();
}

void GroupDetialHeadView::setMeetIds(const QStringList &meetIds)
{
    // Stored first, because the loop below works out each calling flag from it. Members and their
    // order stay as they are.
    m_meetIds = meetIds;
    for (Cell &cell : m_cells)
        cell.object.isCalling = cellObjectByMemberObject(cell.object.groupMember).isCalling;
    repaintCells();
}

void GroupDetialHeadView::repaintCells()
{
    static_cast<GroupGridModel *>(m_model)->changed();
    viewport()->update();
}

// Answers at once with the loaded picture or the default head, and repaints when a picture
// arrives. Members with the same url share one request, and a failed one is not repeated by this
// grid.
QPixmap GroupDetialHeadView::face(const GroupMemberPtr &member) const
{
    const QString url = member && member->userBaseInfo() ? member->userBaseInfo()->faceUrl() : QString();
    if (!url.isEmpty()) {
        if (!m_faces.contains(url)) {
            // Asked for once: a null entry stands for the picture on its way or not to be had.
            m_faces.insert(url, QPixmap());
            // The picture may arrive after the grid is gone; the guarded pointer is then null and
            // the callback does nothing.
            QPointer<const GroupDetialHeadView> self(this);
            platform::ImageCache::sharedInstance()->loadImage(url, [self, url](const QImage &image) {
                if (!self || image.isNull())
                    return;
                self->m_faces.insert(url, QPixmap::fromImage(image));
                const_cast<GroupDetialHeadView *>(self.data())->viewport()->update();
            });
        }
        // Looked up after the request, so a picture delivered during the call itself would be used
        // in this very paint.
        const QPixmap loaded = m_faces.value(url);
        if (!loaded.isNull())
            return loaded;
    }
    return Image::imageNamed(QStringLiteral("contact_user_head.png"));
}

// Gives -1 for a point on no cell, such as the room after the last one; the same value stands for
// no press.
int GroupDetialHeadView::cellAt(QPoint point) const
{
    const QModelIndex index = indexAt(point);
    return index.isValid() && cellRect(index.row()).contains(point) ? index.row() : -1;
}

void GroupDetialHeadView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    const QPoint at = event->position().toPoint();
    m_pressed = cellAt(at);
    // While the remove button is hidden, its corner belongs to the member's cell like the rest of
    // it.
    m_pressedRemove = m_pressed >= 0 && removeButtonShown(m_pressed) && removeButtonRect(m_pressed).contains(at);
    viewport()->update();
    event->accept();
}

void GroupDetialHeadView::mouseMoveEvent(QMouseEvent *event)
{
    // The base is not called, so a drag starts none of the view's own handling, and the cell keeps
    // its pressed look until release.
    event->accept();
}

void GroupDetialHeadView::mouseDoubleClickEvent(QMouseEvent *event)
{
    // Qt sends a double click in place of the second press; taken as a press, it lets two quick
    // taps count as two.
    mousePressEvent(event);
}

void GroupDetialHeadView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    event->accept();
    const QPoint at = event->position().toPoint();
    // Both press fields are cleared before the delegate is called, so a call that runs its own
    // event loop finds no cell pressed.
    const int pressed = std::exchange(m_pressed, -1);
    const bool onRemove = std::exchange(m_pressedRemove, false);
    viewport()->update();
    // A touch lifted off the cell it began on does nothing, as one lifted off a button.
    if (pressed < 0 || cellAt(at) != pressed)
        return;
    // A press begun on the remove button must also end on it; slid onto the head, it does nothing.
    // One begun on the head and lifted over the button still counts as a tap on the member.
    if (onRemove) {
        if (removeButtonRect(pressed).contains(at) && m_delegate)
            m_delegate->headerTapRemoveMember(m_cells.at(pressed).object.groupMember);
        return;
    }
    cellHeadAction(pressed);
}

void GroupDetialHeadView::wheelEvent(QWheelEvent *event)
{
    // Left to the parent, so that whatever holds the grid can scroll; the grid is made tall enough
    // for its rows.
    event->ignore();
}
