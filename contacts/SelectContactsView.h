#pragma once

#include <QHash>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <optional>

#include "contacts/PickerRowsModel.h"
#include "models/ContactInfo.h"
#include "models/FriendInfo.h"
#include "models/UserBaseInfo.h"
#include "ui/AlertView.h"
#include "ui/PaintedRow.h"
#include "ui/ViewController.h"

class ContactsList;
class CustomSearchBar;
class ImageButton;
class PickerRowDelegate;
class QLabel;
class QListView;
class TapGate;
class QModelIndex;
class QPushButton;
class SectionIndexBar;
class SelectContactsView;

// One friend chosen in the group-talk modes, as the group screens take it.
struct PickerMember
{
    UserBaseInfoPtr userBaseInfo;
    QString userId;
    QString groupNickName;
};

// Told the chosen friends when the invite mode confirms; the receiver closes the picker itself.
class SelectContactsViewDelegate
{
public:
    virtual ~SelectContactsViewDelegate() = default;
    virtual void btnStartAction(const QList<PickerMember> &members, SelectContactsView *picker) = 0;
};

// The one screen through which other screens let the user pick persons, single numbers or friends. The
// mode, fixed at creation, decides what the list holds, which controls show and what a tap or the
// confirm does:
//   0 a person to receive a number       1 a number for a one-key-dial key
//   2 recipients of a contact card        3 numbers never dialled with the IP prefix
//   4 the members of one group            5 recipients of one SMS
//   6 members of a new group talk         7 friends to invite into a group
// The letter sections are built on a pool thread from a copy of the list and swapped in on the GUI
// thread, so a large book does not hold the opening and the GUI never reads half-built sections.
// GUI thread only, like every screen.
class SelectContactsView : public ViewController, private AlertViewDelegate
{
    Q_OBJECT
public:
    enum Mode {
        AddToExisting = 0,
        OneKeyDial = 1,
        ContactCard = 2,
        ExceptionNumbers = 3,
        GroupMembers = 4,
        BulkSms = 5,
        GroupTalk = 6,
        InviteToGroup = 7,
    };
    using Sections = QHash<QString, QList<ContactInfoPtr>>;

    // Modes 0, 1 and 3: every person of the book (0), or one entry per number (1, 3).
    static SelectContactsView *withMode(int mode, QWidget *parent = nullptr);
    // Mode 2: the card of this number and name goes to the chosen persons.
    static SelectContactsView *forCard(const QString &myNum, const QString &name, QWidget *parent = nullptr);
    // Mode 4: the members of the book's group `groupId` start on the chosen tab.
    static SelectContactsView *forGroup(qint32 groupId, QWidget *parent = nullptr);
    // Mode 5 over the members of one group (all chosen), or over the persons given.
    static SelectContactsView *forBulkSmsGroup(qint32 groupId, QWidget *parent = nullptr);
    static SelectContactsView *forBulkSms(const QList<ContactInfoPtr> &persons, QWidget *parent = nullptr);
    // Modes 5, 6 and 7 over friends, named and ordered as the friend lists show them (the friends'
    // shown names are set on the way).
    static SelectContactsView *forFriends(int mode, QList<FriendInfoPtr> friends, QWidget *parent = nullptr);
    // Mode 6 opened to create a talk group of the chosen friends instead of calling them.
    static SelectContactsView *forGroupCreation(
        const QList<FriendInfoPtr> &friends, QWidget *parent = nullptr);
    bool createsGroup() const { return m_createsGroup; }
    ~SelectContactsView() override;
    // Pushes the picker on the navigation stack of `presenting` (or of the nearest screen holding it),
    // else shows it as a window of its own.
    static void pushOver(QWidget *presenting, SelectContactsView *picker);

    int selectContactsMode() const { return m_mode; }
    void setDelegate(SelectContactsViewDelegate *delegate) { m_delegate = delegate; }

    // --- What the screen holds (tests and openers look) -------------------------------------------
    QList<ContactInfoPtr> contactArray() const { return m_contactArray; }
    QList<ContactInfoPtr> rightTableContactArray() const { return m_rightArray; }
    const Sections &tableContents() const { return m_tableContents; }
    const Sections &rightTableContents() const { return m_rightTableContents; }
    QList<ContactInfoPtr> searchResults() const;
    bool showsSearch() const { return m_bShowSearch; }
    bool showsChosenTab() const { return m_chosenTab; }
    bool sectionsPending() const { return m_pendingBuilds > 0; }
    QString placeholder() const;
    QString chosenTabTitle() const;
    QString startButtonTitle() const;
    bool startButtonEnabled() const;
    bool askedToLeave() const { return m_movedOnce; }
    QList<ModificationInfo> modifications() const { return m_modifications; }
    // The entry of the first row the list shows at its top (nullptr for a header or nothing).
    ContactInfoPtr firstVisibleEntry() const;
    QListView *tableView() const { return m_table; }
    // Whether a tap now reaches the rows (they have been seen since they were shown or changed).
    bool takesTaps() const;
    SectionIndexBar *indexBar() const { return m_indexBar; }
    QPushButton *addGroupMembersButton() const { return m_addGroupMembersBtn; }
    // The rows as the list holds them now: headers, entries and the footer, top to bottom.
    int shownRowCount() const;
    // The row's frame in the list's viewport, laid out first.
    QRect shownRowRect(int row) const;
    // What the entry row shows as it is drawn (none for a header or the footer).
    std::optional<PaintedRow> paintedRow(int row) const;

    // --- What the user does ------------------------------------------------------------------------
    void tapEntry(const ContactInfoPtr &entry);
    void moveToGroupClick(qint32 rcdId);
    void allselected();
    void buttonClick(int tag);
    void setSearchText(const QString &text);
    void searchBarCancelButtonClicked();
    void onSureButtonClick();
    void startGroupTalk();
    void createGroup();
    void groupTalkEnter();
    void goBack();
    QList<PickerMember> rightArrayMemberList() const;
    // Scrolls the shown list so that row `row` of section `key` is at the top.
    void scrollToRow(const QString &key, int row);

    // Section key of a name: an ASCII letter upper-cased, otherwise the first pinyin letter or "#";
    // "" for an empty name.
    static QString pingyin(const QString &name);
    // Sections "A" to "Z" and "#" of a list; names that are empty or begin with "#" are in none.
    static Sections buildSections(const QList<ContactInfoPtr> &list);
    // Entries whose name contains the text (case-sensitive) or one of whose numbers contains it
    // (ignoring case), in the reverse of the list's order.
    static QList<ContactInfoPtr> getSearchResult(const QList<ContactInfoPtr> &list, const QString &text);

signals:
    // The sections the last pool build made are in place.
    void sectionsBuilt();

protected:
    void viewDidLoad() override;
    void resizeEvent(QResizeEvent *event) override;

private:
    SelectContactsView(int mode, QWidget *parent);
    void init();
    void buildUi();
    void buildTableContentsAsync(bool available, bool chosen);
    // The confirmed moves into and out of the group: memory now, the book on its write queue.
    static void writeMemberships(ContactsList *book, const QList<ModificationInfo> &changes);
    // keepScroll false: the list starts at its top (another tab, other results).
    void reloadData(bool keepScroll = true);
    void onRowClicked(const QModelIndex &index);
    void selectContactInfo(const ContactInfoPtr &entry);
    void setUiButtonTitle();
    void setSearchBarContactCount();
    void setMaskViewHide(bool hide);
    void hideMaskView();
    void mySearchAction();
    void searchBarSearchButtonClicked();
    void rememberScrollPosition();
    void updateStartButton();
    void layoutParts();
    void closeSelf(bool animated);
    void sendGroupSms();
    void alertViewClickedButtonAtIndex(AlertView *alert, int buttonIndex) override;
    const QList<ContactInfoPtr> &shownList() const { return m_chosenTab ? m_rightArray : m_contactArray; }
    Sections &shownSections() { return m_chosenTab ? m_rightTableContents : m_tableContents; }

    int m_mode = 0;
    QList<ContactInfoPtr> m_contactArray;
    QList<ContactInfoPtr> m_rightArray;
    Sections m_tableContents;
    Sections m_rightTableContents;
    QList<ContactInfoPtr> m_searchResults;
    QString m_searchText;
    bool m_bShowSearch = false;
    bool m_bSearchBarFocused = false;
    bool m_chosenTab = false;
    bool m_allSelected = false;
    bool m_movedOnce = false;
    bool m_groupSend = false;
    bool m_createsGroup = false;
    bool m_reloading = false;
    int m_pendingBuilds = 0;
    quint64 m_listRevision = 0;
    int m_currentSection = 1;
    int m_currentRow = 0;
    QString m_phoneNum;
    QString m_name;
    qint32 m_groupId = 0;
    QList<ModificationInfo> m_modifications;
    // The friends' profiles by entry record id (the friend modes).
    QHash<qint32, UserBaseInfoPtr> m_profiles;
    QStringList m_msgListArray;
    SelectContactsViewDelegate *m_delegate = nullptr;
    QPointer<AlertView> m_leaveAlert;

    QListView *m_table = nullptr;
    TapGate *m_tapGate = nullptr;
    PickerRowsModel *m_model = nullptr;
    PickerRowDelegate *m_rowDelegate = nullptr;
    CustomSearchBar *m_searchBar = nullptr;
    QPushButton *m_allSelectBtn = nullptr;
    QWidget *m_tabBar = nullptr;
    QPushButton *m_optionalButton = nullptr;
    QPushButton *m_alreadyButton = nullptr;
    QWidget *m_groupTabbar = nullptr;
    QPushButton *m_btnStart = nullptr;
    SectionIndexBar *m_indexBar = nullptr;
    // Mode 4: over the list, it takes the user to the persons who can join the group.
    QPushButton *m_addGroupMembersBtn = nullptr;
    QWidget *m_maskView = nullptr;
    QLabel *m_uiLabel = nullptr;
};
