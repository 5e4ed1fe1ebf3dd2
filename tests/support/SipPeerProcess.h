#pragma once

// The tests' voxlin-sip-peer process: waits run the event loop, and a line that never comes is a
// test failure.
#include <gtest/gtest.h>

#include "support/PeerLineFailure.h"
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
        if (found.empty())
            failForMissingLine(m_peer, prefix);
        return found;
    }
    bool saw(const std::string &line) { return m_peer.saw(line); }
    // For the tests that stop the peer dead, as a process frozen or a network gone.
    qint64 processId() const { return m_peer.processId(); }

private:
    PeerProcessLines m_peer;
};
