/*
 * Provides the process's monotonic clock in milliseconds, fit for deadlines but not for the time
 * of day.
 */
#include "sip/stack/pjlib/StackClock.h"

#include <chrono>

namespace {

class SteadyStackClock : public StackClock
{
public:
    std::int64_t nowMs() const override
    {
        using namespace std::chrono;
        return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    }
};

} // namespace

StackClock *StackClock::steady()
{
    // Built once, on first use; callers must not delete it.
    static SteadyStackClock clock;
    return &clock;
}
