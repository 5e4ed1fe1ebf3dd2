/*
 * Builds the form for one person, reads it back into an AddressBookPerson and writes that to the
 * book. Work on the book goes through its write queue in two trips: loadGroups() fetches the
 * groups after the form is built, and save() sends copies of the fields and group ticks to
 * write(), whose result returns to the GUI thread in saved(). A full success or a cancel ends in
 * answer(), which emits finished once. A refusal leaves the form open, and if the person itself
 * was written, that card becomes the starting point of the next save.
 */
#include "platform/gui/PersonEditorDialog.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <algorithm>

#include "platform/Dispatch.h"

namespace platform {

namespace {

// A number without a label is shown as the app shows it.
const QString kNoLabel = QStringLiteral("电话");

// Blank input becomes a null string, not an empty one, so a cleared field reads as having no
// value.
QString nullIfBlank(const QString &text)
{
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? QString() : trimmed;
}

// A field left as it was keeps the person's value exactly (an organisation that is present but empty
// differs from none).
QString editedText(const QString &original, const QString &text)
{
    // QString's == treats null and empty as equal, so a blank field over an empty original returns
    // that original, null or not as it was. With the original "Li", typing "Li " also returns "Li"
    // unchanged, while clearing the field gives null.
    return text.trimmed() == original ? original : nullIfBlank(text);
}

// A tick row no wider than its list shows: its text is then shortened to the row, not the row widened to
// the text.
class TickRowDelegate : public QStyledItemDelegate
{
public:
    explicit TickRowDelegate(QAbstractItemView *list)
        : QStyledItemDelegate(list)
        , m_list(list)
    {
    }
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QSize hint = QStyledItemDelegate::sizeHint(option, index);
        // With a hint of 300 pixels and a viewport of 200 the row gets 200, which leaves the text
        // too long for its row and lets the list's elide mode shorten it. The viewport is asked on
        // each call, so the limit follows the list's size.
        hint.setWidth(std::min(hint.width(), m_list->viewport()->width()));
        return hint;
    }

private:
    QAbstractItemView *m_list;
};

} // namespace

QString PersonEditorDialog::labelText(const QString &label)
{
    return label.isEmpty() ? kNoLabel : AddressBookStore::localizedLabel(label);
}

QString PersonEditorDialog::labelFromText(const QString &text)
{
    const QString trimmed = text.trimmed();
    // Reverses labelText(): the word shown for a missing label must become an empty label again,
    // or opening and saving a card would give its unlabelled numbers a label.
    if (trimmed.isEmpty() || trimmed == kNoLabel)
        return {};
    // The combo box holds localized text while the book keeps raw labels such as "_$!<Home>!$_",
    // so the built-in ones are found by comparing their localized form. Text that matches none is
    // kept as a custom label.
    for (const QString &label : AddressBookStore::phoneLabels()) {
        if (AddressBookStore::localizedLabel(label) == trimmed)
            return label;
    }
    return trimmed;
}

PersonEditorDialog::PersonEditorDialog(std::shared_ptr<AddressBookStore> book,
    const std::optional<AddressBookPerson> &stored, const AddressBookPerson &person, const QString &title,
    QWidget *window)
    : CoveringScreen(window, "personEditor",
        QStringLiteral("#personEditor { background: #f4f4f4; }"
                       "#personEditor QPushButton { border: none; background: transparent; color: #1e9be8;"
                       " font-size: 16px; }"
                       "#personEditor QPushButton:disabled { color: #a8c8e0; }"
                       "QLineEdit, QComboBox { background: white; border: 1px solid #d6d6d6; font-size: 15px;"
                       " padding: 5px; }"
                       "QListWidget { background: white; border: 1px solid #d6d6d6; font-size: 15px; }"
                       "QLabel#section { color: #808080; font-size: 13px; }"
                       "QLabel#error { color: #d0342c; font-size: 13px; }"),
        title, QStringLiteral("取消"), QStringLiteral("完成"))
    , m_book(std::move(book))
    , m_stored(stored)
    , m_person(person)
{
    m_cancel = leftBarButton();
    m_save = rightBarButton();

    auto *form = new QWidget;
    auto *fields = new QVBoxLayout(form);
    fields->setContentsMargins(10, 0, 10, 10);
    fields->setSpacing(6);
    const auto section = [&](const QString &text) {
        auto *label = new QLabel(text, form);
        label->setObjectName("section");
        fields->addWidget(label);
    };
    const auto lineEdit = [&](const QString &text, const QString &placeholder) {
        auto *edit = new QLineEdit(text, form);
        edit->setPlaceholderText(placeholder);
        fields->addWidget(edit);
        return edit;
    };
    m_lastName = lineEdit(person.lastName, QStringLiteral("姓氏"));
    m_firstName = lineEdit(person.firstName, QStringLiteral("名字"));
    m_company = lineEdit(person.organization, QStringLiteral("公司"));

    section(QStringLiteral("电话"));
    // The numbers have a layout of their own so that rows added later land above the add button
    // and not at the end of the form.
    m_numbers = new QVBoxLayout;
    m_numbers->setSpacing(6);
    fields->addLayout(m_numbers);
    for (const LabeledValue &phone : person.phones)
        addNumberRow(phone.label, phone.value);
    m_addNumber = new QPushButton(QStringLiteral("添加电话"), form);
    m_addNumber->setStyleSheet("text-align: left;");
    fields->addWidget(m_addNumber);
    connect(m_addNumber, &QPushButton::clicked, this, [this] {
        // The first number is a mobile one; later ones start as 住宅 and the user picks.
        addNumberRow(
            m_rows.isEmpty() ? QStringLiteral("_$!<Mobile>!$_") : QStringLiteral("_$!<Home>!$_"), {});
        // addNumberRow() appends, so the last entry is the row just made.
        m_rows.last().number->setFocus();
    });

    section(QStringLiteral("备注"));
    m_note = lineEdit(person.note, QStringLiteral("备注"));

    section(QStringLiteral("分组"));
    m_groups = new QListWidget(form);
    m_groups->setMinimumHeight(90);
    // A long group name ends in "…" within the list's width rather than widening its row past it.
    m_groups->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Lays the rows out again when the list is resized, so that TickRowDelegate is asked for
    // widths that fit the new viewport.
    m_groups->setResizeMode(QListView::Adjust);
    m_groups->setTextElideMode(Qt::ElideRight);
    m_groups->setItemDelegate(new TickRowDelegate(m_groups));
    fields->addWidget(m_groups);
    // Only queues the read; the list is still empty when the constructor returns, and
    // groupsLoaded() tells when it has been filled.
    loadGroups();
    m_newGroup = lineEdit({}, QStringLiteral("新分组"));
    m_error = new QLabel(form);
    m_error->setObjectName("error");
    m_error->setWordWrap(true);
    m_error->hide();
    fields->addWidget(m_error);
    fields->addStretch(1);

    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(form);
    contentLayout()->addWidget(scroll, 1);

    connect(m_save, &QPushButton::clicked, this, [this] { save(); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { cancel(); });
}

void PersonEditorDialog::loadGroups()
{
    // The book's groups come from a look at every card of the folder: read on the write queue, after
    // any save still under way, and listed when they come. A save asked before they come changes no
    // group, as the user could tick none.
    const std::shared_ptr<AddressBookStore> book = m_book;
    // Copied here because m_person belongs to the GUI thread and saved() may replace it while the
    // worker runs.
    const int recordId = m_person.recordId;
    const QPointer<QObject> context(this);
    AddressBookStore::writeQueue().async([this, book, recordId, context] {
        // A negative id marks a person not yet in the book, and a card may have been removed since
        // the screen was asked for; both start with no group ticked.
        const bool known = recordId >= 0 && book->personWithId(recordId).has_value();
        const QList<int> memberOf = known ? book->groupIdsOfPerson(recordId) : QList<int>();
        const QList<AddressBookGroup> groups = book->allGroups();
        // Runs only while the editor lives.
        dispatch_main_async(context, [this, memberOf, groups] {
            // Kept as the baseline groupChanges() compares the ticks with; it has to match the
            // check states set below, or untouched rows would count as changes.
            m_memberOf = memberOf;
            for (const AddressBookGroup &group : groups) {
                auto *item = new QListWidgetItem(group.name, m_groups);
                item->setData(Qt::UserRole, group.recordId);
                // Without the selectable flag a row can be ticked but not highlighted.
                item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
                item->setCheckState(memberOf.contains(group.recordId) ? Qt::Checked : Qt::Unchecked);
            }
            m_groupsLoaded = true;
        });
    });
}

void PersonEditorDialog::addNumberRow(const QString &label, const QString &number)
{
    NumberRow row;
    row.row = new QWidget;
    auto *line = new QHBoxLayout(row.row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(6);
    row.label = new QComboBox(row.row);
    // The user may type a label of their own, as on the phone.
    row.label->setEditable(true);
    for (const QString &builtIn : AddressBookStore::phoneLabels())
        row.label->addItem(labelText(builtIn));
    row.label->addItem(kNoLabel);
    // The box is editable, so a custom label that is not among the items still appears as its
    // text.
    row.label->setCurrentText(labelText(label));
    row.label->setFixedWidth(110);
    row.number = new QLineEdit(number, row.row);
    row.number->setPlaceholderText(QStringLiteral("电话"));
    row.remove = new QPushButton(QStringLiteral("删除"), row.row);
    line->addWidget(row.label);
    line->addWidget(row.number, 1);
    line->addWidget(row.remove);
    m_numbers->addWidget(row.row);
    // The button remembers the row's widget and not its index, because indexes shift: once row 0
    // is removed, the former row 1 is row 0.
    QWidget *key = row.row;
    connect(row.remove, &QPushButton::clicked, this, [this, key] { removeNumberRow(key); });
    m_rows.append(row);
}

void PersonEditorDialog::removeNumberRow(QWidget *row)
{
    for (int i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i].row == row) {
            m_rows.removeAt(i);
            // The click comes from a button inside this row, so the row must outlive the handler.
            // It has already left m_rows, so editedPerson() no longer reads it.
            row->deleteLater();
            return;
        }
    }
}

AddressBookPerson PersonEditorDialog::editedPerson() const
{
    // Starting from a copy keeps the record id and the properties the form has no field for.
    AddressBookPerson person = m_person;
    person.lastName = editedText(m_person.lastName, m_lastName->text());
    person.firstName = editedText(m_person.firstName, m_firstName->text());
    person.organization = editedText(m_person.organization, m_company->text());
    person.note = editedText(m_person.note, m_note->text());
    person.phones.clear();
    for (const NumberRow &row : m_rows) {
        const QString number = row.number->text().trimmed();
        // A row whose number is blank is dropped whatever its label says, so emptying a number
        // removes it just as the delete button does.
        if (!number.isEmpty())
            person.phones.append({ labelFromText(row.label->currentText()), number });
    }
    return person;
}

QString PersonEditorDialog::errorText() const
{
    // isHidden() reflects the explicit hide() and show() calls on the label, so the text is
    // reported even while the screen itself is not on display.
    return m_error->isHidden() ? QString() : m_error->text();
}

bool PersonEditorDialog::save()
{
    if (m_answered || m_saving)
        return false;
    // Fields and ticks are read here because widgets may be touched only on the GUI thread; the
    // worker gets plain copies.
    const AddressBookPerson person = editedPerson();
    const GroupChanges groups = groupChanges();
    // Set before the work is queued, so a second save() or a cancel() finds it and returns without
    // effect.
    m_saving = true;
    m_save->setEnabled(false);
    m_cancel->setEnabled(false);
    const std::shared_ptr<AddressBookStore> book = m_book;
    const QPointer<QObject> context(this);
    const std::optional<AddressBookPerson> stored = m_stored;
    // The task owns a share of the book and write() is static, so the write needs nothing from the
    // dialog. If the screen is destroyed meanwhile, the write still completes and only saved() is
    // skipped.
    AddressBookStore::writeQueue().async([this, book, stored, person, groups, context] {
        const Written written = write(*book, stored, person, groups);
        dispatch_main_async(context, [this, written] { saved(written); });
    });
    return true;
}

// Only differences from m_memberOf are collected. With membership in 3 and 5, unticking 3 and
// ticking 7 gives join {7} and leave {3}, and 5 is not touched. Before the groups have loaded the
// list is empty, so both stay empty, but a typed new group still counts.
PersonEditorDialog::GroupChanges PersonEditorDialog::groupChanges() const
{
    GroupChanges changes;
    for (int i = 0; i < m_groups->count(); ++i) {
        const QListWidgetItem *item = m_groups->item(i);
        const int groupId = item->data(Qt::UserRole).toInt();
        const bool wanted = item->checkState() == Qt::Checked;
        const bool member = m_memberOf.contains(groupId);
        if (wanted && !member)
            changes.join.append(groupId);
        else if (!wanted && member)
            changes.leave.append(groupId);
    }
    changes.newGroup = m_newGroup->text().trimmed();
    return changes;
}

PersonEditorDialog::Written PersonEditorDialog::write(AddressBookStore &book,
    const std::optional<AddressBookPerson> &stored, const AddressBookPerson &person, const GroupChanges &groups)
{
    Written written;
    // Editing needs a base card, a valid id and a card still in the book; if one of them is
    // lacking, the person is added and may get a new id.
    const bool known = stored && person.recordId >= 0 && book.personWithId(person.recordId).has_value();
    written.recordId
        = known ? (book.editPerson(*stored, person) ? person.recordId : -1) : book.addPerson(person);
    // The groups need a record id, so nothing more is tried; complete is still false and saved()
    // shows the error.
    if (written.recordId < 0)
        return written;
    written.sent = person;
    written.sent.recordId = written.recordId;
    bool ok = true;
    // The call stands before "&& ok" so that it runs even after an earlier refusal. Written the
    // other way round, the first failure would skip the remaining groups.
    for (int groupId : groups.join)
        ok = book.addMember(groupId, written.recordId) && ok;
    for (int groupId : groups.leave)
        ok = book.removeMember(groupId, written.recordId) && ok;
    if (!groups.newGroup.isEmpty()) {
        const int groupId = book.addGroup(groups.newGroup);
        // A negative id means the group was not made, and the person is then not added to it.
        ok = groupId >= 0 && book.addMember(groupId, written.recordId) && ok;
    }
    written.complete = ok;
    // What the person is in now, for a try again after a part was refused.
    written.memberOf = book.groupIdsOfPerson(written.recordId);
    return written;
}

void PersonEditorDialog::saved(const Written &written)
{
    // The buttons come back on either outcome, since after a refusal the user must be able to try
    // again or cancel.
    m_saving = false;
    m_save->setEnabled(true);
    m_cancel->setEnabled(true);
    if (!written.complete) {
        // A person the book took before a group refused is, from now on, what was sent: saving again
        // applies only what the user changes after this (and updates a new person rather than adding it
        // twice).
        if (written.recordId >= 0) {
            // For example, a new person starts with id -1 and is stored as 12, then a group
            // refuses. From here the base has id 12, so the next save takes the edit path in
            // write(), and the fresh memberOf keeps groups already joined from being joined again.
            m_stored = written.sent;
            m_person = written.sent;
            m_memberOf = written.memberOf;
        }
        m_error->setText(QStringLiteral("无法保存联系人，请检查通讯录的访问权限"));
        m_error->show();
        emit saveFailed();
        return;
    }
    m_error->hide();
    // Set before answer(), so a slot on finished can already read savedRecordId().
    m_savedId = written.recordId;
    answer(written.recordId);
}

void PersonEditorDialog::cancel()
{
    if (m_saving)
        return;
    answer(-1);
}

void PersonEditorDialog::answer(int recordId)
{
    if (m_answered)
        return;
    // Set before the signal, so a slot that calls cancel() again returns above and finished is not
    // emitted twice.
    m_answered = true;
    emit finished(recordId);
}

} // namespace platform
