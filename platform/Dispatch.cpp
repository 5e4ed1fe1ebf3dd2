#include "platform/Dispatch.h"

#include <QCoreApplication>
#include <QSemaphore>
#include <QThreadPool>

#include <future>
#include <thread>

#include "platform/SessionScope.h"

namespace platform {

bool isMainThread()
{
    QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

void dispatch_main_async(Task task)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return;
    QMetaObject::invokeMethod(app, std::move(task), Qt::QueuedConnection);
}

void dispatch_main_async(const QPointer<QObject> &context, Task task)
{
    if (!context)
        return;
    // Posted to the application rather than to the receiver: posting to an object another thread may be
    // deleting is not safe, reading a QPointer on the receiver's own thread is.
    dispatch_main_async([context, task = std::move(task)] {
        if (context)
            task();
    });
}

namespace {

// Runs the tasks posted to it at the lowest priority, in their order.
class LateTasks : public QObject
{
public:
    struct Posted : QEvent
    {
        explicit Posted(Task task)
            : QEvent(type())
            , task(std::move(task))
        {
        }
        static QEvent::Type type()
        {
            static const auto registered = QEvent::Type(QEvent::registerEventType());
            return registered;
        }
        Task task;
    };
    using QObject::QObject;

protected:
    void customEvent(QEvent *event) override
    {
        if (event->type() == Posted::type())
            static_cast<Posted *>(event)->task();
    }
};

} // namespace

void dispatch_main_after_pending(Task task)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return;
    if (!isMainThread()) {
        dispatch_main_async([task = std::move(task)]() mutable { dispatch_main_after_pending(std::move(task)); });
        return;
    }
    // A child of the application: gone with it, and made again for the next one.
    static QPointer<LateTasks> late;
    if (!late)
        late = new LateTasks(app);
    QCoreApplication::postEvent(late, new LateTasks::Posted(std::move(task)), Qt::LowEventPriority);
}

namespace {

// One waiting dispatch_main_sync call. The GUI thread runs the task only while the caller still waits,
// so a caller released by the shutdown never has its task (and the locals it refers to) run later.
struct SyncCall
{
    enum class State { Pending, Running, Done, Abandoned };
    State state = State::Pending;
};

std::mutex g_syncMutex;
std::condition_variable g_syncCv;
bool g_shuttingDown = false;

} // namespace

void dispatch_main_sync(const Task &task)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || isMainThread()) {
        task();
        return;
    }
    auto call = std::make_shared<SyncCall>();
    {
        std::lock_guard lock(g_syncMutex);
        if (g_shuttingDown)
            return;
    }
    QMetaObject::invokeMethod(
        app,
        [call, &task] {
            {
                std::lock_guard lock(g_syncMutex);
                if (call->state != SyncCall::State::Pending)
                    return;
                call->state = SyncCall::State::Running;
            }
            task();
            {
                std::lock_guard lock(g_syncMutex);
                call->state = SyncCall::State::Done;
            }
            g_syncCv.notify_all();
        },
        Qt::QueuedConnection);
    std::unique_lock lock(g_syncMutex);
    g_syncCv.wait(lock, [&] {
        if (call->state == SyncCall::State::Pending && g_shuttingDown)
            call->state = SyncCall::State::Abandoned;
        return call->state == SyncCall::State::Done || call->state == SyncCall::State::Abandoned;
    });
}

void beginShutdown()
{
    {
        std::lock_guard lock(g_syncMutex);
        g_shuttingDown = true;
    }
    g_syncCv.notify_all();
}

bool isShuttingDown()
{
    std::lock_guard lock(g_syncMutex);
    return g_shuttingDown;
}

void resetShutdownForTesting()
{
    std::lock_guard lock(g_syncMutex);
    g_shuttingDown = false;
}

namespace {

// The app's workers block: on the network, on the database queue, on dispatch_main_sync. Qt's own
// global pool must stay free of them, because the GUI thread waits on it while it paints (the raster
// engine splits fills and image conversions into pool tasks): with every pool thread waiting for the
// GUI thread and the GUI thread waiting for the pool, a loaded two-core machine deadlocked at the first
// picture drawn. Like the system's global queues, this pool grows past the core count, since most of
// its tasks wait rather than compute.
QThreadPool *globalQueuePool()
{
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        p->setObjectName(QStringLiteral("voxlin.global"));
        p->setMaxThreadCount(qMax(16, 4 * QThread::idealThreadCount()));
        return p;
    }();
    return pool;
}

} // namespace

void dispatch_global_async(Task task)
{
    // The work speaks for the session it was handed over in, however late it runs.
    globalQueuePool()->start(SessionScope::carried(std::move(task)));
}

bool waitForGlobalQueue(int timeoutMs)
{
    return globalQueuePool()->waitForDone(timeoutMs);
}

namespace {

std::mutex g_retiredMutex;
std::condition_variable g_retiredCv;
int g_retiredRunning = 0;

} // namespace

void SerialQueue::retire(std::unique_ptr<SerialQueue> queue)
{
    if (!queue)
        return;
    {
        std::lock_guard lock(g_retiredMutex);
        ++g_retiredRunning;
    }
    // The queue's destructor drains and joins; a detached thread does it so that nobody waits here.
    std::thread([queue = std::move(queue)]() mutable {
        queue.reset();
        {
            std::lock_guard lock(g_retiredMutex);
            --g_retiredRunning;
        }
        g_retiredCv.notify_all();
    }).detach();
}

bool SerialQueue::joinRetired(int timeoutMs)
{
    std::unique_lock lock(g_retiredMutex);
    return g_retiredCv.wait_for(
        lock, std::chrono::milliseconds(timeoutMs), [] { return g_retiredRunning == 0; });
}

SerialQueue::SerialQueue(const QString &label)
    : m_label(label)
{
    m_thread = QThread::create([this] { run(); });
    m_thread->setObjectName(label);
    m_thread->start();
}

SerialQueue::~SerialQueue()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_cv.notify_all();
    m_thread->wait();
    delete m_thread;
}

void SerialQueue::async(Task task)
{
    enqueue(SessionScope::carried(std::move(task)));
}

bool SerialQueue::waitForQueued(int timeoutMs)
{
    auto through = std::make_shared<QSemaphore>();
    async([through] { through->release(); });
    return through->tryAcquire(1, timeoutMs);
}

bool SerialQueue::enqueue(Task task)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping)
            return false;
        m_tasks.push_back(std::move(task));
    }
    m_cv.notify_one();
    return true;
}

void SerialQueue::sync(const Task &task)
{
    if (isCurrent()) {
        task();
        return;
    }
    std::promise<void> done;
    const bool queued = enqueue([&] {
        task();
        done.set_value();
    });
    if (!queued) {
        task();
        return;
    }
    done.get_future().wait();
}

bool SerialQueue::isCurrent() const
{
    return QThread::currentThread() == m_thread;
}

void SerialQueue::run()
{
    for (;;) {
        Task task;
        {
            std::unique_lock lock(m_mutex);
            m_cv.wait(lock, [this] { return m_stopping || !m_tasks.empty(); });
            // Drain what was queued before shutdown so that no write is lost.
            if (m_tasks.empty())
                return;
            task = std::move(m_tasks.front());
            m_tasks.pop_front();
        }
        task();
    }
}

} // namespace platform
