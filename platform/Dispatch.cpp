#include "platform/Dispatch.h"

#include <QCoreApplication>
#include <QThreadPool>

#include <future>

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

void dispatch_main_sync(const Task &task)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || isMainThread()) {
        task();
        return;
    }
    QMetaObject::invokeMethod(app, task, Qt::BlockingQueuedConnection);
}

void dispatch_global_async(Task task)
{
    QThreadPool::globalInstance()->start(std::move(task));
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
    enqueue(std::move(task));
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
