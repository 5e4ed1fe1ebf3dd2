#pragma once

#include <QCache>
#include <QImage>
#include <QPixmap>

#include "models/ContactInfo.h"

// The pictures persons' cards hold, at the size of a row's head: read once and kept for the rows that
// are painted again (a null pixmap for a card without one). GUI thread.
class OwnPictures
{
public:
    explicit OwnPictures(int rows);

    // The head is `side` points, drawn sharp at twice that.
    QPixmap of(const ContactInfoPtr &contact, int side) const;
    // Read again at the next paint (the book or a card's picture changed).
    void clear() { m_pictures.clear(); }

    // Uncached: the card's picture as the person holds it, else its thumbnail from the book.
    static QImage read(const ContactInfo &contact, int side);

private:
    mutable QCache<qint32, QPixmap> m_pictures;
};
