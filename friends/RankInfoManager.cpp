/*
 * Keeps a property list that maps a day text to a map of event number to value; a change reads the
 * whole file, edits the map and writes it back under the file lock. Throttled events first pass a
 * check against a time kept in UserInfoManager, then take the same path. An upload sends a copy of
 * the file and, once accepted, subtracts what was sent. The throttle and upload locks are taken
 * before the file lock, never after it.
 */
#include "friends/RankInfoManager.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>

#include "core/CommonHelpers.h"
#include "core/GrowUpScramble.h"
#include "core/MyLog.h"
#include "core/UserInfoManager.h"
#include "core/WebApi.h"
#include "core/WebApiEndpoints.h"
#include "platform/PropertyList.h"
#include "platform/TimerSource.h"

namespace {

// Events whose value is a count; the others hold an id (a download's id counts one up when it finishes).
bool isCountEvent(int event)
{
    // Leans on the order of the enum: 0 to 6 are counts, so an event added outside that range is
    // handled as an id by removeSent.
    return event >= RankInfoManager::kEventLoadContacts && event <= RankInfoManager::kEventFavouriteRemoved;
}

QString eventKey(int event)
{
    return QString::number(event);
}

qint64 storedSecs(const QString &text)
{
    // An empty or non-numeric text gives 0, which the callers take as "no time stored yet" and let
    // the event or the upload through.
    return text.toLongLong();
}

} // namespace

RankInfoManager *RankInfoManager::sharedInstance()
{
    // Made on first use and never deleted. The constructor already reads the counter file, so the
    // first call does disk work.
    static RankInfoManager *manager = new RankInfoManager;
    return manager;
}

RankInfoManager::RankInfoManager()
{
    initRankInfo();
}

qint64 RankInfoManager::nowSecs()
{
    return platform::TimerSource::instance()->nowMs() / 1000;
}

QString RankInfoManager::counterFilePath()
{
    return caches_dir() + QStringLiteral("/RankWork/RankIcon");
}

QString RankInfoManager::dayText(qint64 secsSinceEpoch)
{
    const QDate day = QDateTime::fromSecsSinceEpoch(secsSinceEpoch).date();
    return QString::asprintf("%02d-%02d-%02d", day.year(), day.month(), day.day());
}

QVariantMap RankInfoManager::readFile() const
{
    return platform::PropertyList::read(counterFilePath()).value_or(QVariantMap());
}

bool RankInfoManager::writeFile(const QVariantMap &counters) const
{
    if (platform::PropertyList::write(counterFilePath(), counters))
        return true;
    MyLog::sharedInstance()->printLogMsg(
        QStringLiteral("rank counters: cannot write %1").arg(counterFilePath()));
    return false;
}

void RankInfoManager::initRankInfo()
{
    QMutexLocker lock(&m_fileLock);
    QVariantMap counters = readFile();
    const QString today = dayText(nowSecs());
    // An existing entry is left as it is, so a restart on the same day keeps its counts.
    if (counters.contains(today))
        return;
    counters.insert(today, QVariantMap());
    writeFile(counters);
}

void RankInfoManager::changeToday(int event, const std::function<qint64(qint64 current)> &change)
{
    QMutexLocker lock(&m_fileLock);
    QVariantMap counters = readFile();
    const QString today = dayText(nowSecs());
    // A day that began while the app ran has no entry yet; it is made here so the event is not lost.
    QVariantMap day = counters.value(today).toMap();
    // An event without a value reads as 0, so the first count of a day stores 1. The change runs
    // with the file lock held and must not call a method that takes it.
    day.insert(eventKey(event), change(day.value(eventKey(event)).toLongLong()));
    counters.insert(today, day);
    writeFile(counters);
}

void RankInfoManager::addEventNormal(int event)
{
    changeToday(event, [](qint64 current) { return current + 1; });
}

void RankInfoManager::addEventThemeID(int event, int themeId)
{
    changeToday(event, [themeId](qint64) { return qint64(themeId); });
}

void RankInfoManager::addEventDial(int event)
{
    auto *settings = UserInfoManager::sharedInstance();
    addThrottled(
        event, kDialIntervalSecs, [settings] { return settings->getRankDialDate(); },
        [settings](const QString &now) { settings->setRankDialDate(now); });
}

void RankInfoManager::addEventLogin(int event)
{
    auto *settings = UserInfoManager::sharedInstance();
    addThrottled(
        event, kLoginIntervalSecs, [settings] { return settings->getRankLoginDate(); },
        [settings](const QString &now) { settings->setRankLoginDate(now); });
}

void RankInfoManager::addThrottled(int event, qint64 interval, const std::function<QString()> &last,
    const std::function<void(const QString &)> &store)
{
    QMutexLocker lock(&m_throttleLock);
    const qint64 now = nowSecs();
    const qint64 previous = storedSecs(last());
    // With the 300 s dial interval and a stored time of 800, a call at 1000 is dropped and one at
    // 1100 counts. A dropped call does not move the stored time.
    if (previous != 0 && now - previous < interval)
        return;
    // The time counts as taken even when the count itself is lost.
    store(QString::number(now));
    addEventNormal(event);
}

void RankInfoManager::addEventLoadContacts(int event)
{
    auto *settings = UserInfoManager::sharedInstance();
    // The flag is tested and set under one lock, so two threads loading contacts together cannot
    // both count.
    QMutexLocker lock(&m_throttleLock);
    if (settings->getRankSystemContacts())
        return;
    settings->saveRankSystemContacts(1);
    addEventNormal(event);
}

void RankInfoManager::removeSent(const QVariantMap &sent)
{
    QMutexLocker lock(&m_fileLock);
    QVariantMap counters = readFile();
    for (auto day = sent.constBegin(); day != sent.constEnd(); ++day) {
        QVariantMap current = counters.value(day.key()).toMap();
        const QVariantMap values = day.value().toMap();
        for (auto value = values.constBegin(); value != values.constEnd(); ++value) {
            if (!current.contains(value.key()))
                continue;
            const qint64 now = current.value(value.key()).toLongLong();
            const qint64 was = value.value().toLongLong();
            // Sent 5 and still 5: the entry goes. Sent 5 and now 8: a count keeps 3 for the next
            // upload, while an id that changed meanwhile stays whole because it is a newer choice.
            if (now == was)
                current.remove(value.key());
            else if (isCountEvent(value.key().toInt()) && now > was)
                current.insert(value.key(), now - was);
        }
        // A day left without values is dropped, today included; changeToday makes today's entry
        // again when needed.
        if (current.isEmpty())
            counters.remove(day.key());
        else
            counters.insert(day.key(), current);
    }
    writeFile(counters);
}

int RankInfoManager::uploadMyRankInfo(QString *out)
{
    RankInfoManager *self = sharedInstance();
    QMutexLocker uploading(&self->m_uploadLock);
    auto *settings = UserInfoManager::sharedInstance();
    const qint64 now = nowSecs();
    const qint64 last = storedSecs(settings->getRankInfoDate());
    if (last != 0 && now - last < kUploadIntervalSecs)
        return 0;

    QVariantMap sent;
    {
        QMutexLocker lock(&self->m_fileLock);
        sent = self->readFile();
    }
    if (sent.isEmpty())
        return 0;
    const QByteArray json = QJsonDocument(QJsonObject::fromVariantMap(sent)).toJson(QJsonDocument::Compact);
    QString reply;
    // The file lock is not held while the request runs: events keep being counted meanwhile.
    const bool accepted = uploadGrowUpData(growup_encode(json), &reply);
    if (out)
        *out = reply;
    // A refused upload leaves both the stored time and the file alone, so the next call may send
    // the same values at once.
    if (!accepted)
        return 0;
    // This is the time taken before the request, so the hour runs from the start of the upload.
    settings->setRankInfoDate(QString::number(now));
    self->removeSent(sent);
    return 1;
}

std::optional<QVariantMap> RankInfoManager::rankInfoFromReply(const QString &reply)
{
    const auto parsed = parseApiReply(reply);
    if (!parsed)
        return std::nullopt;
    // A missing key reads as an empty text, so one test covers both absent and empty.
    if (parsed->value(QStringLiteral("rankname")).toString().isEmpty()
        || parsed->value(QStringLiteral("rankmsg")).toString().isEmpty())
        return std::nullopt;
    return parsed;
}
