#pragma once

#include <QPointer>
#include <QThread>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace platform {

using Task = std::function<void()>;

bool isMainThread();

// Queues the task to the GUI thread's event loop.
void dispatch_main_async(Task task);
// Queues the task to the GUI thread's event loop for a receiver living there: it runs only if the
// receiver is still there when its turn comes, so a screen closed meanwhile is never called. Asked on
// the GUI thread at run time; a worker that may outlive the receiver passes the QPointer it was given
// on the GUI thread rather than a raw pointer.
void dispatch_main_async(const QPointer<QObject> &context, Task task);
// Queues the task to the GUI thread's event loop behind every event posted there so far, the low-priority
// ones included: a window's repaint asked for before is painted first.
void dispatch_main_after_pending(Task task);
// Runs the task on the GUI thread and waits for it; runs inline when already there, so it cannot
// deadlock when called from the GUI thread itself. Once the application is shutting down (see
// beginShutdown) the GUI thread may be waiting for the caller, so the call returns at once and a task
// that has not started yet never runs.
void dispatch_main_sync(const Task &task);
// Marks the application as shutting down: waiting dispatch_main_sync callers are released and later
// ones return at once. The app's exit path calls it when the event loop ends.
void beginShutdown();
bool isShuttingDown();
// Undoes beginShutdown for the next test.
void resetShutdownForTesting();
// Runs the task on the shared worker pool.
void dispatch_global_async(Task task);
// Waits up to timeoutMs for every task of the shared worker pool to finish; true when none runs.
bool waitForGlobalQueue(int timeoutMs);

// A private serial queue: tasks run one at a time, in order, on one thread of its own.
class SerialQueue
{
public:
    explicit SerialQueue(const QString &label);
    ~SerialQueue();
    SerialQueue(const SerialQueue &) = delete;
    SerialQueue &operator=(const SerialQueue &) = delete;

    void async(Task task);
    // Runs the task on the queue and waits; inline when called from the queue's own thread.
    void sync(const Task &task);
    bool isCurrent() const;
    const QString &label() const { return m_label; }
    // Waits up to timeoutMs for the tasks queued so far; true when they are through.
    bool waitForQueued(int timeoutMs);

    // Lets the queue finish what it holds on its own thread without the caller waiting for it (a screen
    // closing on the GUI thread must not wait for a request its worker runs); no task is accepted any
    // more. joinRetired waits, up to the given time, for every retired queue to end.
    static void retire(std::unique_ptr<SerialQueue> queue);
    static bool joinRetired(int timeoutMs);

private:
    bool enqueue(Task task);
    void run();

    QString m_label;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<Task> m_tasks;
    bool m_stopping = false;
    QThread *m_thread = nullptr;
};

} // namespace platform
