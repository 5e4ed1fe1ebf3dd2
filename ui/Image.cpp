#include "ui/Image.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QGuiApplication>
#include <QImageReader>
#include <QPainter>
#include <QPixmapCache>
#include <QRegularExpression>
#include <QSet>
#include <QSvgRenderer>
#include <QThread>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "core/CommonHelpers.h"
#include "core/UserInfoManager.h"
#include "platform/Dispatch.h"

namespace {

constexpr qreal kScreenScale = 2.0;

// Read from the file each time: QPixmap::load's own cache tells files apart by their time in seconds and
// their size, so a pack updated within a second would keep its old picture. Callers keep what they read.
// Any thread.
QImage readFile(const QString &path)
{
    if (!QFile::exists(path))
        return QImage();
    return QImageReader(path).read();
}

QPixmap loadFile(const QString &path)
{
    return QPixmap::fromImage(readFile(path));
}

// A picture drawn as SVG is rendered at the screen's density, so it stays sharp at its point size.
// Any thread.
QImage renderSvg(const QString &path)
{
    if (!QFile::exists(path))
        return QImage();
    QSvgRenderer renderer(path);
    if (!renderer.isValid())
        return QImage();
    const QSize pointSize = renderer.defaultSize();
    QImage image(pointSize * kScreenScale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(kScreenScale);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(pointSize)));
    return image;
}

// A built-in picture by its name: the file as named, else its double-density or plain PNG, else its
// drawing. Any thread.
QImage readBuiltin(const QString &name)
{
    const QString stem = name.section(u'.', 0, 0);
    QImage image = readFile(QStringLiteral(":/images/") + name);
    if (image.isNull())
        image = readFile(QStringLiteral(":/images/") + stem + QStringLiteral("@2x.png"));
    if (image.isNull())
        image = readFile(QStringLiteral(":/images/") + stem + QStringLiteral(".png"));
    if (image.isNull())
        image = renderSvg(QStringLiteral(":/images/") + stem + QStringLiteral(".svg"));
    // "name@2x.png" asks for the double-density picture; our drawings scale, so one "name.svg" serves.
    if (image.isNull() && stem.endsWith(QLatin1String("@2x")))
        image = renderSvg(QStringLiteral(":/images/") + stem.chopped(3) + QStringLiteral(".svg"));
    return image;
}

QString builtinKey(const QString &name)
{
    return QStringLiteral("builtin:") + name;
}

// A picture handed to a worker to draw ahead of its screen. The GUI thread may come to need it first: one
// still queued it draws itself (the worker then skips it), one being drawn it waits for, so a picture is
// never drawn twice and the GUI thread never waits on a worker that has not started (the pool may be
// busy).
struct PrefetchedPicture
{
    enum State { Queued, Drawing, Drawn, Taken };
    QString name;
    State state = Queued;
    QImage image;
};

struct PrefetchStore
{
    std::mutex mutex;
    std::condition_variable drawn;
    QHash<QString, std::shared_ptr<PrefetchedPicture>> entries;
};

PrefetchStore &prefetchStore()
{
    // Never destroyed: a worker may still be drawing when the process exits.
    static auto *store = new PrefetchStore;
    return *store;
}

// GUI thread: the picture of `name` when a worker has drawn it (or is drawing it, waited for); nothing
// when none was asked for, or when it was still queued (the caller draws it, and the worker skips it).
std::optional<QImage> takePrefetched(const QString &name)
{
    PrefetchStore &store = prefetchStore();
    std::unique_lock lock(store.mutex);
    const std::shared_ptr<PrefetchedPicture> entry = store.entries.take(name);
    if (!entry)
        return std::nullopt;
    store.drawn.wait(lock, [&] { return entry->state != PrefetchedPicture::Drawing; });
    const bool drawn = entry->state == PrefetchedPicture::Drawn;
    entry->state = PrefetchedPicture::Taken;
    if (!drawn)
        return std::nullopt;
    return std::move(entry->image);
}

// GUI thread: the picture of `name` if a worker has finished it and nobody has taken it yet.
std::optional<QImage> takeDrawn(const QString &name)
{
    PrefetchStore &store = prefetchStore();
    std::lock_guard lock(store.mutex);
    const auto found = store.entries.constFind(name);
    if (found == store.entries.cend() || (*found)->state != PrefetchedPicture::Drawn)
        return std::nullopt;
    const std::shared_ptr<PrefetchedPicture> entry = store.entries.take(name);
    entry->state = PrefetchedPicture::Taken;
    return std::move(entry->image);
}

QString packFolder(const QString &prefix, const QString &packId)
{
    if (!Image::isValidPackId(packId))
        return QString();
    return user_caches_dir() + u'/' + prefix + packId;
}

QString themePackFolderFor(const QString &packId)
{
    return packFolder(QStringLiteral("ThemePack_"), packId);
}

} // namespace

int leading_int_value(const QString &text)
{
    const QString t = text.trimmed();
    qsizetype i = 0;
    if (i < t.size() && (t.at(i) == u'-' || t.at(i) == u'+'))
        ++i;
    const qsizetype digitsStart = i;
    while (i < t.size() && t.at(i).isDigit() && t.at(i).unicode() < 128)
        ++i;
    if (i == digitsStart)
        return 0;
    return t.left(i).toInt();
}

bool Image::isValidPackId(const QString &packId)
{
    static const QRegularExpression plain(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9_-]{1,64}")));
    return plain.match(packId).hasMatch();
}

QString Image::themePackWorkDir()
{
    return themePackFolderFor(UserInfoManager::sharedInstance()->getThemePackID());
}

QString Image::keytoneWorkDir()
{
    return packFolder(QStringLiteral("KeytonePack_"), UserInfoManager::sharedInstance()->getKeytoneID());
}

QString Image::keypadBgDir()
{
    return user_caches_dir() + QStringLiteral("/KeypadBg");
}

void Image::deleteThemePackByID(int packId)
{
    const QString folder = themePackFolderFor(QString::number(packId));
    if (!folder.isEmpty())
        QDir(folder).removeRecursively();
}

QPixmap Image::builtinImageNamed(const QString &name)
{
    if (name.isEmpty() || name.contains(u'/'))
        return QPixmap();
    QPixmap cached;
    if (QPixmapCache::find(builtinKey(name), &cached))
        return cached;
    std::optional<QImage> prefetched = takePrefetched(name);
    const QPixmap pixmap = QPixmap::fromImage(prefetched ? std::move(*prefetched) : readBuiltin(name));
    if (!pixmap.isNull())
        QPixmapCache::insert(builtinKey(name), pixmap);
    return pixmap;
}

namespace {

// Draws the named built-in pictures through `tasks` tasks given to `run` (workers) and puts each in the
// picture cache on the GUI thread once it is drawn. The names are shared out among a few tasks, not given
// one task each: a dozen tasks at once made the GUI thread start a dozen pool threads, which then took
// the same cores from it. A picture the GUI thread asks for meanwhile is taken from its worker (see
// takePrefetched), not drawn twice.
void prefetchThrough(const QStringList &names, int tasks, const std::function<void(platform::Task)> &run)
{
    QList<std::shared_ptr<PrefetchedPicture>> wanted;
    // The picture cache is the GUI thread's alone.
    const bool mayLookInCache = platform::isMainThread();
    {
        PrefetchStore &store = prefetchStore();
        std::lock_guard lock(store.mutex);
        for (const QString &name : names) {
            QPixmap cached;
            if (name.isEmpty() || name.contains(u'/') || store.entries.contains(name)
                || (mayLookInCache && QPixmapCache::find(builtinKey(name), &cached)))
                continue;
            auto entry = std::make_shared<PrefetchedPicture>();
            entry->name = name;
            store.entries.insert(name, entry);
            wanted << entry;
        }
    }
    const int count = qMin(tasks, int(wanted.size()));
    for (int task = 0; task < count; ++task) {
        // Every task starts at the head of the list, where the first screen's pictures stand.
        QList<std::shared_ptr<PrefetchedPicture>> share;
        for (qsizetype i = task; i < wanted.size(); i += count)
            share << wanted.at(i);
        run([share] {
            PrefetchStore &store = prefetchStore();
            for (const auto &entry : share) {
                {
                    std::lock_guard lock(store.mutex);
                    if (entry->state != PrefetchedPicture::Queued)
                        continue;
                    entry->state = PrefetchedPicture::Drawing;
                }
                QImage image = readBuiltin(entry->name);
                {
                    std::lock_guard lock(store.mutex);
                    entry->image = std::move(image);
                    entry->state = PrefetchedPicture::Drawn;
                }
                store.drawn.notify_all();
                platform::dispatch_main_async([name = entry->name] {
                    if (std::optional<QImage> image = takeDrawn(name); image && !image->isNull()) {
                        QPixmap cached;
                        if (!QPixmapCache::find(builtinKey(name), &cached))
                            QPixmapCache::insert(builtinKey(name), QPixmap::fromImage(std::move(*image)));
                    }
                });
            }
        });
    }
}

} // namespace

void Image::prefetchBuiltinImages(const QStringList &names)
{
    // Half the cores: the other half stay with the GUI thread and the start's other work.
    prefetchThrough(names, qBound(1, QThread::idealThreadCount() / 2, 4),
        [](platform::Task task) { platform::dispatch_global_async(std::move(task)); });
}

void Image::prefetchBuiltinImages(const QStringList &names, platform::SerialQueue &queue)
{
    prefetchThrough(names, 1, [&queue](platform::Task task) { queue.async(std::move(task)); });
}

QPixmap Image::builtinImageUncached(const QString &name, const QSize &pixels)
{
    return QPixmap::fromImage(builtinImageScaled(name, pixels));
}

QImage Image::builtinImageScaled(const QString &name, const QSize &pixels)
{
    if (name.isEmpty() || name.contains(u'/'))
        return QImage();
    QImageReader reader(QStringLiteral(":/images/") + name);
    const QSize own = reader.size();
    // Decoded straight at the shown size, the picture's own shape kept: a drawing at any size, a
    // photograph never up.
    const bool drawing = reader.format() == "svg";
    if (own.isValid() && pixels.isValid()
        && (drawing || own.width() > pixels.width() || own.height() > pixels.height()))
        reader.setScaledSize(own.scaled(pixels, Qt::KeepAspectRatio));
    return reader.read();
}

bool Image::themePackInUse()
{
    const QString packId = UserInfoManager::sharedInstance()->getThemePackID();
    return leading_int_value(packId) != 0 && !themePackFolderFor(packId).isEmpty();
}

QPixmap Image::imageNamed(const QString &name)
{
    const QString packId = UserInfoManager::sharedInstance()->getThemePackID();
    const QString folder = themePackFolderFor(packId);
    if (leading_int_value(packId) != 0 && !folder.isEmpty() && !name.contains(u'/')) {
        // Rows ask for their pictures on every paint: a pack's pictures are read from disk once per
        // unpacked pack (an update unpacks a new folder, so its time tells the versions apart), and a
        // picture the pack lacks is not looked for again.
        const QFileInfo pack(folder);
        const QString key = QStringLiteral("theme:%1:%2:%3")
                                .arg(folder, QString::number(pack.lastModified().toMSecsSinceEpoch()), name);
        static QSet<QString> lacking;
        QPixmap themed;
        if (QPixmapCache::find(key, &themed))
            return themed;
        if (!lacking.contains(key)) {
            themed = loadFile(folder + u'/' + name);
            if (!themed.isNull()) {
                QPixmapCache::insert(key, themed);
                return themed;
            }
            if (lacking.size() > 4096)
                lacking.clear();
            lacking.insert(key);
        }
    }
    return builtinImageNamed(name);
}

QPixmap Image::kpdBgImageNamed(const QString &name)
{
    const int bgId = UserInfoManager::sharedInstance()->getKeypadBgID();
    if (bgId != 0) {
        const QPixmap bg = loadFile(keypadBgDir() + QStringLiteral("/KeypadBg_%1").arg(bgId));
        if (!bg.isNull())
            return bg;
    }
    return imageNamed(name);
}
