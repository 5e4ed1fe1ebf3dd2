#pragma once

#include <QCache>
#include <QPixmap>
#include <QStyledItemDelegate>

#include <optional>

#include "friends/screens/FriendRowsModel.h"
#include "models/ContactInfo.h"
#include "ui/PaintedRow.h"
#include "ui/RowFaces.h"

class QAbstractItemView;

// Paints the friend list's rows straight with the painter: letter, birthday and search rows are laid
// out as a PaintedRow and drawn, headers, the empty-list notice and the invite footer painted here; no
// row owns or renders a widget. Today's birthday cake runs through its two frames as the screen
// advances them.
class FriendRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit FriendRowDelegate(QAbstractItemView *view);
    ~FriendRowDelegate() override;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
        const QModelIndex &index) override;

    // What a friend's row shows as it would be drawn now; none for the other rows.
    std::optional<PaintedRow> paintedRow(const FriendRowsModel::Row &row) const;
    // Today's cakes show their next frame (the caller repaints their rows).
    void nextCakeFrame() { m_cakeFrame = (m_cakeFrame + 1) % 2; }
    // Pictures of linked contacts are read again at their next paint.
    void forgetPictures() { m_ownPictures.clear(); }

    static bool birthdayToday(const FriendInfoPtr &f);
    // A friend's picture: the profile's by address, else the linked contact's, else the placeholder.
    QPixmap pictureOf(const FriendInfoPtr &f) const;

signals:
    void inviteClicked();

private:
    static void paintHeader(QPainter *painter, const QRect &rect, const QString &text);
    QPixmap ownPictureOf(const ContactInfoPtr &contact) const;

    mutable RowFaces m_faces;
    // Linked contacts' own pictures by record id (a null pixmap for a card without one).
    mutable QCache<qint32, QPixmap> m_ownPictures;
    int m_cakeFrame = 0;
};
