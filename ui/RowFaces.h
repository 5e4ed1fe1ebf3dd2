#pragma once

#include <QCache>
#include <QPixmap>
#include <QPointer>
#include <QSet>
#include <QString>

#include <memory>

class QAbstractItemView;

// Pictures by address for painted list rows: a bounded cache filled by the image downloader, the
// view repainted as each one arrives. A row painted before its picture has come shows the
// placeholder it gives; a picture is asked for once while its download runs.
class RowFaces
{
public:
    explicit RowFaces(QAbstractItemView *view, int rows = kCachedRows);
    ~RowFaces();
    RowFaces(const RowFaces &) = delete;
    RowFaces &operator=(const RowFaces &) = delete;

    QPixmap face(const QString &url, const QPixmap &placeholder);

    // A screen and a half of rows scrolled back and forth.
    static constexpr int kCachedRows = 256;

private:
    QPointer<QAbstractItemView> m_view;
    QCache<QString, QPixmap> m_faces;
    QSet<QString> m_loading;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
