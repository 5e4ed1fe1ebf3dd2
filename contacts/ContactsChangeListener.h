#pragma once

#include <QDateTime>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>

namespace platform {
class AddressBookStore;
class SerialQueue;
} // namespace platform

// Brings changes made to the address book outside the application into the in-memory book and to the
// server. A check compares the book with three stored markers (person count, highest record id, newest
// modification date) and either drops removed persons or re-reads and uploads added and edited ones.
// Checks run one at a time on a queue of their own, when the contacts tab is tapped, when the
// application returns to the foreground, and when the book reports a change (on the desktop the other
// program that edits the folder runs beside the app, so its change is the moment to look).
class ContactsChangeListener : public QObject
{
    Q_OBJECT
public:
    static ContactsChangeListener *sharedInstance();
    // Ends the listener after its running check (checks still waiting are dropped); the next
    // sharedInstance() makes a new one. At exit, before the in-memory book goes, and between tests.
    static void shutdown();
    ~ContactsChangeListener() override;

    // Queues one check and returns at once; a check still waiting is replaced, a running one goes on.
    // Skipped once after the application's own editing, which updates memory and uploads by itself.
    void compareContactsChange();
    // One check on the caller's thread.
    void inQueueRunContactsChange();
    // Stores the markers of the latest check: the server has what it found.
    void editContactSuccess();
    // Asks for a check whenever the book reports a change, until the book or the process ends. The
    // request reaches the GUI thread first, whichever thread the book reports on.
    static void followChangesOf(platform::AddressBookStore &book);
    // Waits, up to the time given, until every check queued so far has run; true when they have.
    bool waitForChecks(int timeoutMs);

    QDateTime lastSuccessUploadEditDate() const;
    qint32 lastSuccessUploadMaxId() const { return m_lastSuccessUploadMaxId.load(); }
    qint32 lastSuccessUploadContactCount() const { return m_lastSuccessUploadContactCount.load(); }

private:
    ContactsChangeListener();
    void deleteContactsAction(const QStringList &presentIds);
    void addOrEditContactsAction(const QStringList &editedIds);

    std::unique_ptr<platform::SerialQueue> m_contactChangeQueue;
    std::atomic<quint64> m_latestRequest { 0 };
    mutable QMutex m_dateLock;
    QDateTime m_lastSuccessUploadEditDate;
    std::atomic<qint32> m_lastSuccessUploadMaxId { 0 };
    std::atomic<qint32> m_lastSuccessUploadContactCount { 0 };
};
