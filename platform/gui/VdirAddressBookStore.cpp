#include "platform/gui/VdirAddressBookStore.h"

#include <QCollator>
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileSystemWatcher>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QMutex>
#include <QPointer>
#include <QSaveFile>
#include <QSet>
#include <QThread>
#include <QTimer>
#include <QUuid>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <optional>
#include <utility>

#include "platform/Dispatch.h"
#include "platform/Paths.h"
#include "platform/StartHold.h"
#include "platform/UserDefaults.h"

namespace platform {

namespace {

// More files than any address book holds; the rest of a folder beyond it is left unread.
constexpr int kMaxFiles = 100000;
// inotify watches are a per-user resource, and adding one costs a stat on the GUI thread: beyond this many
// cards only the folder is watched, so a card written in place (not replaced) waits for the next full read.
constexpr int kMaxFileWatches = 2048;
// Watches asked for in one turn of the GUI thread's event loop. Each costs some 60,000 instructions (the
// watch's system call and Qt's checks of the path): the first batch lands in the turns before a big
// book's window is first painted, where 256 of them took a tenth of that start.
constexpr qsizetype kFileWatchBatch = 32;

const QString kSideTable = QStringLiteral(".voxlin-book.json");
// The side table holds a row of ids and dates per card: far below this for the most cards we read.
constexpr qint64 kMaxSideTableBytes = 16 * 1024 * 1024;

// What tells us a file changed: a rename-over gives a new inode, an in-place write a new time or size.
struct Signature
{
    qint64 mtimeNs = 0;
    qint64 size = -1;
    quint64 inode = 0;
    bool operator==(const Signature &) const = default;
};

// `name` relative to the open folder `dirFd` (or a full path with AT_FDCWD): a full read of a large book
// stats and opens every card, and a walk of the whole path for each would cost more than the stat.
bool statFileAt(int dirFd, const char *name, Signature *sig)
{
    struct stat st
    {
    };
    if (::fstatat(dirFd, name, &st, 0) != 0 || !S_ISREG(st.st_mode))
        return false;
    sig->mtimeNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    sig->size = st.st_size;
    sig->inode = st.st_ino;
    return true;
}

bool statFile(const QString &path, Signature *sig)
{
    return statFileAt(AT_FDCWD, QFile::encodeName(path).constData(), sig);
}

// Reads at most one byte over the bound, so that a file that grew past it since its stat is still refused.
bool readBounded(int dirFd, const QString &name, qint64 expected, QByteArray *text)
{
    const int fd = ::openat(dirFd, QFile::encodeName(name).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const qsizetype limit = vcard::kMaxFileBytes + 1;
    text->resize(qBound<qsizetype>(0, expected + 1, limit));
    qsizetype filled = 0;
    for (;;) {
        if (filled == text->size()) {
            if (filled >= limit)
                break;
            text->resize(qMin(limit, filled * 2 + 4096));
        }
        const ssize_t n = ::read(fd, text->data() + filled, size_t(text->size() - filled));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        filled += n;
        // The size of the stat, and the byte past it not given: the end, without a read to be told so.
        // A file changed since then has another size or time at the next look, and is read again.
        if (filled == expected && filled < text->size())
            break;
    }
    ::close(fd);
    text->resize(filled);
    return true;
}

// In UTC: a local time costs a time-zone look-up at every comparison, and the book compares it with the
// card's REV for each card it reads.
QDateTime fileTime(const Signature &sig)
{
    return QDateTime::fromMSecsSinceEpoch(sig.mtimeNs / 1000000, Qt::UTC);
}

// Days from 1970-01-01 to the date of the proleptic Gregorian calendar (H. Hinnant's days_from_civil).
qint64 daysFromCivil(int year, int month, int day)
{
    year -= month <= 2;
    const int era = (year >= 0 ? year : year - 399) / 400;
    const int yearOfEra = year - era * 400;
    const int dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return qint64(era) * 146097 + dayOfEra - 719468;
}

// A creation date of the side table. The table writes each as "yyyy-MM-ddTHH:mm:ss.zzzZ", read here by
// hand: Qt's ISO reader costs more than the rest of a row, and a big book has a row per card. Any other
// form (a hand-edited table, an offset) goes to Qt's reader.
QDateTime tableTime(const QString &text)
{
    constexpr qsizetype kLength = 24;
    const auto digits = [&](qsizetype at, qsizetype count, int *value) {
        int n = 0;
        for (qsizetype i = at; i < at + count; ++i) {
            const char16_t c = text.at(i).unicode();
            if (c < u'0' || c > u'9')
                return false;
            n = n * 10 + (c - u'0');
        }
        *value = n;
        return true;
    };
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, ms = 0;
    const bool exact = text.size() == kLength && text.at(4) == u'-' && text.at(7) == u'-' && text.at(10) == u'T'
        && text.at(13) == u':' && text.at(16) == u':' && text.at(19) == u'.' && text.at(23) == u'Z'
        && digits(0, 4, &year) && digits(5, 2, &month) && digits(8, 2, &day) && digits(11, 2, &hour)
        && digits(14, 2, &minute) && digits(17, 2, &second) && digits(20, 3, &ms);
    if (!exact || !QDate::isValid(year, month, day) || hour > 23 || minute > 59 || second > 59)
        return QDateTime::fromString(text, Qt::ISODateWithMs);
    const qint64 seconds = daysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
    return QDateTime::fromMSecsSinceEpoch(seconds * 1000 + ms, Qt::UTC);
}

// A folder open for the stats and reads of one look at it; closed when it goes.
class FolderHandle
{
public:
    explicit FolderHandle(const QString &folder)
        : m_fd(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
    }
    ~FolderHandle()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FolderHandle(const FolderHandle &) = delete;
    FolderHandle &operator=(const FolderHandle &) = delete;
    int fd() const { return m_fd; }

private:
    int m_fd;
};

// A string as JSON text, which QJsonDocument reads back as it was.
void appendJsonString(QByteArray &out, const QString &text)
{
    out.append('"');
    const QByteArray utf8 = text.toUtf8();
    for (const char c : utf8) {
        switch (c) {
        case '"':
            out.append("\\\"");
            break;
        case '\\':
            out.append("\\\\");
            break;
        case '\b':
            out.append("\\b");
            break;
        case '\f':
            out.append("\\f");
            break;
        case '\n':
            out.append("\\n");
            break;
        case '\r':
            out.append("\\r");
            break;
        case '\t':
            out.append("\\t");
            break;
        default:
            if (uchar(c) < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", uint(uchar(c)));
                out.append(escaped);
            } else {
                out.append(c);
            }
        }
    }
    out.append('"');
}

struct Entry
{
    int id = -1;
    QDateTime created;
    Signature sig;
    vcard::Fields fields;
    QDateTime modified;
    std::optional<QCollatorSortKey> sortKey;
    bool named = false;
    int letter = 0; // 0-25 for A-Z, 26 for the rest
};

// The side table's row of a card.
struct IdRow
{
    int id = -1;
    QDateTime created;
    QString uid;
};

// The first Han character of each pinyin initial in the collator's order. The collator puts every Han
// name before every Latin one; the letter of a name goes first, so that "Bob" falls among 白 and 陈 as the
// contacts' letter index lists them (checked against the Unihan readings: 20,892 of 20,902 agree).
constexpr char16_t kPinyinLetterStarts[]
    = { 0x963F, 0x4E37, 0x5693, 0x5491, 0x59B8, 0x53D1, 0x65EE, 0x54C8, 0x4E0C, 0x5494, 0x5783, 0x5463,
          0x55EF, 0x5594, 0x5991, 0x4E03, 0x5465, 0x4EE8, 0x4ED6, 0x5C72, 0x5915, 0x4E2B, 0x5E00 };
constexpr char kPinyinLetters[] = "ABCDEFGHJKLMNOPQRSTWXYZ";
constexpr int kOtherLetter = 26;

int sortLetter(const QString &text, const QCollator &collator)
{
    if (text.isEmpty())
        return kOtherLetter;
    const QChar c = text.at(0);
    if (c.isLetter() && c.toLatin1() != 0)
        return c.toUpper().toLatin1() >= 'A' && c.toUpper().toLatin1() <= 'Z' ? c.toUpper().toLatin1() - 'A'
                                                                              : kOtherLetter;
    if (c.script() != QChar::Script_Han)
        return kOtherLetter;
    // The last letter start at or before the character.
    const auto after = std::upper_bound(std::begin(kPinyinLetterStarts), std::end(kPinyinLetterStarts),
        c.unicode(),
        [&](char16_t a, char16_t b) { return collator.compare(QString(QChar(a)), QString(QChar(b))) < 0; });
    const int index = int(std::max<std::ptrdiff_t>(0, after - std::begin(kPinyinLetterStarts) - 1));
    return kPinyinLetters[index] - 'A';
}

QString sortText(const AddressBookPerson &p)
{
    const QString name = p.lastName + p.firstName;
    if (!name.isEmpty())
        return name;
    if (!p.organization.isEmpty())
        return p.organization;
    return p.nickname;
}

} // namespace

struct VdirAddressBookStore::Impl
{
    QString folder;
    Options options;

    mutable QMutex lock;
    // Read without the lock: a question about access must not wait for a full read of the folder.
    std::atomic<Access> access { Access::NotDetermined };
    QHash<QString, Entry> entries; // by file name
    QHash<int, QString> fileById;
    QHash<QString, IdRow> idRows; // by file name
    QMap<int, QString> groups; // id -> name
    QHash<QString, int> groupIds; // name -> id
    bool scanned = false;
    std::once_flag tableOnce;
    // Looks at the folder are numbered as they begin; the cache holds the newest one applied.
    quint64 lastTicket = 0;
    quint64 appliedTicket = 0;
    int nextPersonId = 1;
    int nextGroupId = 1;
    bool tableDirty = false;
    QHash<QString, Signature> reported; // the folder as the change callbacks last accounted for it
    bool reportedKnown = false; // set by the first scan: what was there before anyone read is no change
    QCollator collator { QLocale(QLocale::Chinese, QLocale::China) };

    QMap<CallbackId, ChangeCallback> callbacks;
    CallbackId nextCallbackId = 1;

    // Lives on the GUI thread; owns the watcher and the settle timer.
    QPointer<QObject> watchHost;
    QFileSystemWatcher *watcher = nullptr;
    QTimer *settle = nullptr;
    // Card files still to watch (GUI thread), and how many have their watch.
    QStringList unwatched;
    bool batchPending = false;
    std::atomic<int> watchedCards { 0 };
    std::atomic<bool> checking { false };
    std::atomic<bool> checkAgain { false };

    void log(const QString &line) const
    {
        if (options.log)
            options.log(line);
        else
            qWarning().noquote() << "address book:" << line;
    }

    // Lines about one card, named by its file.
    vcard::LogSink logAbout(const QString &file) const
    {
        return [this, file](const QString &line) { log(file + QStringLiteral(": ") + line); };
    }

    QString path(const QString &file) const { return folder + u'/' + file; }

    // ---- side table ----

    // Read once, by whichever comes first: the worker the store starts when it is made (the table of a
    // big book is a megabyte, and reading it held the window's first frame back), or the first look at
    // the folder, which needs the ids before it hands any out. Every path to the rows below goes through
    // refresh(), which asks for it first.
    void ensureTable()
    {
        std::call_once(tableOnce, [this] {
            if (!closing.load())
                loadTable();
        });
    }
    // Set as the store goes: a read already running is waited for, one not begun never starts.
    std::atomic<bool> closing { false };

    // Parsed outside the lock: a question about access must not wait for it.
    void loadTable()
    {
        QFile file(path(kSideTable));
        if (!file.exists() || !file.open(QIODevice::ReadOnly))
            return;
        const QJsonDocument doc = QJsonDocument::fromJson(file.read(kMaxSideTableBytes));
        if (!doc.isObject()) {
            log(QStringLiteral("side table %1 unreadable, ids start again").arg(file.fileName()));
            return;
        }
        const QJsonObject root = doc.object();
        const QJsonObject people = root.value(QLatin1String("people")).toObject();
        QList<std::pair<QString, IdRow>> rows;
        rows.reserve(people.size());
        int highestPerson = 0;
        for (auto it = people.begin(); it != people.end(); ++it) {
            const QJsonObject row = it.value().toObject();
            const int id = row.value(QLatin1String("id")).toInt(-1);
            if (id <= 0)
                continue;
            rows.append({ it.key(),
                IdRow { id, tableTime(row.value(QLatin1String("created")).toString()),
                    row.value(QLatin1String("uid")).toString() } });
            highestPerson = qMax(highestPerson, id);
        }
        QList<std::pair<int, QString>> namedGroups;
        for (const QJsonValue &value : root.value(QLatin1String("groups")).toArray()) {
            const QJsonObject group = value.toObject();
            namedGroups.append(
                { group.value(QLatin1String("id")).toInt(-1), group.value(QLatin1String("name")).toString() });
        }

        QMutexLocker locker(&lock);
        idRows.reserve(rows.size());
        for (auto &[name, row] : rows)
            idRows.insert(name, std::move(row));
        nextPersonId = qMax(nextPersonId, highestPerson + 1);
        for (const auto &[id, name] : std::as_const(namedGroups)) {
            if (id > 0 && !name.isEmpty() && !groupIds.contains(name)) {
                setGroup(id, name);
                nextGroupId = qMax(nextGroupId, id + 1);
            }
        }
        nextPersonId = qMax(nextPersonId, root.value(QLatin1String("nextPersonId")).toInt(1));
        nextGroupId = qMax(nextGroupId, root.value(QLatin1String("nextGroupId")).toInt(1));
    }

    void saveTable()
    {
        if (!tableDirty)
            return;
        // Written as text: a JSON object takes each of a large book's rows in key order, at the cost of
        // moving the rows after it, and the first read of a book writes a row per card.
        QByteArray text;
        text.reserve(96 * (idRows.size() + groups.size()) + 128);
        text.append("{\"version\":1,\"nextPersonId\":")
            .append(QByteArray::number(nextPersonId))
            .append(",\"nextGroupId\":")
            .append(QByteArray::number(nextGroupId))
            .append(",\"people\":{");
        bool first = true;
        for (auto it = idRows.cbegin(); it != idRows.cend(); ++it) {
            if (!std::exchange(first, false))
                text.append(',');
            appendJsonString(text, it.key());
            text.append(":{\"id\":").append(QByteArray::number(it->id)).append(",\"created\":");
            appendJsonString(text, it->created.toUTC().toString(Qt::ISODateWithMs));
            if (!it->uid.isEmpty()) {
                text.append(",\"uid\":");
                appendJsonString(text, it->uid);
            }
            text.append('}');
        }
        text.append("},\"groups\":[");
        first = true;
        for (auto it = groups.cbegin(); it != groups.cend(); ++it) {
            if (!std::exchange(first, false))
                text.append(',');
            text.append("{\"id\":").append(QByteArray::number(it.key())).append(",\"name\":");
            appendJsonString(text, it.value());
            text.append('}');
        }
        text.append("]}");
        if (writeAtomically(path(kSideTable), text))
            tableDirty = false;
    }

    bool writeAtomically(const QString &filePath, const QByteArray &bytes) const
    {
        QSaveFile file(filePath);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
            log(QStringLiteral("cannot write %1: %2").arg(filePath, file.errorString()));
            return false;
        }
        return true;
    }

    // ---- reading the folder ----

    // The card files of the folder, read straight from the directory: a stat per name would double the
    // cost of a full read of a large book.
    QStringList listCards() const
    {
        QStringList names;
        forEachCard([&](int, const char *name) { names.append(QFile::decodeName(name)); });
        return names;
    }

    // Calls `take(folderFd, name)` for each card file of the folder, in directory order.
    template<typename Take> void forEachCard(Take take) const
    {
        DIR *dir = ::opendir(QFile::encodeName(folder).constData());
        if (!dir)
            return;
        qsizetype count = 0;
        while (const dirent *entry = ::readdir(dir)) {
            const qsizetype length = qsizetype(std::strlen(entry->d_name));
            if (entry->d_name[0] == '.' || length < 5 || std::strcmp(entry->d_name + length - 4, ".vcf") != 0)
                continue;
            if (entry->d_type != DT_REG && entry->d_type != DT_UNKNOWN && entry->d_type != DT_LNK)
                continue;
            if (count >= kMaxFiles) {
                log(QStringLiteral("over %1 cards in %2; the rest are left unread")
                        .arg(kMaxFiles)
                        .arg(folder));
                break;
            }
            ++count;
            take(::dirfd(dir), entry->d_name);
        }
        ::closedir(dir);
    }

    bool readCard(const QString &file, const Signature &sig, QByteArray *text, vcard::Card *card) const
    {
        return readCardAt(AT_FDCWD, file, sig, text, card);
    }

    // `file` in the open folder `dirFd`, or in the folder when that is AT_FDCWD.
    bool readCardAt(
        int dirFd, const QString &file, const Signature &sig, QByteArray *text, vcard::Card *card) const
    {
        if (sig.size > vcard::kMaxFileBytes) {
            log(QStringLiteral("%1 is over %2 bytes, left unread").arg(file).arg(vcard::kMaxFileBytes));
            return false;
        }
        if (!readBounded(dirFd, dirFd == AT_FDCWD ? path(file) : file, sig.size, text))
            return false;
        if (text->size() > vcard::kMaxFileBytes) {
            log(QStringLiteral("%1 is over %2 bytes, left unread").arg(file).arg(vcard::kMaxFileBytes));
            return false;
        }
        if (!vcard::parse(*text, card, logAbout(file))) {
            log(QStringLiteral("%1 holds no card, left unread").arg(file));
            return false;
        }
        return true;
    }

    // Reads one card into the cache; false (and the entry gone) when it cannot be read.
    bool load(const QString &file, const Signature &sig, const QHash<QString, QString> &idsOfMissingUids)
    {
        QByteArray text;
        vcard::Card card;
        if (!readCard(file, sig, &text, &card)) {
            forget(file);
            return false;
        }
        install(file, sig, vcard::read(card, logAbout(file)), idsOfMissingUids);
        return true;
    }

    // Takes a card read (perhaps outside the lock) into the cache.
    void install(const QString &file, const Signature &sig, vcard::Fields fields,
        const QHash<QString, QString> &idsOfMissingUids)
    {
        Entry &entry = entries[file];
        entry.sig = sig;
        entry.fields = std::move(fields);
        entry.modified
            = entry.fields.revision.isValid() ? qMax(entry.fields.revision, fileTime(sig)) : fileTime(sig);
        entry.sortKey.reset();
        if (entry.id < 0)
            assignId(file, entry, idsOfMissingUids);
        learnCategories(entry.fields.categories);
    }

    void assignId(const QString &file, Entry &entry, const QHash<QString, QString> &idsOfMissingUids)
    {
        auto row = idRows.find(file);
        if (row == idRows.end()) {
            // A card renamed by another program keeps its id when its UID is that of a vanished card.
            const QString oldFile
                = entry.fields.uid.isEmpty() ? QString() : idsOfMissingUids.value(entry.fields.uid);
            if (!oldFile.isEmpty() && idRows.contains(oldFile) && !fileById.contains(idRows[oldFile].id)) {
                row = idRows.insert(file, idRows.take(oldFile));
            } else {
                row = idRows.insert(file, IdRow { nextPersonId++, entry.modified, entry.fields.uid });
            }
            tableDirty = true;
        }
        if (fileById.contains(row->id) && fileById.value(row->id) != file) {
            // Two rows with one id (a hand-edited table): the later card gets a new one.
            row->id = nextPersonId++;
            tableDirty = true;
        }
        entry.id = row->id;
        entry.created = row->created.isValid() ? row->created : entry.modified;
        fileById.insert(entry.id, file);
    }

    void forget(const QString &file)
    {
        const auto it = entries.find(file);
        if (it == entries.end())
            return;
        fileById.remove(it->id);
        entries.erase(it);
    }

    // The card files of the folder with their signatures; touches no state, so it runs without the lock.
    QHash<QString, Signature> statFolder() const
    {
        QHash<QString, Signature> present;
        forEachCard([&](int dirFd, const char *name) {
            Signature sig;
            if (statFileAt(dirFd, name, &sig))
                present.insert(QFile::decodeName(name), sig);
        });
        return present;
    }

    // Brings the cache up to the folder; answers the files with their signatures. Called without the
    // lock: the folder is listed and the new or changed cards are read and parsed outside it, so that
    // a question from the GUI thread never waits for a full read of a large book, only for the cache
    // to take the cards in.
    QHash<QString, Signature> refresh()
    {
        ensureTable();
        quint64 ticket = 0;
        {
            QMutexLocker locker(&lock);
            ticket = ++lastTicket;
        }
        const QHash<QString, Signature> present = statFolder();
        QList<QString> wanted;
        {
            QMutexLocker locker(&lock);
            for (auto it = present.cbegin(); it != present.cend(); ++it) {
                const auto entry = entries.constFind(it.key());
                if (entry == entries.constEnd() || !(entry->sig == it.value()))
                    wanted.append(it.key());
            }
        }
        struct Parsed
        {
            QString file;
            Signature sig;
            std::optional<vcard::Fields> fields;
        };
        QList<Parsed> parsed;
        parsed.reserve(wanted.size());
        {
            const FolderHandle dir(folder);
            for (const QString &file : std::as_const(wanted)) {
                QByteArray text;
                vcard::Card card;
                Parsed one { file, present.value(file), std::nullopt };
                if (dir.fd() >= 0 && readCardAt(dir.fd(), file, one.sig, &text, &card))
                    one.fields = vcard::read(card, logAbout(file));
                parsed.append(std::move(one));
            }
        }

        QMutexLocker locker(&lock);
        // A newer look at the folder (another reader's, or an edit of ours) is in the cache already:
        // this older one must not take back what it added or removed.
        if (appliedTicket > ticket)
            return present;
        appliedTicket = ticket;
        entries.reserve(present.size());
        for (const QString &file : entries.keys()) {
            if (!present.contains(file))
                forget(file);
        }
        QHash<QString, QString> missingUids;
        for (auto it = idRows.cbegin(); it != idRows.cend(); ++it) {
            if (!present.contains(it.key()) && !it->uid.isEmpty())
                missingUids.insert(it->uid, it.key());
        }
        // Ids go to new cards in file-name order, so that a folder read twice from scratch numbers alike.
        std::sort(
            parsed.begin(), parsed.end(), [](const Parsed &x, const Parsed &y) { return x.file < y.file; });
        for (Parsed &one : parsed) {
            const auto entry = entries.constFind(one.file);
            // Another reader may have taken the same card in meanwhile.
            if (entry != entries.constEnd() && entry->sig == one.sig)
                continue;
            if (one.fields)
                install(one.file, one.sig, std::move(*one.fields), missingUids);
            else
                forget(one.file);
        }
        for (auto it = idRows.begin(); it != idRows.end();) {
            if (!present.contains(it.key())) {
                it = idRows.erase(it);
                tableDirty = true;
            } else {
                ++it;
            }
        }
        scanned = true;
        if (!reportedKnown) {
            reported = present;
            reportedKnown = true;
        }
        saveTable();
        return present;
    }

    void setGroup(int id, const QString &name)
    {
        groupIds.remove(groups.value(id));
        groups.insert(id, name);
        groupIds.insert(name, id);
    }

    void dropGroup(int id) { groupIds.remove(groups.take(id)); }

    // Categories met on cards become groups with ids of their own.
    void learnCategories(const QStringList &categories)
    {
        for (const QString &category : categories) {
            if (!groupIds.contains(category)) {
                setGroup(nextGroupId++, category);
                tableDirty = true;
            }
        }
    }

    // The cached entry of the id, checked against its file.
    Entry *entryOf(int recordId)
    {
        const QString file = fileById.value(recordId);
        if (file.isEmpty())
            return nullptr;
        Signature sig;
        if (!statFile(path(file), &sig)) {
            forget(file);
            return nullptr;
        }
        Entry &entry = entries[file];
        if (!(entry.sig == sig) && !load(file, sig, {}))
            return nullptr;
        return &entries[file];
    }

    AddressBookPerson personOf(const Entry &entry) const
    {
        AddressBookPerson person = entry.fields.person;
        person.recordId = entry.id;
        person.creationDate = entry.created;
        person.modificationDate = entry.modified;
        return person;
    }

    bool ready() const { return access == Access::Authorized; }

    // Before the lock is taken: the first question reads the folder.
    void ensureScanned()
    {
        bool done = false;
        {
            QMutexLocker locker(&lock);
            done = scanned;
        }
        if (!done)
            refresh();
    }

    // ---- writing ----

    // Writes the new text of a card and takes it into the cache as already reported.
    // Under the lock, for every change made here: a look at the folder begun before it is out of date.
    void changedHere() { appliedTicket = ++lastTicket; }

    bool store(const QString &file, const QByteArray &bytes)
    {
        changedHere();
        if (!writeAtomically(path(file), bytes))
            return false;
        Signature sig;
        if (!statFile(path(file), &sig))
            return false;
        reported.insert(file, sig);
        return load(file, sig, {});
    }

    // Rewrites the card of the entry with `change` applied to what it holds now.
    bool edit(Entry &entry, const std::function<void(vcard::Fields &)> &change)
    {
        const QString file = fileById.value(entry.id);
        QByteArray text;
        vcard::Card card;
        if (!readCard(file, entry.sig, &text, &card))
            return false;
        vcard::Fields fields = vcard::read(card);
        change(fields);
        return store(file, vcard::rewrite(text, card, fields, QDateTime::currentDateTimeUtc()));
    }

    QList<ChangeCallback> callbackList() const
    {
        QMutexLocker locker(&lock);
        return callbacks.values();
    }

    void runCallbacks() const
    {
        for (const ChangeCallback &callback : callbackList()) {
            if (callback)
                callback();
        }
    }

    // ---- watching (GUI thread) ----

    void startWatching(const std::weak_ptr<Impl> &self)
    {
        watcher = new QFileSystemWatcher(watchHost);
        settle = new QTimer(watchHost);
        settle->setSingleShot(true);
        settle->setInterval(options.settleMs);
        QObject::connect(settle, &QTimer::timeout, watchHost, [self] {
            if (const auto d = self.lock())
                d->checkOutsideChanges(self);
        });
        const auto restart = [self] {
            if (const auto d = self.lock())
                d->settle->start();
        };
        QObject::connect(watcher, &QFileSystemWatcher::directoryChanged, watchHost, restart);
        QObject::connect(watcher, &QFileSystemWatcher::fileChanged, watchHost, restart);
        watcher->addPath(folder);
        // Each card's own watch costs a system call or two on this thread: for a big book, listing it and
        // asking for the watches would hold the first window back by tens of milliseconds. The names are
        // listed on a worker and watched a batch at a time.
        dispatch_global_async([self] {
            if (const auto d = self.lock())
                watchOnGuiThread(self, d->listCards(), false);
        });
    }

    // Hands the files to watch (and whether the callbacks have a change to tell) to the GUI thread.
    static void watchOnGuiThread(const std::weak_ptr<Impl> &self, const QStringList &files, bool changed)
    {
        dispatch_main_async([self, files, changed] {
            const auto impl = self.lock();
            // The host goes with the store, on this thread: without it the watcher is gone too.
            if (!impl || !impl->watchHost)
                return;
            impl->watchFiles(self, files);
            if (!changed)
                return;
            impl->runCallbacks();
        });
    }

    // Files are watched one by one too: a program that writes a card in place changes no directory entry.
    // Past the bound the watches already held are kept and only gone files give up theirs: a check
    // that found nothing new then costs no watch calls (each is a system call on the GUI thread, and a
    // book of 10,000 cards would otherwise trade one subset of watches for another on every check).
    // Full paths are made only for the watches: a large book has several times more cards than those.
    void watchFiles(const std::weak_ptr<Impl> &self, const QStringList &files)
    {
        const QStringList held = watcher->files();
        QSet<QString> kept; // by file name
        QStringList stale;
        if (!held.isEmpty()) {
            const QSet<QString> present(files.cbegin(), files.cend());
            const qsizetype prefix = folder.size() + 1;
            for (const QString &full : held) {
                const QString file = full.mid(prefix);
                if (present.contains(file))
                    kept.insert(file);
                else
                    stale.append(full);
            }
        }
        if (!stale.isEmpty())
            watcher->removePaths(stale);
        QStringList added;
        for (const QString &file : files) {
            if (kept.size() + added.size() >= kMaxFileWatches)
                break;
            if (!kept.contains(file))
                added.append(path(file));
        }
        // The newest listing replaces what an earlier one left to watch, for the batches already on their way.
        unwatched = std::move(added);
        if (!batchPending)
            watchSomeFiles(self);
    }

    void watchSomeFiles(const std::weak_ptr<Impl> &self)
    {
        batchPending = false;
        const qsizetype batch = std::min<qsizetype>(unwatched.size(), kFileWatchBatch);
        if (batch > 0) {
            watcher->addPaths(unwatched.mid(0, batch));
            unwatched.remove(0, batch);
        }
        watchedCards = int(watcher->files().size());
        if (unwatched.isEmpty())
            return;
        batchPending = true;
        QTimer::singleShot(0, watchHost, [self] {
            if (const auto d = self.lock())
                d->watchSomeFiles(self);
        });
    }

    // From the GUI thread: the folder is read again on a worker, and what changed reported back here.
    // One check at a time; a burst during a check asks for one more after it.
    void checkOutsideChanges(const std::weak_ptr<Impl> &self)
    {
        if (checking.exchange(true)) {
            checkAgain = true;
            return;
        }
        dispatch_global_async([self] {
            const auto d = self.lock();
            if (!d)
                return;
            const QHash<QString, Signature> present = d->refresh();
            bool changed = false;
            QStringList files;
            {
                QMutexLocker locker(&d->lock);
                // Without access the callbacks have nothing to tell.
                changed = present != d->reported && d->ready();
                d->reported = present;
                files = present.keys();
            }
            d->checking = false;
            if (d->checkAgain.exchange(false))
                dispatch_main_async([self] {
                    const auto impl = self.lock();
                    if (impl && impl->watchHost)
                        impl->checkOutsideChanges(self);
                });
            watchOnGuiThread(self, files, changed);
        });
    }
};

VdirAddressBookStore::VdirAddressBookStore(const QString &folder)
    : VdirAddressBookStore(folder, Options {})
{
}

VdirAddressBookStore::VdirAddressBookStore(const QString &folder, Options options)
    : d(std::make_shared<Impl>())
{
    d->folder = QDir::cleanPath(folder);
    d->options = std::move(options);
    d->collator.setNumericMode(true);
    if (qgetenv("VOXLIN_ADDRESS_BOOK_ACCESS").trimmed().toLower() == "denied")
        d->access = Access::Denied;
    if (!ensureDir(d->folder))
        d->log(QStringLiteral("cannot create the folder %1").arg(d->folder));
    const std::weak_ptr<Impl> self = d;
    // The table is read ahead, and the folder watched, once the app's start has shown its window.
    starthold::afterRelease([self] {
        dispatch_global_async([self] {
            if (const auto impl = self.lock())
                impl->ensureTable();
        });
    });

    auto *app = QCoreApplication::instance();
    if (!d->options.watch || !app)
        return;
    // The watcher and its timer need an event loop: they live on the GUI thread whoever makes the store.
    d->watchHost = new QObject;
    d->watchHost->moveToThread(app->thread());
    starthold::afterRelease([self, app] {
        const auto start = [self] {
            if (const auto impl = self.lock())
                impl->startWatching(self);
        };
        const auto impl = self.lock();
        if (!impl)
            return;
        if (QThread::currentThread() == app->thread())
            start();
        else
            QMetaObject::invokeMethod(impl->watchHost, start, Qt::QueuedConnection);
    });
}

int VdirAddressBookStore::watchedCardCount() const
{
    return d->watchedCards;
}

VdirAddressBookStore::~VdirAddressBookStore()
{
    // A table read still running would log through the owner's sink after the owner has gone; one that
    // has not begun is not begun now, on the thread that lets the store go.
    d->closing = true;
    d->ensureTable();
    if (!d->watchHost)
        return;
    if (QThread::currentThread() == d->watchHost->thread())
        delete d->watchHost.data();
    else
        d->watchHost->deleteLater();
}

QString VdirAddressBookStore::defaultFolder()
{
    const QByteArray env = qgetenv("VOXLIN_ADDRESS_BOOK");
    if (!env.isEmpty())
        return QDir::cleanPath(QString::fromLocal8Bit(env));
    const QString setting = UserDefaults::standard()->value(QStringLiteral("addressBookFolder")).toString();
    if (!setting.isEmpty())
        return QDir::cleanPath(setting);
    return documentsDir() + QStringLiteral("/AddressBook");
}

QString VdirAddressBookStore::sideTableName()
{
    return kSideTable;
}

QString VdirAddressBookStore::folder() const
{
    return d->folder;
}

void VdirAddressBookStore::setAccess(Access access)
{
    d->access = access;
}

AddressBookStore::Access VdirAddressBookStore::authorizationStatus() const
{
    return d->access;
}

void VdirAddressBookStore::requestAccess(std::function<void(bool granted)> done)
{
    bool granted = false;
    {
        QMutexLocker locker(&d->lock);
        // The desktop asks no one: a book is granted unless refused, or unless its folder cannot be read.
        if (d->access == Access::NotDetermined)
            d->access = QDir(d->folder).isReadable() ? Access::Authorized : Access::Denied;
        granted = d->access == Access::Authorized;
    }
    if (done)
        done(granted);
}

QList<AddressBookPerson> VdirAddressBookStore::allPeople() const
{
    QList<AddressBookPerson> people;
    if (!d->ready())
        return people;
    d->refresh();
    QMutexLocker locker(&d->lock);
    QList<Entry *> sorted;
    sorted.reserve(d->entries.size());
    for (Entry &entry : d->entries) {
        if (!entry.sortKey) {
            const QString text = sortText(entry.fields.person);
            entry.sortKey = d->collator.sortKey(text);
            entry.named = !text.isEmpty();
            entry.letter = sortLetter(text, d->collator);
        }
        sorted.append(&entry);
    }
    // Persons without any name go last, as the phone lists them under "#".
    std::sort(sorted.begin(), sorted.end(), [](const Entry *a, const Entry *b) {
        if (a->named != b->named)
            return a->named;
        if (a->letter != b->letter)
            return a->letter < b->letter;
        const int order = a->sortKey->compare(*b->sortKey);
        return order != 0 ? order < 0 : a->id < b->id;
    });
    people.reserve(sorted.size());
    for (const Entry *entry : std::as_const(sorted))
        people.append(d->personOf(*entry));
    return people;
}

std::optional<AddressBookPerson> VdirAddressBookStore::personWithId(int recordId) const
{
    if (!d->ready())
        return std::nullopt;
    d->ensureScanned();
    QMutexLocker locker(&d->lock);
    const Entry *entry = d->entryOf(recordId);
    if (!entry)
        return std::nullopt;
    return d->personOf(*entry);
}

int VdirAddressBookStore::personCount() const
{
    if (!d->ready())
        return 0;
    d->refresh();
    QMutexLocker locker(&d->lock);
    return int(d->entries.size());
}

int VdirAddressBookStore::addPerson(const AddressBookPerson &person)
{
    int id = -1;
    {
        if (!d->ready())
            return -1;
        d->ensureScanned();
        QMutexLocker locker(&d->lock);
        vcard::Fields fields;
        fields.person = person;
        fields.uid = QUuid::createUuid().toString(QUuid::WithoutBraces);
        const QString file = fields.uid + QStringLiteral(".vcf");
        const QDateTime now = QDateTime::currentDateTimeUtc();
        d->changedHere();
        if (!d->writeAtomically(d->path(file), vcard::create(fields, now)))
            return -1;
        id = d->nextPersonId++;
        d->idRows.insert(file, IdRow { id, now, fields.uid });
        d->tableDirty = true;
        Signature sig;
        if (!statFile(d->path(file), &sig) || !d->load(file, sig, {}))
            return -1;
        d->reported.insert(file, sig);
        d->saveTable();
    }
    d->runCallbacks();
    return id;
}

bool VdirAddressBookStore::editPerson(const AddressBookPerson &opened, const AddressBookPerson &edited)
{
    {
        if (!d->ready())
            return false;
        d->ensureScanned();
        QMutexLocker locker(&d->lock);
        Entry *entry = d->entryOf(edited.recordId);
        if (!entry)
            return false;
        const QString file = d->fileById.value(edited.recordId);
        // The entry was checked against its file: the edit applies to the card as another program may
        // have written it a moment ago, before the folder's watch told us.
        const bool written = d->edit(*entry, [&](vcard::Fields &fields) {
            QStringList bothChanged;
            fields.person = mergeEdit(opened, edited, fields.person, &bothChanged);
            if (!bothChanged.isEmpty()) {
                d->log(QStringLiteral("%1: %2 changed by another program while the editor was open; the edit wins")
                           .arg(file, bothChanged.join(QStringLiteral(", "))));
            }
        });
        if (!written)
            return false;
    }
    d->runCallbacks();
    return true;
}

bool VdirAddressBookStore::removePerson(int recordId)
{
    {
        if (!d->ready())
            return false;
        d->ensureScanned();
        QMutexLocker locker(&d->lock);
        if (!d->entryOf(recordId))
            return false;
        const QString file = d->fileById.value(recordId);
        d->changedHere();
        if (!QFile::remove(d->path(file))) {
            d->log(QStringLiteral("cannot remove %1").arg(file));
            return false;
        }
        d->forget(file);
        d->reported.remove(file);
        d->idRows.remove(file);
        d->tableDirty = true;
        d->saveTable();
    }
    d->runCallbacks();
    return true;
}

QList<AddressBookGroup> VdirAddressBookStore::allGroups() const
{
    QList<AddressBookGroup> groups;
    if (!d->ready())
        return groups;
    d->refresh();
    QMutexLocker locker(&d->lock);
    QHash<QString, QList<int>> members;
    for (const Entry &entry : std::as_const(d->entries)) {
        for (const QString &category : entry.fields.categories)
            members[category].append(entry.id);
    }
    for (auto it = d->groups.cbegin(); it != d->groups.cend(); ++it) {
        QList<int> ids = members.value(it.value());
        std::sort(ids.begin(), ids.end());
        groups.append(AddressBookGroup { it.key(), it.value(), ids });
    }
    return groups;
}

int VdirAddressBookStore::addGroup(const QString &name)
{
    int id = -1;
    {
        const QString trimmed = name.trimmed();
        if (!d->ready() || trimmed.isEmpty())
            return -1;
        d->ensureScanned();
        QMutexLocker locker(&d->lock);
        // A group is a category name: asking for a name that exists answers that group.
        if (d->groupIds.contains(trimmed))
            return d->groupIds.value(trimmed);
        id = d->nextGroupId++;
        d->setGroup(id, trimmed);
        d->tableDirty = true;
        d->saveTable();
    }
    d->runCallbacks();
    return id;
}

namespace {

// Every card of the group with its categories changed by `change`; false when one cannot be written.
bool editMembers(
    VdirAddressBookStore::Impl &d, const QString &name, const std::function<void(QStringList &)> &change)
{
    bool ok = true;
    for (const int id : d.fileById.keys()) {
        Entry *entry = d.entryOf(id);
        if (entry && entry->fields.categories.contains(name))
            ok = d.edit(*entry, [&](vcard::Fields &fields) { change(fields.categories); }) && ok;
    }
    return ok;
}

} // namespace

bool VdirAddressBookStore::removeGroup(int groupId)
{
    {
        if (!d->ready())
            return false;
        d->refresh();
        QMutexLocker locker(&d->lock);
        const QString name = d->groups.value(groupId);
        if (name.isEmpty())
            return false;
        if (!editMembers(*d, name, [&](QStringList &categories) { categories.removeAll(name); }))
            return false;
        d->dropGroup(groupId);
        d->tableDirty = true;
        d->saveTable();
    }
    d->runCallbacks();
    return true;
}

bool VdirAddressBookStore::renameGroup(int groupId, const QString &name)
{
    {
        const QString trimmed = name.trimmed();
        if (!d->ready() || trimmed.isEmpty())
            return false;
        d->refresh();
        QMutexLocker locker(&d->lock);
        const QString old = d->groups.value(groupId);
        // Two groups of one name would be one category on the cards.
        if (old.isEmpty() || (trimmed != old && d->groupIds.contains(trimmed)))
            return false;
        // Named first, so that the rewritten cards find their category known.
        d->setGroup(groupId, trimmed);
        d->tableDirty = true;
        if (!editMembers(*d, old,
                [&](QStringList &categories) { categories.replace(categories.indexOf(old), trimmed); }))
            return false;
        d->saveTable();
    }
    d->runCallbacks();
    return true;
}

bool VdirAddressBookStore::addMember(int groupId, int personId)
{
    return changeMembership(groupId, personId, true);
}

bool VdirAddressBookStore::removeMember(int groupId, int personId)
{
    return changeMembership(groupId, personId, false);
}

bool VdirAddressBookStore::changeMembership(int groupId, int personId, bool join)
{
    {
        if (!d->ready())
            return false;
        d->ensureScanned();
        QMutexLocker locker(&d->lock);
        const QString name = d->groups.value(groupId);
        Entry *entry = d->entryOf(personId);
        if (name.isEmpty() || !entry)
            return false;
        const bool member = entry->fields.categories.contains(name);
        // Joining twice is no error; leaving a group one is not in is.
        if (member == join)
            return join;
        const bool written = d->edit(*entry, [&](vcard::Fields &fields) {
            if (join)
                fields.categories.append(name);
            else
                fields.categories.removeAll(name);
        });
        if (!written)
            return false;
    }
    d->runCallbacks();
    return true;
}

QList<int> VdirAddressBookStore::groupIdsOfPerson(int personId) const
{
    QList<int> ids;
    if (!d->ready())
        return ids;
    d->ensureScanned();
    QMutexLocker locker(&d->lock);
    const Entry *entry = d->entryOf(personId);
    if (!entry)
        return ids;
    for (auto it = d->groups.cbegin(); it != d->groups.cend(); ++it) {
        if (entry->fields.categories.contains(it.value()))
            ids.append(it.key());
    }
    return ids;
}

AddressBookStore::CallbackId VdirAddressBookStore::addChangeCallback(ChangeCallback callback)
{
    QMutexLocker locker(&d->lock);
    const CallbackId id = d->nextCallbackId++;
    d->callbacks.insert(id, std::move(callback));
    return id;
}

void VdirAddressBookStore::removeChangeCallback(CallbackId id)
{
    QMutexLocker locker(&d->lock);
    d->callbacks.remove(id);
}

} // namespace platform
