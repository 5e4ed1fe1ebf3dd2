/*
 * Keeps one pixmap per card id, each at a cost of one, so the cache holds at most `rows` of them.
 */
#include "contacts/OwnPictures.h"

#include "contacts/ContactsList.h"

OwnPictures::OwnPictures(int rows)
    : m_pictures(rows)
{
}

QPixmap OwnPictures::of(const ContactInfoPtr &contact, int side) const
{
    if (!contact)
        return {};
    // The key has no size in it: a picture first read for side 36 also answers side 50 until it is
    // evicted or cleared.
    if (const QPixmap *kept = m_pictures.object(contact->rcdId()))
        return *kept;
    const QImage image = read(*contact, side);
    auto *kept = new QPixmap(image.isNull() ? QPixmap() : QPixmap::fromImage(image));
    m_pictures.insert(contact->rcdId(), kept);
    return *kept;
}

QImage OwnPictures::read(const ContactInfo &contact, int side)
{
    QImage image = contact.image();
    if (image.isNull()) {
        if (ContactsList *book = ContactsList::current())
            image = book->rowThumbnail(contact.rcdId(), 2 * side);
    }
    return image;
}
