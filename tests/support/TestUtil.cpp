#include "support/TestUtil.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QEvent>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QTimer>

#include <optional>
#include <vector>

#include "platform/gui/AddressBookStore.h"
#include "platform/Dispatch.h"
#include "platform/Paths.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace testutil {

bool waitUntil(const std::function<bool()> &pred, int timeoutMs)
{
    if (pred())
        return true;
    QDeadlineTimer deadline(timeoutMs);
    // Between looks the thread sleeps in its event loop instead of spinning: a spinning waiter takes the
    // core that the service, the peer process or the worker it waits for needs. Work done on other
    // threads often shows only in shared state, with no event for this thread, so a one-millisecond tick
    // wakes the loop to look again. A thread without an event loop can only poll.
    std::optional<QTimer> tick;
    if (QAbstractEventDispatcher::instance()) {
        tick.emplace();
        tick->setTimerType(Qt::PreciseTimer);
        tick->start(1);
    }
    for (;;) {
        // Everything ready runs before each look, events posted by those events included, so a
        // reaction queued behind the awaited event has happened once the wait is over.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::sendPostedEvents();
        if (pred())
            return true;
        if (deadline.hasExpired())
            return false;
        if (tick)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        else
            QThread::yieldCurrentThread();
    }
}

int bindLoopbackPort(bool listen, unsigned *port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in where {};
    where.sin_family = AF_INET;
    where.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof where;
    ::bind(fd, reinterpret_cast<sockaddr *>(&where), sizeof where);
    if (listen)
        ::listen(fd, 1);
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&where), &len);
    *port = ntohs(where.sin_port);
    return fd;
}

namespace {
std::vector<std::function<void()>> &resets()
{
    static std::vector<std::function<void()>> all;
    return all;
}
} // namespace

void resetBeforeEachTest(std::function<void()> reset)
{
    resets().push_back(std::move(reset));
}

void settleQueuedWork()
{
    // The book's writes first: what they bring into memory rebuilds lists on the shared pool.
    for (int waited = 0; !platform::AddressBookStore::waitForWrites(10) && waited < 10000; waited += 10)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    for (int waited = 0; !platform::waitForGlobalQueue(10) && waited < 10000; waited += 10)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void runResetsBeforeTest()
{
    for (const auto &reset : resets())
        reset();
}

QString homeDir()
{
    return platform::homeDir();
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

NoonClock::NoonClock()
    : m_loop(platform::TimerSource::instance())
{
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(m_loop->nowMs());
    m_day = now.date();
    m_shiftMs = QDateTime(m_day, QTime(12, 0)).toMSecsSinceEpoch() - now.toMSecsSinceEpoch();
    platform::TimerSource::setInstance(this);
}

NoonClock::~NoonClock()
{
    platform::TimerSource::setInstance(m_loop);
}

std::int64_t NoonClock::nowMs() const
{
    return m_loop->nowMs() + m_shiftMs;
}

platform::TimerSource::TimerId NoonClock::start(std::int64_t delayMs, std::function<void()> fn)
{
    return m_loop->start(delayMs, std::move(fn));
}

void NoonClock::cancel(TimerId id)
{
    m_loop->cancel(id);
}

} // namespace testutil
