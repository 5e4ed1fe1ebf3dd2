#pragma once

// The test failure for a line a peer process never said: its last lines and, while it still runs, every
// thread's stack, since a peer still running may be stuck rather than slow.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "support/HangWatchdog.h"
#include "support/PeerProcessLines.h"

inline void failForMissingLine(const PeerProcessLines &lines, const std::string &prefix, std::size_t shown = 20)
{
    ADD_FAILURE() << "no \"" << prefix << "\" line; the peer's last lines:\n" << lines.recentLines(shown);
    if (const qint64 pid = lines.processId(); pid > 0) {
        std::fprintf(stderr, "the peer still runs; its threads' stacks:\n");
        testutil::HangWatchdog::printStacksOf(pid);
    }
}
