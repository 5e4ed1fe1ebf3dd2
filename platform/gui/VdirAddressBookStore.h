#pragma once

#include <QString>

#include <memory>

#include "platform/gui/AddressBookStore.h"
#include "platform/gui/VCard.h"

namespace platform {

// The address book as a folder of vCard files, one ".vcf" per person (the layout vdir tools sync and
// edit). Record ids, creation dates and group ids are kept in a side table in the folder
// (".voxlin-book.json"): ids are handed out as the highest ever plus 1 and never reused. The table is
// read on a worker as the store is made (a big book's is a megabyte), and the first look at the folder,
// which every question and change begins with, waits for that read. Groups are the CATEGORIES of the
// cards plus the groups made here that have no member yet.
//
// Full reads (allPeople, personCount, allGroups) look at the folder as it is; a read of one person checks
// that person's file. Edits rewrite a card in place, atomically, keeping every line they do not change.
// Changes made through this object run the change callbacks on the calling thread; changes made by
// anyone else are found by a watcher on the GUI thread, which runs the callbacks there once a burst of
// changes has settled.
class VdirAddressBookStore : public AddressBookStore
{
public:
    struct Options
    {
        // How long the watcher waits for a burst of outside changes to settle before reporting it.
        int settleMs = 200;
        bool watch = true;
        // Where dropped files and lines are reported (default: the Qt warning log); called from any
        // thread that reads the folder, from several at once.
        vcard::LogSink log;
    };

    explicit VdirAddressBookStore(const QString &folder);
    VdirAddressBookStore(const QString &folder, Options options);
    ~VdirAddressBookStore() override;

    // $VOXLIN_ADDRESS_BOOK, else the "addressBookFolder" setting, else $VOXLIN_HOME/Documents/AddressBook.
    static QString defaultFolder();
    // The side table's file name inside the folder.
    static QString sideTableName();

    QString folder() const;
    // How many cards have a watch of its own (set shortly after the store is made, a batch at a time, up
    // to a bound); a card written in place without one goes unnoticed until the next change check.
    int watchedCardCount() const;
    // Simulates the user's answer: Denied makes the book empty and read-only, as a refusal does.
    // $VOXLIN_ADDRESS_BOOK_ACCESS=denied starts the store refused.
    void setAccess(Access access);

    Access authorizationStatus() const override;
    void requestAccess(std::function<void(bool granted)> done) override;

    QList<AddressBookPerson> allPeople() const override;
    std::optional<AddressBookPerson> personWithId(int recordId) const override;
    int personCount() const override;
    int addPerson(const AddressBookPerson &person) override;
    bool editPerson(const AddressBookPerson &opened, const AddressBookPerson &edited) override;
    bool removePerson(int recordId) override;

    QList<AddressBookGroup> allGroups() const override;
    int addGroup(const QString &name) override;
    bool removeGroup(int groupId) override;
    bool renameGroup(int groupId, const QString &name) override;
    bool addMember(int groupId, int personId) override;
    bool removeMember(int groupId, int personId) override;
    QList<int> groupIdsOfPerson(int personId) const override;

    CallbackId addChangeCallback(ChangeCallback callback) override;
    void removeChangeCallback(CallbackId id) override;

    struct Impl;

private:
    bool changeMembership(int groupId, int personId, bool join);

    std::shared_ptr<Impl> d;
};

} // namespace platform
