#pragma once

#include <QList>
#include <QPointer>
#include <QString>

#include <atomic>
#include <functional>

class QObject;

// The signed-in account's session, the one owner of everything that belongs to the account and lives
// longer than one screen (docs/ARCHITECTURE.md lists the holders). Two people may share the app: at a
// sign-out, a kick-off or a refused password every holder drops what it keeps of the account; at a
// sign-in the account's database is put in place first, then every holder loads the new account's own.
// A holder that cannot answer is rebuilt instead.
//
// The holders answer on the GUI thread, in the order they were added. generation() may be read on any
// thread: work started for one session (a read of the history, a fetch) compares it before it hands its
// result over, and drops a result of a session that has ended.
class UserSession
{
public:
    static UserSession &instance();

    // GUI thread: the account's database in place, then every holder's load. A second begin() without
    // an end() in between loads again.
    void begin();
    // Any thread (a sign-in may be reported from a worker): the account's database in place on the
    // calling thread, then every holder's load on the GUI thread when it next runs its queue; nothing
    // then if the session has ended or begun again meanwhile.
    void beginAsync();
    // GUI thread: every holder's drop (nothing when no session is open), and the loads of a beginAsync()
    // still to run called off.
    void end();
    bool isOpen() const { return m_open; }
    // The account begin() opened, empty after end().
    QString account() const { return m_account; }
    // Changes at every begin() and end(). Any thread.
    quint64 generation() const { return m_generation.load(); }

    // A holder's two answers. The holder goes from the list with its owner; a null owner (a
    // process-wide store) stays for the process.
    void addHolder(QObject *owner, std::function<void()> drop, std::function<void()> load);
    int holderCount() const;

    // Between tests: no session, no holders.
    void resetForTesting();

private:
    UserSession() = default;
    struct Holder
    {
        QPointer<QObject> owner;
        bool processWide = false;
        std::function<void()> drop;
        std::function<void()> load;
    };
    // The holders whose owner is alive, in the order they came.
    QList<Holder> liveHolders();
    // Any thread: the account's database in place; the new generation.
    quint64 openDatabase();
    void loadHolders(const QString &account);

    QList<Holder> m_holders;
    bool m_open = false;
    QString m_account;
    std::atomic<quint64> m_generation { 0 };
};
