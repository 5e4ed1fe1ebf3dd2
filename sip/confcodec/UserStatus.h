#pragma once

// One conference member's state as the room reports it; -1 means not reported.
#include <QMap>
#include <QString>

class UserStatus
{
public:
    static constexpr int kNotReported = -1;
    // mic values
    static constexpr int kMicNone = 0;
    static constexpr int kMicFixed = 1;
    static constexpr int kMicFree = 2;

    int join() const { return m_join; }
    void setJoin(int v) { m_join = v; }
    int quit() const { return m_quit; }
    void setQuit(int v) { m_quit = v; }
    int kicked() const { return m_kicked; }
    void setKicked(int v) { m_kicked = v; }
    int mic() const { return m_mic; }
    void setMic(int v) { m_mic = v; }
    int online() const { return m_online; }
    void setOnline(int v) { m_online = v; }

    // Applies one "Status" key with its number; unknown keys change nothing.
    void applyStatusKey(const QString &key, int value);
    bool operator==(const UserStatus &) const = default;

    // "<id>:<join>/<quit>/<kicked>/<mic>/<online>,…" for logs and test peers.
    static QString describe(const QMap<QString, UserStatus> &members);

private:
    int m_join = kNotReported;
    int m_quit = kNotReported;
    int m_kicked = kNotReported;
    int m_mic = kNotReported;
    int m_online = kNotReported;
};
