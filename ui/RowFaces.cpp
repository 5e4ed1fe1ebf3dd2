#include "ui/RowFaces.h"

#include <QAbstractItemView>
#include <QImage>

#include "platform/gui/ImageCache.h"

RowFaces::RowFaces(QAbstractItemView *view, int rows)
    : m_view(view)
    , m_faces(rows)
{
}

RowFaces::~RowFaces()
{
    *m_alive = false;
}

QPixmap RowFaces::face(const QString &url, const QPixmap &placeholder)
{
    if (url.isEmpty())
        return placeholder;
    if (const QPixmap *face = m_faces.object(url))
        return face->isNull() ? placeholder : *face;
    if (!m_loading.contains(url)) {
        m_loading.insert(url);
        std::shared_ptr<bool> alive = m_alive;
        platform::ImageCache::sharedInstance()->loadImage(url, [this, alive, url](const QImage &image) {
            if (!*alive)
                return;
            m_loading.remove(url);
            // A picture that cannot be had is kept as a null one, so the rows do not ask again on
            // every paint; they show the placeholder.
            m_faces.insert(url, new QPixmap(image.isNull() ? QPixmap() : QPixmap::fromImage(image)));
            if (m_view)
                m_view->viewport()->update();
        });
    }
    // The downloader may have answered at once.
    if (const QPixmap *face = m_faces.object(url))
        return face->isNull() ? placeholder : *face;
    return placeholder;
}
