#include "ui/RowFaces.h"

#include <QAbstractItemView>
#include <QImage>

#include "platform/ImageCache.h"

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
        return *face;
    if (!m_loading.contains(url)) {
        m_loading.insert(url);
        std::shared_ptr<bool> alive = m_alive;
        platform::ImageCache::sharedInstance()->loadImage(url, [this, alive, url](const QImage &image) {
            if (!*alive)
                return;
            m_loading.remove(url);
            if (image.isNull())
                return;
            m_faces.insert(url, new QPixmap(QPixmap::fromImage(image)));
            if (m_view)
                m_view->viewport()->update();
        });
    }
    // The downloader may have answered at once.
    if (const QPixmap *face = m_faces.object(url))
        return *face;
    return placeholder;
}
