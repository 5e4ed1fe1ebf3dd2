#pragma once

// The tests' voxlin-sip-peer process: waits run the event loop, and a line that never comes is a
// test failure.
#include <gtest/gtest.h>

#include "support/HangWatchdog.h"
#include "support/PeerProcessLines.h"
#include "support/TestUtil.h"

#ifndef VOXLIN_SIP_PEER
#error "link the test target with voxlin-sip-peer and define VOXLIN_SIP_PEER"
#endif

class PeerProcess
{
public:
    PeerProcess(const std::string &server, const std::string &user, const std::string &password,
        const std::string &display)
        : m_peer(QStringLiteral(VOXLIN_SIP_PEER),
            { QString::fromStdString(server), QString::fromStdString(user), QString::fromStdString(password),
                QString::fromStdString(display) },
            [](const std::function<bool()> &pred, int ms) { return testutil::waitUntil(pred, ms); })
    {
    }
    void send(const std::string &command) { m_peer.send(command); }
    // Waits for the next line starting with prefix after the ones already consumed; returns it.
    std::string next(const std::string &prefix, int timeoutMs = 30000)
    {
        const std::string found = m_peer.next(prefix, timeoutMs);
        if (found.empty()) {
            ADD_FAILURE() << "no \"" << prefix << "\" line; the peer's last lines:\n" << m_peer.recentLines(20);
            // A peer still running may be stuck rather than slow: its stacks say which.
            if (const qint64 pid = m_peer.processId(); pid > 0) {
                std::fprintf(stderr, "the peer still runs; its threads' stacks:\n");
                testutil::HangWatchdog::printStacksOf(pid);
            }
        }
        return found;
    }
    bool saw(const std::string &line) { return m_peer.saw(line); }
    // For the tests that stop the peer dead, as a process frozen or a network gone.
    qint64 processId() const { return m_peer.processId(); }

private:
    PeerProcessLines m_peer;
};
