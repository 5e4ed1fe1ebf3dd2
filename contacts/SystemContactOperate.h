#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <atomic>
#include <functional>
#include <optional>

#include "contacts/ABRecordBL.h"
#include "models/ContactInfo.h"
#include "platform/gui/AddressBookStore.h"
#include "ui/ActionSheet.h"

// The one shared editor through which the application changes the address book: it saves a number as a
// new person or adds it to an existing one, opens a person for editing and deletes one. After each
// change it brings the in-memory book, the dial tab, the contacts tab and the server up to date, and
// marks the change as the application's own so the next change check leaves it alone. It also runs the
// snapshot diff: persons whose numbers differ from what was last uploaded go up again.
//
// Called on the GUI thread. The book's writes, and memory's read-back after them, run on the book's
// write queue in the order asked; the screens hear of them on the GUI thread. The diff runs on a worker.
class SystemContactOperate : public QObject, public ActionSheetDelegate
{
    Q_OBJECT
public:
    // What the open person screen does.
    enum PersonState { NoPerson = 0, NewPerson = 1, EditPerson = 2, AddNumberToPerson = 3 };

    // The one editor, made on first use; `rootViewController` becomes the presenting screen when given.
    static SystemContactOperate *getShareSystemContactOperate(QWidget *rootViewController);
    static void resetForTesting();

    // Offers "添加新联系人" / "添加到现有联系人" for the number.
    void addOneContact(const QString &number);
    // Opens the new-person screen: a dial string becomes the mobile number, other text the first name.
    void addContact(const QString &text);
    // The picker's answer to "添加到现有联系人": adds the waiting number to that person.
    void addExistContactInfo(qint32 rcdId);
    void onEditContact(qint32 rcdId);
    void onEditContactForExist(qint32 rcdId, const QString &phoneNum);
    void onDelContact(qint32 rcdId);

    bool isVoxLinInnerEdit() const { return m_isVoxLinInnerEdit.load(); }
    void setIsVoxLinInnerEdit(bool edit) { m_isVoxLinInnerEdit = edit; }

    // The person screen's completion, by the state it was opened in: the record id of the person it
    // saved, -1 when the user cancelled.
    void newPersonViewController(int recordId);
    // After an edit saved: memory, the dial tab, the search lists and (matching on) the server.
    void wrapperDonePersonEditIOS7();

    // The snapshot diff on a thread of its own, and the diff itself. The diff waits for the book's load
    // and keeps nothing of this object: the object may be gone by the time the load ends.
    void threadDiffContacts();
    static void diffContacts();
    // One snapshot row against the in-memory person: a one-person upload when their numbers differ.
    static void compareTwoContactInfo(const ContactInfoPtr &left, const ContactInfoPtr &right);

    // The label the next added number gets after the last existing one ("" for none).
    static QString NumLabelToNextNumLabelStr(const QString &label);
    // The person's phones with the number added: the existing ones exactly as stored (a rewrite would
    // lose the user's spacing and formatting), then the new one under the next label of the cycle.
    static QList<platform::LabeledValue> phonesWithAddedNumber(
        const QList<platform::LabeledValue> &phones, const QString &number);

    const ABRecordBL &abrecBL() const { return m_abrecBL; }
    qint32 recId() const { return m_recId; }
    PersonState personState() const { return m_state; }

    void actionSheetDidDismissWithButtonIndex(ActionSheet *sheet, int buttonIndex) override;

private:
    // Back to the first screen of the stack the editing started from (the dial screen for a dialled
    // number), past the picker that chose the person.
    void backToPresentingRoot();

    SystemContactOperate();
    // Every way into the person screen ends here: `stored` is the card as the book holds it now (none for
    // a new person), `shown` what the screen shows first; the save is the screen's one save.
    void openPersonScreen(const std::optional<platform::AddressBookPerson> &stored,
        const platform::AddressBookPerson &shown, const QString &title, PersonState state);
    // `work` on the book's write queue, then `then` on the GUI thread while this editor lives.
    void onWriteQueue(std::function<void()> work, std::function<void()> then);
    void onDetectContact();

    QPointer<QWidget> m_rootViewController;
    qint32 m_recId = 0;
    qint32 m_editABRecord = 0;
    QString m_addNumber;
    ABRecordBL m_abrecBL;
    PersonState m_state = NoPerson;
    std::atomic<bool> m_isVoxLinInnerEdit { false };
};
