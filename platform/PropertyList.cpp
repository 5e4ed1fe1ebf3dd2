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
        m_entries[path] = Entry { stamp, map, ++m_clock };
    }

    void forget(const QString &path)
    {
        std::lock_guard lock(m_mutex);
        m_entries.erase(path);
    }

    int readsFromDisk()
    {
        std::lock_guard lock(m_mutex);
        return m_reads;
    }

    void countRead()
    {
        std::lock_guard lock(m_mutex);
        ++m_reads;
    }

private:
    static constexpr std::size_t kMaxEntries = 64;

    struct Entry
    {
        FileStamp stamp;
        std::optional<QVariantMap> map;
        quint64 used = 0;
    };

    std::mutex m_mutex;
    std::map<QString, Entry> m_entries;
    quint64 m_clock = 0;
    int m_reads = 0;
};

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
        {
            std::lock_guard lock(m_mutex);
            m_pending[path] = map;
            if (!m_thread.joinable())
                m_thread = std::thread([this] { run(); });
        }
        m_cv.notify_all();
    }

    std::optional<QVariantMap> pending(const QString &path)
    {
        std::lock_guard lock(m_mutex);
        if (auto it = m_pending.find(path); it != m_pending.end())
            return it->second;
        if (m_writingPath == path)
            return m_writingMap;
        return std::nullopt;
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
    void run()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_cv.wait(lock, [this] { return m_stopping || (!m_held && !m_pending.empty()); });
            if (m_pending.empty())
                return;
            auto first = m_pending.begin();
            m_writingPath = first->first;
            m_writingMap = std::move(first->second);
            m_pending.erase(first);
            lock.unlock();
            const bool ok = write(m_writingPath, m_writingMap);
            lock.lock();
            m_allWritten = m_allWritten && ok;
            ++m_writes;
            m_writingPath = QString();
            m_writingMap.clear();
            m_cv.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::map<QString, QVariantMap> m_pending;
    QString m_writingPath;
    QVariantMap m_writingMap;
    bool m_allWritten = true;
    bool m_stopping = false;
    bool m_held = false;
    int m_writes = 0;
    std::thread m_thread;
};

} // namespace

std::optional<QVariantMap> read(const QString &path)
{
    if (auto pending = SettingsWriter::instance().pending(path))
        return pending;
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
    parsed.countRead();
    map = decode(file.readAll());
    parsed.store(path, stampOf(st), map);
    return map;
}

void writeLater(const QString &path, const QVariantMap &map)
{
    SettingsWriter::instance().put(path, map);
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
