#include "platform/gui/PersonEditorDialog.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace platform {

namespace {

// A number without a label is shown as the app shows it.
const QString kNoLabel = QStringLiteral("电话");

QString nullIfBlank(const QString &text)
{
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? QString() : trimmed;
}

// A field left as it was keeps the person's value exactly (an organisation that is present but empty
// differs from none).
QString editedText(const QString &original, const QString &text)
{
    return text.trimmed() == original ? original : nullIfBlank(text);
}

} // namespace

QString PersonEditorDialog::labelText(const QString &label)
{
    return label.isEmpty() ? kNoLabel : AddressBookStore::localizedLabel(label);
}

QString PersonEditorDialog::labelFromText(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || trimmed == kNoLabel)
        return {};
    for (const QString &label : AddressBookStore::phoneLabels()) {
        if (AddressBookStore::localizedLabel(label) == trimmed)
            return label;
    }
    return trimmed;
}

PersonEditorDialog::PersonEditorDialog(std::shared_ptr<AddressBookStore> book,
    const AddressBookPerson &person, const QString &title, QWidget *window)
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
        m_rows.last().number->setFocus();
    });

    section(QStringLiteral("备注"));
    m_note = lineEdit(person.note, QStringLiteral("备注"));

    section(QStringLiteral("分组"));
    m_groups = new QListWidget(form);
    m_groups->setMinimumHeight(90);
    const bool known = person.recordId >= 0 && m_book->personWithId(person.recordId).has_value();
    m_memberOf = known ? m_book->groupIdsOfPerson(person.recordId) : QList<int>();
    for (const AddressBookGroup &group : m_book->allGroups()) {
        auto *item = new QListWidgetItem(group.name, m_groups);
        item->setData(Qt::UserRole, group.recordId);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(m_memberOf.contains(group.recordId) ? Qt::Checked : Qt::Unchecked);
    }
    fields->addWidget(m_groups);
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
    row.label->setCurrentText(labelText(label));
    row.label->setFixedWidth(110);
    row.number = new QLineEdit(number, row.row);
    row.number->setPlaceholderText(QStringLiteral("电话"));
    row.remove = new QPushButton(QStringLiteral("删除"), row.row);
    line->addWidget(row.label);
    line->addWidget(row.number, 1);
    line->addWidget(row.remove);
    m_numbers->addWidget(row.row);
    QWidget *key = row.row;
    connect(row.remove, &QPushButton::clicked, this, [this, key] { removeNumberRow(key); });
    m_rows.append(row);
}

void PersonEditorDialog::removeNumberRow(QWidget *row)
{
    for (int i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i].row == row) {
            m_rows.removeAt(i);
            row->deleteLater();
            return;
        }
    }
}

AddressBookPerson PersonEditorDialog::editedPerson() const
{
    AddressBookPerson person = m_person;
    person.lastName = editedText(m_person.lastName, m_lastName->text());
    person.firstName = editedText(m_person.firstName, m_firstName->text());
    person.organization = editedText(m_person.organization, m_company->text());
    person.note = editedText(m_person.note, m_note->text());
    person.phones.clear();
    for (const NumberRow &row : m_rows) {
        const QString number = row.number->text().trimmed();
        if (!number.isEmpty())
            person.phones.append({ labelFromText(row.label->currentText()), number });
    }
    return person;
}

QString PersonEditorDialog::errorText() const
{
    return m_error->isHidden() ? QString() : m_error->text();
}

bool PersonEditorDialog::save()
{
    if (m_answered)
        return false;
    const AddressBookPerson person = editedPerson();
    const bool known = person.recordId >= 0 && m_book->personWithId(person.recordId).has_value();
    const int id = known ? (m_book->updatePerson(person) ? person.recordId : -1) : m_book->addPerson(person);
    if (id < 0 || !saveGroups(id)) {
        m_error->setText(QStringLiteral("无法保存联系人，请检查通讯录的访问权限"));
        m_error->show();
        return false;
    }
    m_savedId = id;
    answer(id);
    return true;
}

bool PersonEditorDialog::saveGroups(int recordId)
{
    bool ok = true;
    for (int i = 0; i < m_groups->count(); ++i) {
        const QListWidgetItem *item = m_groups->item(i);
        const int groupId = item->data(Qt::UserRole).toInt();
        const bool wanted = item->checkState() == Qt::Checked;
        const bool member = m_memberOf.contains(groupId);
        if (wanted && !member)
            ok = m_book->addMember(groupId, recordId) && ok;
        else if (!wanted && member)
            ok = m_book->removeMember(groupId, recordId) && ok;
    }
    const QString newGroup = m_newGroup->text().trimmed();
    if (!newGroup.isEmpty()) {
        const int groupId = m_book->addGroup(newGroup);
        ok = groupId >= 0 && m_book->addMember(groupId, recordId) && ok;
    }
    return ok;
}

void PersonEditorDialog::cancel()
{
    answer(-1);
}

void PersonEditorDialog::answer(int recordId)
{
    if (m_answered)
        return;
    m_answered = true;
    emit finished(recordId);
}

} // namespace platform
