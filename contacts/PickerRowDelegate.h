#pragma once

#include <QStyledItemDelegate>

#include <memory>

#include "contacts/PickerRowsModel.h"
#include "ui/RowFaces.h"

class ContactCell;
class QAbstractItemView;

// Paints the picker's rows. An entry row is drawn by the one ContactCell this delegate keeps (with the
// check mark and the move button the picker adds) and fills for each row it paints, so the rows look
// as that cell lays them out while no row owns a widget. The move button and the invite button are
// hit-tested here and told by signals.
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

    // The cell filled as the entry row would be drawn now (valid until the next row is filled); null
    // for a header or the footer.
    ContactCell *filledCell(const PickerRowsModel::Row &row, const PickerRowsModel::Look &look, int width) const;
    // The move button's frame in an entry row (the group-members mode).
    static QRect moveButtonRect(const QRect &row);

signals:
    void moveClicked(qint32 rcdId);
    void inviteClicked();

private:
    class Cell;
    static void paintHeader(QPainter *painter, const QRect &rect, const QString &key);

    std::unique_ptr<Cell> m_cell;
    mutable RowFaces m_faces;
};
