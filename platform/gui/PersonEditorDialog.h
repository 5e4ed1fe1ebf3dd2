#pragma once

#include <QList>
#include <QString>

#include <memory>
#include <optional>

#include "platform/gui/AddressBookStore.h"
#include "platform/gui/CoveringScreen.h"
#include "platform/gui/PersonEditor.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QVBoxLayout;

namespace platform {

// Our person screen, laid over the whole window as the phone pushes its own: family and given name,
// company, note, the numbers with their labels, and the groups. Properties it does not show (e-mails,
// addresses, dates, photo...) are kept as the person had them. "完成" saves into the book and reports the
// record id; "取消" reports -1; a save the book refuses keeps the screen open with a message.
//
// The write runs on the book's write queue, never on the GUI thread: the screen stays, its buttons
// disabled, until the book has answered, so that a refused save still has the user's edit in front of
// them with the reason.
class PersonEditorDialog : public CoveringScreen
{
    Q_OBJECT
public:
    // `stored` is the card as the book held it when the screen was asked for (none for a new person),
    // `shown` what the fields show first (see PersonEditor::present).
    PersonEditorDialog(std::shared_ptr<AddressBookStore> book, const std::optional<AddressBookPerson> &stored,
        const AddressBookPerson &shown, const QString &title, QWidget *window);

    // The record id saved by the last accept, -1 before.
    int savedRecordId() const { return m_savedId; }

    // The person as the fields now describe it.
    AddressBookPerson editedPerson() const;

    // Parts, for the tests that drive the screen.
    QLineEdit *lastNameEdit() const { return m_lastName; }
    QLineEdit *firstNameEdit() const { return m_firstName; }
    QLineEdit *companyEdit() const { return m_company; }
    QLineEdit *noteEdit() const { return m_note; }
    int numberRowCount() const { return int(m_rows.size()); }
    QComboBox *labelBox(int row) const { return m_rows.value(row).label; }
    QLineEdit *numberEdit(int row) const { return m_rows.value(row).number; }
    QPushButton *removeNumberButton(int row) const { return m_rows.value(row).remove; }
    QPushButton *addNumberButton() const { return m_addNumber; }
    QListWidget *groupList() const { return m_groups; }
    QLineEdit *newGroupEdit() const { return m_newGroup; }
    QPushButton *saveButton() const { return m_save; }
    QPushButton *cancelButton() const { return m_cancel; }
    QString errorText() const;

    // The built-in labels as the combo box lists them, and back: "电话" is no label, a typed text stays.
    static QString labelText(const QString &label);
    static QString labelFromText(const QString &text);

    // Starts the save; false when one runs already or the screen has answered. The outcome comes as
    // finished(recordId) or, when the book refused, as saveFailed() with the screen kept.
    bool save();
    // Whether a save waits for the book.
    bool saving() const { return m_saving; }
    // Whether the group list holds the book's groups (read on a worker).
    bool groupsLoaded() const { return m_groupsLoaded; }
    // Reports -1; nothing while a save waits for the book (its answer closes the screen).
    void cancel();

signals:
    void finished(int recordId);
    void saveFailed();

private:
    struct NumberRow
    {
        QWidget *row = nullptr;
        QComboBox *label = nullptr;
        QLineEdit *number = nullptr;
        QPushButton *remove = nullptr;
    };

    // What a save asks of the groups, read from the list on the GUI thread for the worker.
    struct GroupChanges
    {
        QList<int> join;
        QList<int> leave;
        QString newGroup;
    };
    struct Written
    {
        int recordId = -1;
        bool complete = false;
        QList<int> memberOf;
        // The person the save sent, with its record id.
        AddressBookPerson sent;
    };

    void answer(int recordId);
    void addNumberRow(const QString &label, const QString &number);
    void removeNumberRow(QWidget *row);
    void loadGroups();
    GroupChanges groupChanges() const;
    // `stored` is the card the screen opened on: only what the save differs from it in is written over
    // the card, which another program may have changed meanwhile.
    static Written write(AddressBookStore &book, const std::optional<AddressBookPerson> &stored,
        const AddressBookPerson &person, const GroupChanges &groups);
    void saved(const Written &written);

    std::shared_ptr<AddressBookStore> m_book;
    // The base of the save and what the fields started from.
    std::optional<AddressBookPerson> m_stored;
    AddressBookPerson m_person;
    QList<int> m_memberOf;
    int m_savedId = -1;
    bool m_answered = false;
    bool m_saving = false;
    bool m_groupsLoaded = false;

    QLineEdit *m_lastName = nullptr;
    QLineEdit *m_firstName = nullptr;
    QLineEdit *m_company = nullptr;
    QLineEdit *m_note = nullptr;
    QVBoxLayout *m_numbers = nullptr;
    QList<NumberRow> m_rows;
    QPushButton *m_addNumber = nullptr;
    QListWidget *m_groups = nullptr;
    QLineEdit *m_newGroup = nullptr;
    QPushButton *m_save = nullptr;
    QPushButton *m_cancel = nullptr;
    QLabel *m_error = nullptr;
};

} // namespace platform
