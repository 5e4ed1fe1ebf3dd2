#include "platform/PropertyList.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include <sys/stat.h>

#include "platform/Paths.h"

namespace platform::PropertyList {

namespace {

const QString kDateTag = QStringLiteral("$date");
const QString kDataTag = QStringLiteral("$data");
// Property lists here are small settings files; anything larger is not ours.
constexpr qint64 kMaxFileBytes = 64 * 1024 * 1024;

QJsonValue toJson(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QDateTime:
    case QMetaType::QDate:
        return QJsonObject{{kDateTag, value.toDateTime().toUTC().toString(Qt::ISODateWithMs)}};
    case QMetaType::QByteArray:
        return QJsonObject{{kDataTag, QString::fromLatin1(value.toByteArray().toBase64())}};
    case QMetaType::QVariantMap: {
        QJsonObject object;
        const QVariantMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it)
            object.insert(it.key(), toJson(it.value()));
        return object;
    }
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        QJsonArray array;
        for (const QVariant &item : value.toList())
            array.append(toJson(item));
        return array;
    }
    default:
        return QJsonValue::fromVariant(value);
    }
}

QVariant fromJson(const QJsonValue &value)
{
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        if (object.size() == 1 && object.contains(kDateTag))
            return QDateTime::fromString(object.value(kDateTag).toString(), Qt::ISODateWithMs).toLocalTime();
        if (object.size() == 1 && object.contains(kDataTag))
            return QByteArray::fromBase64(object.value(kDataTag).toString().toLatin1());
        QVariantMap map;
        for (auto it = object.begin(); it != object.end(); ++it)
            map.insert(it.key(), fromJson(it.value()));
        return map;
    }
    if (value.isArray()) {
        QVariantList list;
        for (const QJsonValue &item : value.toArray())
            list.append(fromJson(item));
        return list;
    }
    if (value.isDouble()) {
        // Keep whole numbers integral so integer settings read back as integers.
        const double d = value.toDouble();
        if (d == double(qint64(d)) && qAbs(d) < 9.0e15)
            return QVariant::fromValue<qint64>(qint64(d));
        return d;
    }
    return value.toVariant();
}

} // namespace

QByteArray encode(const QVariantMap &map)
{
    return QJsonDocument(toJson(map).toObject()).toJson(QJsonDocument::Indented);
}

std::optional<QVariantMap> decode(const QByteArray &bytes)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return fromJson(doc.object()).toMap();
}

bool write(const QString &path, const QVariantMap &map);

void applyChanges(QVariantMap &map, const QVariantMap &changes)
{
    for (auto it = changes.begin(); it != changes.end(); ++it) {
        if (it.value().isValid())
            map.insert(it.key(), it.value());
        else
            map.remove(it.key());
    }
}

namespace {

// What a file was when it was read: every write here renames a new file in (a new inode), and a write
// in place changes the size or the modification time, so an equal stamp means the same contents.
struct FileStamp
{
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified {};

    bool operator==(const FileStamp &other) const
    {
        return device == other.device && inode == other.inode && size == other.size
            && modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec;
    }
};

FileStamp stampOf(const struct stat &st)
{
    return { st.st_dev, st.st_ino, st.st_size, st.st_mtim };
}

std::optional<FileStamp> stampOfPath(const QString &path)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    return stampOf(st);
}

// The dictionaries last read or written, by path, with the stamp of the file they came from: the
// screens read settings on every key and every paint, and a file is parsed once per change rather
// than once per read. A few dozen settings files at most; the least recently used goes beyond that.
class ParsedFiles
{
public:
    static ParsedFiles &instance()
    {
        static ParsedFiles files;
        return files;
    }

    bool find(const QString &path, const FileStamp &stamp, std::optional<QVariantMap> *map)
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_entries.find(path);
        if (it == m_entries.end() || !(it->second.stamp == stamp))
            return false;
        it->second.used = ++m_clock;
        *map = it->second.map;
        return true;
    }

    void store(const QString &path, const FileStamp &stamp, const std::optional<QVariantMap> &map)
    {
        std::lock_guard lock(m_mutex);
        if (m_entries.size() >= kMaxEntries && !m_entries.count(path)) {
            const auto oldest = std::min_element(m_entries.begin(), m_entries.end(),
                [](const auto &a, const auto &b) { return a.second.used < b.second.used; });
            m_entries.erase(oldest);
        }
        Entry &entry = m_entries[path];
        entry.stamp = stamp;
        entry.map = map;
        entry.used = ++m_clock;
        if (map)
            entry.kept = map;
    }

    // The file is gone: nothing answers for it any more, but what was last in it is kept.
    void forget(const QString &path)
    {
        std::lock_guard lock(m_mutex);
        if (const auto it = m_entries.find(path); it != m_entries.end()) {
            it->second.stamp = FileStamp {};
            it->second.map = std::nullopt;
        }
    }

    std::optional<QVariantMap> kept(const QString &path)
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_entries.find(path);
        return it == m_entries.end() ? std::nullopt : it->second.kept;
    }

    int readsFromDisk()
    {
        std::lock_guard lock(m_mutex);
        int reads = 0;
        for (const auto &[path, count] : m_readsOf)
            reads += count;
        return reads;
    }

    int readsFromDisk(const QString &path)
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_readsOf.find(path);
        return it == m_readsOf.end() ? 0 : it->second;
    }

    void countRead(const QString &path)
    {
        std::lock_guard lock(m_mutex);
        ++m_readsOf[path];
    }

private:
    static constexpr std::size_t kMaxEntries = 64;

    struct Entry
    {
        // No real file has the empty stamp: a forgotten entry never answers a read.
        FileStamp stamp;
        std::optional<QVariantMap> map;
        quint64 used = 0;
        // The last dictionary the file held, whatever became of the file since.
        std::optional<QVariantMap> kept;
    };

    std::mutex m_mutex;
    std::map<QString, Entry> m_entries;
    quint64 m_clock = 0;
    // The reads from disk so far, by path.
    std::map<QString, int> m_readsOf;
};

// What is waiting to be written to one file: a whole dictionary, or changed keys to put onto the file as
// it is when written (an invalid value removes its key).
struct PendingWrite
{
    std::optional<QVariantMap> whole;
    QVariantMap changes;
};

std::optional<QVariantMap> readFromDisk(const QString &path);

// What changes are put onto: the file now, else what it last held.
QVariantMap mergeBase(const QString &path)
{
    if (std::optional<QVariantMap> map = readFromDisk(path))
        return *map;
    return ParsedFiles::instance().kept(path).value_or(QVariantMap());
}

// The one thread that puts settings files on disk, newest dictionary per file first come.
class SettingsWriter
{
public:
    static SettingsWriter &instance()
    {
        // Destroyed at exit after main returns: whatever is still pending is written before the thread ends.
        static SettingsWriter writer;
        return writer;
    }

    ~SettingsWriter()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
            m_held = false;
        }
        m_cv.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }

    void put(const QString &path, const QVariantMap &map)
    {
        enqueue(path, [&map](PendingWrite &pending) { pending = PendingWrite { map, {} }; });
    }

    void merge(const QString &path, const QVariantMap &changes)
    {
        enqueue(path, [&changes](PendingWrite &pending) {
            if (pending.whole)
                applyChanges(*pending.whole, changes);
            else
                pending.changes.insert(changes);
        });
    }

    // What a read of the file answers while something for it is still to be written.
    std::optional<QVariantMap> pending(const QString &path)
    {
        std::optional<PendingWrite> writing;
        std::optional<PendingWrite> queued;
        {
            std::lock_guard lock(m_mutex);
            if (m_writingPath == path)
                writing = m_writingMap ? PendingWrite { m_writingMap, {} } : m_writing;
            if (auto it = m_pending.find(path); it != m_pending.end())
                queued = it->second;
        }
        if (!writing && !queued)
            return std::nullopt;
        if (queued && queued->whole)
            return queued->whole;
        // Outside the lock, as the disk may be read; not while the writer puts the file in place, as by
        // then it has told what it writes.
        QVariantMap map = writing && writing->whole ? *writing->whole : mergeBase(path);
        if (writing)
            applyChanges(map, writing->changes);
        if (queued)
            applyChanges(map, queued->changes);
        return map;
    }

    bool flush()
    {
        std::unique_lock lock(m_mutex);
        m_cv.wait(lock, [this] { return (m_pending.empty() && m_writingPath.isNull()) || m_held; });
        return std::exchange(m_allWritten, true);
    }

    int writesDone()
    {
        std::lock_guard lock(m_mutex);
        return m_writes;
    }

    void hold(bool held)
    {
        {
            std::lock_guard lock(m_mutex);
            m_held = held;
        }
        m_cv.notify_all();
    }

private:
    template <class Change>
    void enqueue(const QString &path, Change change)
    {
        {
            std::lock_guard lock(m_mutex);
            change(m_pending[path]);
            if (!m_thread.joinable())
                m_thread = std::thread([this] { run(); });
        }
        m_cv.notify_all();
    }

    void run()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_cv.wait(lock, [this] { return m_stopping || (!m_held && !m_pending.empty()); });
            if (m_pending.empty())
                return;
            auto first = m_pending.begin();
            m_writingPath = first->first;
            m_writing = std::move(first->second);
            m_pending.erase(first);
            lock.unlock();
            // Changed keys go onto the file as it is now, read as late as can be.
            QVariantMap map = m_writing.whole ? *m_writing.whole : mergeBase(m_writingPath);
            applyChanges(map, m_writing.changes);
            lock.lock();
            m_writingMap = map;
            lock.unlock();
            const bool ok = write(m_writingPath, map);
            lock.lock();
            m_allWritten = m_allWritten && ok;
            ++m_writes;
            m_writingPath = QString();
            m_writing = PendingWrite {};
            m_writingMap.reset();
            m_cv.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::map<QString, PendingWrite> m_pending;
    QString m_writingPath;
    PendingWrite m_writing;
    // The whole dictionary being written, once it is known: a read then answers it without the disk.
    std::optional<QVariantMap> m_writingMap;
    bool m_allWritten = true;
    bool m_stopping = false;
    bool m_held = false;
    int m_writes = 0;
    std::thread m_thread;
};

} // namespace

namespace {

std::optional<QVariantMap> readFromDisk(const QString &path)
{
    ParsedFiles &parsed = ParsedFiles::instance();
    const std::optional<FileStamp> stamp = stampOfPath(path);
    if (!stamp) {
        parsed.forget(path);
        return std::nullopt;
    }
    std::optional<QVariantMap> map;
    if (parsed.find(path, *stamp, &map))
        return map;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // The stamp of what is read, not of the path: a file renamed in since the stat above is kept
    // under its own stamp.
    struct stat st;
    if (::fstat(file.handle(), &st) != 0 || st.st_size > kMaxFileBytes)
        return std::nullopt;
    parsed.countRead(path);
    map = decode(file.readAll());
    parsed.store(path, stampOf(st), map);
    return map;
}

} // namespace

std::optional<QVariantMap> read(const QString &path)
{
    if (auto pending = SettingsWriter::instance().pending(path))
        return pending;
    return readFromDisk(path);
}

std::optional<QVariantMap> readKept(const QString &path)
{
    if (std::optional<QVariantMap> map = read(path))
        return map;
    return ParsedFiles::instance().kept(path);
}

void writeLater(const QString &path, const QVariantMap &map)
{
    SettingsWriter::instance().put(path, map);
}

void mergeLater(const QString &path, const QVariantMap &changes)
{
    if (!changes.isEmpty())
        SettingsWriter::instance().merge(path, changes);
}

bool flush()
{
    return SettingsWriter::instance().flush();
}

int writesDoneForTesting()
{
    return SettingsWriter::instance().writesDone();
}

int readsFromDiskForTesting()
{
    return ParsedFiles::instance().readsFromDisk();
}

int readsFromDiskForTesting(const QString &path)
{
    return ParsedFiles::instance().readsFromDisk(path);
}

void holdWriterForTesting(bool hold)
{
    SettingsWriter::instance().hold(hold);
}

bool write(const QString &path, const QVariantMap &map)
{
    ensureDir(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // Before any byte is written, so that no moment exists when others could read the new file.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QByteArray bytes = encode(map);
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    if (!file.commit())
        return false;
    // The next read answers what a read of the new file would, without reading it.
    if (const std::optional<FileStamp> stamp = stampOfPath(path))
        ParsedFiles::instance().store(path, *stamp, decode(bytes));
    return true;
}

} // namespace platform::PropertyList
