#pragma once

// A voxlin-sip-peer process (one user agent with its own CPjsua), driven by line commands on its
// standard input; its event lines are read back from its standard output.
#include <gtest/gtest.h>

#include <QProcess>

#include <algorithm>
#include <string>
#include <vector>

#include "support/TestUtil.h"

#ifndef VOXLIN_SIP_PEER
#error "link the test target with voxlin-sip-peer and define VOXLIN_SIP_PEER"
#endif

class PeerProcess
{
public:
    PeerProcess(const std::string &server, const std::string &user, const std::string &password,
        const std::string &display)
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral(VOXLIN_SIP_PEER),
            { QString::fromStdString(server), QString::fromStdString(user), QString::fromStdString(password),
                QString::fromStdString(display) });
    }
    ~PeerProcess()
    {
        send("quit");
        if (!m_process.waitForFinished(5000))
            m_process.kill();
    }
    void send(const std::string &command)
    {
        m_process.write((command + "\n").c_str());
        m_process.waitForBytesWritten(1000);
    }
    // Waits for the next line starting with prefix after the ones already consumed; returns it.
    std::string next(const std::string &prefix, int timeoutMs = 8000)
    {
        std::string found;
        testutil::waitUntil(
            [&] {
                if (!found.empty())
                    return true; // the predicate may be asked again after it held
                read();
                for (; m_cursor < m_lines.size(); ++m_cursor) {
                    if (m_lines[m_cursor].rfind(prefix, 0) == 0) {
                        found = m_lines[m_cursor++];
                        return true;
                    }
                }
                return false;
            },
            timeoutMs);
        if (found.empty())
            ADD_FAILURE() << "no \"" << prefix
                          << "\" line after: " << (m_lines.empty() ? std::string() : m_lines.back());
        return found;
    }
    bool saw(const std::string &line)
    {
        read();
        return std::find(m_lines.begin(), m_lines.end(), line) != m_lines.end();
    }

private:
    void read()
    {
        m_buffer += m_process.readAllStandardOutput().toStdString();
        for (auto nl = m_buffer.find('\n'); nl != std::string::npos; nl = m_buffer.find('\n')) {
            m_lines.push_back(m_buffer.substr(0, nl));
            m_buffer.erase(0, nl + 1);
        }
    }
    QProcess m_process;
    std::string m_buffer;
    std::vector<std::string> m_lines;
    std::size_t m_cursor = 0;
};
