#pragma once

// Runs a call on a worker thread and tells which GUI-only function it reached there. While it runs, a
// violation throws instead of stopping the process, so the GUI-only function ends at its check and
// touches nothing off its thread.
#include <string>
#include <thread>

#include "platform/GuiThread.h"

namespace testutil {

struct GuiThreadViolation
{
    std::string function;
};

// The function named by the first violation, or empty when the call reached none.
template<typename Call>
std::string guiThreadViolationOnWorker(Call call)
{
    platform::setGuiThreadViolationHandler([](const char *function) { throw GuiThreadViolation { function }; });
    std::string reported;
    std::thread worker([&] {
        try {
            call();
        } catch (const GuiThreadViolation &violation) {
            reported = violation.function;
        }
    });
    worker.join();
    platform::setGuiThreadViolationHandler(nullptr);
    return reported;
}

} // namespace testutil
