#pragma once

#include <QStyledItemDelegate>

#include <optional>

#include "contacts/PickerRowsModel.h"
#include "ui/PaintedRow.h"
#include "ui/RowFaces.h"

class QAbstractItemView;

// Paints the picker's rows straight with the painter: an entry row (check mark, picture, name, number,
// member mark and the move button of the group-members mode) is laid out as a PaintedRow and drawn; no
// row owns or renders a widget. The move button and the invite button are hit-tested here and told by
// signals.
class PickerRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit PickerRowDelegate(QAbstractItemView *view);
    ~PickerRowDelegate() override;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
        const QModelIndex &index) override;

    // What the entry row shows as it would be drawn now; none for a header or the footer.
    std::optional<PaintedRow> paintedRow(
        const PickerRowsModel::Row &row, const PickerRowsModel::Look &look) const;
    // The move button's frame in an entry row (the group-members mode).
    static QRect moveButtonRect(const QRect &row);

signals:
    void moveClicked(qint32 rcdId);
    void inviteClicked();

private:
    static void paintHeader(QPainter *painter, const QRect &rect, const QString &key);

    mutable RowFaces m_faces;
};
