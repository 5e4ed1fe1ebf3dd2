/*
 * Shows the groups of the current address book as a tickable list for one contact and writes each
 * tap through to the book. setTableViewData rebuilds the model, m_groupDateArray with its selected
 * flags, and reloadRows then turns it into cells, so row n stands for entry n and the two must run
 * in that order. A tap goes from didSelectRow to setContactGroup and ends in a fresh set of rows.
 */
#include "contacts/ContactGroupManageViewController.h"

#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>

#include "contacts/ContactInfoView.h"
#include "contacts/ContactsList.h"
#include "contacts/GroupManageViewController.h"
#include "contacts/GroupRowList.h"
#include "shell/NavigationController.h"
#include "ui/ElidingLabel.h"
#include "ui/Image.h"
#include "ui/NavigationStack.h"

ContactGroupManageCell::ContactGroupManageCell(QWidget *parent)
    : GroupLabelCell(kRowHeight, 15, parent)
{
    // The label cell's own icon serves as the tick; it starts hidden and reloadRows shows it for a
    // selected group.
    imageIcon()->setObjectName(QStringLiteral("groupTick"));
    imageIcon()->setGeometry(280, 14, 20, 16);
    imageIcon()->setPixmap(Image::imageNamed(QStringLiteral("contact_group_selected_icon.png")));
    imageIcon()->hide();
}

ContactGroupManageViewController::ContactGroupManageViewController(
    const QStringList &groupIds, int rcdId, QWidget *parent)
    : ViewController(QStringLiteral("ContactGroupManageViewController"), parent)
    , m_userAlreadyGroupInfoArray(groupIds)
    , m_recId(rcdId)
{
}

void ContactGroupManageViewController::viewDidLoad()
{
    setTitle(QStringLiteral("群组"));
    // A QWidget subclass paints its style sheet background only with this attribute set.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("ContactGroupManageViewController { background: rgb(244, 243, 239); }"));
    // Leaving goes through goBack and not a plain pop, so that the contact's detail screen is
    // reloaded on the way out.
    NavigationController::setNavigationLeftButton(this, [this] { goBack(); });
    m_tableView = new GroupRowList(this);
    m_tableView->setObjectName(QStringLiteral("contactGroupTable"));
    connect(m_tableView, &GroupRowList::rowTapped, this, &ContactGroupManageViewController::didSelectRow);

    // The empty state: no group in the address book yet.
    m_addGroupInfoView = new QWidget(this);
    m_addGroupInfoView->setObjectName(QStringLiteral("addGroupInfoView"));
    auto *notice = new QLabel(QStringLiteral("还没有群组"), m_addGroupInfoView);
    notice->setGeometry(0, 0, 320, 30);
    notice->setAlignment(Qt::AlignCenter);
    notice->setStyleSheet(QStringLiteral("color: #6f6f6f; font-size: 15px;"));
    auto *add = new QPushButton(QStringLiteral("新增群组"), m_addGroupInfoView);
    add->setObjectName(QStringLiteral("addGroupButton"));
    add->setGeometry(90, 40, 140, 40);
    connect(add, &QPushButton::clicked, this, &ContactGroupManageViewController::addContactButtonClick);
    setTableViewData();
    reloadRows();
}

void ContactGroupManageViewController::viewWillAppear(bool)
{
    // Back from the management screen, which may have added the first groups.
    if (!m_tableView)
        return;
    setTableViewData();
    reloadRows();
}

void ContactGroupManageViewController::setTableViewData()
{
    ContactsList *book = ContactsList::current();
    // What the book holds for the contact now; the list given at creation until the book has it.
    if (book) {
        if (const ContactInfoPtr contact = book->getContactInfoByRcdId(m_recId))
            m_userAlreadyGroupInfoArray = contact->groupDateArray();
    }
    // The selected flags set below belong to this screen's own list. Without a book the list is
    // empty, which brings up the empty state.
    m_groupDateArray = book ? book->groupKeyList() : QList<GroupInfo> {};
    for (GroupInfo &group : m_groupDateArray) {
        // Memberships are kept as text and group ids as integers, hence the conversion: "12" ticks
        // the group whose groupID is 12.
        group.selected = std::any_of(m_userAlreadyGroupInfoArray.cbegin(), m_userAlreadyGroupInfoArray.cend(),
            [&](const QString &id) { return leading_int_value(id) == group.groupID; });
    }
}

void ContactGroupManageViewController::reloadRows()
{
    QList<QWidget *> rows;
    for (const GroupInfo &group : std::as_const(m_groupDateArray)) {
        auto *cell = new ContactGroupManageCell;
        cell->labelText()->setFullText(group.groupName);
        cell->imageIcon()->setVisible(group.selected);
        NavigationController::setCellSelectedBackgroundView(cell, 1);
        rows.append(cell);
    }
    m_tableView->setRows(rows);
    m_addGroupInfoView->setVisible(rows.isEmpty());
    // A null event means "lay out only": resizeEvent then skips the base class, which needs a real
    // event, and just places the two views.
    resizeEvent(nullptr);
}

void ContactGroupManageViewController::resizeEvent(QResizeEvent *event)
{
    if (event)
        ViewController::resizeEvent(event);
    // A resize can arrive before viewDidLoad has made the views.
    if (!m_tableView)
        return;
    // The list starts 14 pixels down; qMax keeps its height from going negative while the screen
    // is lower than that.
    m_tableView->setGeometry(0, 14, width(), qMax(0, height() - 14));
    m_addGroupInfoView->setGeometry(0, 120, width(), 90);
}

void ContactGroupManageViewController::didSelectRow(int row)
{
    // The row number comes from the list's signal, so it is checked against the model before it is
    // used as an index.
    if (row < 0 || row >= m_groupDateArray.size())
        return;
    GroupInfo &group = m_groupDateArray[row];
    const bool selected = !group.selected;
    // The flag flips only when the book took the change. The rows are rebuilt either way, so after
    // a refusal they still show the old state.
    if (setContactGroup(group.groupID, selected))
        group.selected = selected;
    reloadRows();
}

bool ContactGroupManageViewController::setContactGroup(qint32 groupId, bool selected)
{
    ContactsList *book = ContactsList::current();
    platform::AddressBookStore *store = book ? book->openAddressBook() : nullptr;
    if (!store)
        return false;
    // The card is written first; memory follows only what the book took, so the count and the tick
    // never claim a membership the card lacks.
    if (selected) {
        if (!book->addOneMember(m_recId, groupId, store))
            return false;
        book->addOneMemberOfSelf(m_recId, groupId);
        // Kept in step with the book because setTableViewData falls back on this list when the
        // book does not have the contact.
        m_userAlreadyGroupInfoArray.append(QString::number(groupId));
    } else {
        if (!book->removeOneMember(m_recId, groupId, store))
            return false;
        book->removeOneMemberOfSelf(m_recId, groupId);
        m_userAlreadyGroupInfoArray.removeOne(QString::number(groupId));
    }
    return true;
}

void ContactGroupManageViewController::goBack()
{
    // Clears only this screen's flags; the memberships in the book are not touched.
    for (GroupInfo &group : m_groupDateArray)
        group.selected = false;
    if (ContactInfoView *detail = ContactInfoView::current())
        detail->reloadTable();
    // Pops only while this screen is on top; otherwise the call would take a different screen off
    // the stack.
    if (navigationController() && navigationController()->topViewController() == this)
        navigationController()->popViewController(true);
}

void ContactGroupManageViewController::addContactButtonClick()
{
    if (navigationController())
        navigationController()->pushViewController(withBottomBarHidden(new GroupManageViewController), true);
}
