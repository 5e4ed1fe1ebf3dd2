#pragma once

#include <QPixmap>
#include <QPointer>
#include <QStyledItemDelegate>

#include <optional>

#include "contacts/ContactsListModel.h"
#include "contacts/OwnPictures.h"
#include "models/ContactInfo.h"
#include "ui/PaintedRow.h"
#include "ui/RowFaces.h"

class QAbstractItemView;

// Paints the contacts tab's rows straight with the painter: a person row (picture, name, signature,
// member mark, cake) and the members row (picture, name, birthday tip, new mark, arrow) are laid out as
// a PaintedRow and drawn; no row owns or renders a widget. Pictures are kept per person until the book
// changes.
class ContactsRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit ContactsRowDelegate(QAbstractItemView *view);
    ~ContactsRowDelegate() override;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
        const QModelIndex &index) override;

    // What the row shows as it would be drawn now; none for a header or the footer.
    std::optional<PaintedRow> paintedRow(const ContactsListModel::Row &row, bool search) const;
    // The persons' pictures are read again at their next paint (the book changed).
    void forgetPictures();

signals:
    void inviteClicked();

private:
    PaintedRow person(const ContactInfoPtr &contact, bool search) const;
    static PaintedRow members();
    QPixmap pictureOf(const ContactInfoPtr &contact) const;
    static void paintHeader(QPainter *painter, const QRect &rect, const QString &key);

    QPointer<QAbstractItemView> m_view;
    OwnPictures m_ownPictures;
    mutable RowFaces m_faces;
};
