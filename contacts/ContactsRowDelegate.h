#pragma once

#include <QCache>
#include <QPixmap>
#include <QPointer>
#include <QStyledItemDelegate>

#include <memory>

#include "contacts/ContactsListModel.h"
#include "contacts/OwnPictures.h"
#include "models/ContactInfo.h"
#include "ui/RowFaces.h"

class ContactCell;
class ContactFriendCell;
class QAbstractItemView;

// Paints the contacts tab's rows. A person row is drawn by the one ContactCell this delegate keeps and
// fills for each row it paints, the members row by one ContactFriendCell, so every row looks as those
// cells lay it out while no row owns a widget. Pictures are kept per person until the book changes.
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

    // The cell filled as the row would be drawn now (valid until the next row is filled); null for a
    // header or the footer.
    QWidget *filledCell(const ContactsListModel::Row &row, bool search, int width) const;
    // The persons' pictures are read again at their next paint (the book changed).
    void forgetPictures();

signals:
    void inviteClicked();

private:
    void fillPerson(const ContactInfoPtr &contact, bool search) const;
    void fillMembers() const;
    QPixmap pictureOf(const ContactInfoPtr &contact) const;
    static void paintHeader(QPainter *painter, const QRect &rect, const QString &key);

    QPointer<QAbstractItemView> m_view;
    std::unique_ptr<ContactCell> m_cell;
    std::unique_ptr<ContactFriendCell> m_members;
    OwnPictures m_ownPictures;
    mutable RowFaces m_faces;
};
