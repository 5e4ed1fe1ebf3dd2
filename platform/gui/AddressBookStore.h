#pragma once

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace platform {

class SerialQueue;

// One labelled value of a multi-value property (phones, e-mails, web addresses). The label is kept as the
// address book stores it: a built-in one in its "_$!<Mobile>!$_" form, or the text the user typed.
struct LabeledValue
{
    QString label;
    QString value;
    friend bool operator==(const LabeledValue &, const LabeledValue &) = default;
};

struct LabeledDate
{
    QString label;
    QDate date;
    friend bool operator==(const LabeledDate &, const LabeledDate &) = default;
};

// A postal address; an absent part is a null text.
struct PostalAddress
{
    QString label;
    QString street;
    QString city;
    QString state;
    QString postalCode;
    QString country;
    QString countryCode;
    friend bool operator==(const PostalAddress &, const PostalAddress &) = default;
};

struct InstantMessageAddress
{
    QString label;
    QString username;
    QString service;
    friend bool operator==(const InstantMessageAddress &, const InstantMessageAddress &) = default;
};

// One person of the address book. Absent texts are null; the record id is the person's key everywhere.
struct AddressBookPerson
{
    int recordId = -1;
    QString firstName;
    QString lastName;
    QString nickname;
    QString organization;
    QString jobTitle;
    QString department;
    QString note;
    QDate birthday; // null when the person has none
    QList<LabeledValue> phones;
    QList<LabeledValue> emails;
    QList<LabeledValue> urls;
    QList<LabeledDate> dates;
    QList<PostalAddress> addresses;
    QList<InstantMessageAddress> instantMessages;
    QByteArray imageData; // thumbnail picture bytes (PNG or JPEG); empty when none
    QDateTime creationDate;
    QDateTime modificationDate;
};

struct AddressBookGroup
{
    int recordId = -1;
    QString name;
    QList<int> memberIds;
};

// The device address book as the contacts subsystem sees it: persons with their properties, groups and
// their members, the user's permission, and a callback when the book changes. Implementations are safe to
// call from any thread; change callbacks run on the thread that made the change or on the GUI thread.
class AddressBookStore
{
public:
    enum class Access { NotDetermined, Denied, Authorized };
    using ChangeCallback = std::function<void()>;
    using CallbackId = int;

    virtual ~AddressBookStore() = default;

    virtual Access authorizationStatus() const = 0;
    // Asks the user once; the answer comes back through `done` (possibly at once).
    virtual void requestAccess(std::function<void(bool granted)> done) = 0;

    // Every person, in the book's name order. Empty without access.
    virtual QList<AddressBookPerson> allPeople() const = 0;
    virtual std::optional<AddressBookPerson> personWithId(int recordId) const = 0;
    virtual int personCount() const = 0;
    // Adds the person and answers its new record id (-1 on failure); creation and modification dates are
    // set by the book.
    virtual int addPerson(const AddressBookPerson &person) = 0;
    // Applies an editor's save, the one way a stored person changes: what `edited` changed from `opened`
    // (the card as the book held it when the editor opened) is applied to the card as the book holds it
    // now, which another program may have written while the editor was open (see mergeEdit). False when
    // there is no person of the edited record id.
    virtual bool editPerson(const AddressBookPerson &opened, const AddressBookPerson &edited) = 0;
    virtual bool removePerson(int recordId) = 0;

    virtual QList<AddressBookGroup> allGroups() const = 0;
    // Answers the new group's record id (-1 on failure).
    virtual int addGroup(const QString &name) = 0;
    virtual bool removeGroup(int groupId) = 0;
    // Gives the group another name; false when there is no such group or the name is empty.
    virtual bool renameGroup(int groupId, const QString &name) = 0;
    virtual bool addMember(int groupId, int personId) = 0;
    virtual bool removeMember(int groupId, int personId) = 0;
    virtual QList<int> groupIdsOfPerson(int personId) const = 0;

    virtual CallbackId addChangeCallback(ChangeCallback callback) = 0;
    virtual void removeChangeCallback(CallbackId id) = 0;

    // The book of the process: the one installed (the app installs the vCard folder), else an empty book
    // in memory. Holders keep it alive across a later install.
    static std::shared_ptr<AddressBookStore> instance();
    // Installs the book of the process; nullptr goes back to the empty one.
    static void setInstance(std::shared_ptr<AddressBookStore> store);

    // Where the screens write the book and bring memory after it: off the GUI thread (a card's write
    // reaches the disk before it returns, and the side table of a big book is a megabyte), one task at a
    // time in the order asked, so two quick saves of one person end with the second. Made on first use
    // and kept to the end of the process, so that a write asked by a screen closed meanwhile still lands.
    static SerialQueue &writeQueue();
    // Waits up to timeoutMs for what the write queue holds; true when it is through (the exit path and
    // the tests, before the in-memory book goes).
    static bool waitForWrites(int timeoutMs);
    // Runs work on the write queue, then `then` on the GUI thread while context lives.
    static void write(const QPointer<QObject> &context, std::function<void()> work, std::function<void()> then);

    // The person as it is now with what the editor changed from `opened` to `edited` applied; the names
    // of the properties that both changed go to `bothChanged`, where the edit wins. A single value
    // (a name, the photo) is one property; a list (numbers, e-mails, addresses, web addresses, dates,
    // messaging addresses) goes entry by entry, an entry being its value and label, so that an entry
    // another program added or changed meanwhile stays beside the user's. Record id and dates stay
    // those of `now`.
    static AddressBookPerson mergeEdit(const AddressBookPerson &opened, const AddressBookPerson &edited,
        const AddressBookPerson &now, QStringList *bothChanged = nullptr);

    // The label a screen shows for a stored label: built-in labels in Chinese, the user's own unchanged.
    static QString localizedLabel(const QString &label);
    // The built-in labels a phone number may carry, in the order the person screen offers them.
    static const QStringList &phoneLabels();
};

} // namespace platform
