#pragma once

#include <QPixmap>
#include <QStyledItemDelegate>

#include "grouptalk/GroupObject.h"
#include "ui/RowFaces.h"

class GroupTalkCellContentView;
class GroupTalkListModel;

// Paints the group tab's rows straight with the painter: icon, red dot, name, the talking count with
// its animation frame or the tip line, the last call's time and the mute mark, laid out from the row's
// width; every text is elided to its frame. No row owns or renders a widget. Group pictures are fetched once each
// and the list is repainted as they come.
class GroupTalkCellDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    static constexpr int kRowHeight = 64;
    // The parts of a 320-point row, the right-hand ones by their distance from the row's right edge.
    static constexpr int kNameWidth = 188;
    static constexpr int kLineWidth = 200;
    static constexpr int kTimeWidth = 57;
    static constexpr int kMaxTimeWidth = 100;
    static constexpr int kTimeRightMargin = 6;
    static constexpr int kMarksRightMargin = 9;
    static constexpr int kCallingSide = 17;
    // The mute mark stands this far left of the animation's place when a call runs.
    static constexpr int kMuteStep = 20;
    // Between a text and what stands to its right.
    static constexpr int kGap = 3;

    // What a row shows, as it is drawn now.
    struct Shown
    {
        GroupObjectPtr group;
        QPixmap icon;
        QString name;
        // The talking count while a call runs, else empty.
        QString count;
        // The last group call's time.
        QString when;
        // The tip line ("who" "what"), shown instead of the count; both empty without a tip.
        QString tipWho;
        QString tipWhat;
        bool redDot = false;
        bool muted = false;
        bool pinned = false;
        bool calling() const { return !count.isEmpty(); }
    };

    GroupTalkCellDelegate(const GroupTalkListModel *model, QAbstractItemView *view);
    ~GroupTalkCellDelegate() override;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    Shown shown(int row) const;
    // Fills the content view of a row being swiped as the row is painted.
    void load(GroupTalkCellContentView *content, int row) const;
    // Advances the talking animation of the rows with a running call.
    void nextCallingFrame() { ++m_callingFrame; }

private:
    void paintRow(QPainter *painter, const QRect &rect, const Shown &row) const;

    const GroupTalkListModel *m_model;
    mutable RowFaces m_icons;
    QList<QPixmap> m_callingFrames;
    int m_callingFrame = 0;
};
