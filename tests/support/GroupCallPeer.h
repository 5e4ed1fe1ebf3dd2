#pragma once

// One voxlin-groupcall-peer process (the app offscreen, signed in, driven by line commands; see its
// source for the commands and the lines it prints) for tests that put app processes into a group call.
// A line that never comes is a failure.
#include <gtest/gtest.h>

#include <QProcessEnvironment>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "support/PeerLineFailure.h"
#include "support/PeerProcessLines.h"
#include "support/TestUtil.h"

#ifndef VOXLIN_GROUPCALL_PEER
#error "link the test target with voxlin-groupcall-peer and define VOXLIN_GROUPCALL_PEER"
#endif

class GroupCallPeer
{
public:
    // How long a line may take on a busy machine: a bound, the tests go on at the line.
    static constexpr int kLineWaitMs = 30000;

    // Signs in as mobile (a demo user's password) against the web API at baseUrl, its home in home.
    GroupCallPeer(const QString &baseUrl, const QString &home, const QString &mobile)
        : m_lines(
            QStringLiteral(VOXLIN_GROUPCALL_PEER), { baseUrl, mobile },
            [](const std::function<bool()> &pred, int ms) { return testutil::waitUntil(pred, ms); },
            environment(home))
    {
    }
    void send(const std::string &command) { m_lines.send(command); }
    qint64 processId() const { return m_lines.processId(); }
    // Whether this exact line came, whenever it came.
    bool saw(const std::string &line)
    {
        if (testutil::waitUntil([&] { return m_lines.saw(line); }, kLineWaitMs))
            return true;
        std::fprintf(stderr, "no \"%s\" line; the peer's last lines:\n%s\n", line.c_str(),
            m_lines.recentLines(20).c_str());
        return false;
    }
    // Whether this exact line has come by now; no wait.
    bool hasSaid(const std::string &line) { return m_lines.saw(line); }
    // The last lines, for a failure's message.
    std::string recentLines(int count) { return m_lines.recentLines(count); }
    std::string next(const std::string &prefix, int timeoutMs = kLineWaitMs)
    {
        const std::string found = m_lines.next(prefix, timeoutMs);
        if (found.empty())
            failForMissingLine(m_lines, prefix);
        return found;
    }
    // Asks for the rows until they read as wanted (the list changes as reports come in).
    bool rowsBecome(const std::string &wanted, int timeoutMs = kLineWaitMs)
    {
        return rowsBecomeOneOf({ wanted }, timeoutMs);
    }

    // The status text the member list shows on a user's row.
    std::string rowText(const std::string &user)
    {
        send("rowtext " + user);
        const std::string line = next("rowtext ");
        return line.size() > 8 ? line.substr(8) : std::string();
    }

    bool rowsBecomeOneOf(const std::vector<std::string> &wanted, int timeoutMs = kLineWaitMs)
    {
        std::string last;
        const bool ok = testutil::waitUntil(
            [&] {
                send("rows");
                last = m_lines.next("rows ", 2000);
                return std::any_of(wanted.begin(), wanted.end(),
                    [&](const std::string &rows) { return last == "rows " + rows; });
            },
            timeoutMs);
        if (!ok)
            ADD_FAILURE() << "rows stayed " << last << ", wanted " << wanted.front();
        return ok;
    }

    // The session id from a "call <dir> <group> <session>" line.
    static std::string sessionOf(const std::string &callLine)
    {
        return callLine.substr(callLine.rfind(' ') + 1);
    }

private:
    static QProcessEnvironment environment(const QString &home)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VOXLIN_HOME"), home);
        env.insert(QStringLiteral("VOXLIN_PASSWORD"), QStringLiteral("demo1234"));
        env.insert(QStringLiteral("VOXLIN_SOUND_DEVICE"), QStringLiteral("none"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.remove(QStringLiteral("VOXLIN_DEPLOYMENT_FILE"));
        return env;
    }
    PeerProcessLines m_lines;
};
