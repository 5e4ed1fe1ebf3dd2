#pragma once

// A voxlin-sip-peer process (one user agent with its own CPjsua), driven by line commands on its
// standard input; its event lines are read back from its standard output. Free of any test framework,
// so that benchmarks drive peers the same way the tests do.
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

class PeerProcessLines
{
public:
    // Waits until pred() holds or timeoutMs passes; true when it held. Tests pass one that runs the
    // event loop; without one the peer's output is waited for directly.
    using Wait = std::function<bool(const std::function<bool()> &pred, int timeoutMs)>;

    PeerProcessLines(const QString &program, const QStringList &arguments, Wait wait = {},
        const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
        : m_wait(wait ? std::move(wait)
                      : Wait([this](const auto &pred, int ms) { return waitOnOutput(pred, ms); }))
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.setProcessEnvironment(environment);
        m_process.start(program, arguments);
    }
    ~PeerProcessLines()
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
    // The next line starting with prefix after the ones already consumed; empty after the time-out.
    std::string next(const std::string &prefix, int timeoutMs)
    {
        std::string found;
        m_wait(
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
            reportIfGone(prefix);
        return found;
    }
    bool saw(const std::string &line)
    {
        read();
        return std::find(m_lines.begin(), m_lines.end(), line) != m_lines.end();
    }
    // Keeps reading (so the peer never blocks on a full pipe) for a while.
    void drain(int ms)
    {
        m_wait([this] { return read(), false; }, ms);
    }
    qint64 processId() const { return m_process.processId(); }
    // The peer's last lines, at most count of them, one a line, for a failure message; a run of one
    // repeated line (the call quality, once a second) is shown once with its count.
    std::string recentLines(std::size_t count) const
    {
        std::vector<std::string> shown;
        for (std::size_t i = m_lines.size(); i > 0 && shown.size() < count;) {
            std::size_t first = i - 1;
            while (first > 0 && m_lines[first - 1] == m_lines[i - 1])
                --first;
            const std::size_t repeats = i - first;
            shown.push_back(m_lines[i - 1] + (repeats > 1 ? " (" + std::to_string(repeats) + " times)" : ""));
            i = first;
        }
        std::string out;
        for (auto it = shown.rbegin(); it != shown.rend(); ++it)
            out += "  " + *it + '\n';
        return out;
    }

private:
    // A line that never came is often a peer that died: say how, so that a failure in a log says whether
    // the peer crashed or only stayed silent.
    void reportIfGone(const std::string &prefix)
    {
        if (m_process.state() != QProcess::NotRunning)
            return;
        std::fprintf(stderr, "peer %s: no \"%s\" line; the peer has ended (%s, code %d)\n",
            qPrintable(m_process.program()), prefix.c_str(),
            m_process.exitStatus() == QProcess::CrashExit ? "crashed" : "exited", m_process.exitCode());
    }
    bool waitOnOutput(const std::function<bool()> &pred, int timeoutMs)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!pred()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            m_process.waitForReadyRead(20);
        }
        return true;
    }
    void read()
    {
        m_buffer += m_process.readAllStandardOutput().toStdString();
        for (auto nl = m_buffer.find('\n'); nl != std::string::npos; nl = m_buffer.find('\n')) {
            m_lines.push_back(m_buffer.substr(0, nl));
            m_buffer.erase(0, nl + 1);
        }
    }

    Wait m_wait;
    QProcess m_process;
    std::string m_buffer;
    std::vector<std::string> m_lines;
    std::size_t m_cursor = 0;
};
