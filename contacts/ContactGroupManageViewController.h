#pragma once

#include <QList>
#include <QStringList>
#include <QWidget>

#include "contacts/GroupRowList.h"
#include "models/ContactInfo.h"
#include "ui/ViewController.h"

class QLabel;
class QPushButton;

// One row of the group chooser: the group's name and, when the contact is in it, the tick.
class ContactGroupManageCell : public GroupLabelCell
{
    Q_OBJECT
public:
    static constexpr int kRowHeight = 44;

    explicit ContactGroupManageCell(QWidget *parent = nullptr);
};

// The groups of one contact, ticked where it belongs: each tap joins or leaves that group in the address
// book at once (the contact's card is rewritten there and then). With no groups at all, a notice offers
// the group-management screen. GUI thread only.
class ContactGroupManageViewController : public ViewController
{
    Q_OBJECT
public:
    ContactGroupManageViewController(const QStringList &groupIds, int rcdId, QWidget *parent = nullptr);

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void setTableViewData();
    // Joins (true) or leaves the group in the address book, then in memory; false when the book refused
    // (nothing changes then).
    bool setContactGroup(qint32 groupId, bool selected);
    void goBack();
    void addContactButtonClick();
    void onSureButtonClick() { }
    void didSelectRow(int row);

    QList<GroupInfo> groupDateArray() const { return m_groupDateArray; }
    GroupRowList *_uiTableView() const { return m_tableView; }
    QWidget *_uiAddGroupInfoView() const { return m_addGroupInfoView; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void reloadRows();

    QStringList m_userAlreadyGroupInfoArray;
    int m_recId = 0;
    QList<GroupInfo> m_groupDateArray;
    GroupRowList *m_tableView = nullptr;
    QWidget *m_addGroupInfoView = nullptr;
};
