#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

#include "models/ContactInfo.h"
#include "models/FriendInfo.h"

namespace platform {
class AddressBookStore;
}

// The address book goes to the service for friend matching, and every answer becomes friends in the
// roster and the friend tables. All uploads and the reverse match run one at a time on one queue of
// their own, so two uploads never race over the snapshot rows, the markers or the roster, and nothing
// here ever waits on the caller's (GUI) thread. Each entry point queues its work and returns.
//
// A map larger than one request may carry goes in several requests of the same form. A full, add or
// edit upload the service did not take stays pending for the signed-in account (kept in a file of the
// account's) and goes again at the account's next full or add upload (its sign-in) and whenever the
// network comes back, until it lands. Numbers that do not clean to digits are never sent; entries the
// service could not read are left out of its match and counted in its reply, never sent again.
class ContactUpload
{
public:
    // The whole in-memory book (after its load).
    static void threadUploadAllContact();
    // Persons whose record id is above the stored "UpLoadmaxRecId".
    static void threadUploadAddContact();
    // These persons as the address book holds them now; posts "nfUploadEditContactsSuccess" when the
    // service took them.
    static void uploadEditContactsIdArrays(const QStringList &rcdIds);
    // One person after an edit; answers with "nfAddNewFriendInfo" (user info "rcdId": the person).
    static void upOneContact(const QString &rcdId);
    // One person after it was added; answers with "nfAddOrModifyContactForBirthdayRedDot".
    static void upOneNewContact(const QString &rcdId);
    // The users the service matched with the user's book, pushed to the app (the command's JSON text):
    // friends without any request. Waits for the book and the roster on the queue, bounded.
    static void friendReverseMatch(const QString &json);

    // Stores the book's highest record id as uploaded.
    static void OnUploadAck();
    // The person's numbers joined by "||".
    static QString overLayContactNum(const ContactInfo &contact);

    // The upload map of the full upload over the live book (the source set_contacts_upload_source takes).
    static QVariantMap fullUploadMap();

    // Waits, bounded, until everything queued so far has run.
    static bool waitForUploads(int timeoutMs);
    // Any thread: the uploads queued so far do not run (the account signed out); the one under way ends.
    static void dropQueued();
    // Any thread: whether the signed-in account's upload did not land at its last attempts in a row (it
    // is still pending and goes again). Its changes post "nfContactUploadKeepsFailing" on the GUI thread.
    static bool keepsFailing();
    // Hands the upload queue to the retired queues, which finish what it holds and are joined on exit;
    // a later upload starts a new queue.
    static void retireQueue();

    // How long queued work waits for the book's load or a complete roster.
    static constexpr int kLoadWaitMs = 120000;
};
