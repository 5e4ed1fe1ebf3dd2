#pragma once

// How long threads were ready to run but had no core: the kernel's per-thread scheduler statistics
// (/proc/<pid>/task/<tid>/schedstat, "run-ns wait-ns slices"). A check that bounds wall time uses it to
// tell a program that stalls from a machine that is busy with other work.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <dirent.h>
#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

namespace testutil {

// One thread's wait read again and again from a file kept open: a look costs one read, where opening the
// file each time cost tens of microseconds, too much for a probe that looks fifty times a second.
class ThreadRunQueueWait
{
public:
    ThreadRunQueueWait(pid_t pid, pid_t tid)
    {
        char path[64];
        std::snprintf(path, sizeof path, "/proc/%d/task/%d/schedstat", int(pid), int(tid));
        m_fd = open(path, O_RDONLY | O_CLOEXEC);
    }
    ~ThreadRunQueueWait()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    ThreadRunQueueWait(const ThreadRunQueueWait &) = delete;
    ThreadRunQueueWait &operator=(const ThreadRunQueueWait &) = delete;

    // The thread's wait so far, in nanoseconds; 0 when the kernel keeps no statistics.
    std::int64_t ns() const
    {
        char text[96];
        const ssize_t length = m_fd >= 0 ? pread(m_fd, text, sizeof text - 1, 0) : -1;
        if (length <= 0)
            return 0;
        text[length] = 0;
        long long run = 0, wait = 0;
        return std::sscanf(text, "%lld %lld", &run, &wait) == 2 ? std::int64_t(wait) : 0;
    }

private:
    int m_fd = -1;
};

// One look at a thread's wait, for a caller that looks at each thread once.
inline std::int64_t threadRunQueueWaitNs(pid_t pid, pid_t tid)
{
    return ThreadRunQueueWait(pid, tid).ns();
}

// Calls visit(tid) for every thread of the process.
template <typename Visit> void forEachThread(pid_t pid, Visit visit)
{
    char path[48];
    std::snprintf(path, sizeof path, "/proc/%d/task", int(pid));
    DIR *tasks = opendir(path);
    if (!tasks)
        return;
    while (dirent *entry = readdir(tasks)) {
        const int tid = std::atoi(entry->d_name);
        if (tid > 0)
            visit(pid_t(tid));
    }
    closedir(tasks);
}

} // namespace testutil
