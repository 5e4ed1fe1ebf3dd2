/*
 * Runs a people picker whose mode decides what a tap and the confirm step do. The static makers
 * fill m_contactArray (people on offer) and m_rightArray (people chosen), then call init, which
 * builds the first sections, on a pool thread for most modes. The arrays are the source of truth;
 * m_tableContents and m_rightTableContents are views of them grouped by letter, and reloadData
 * flattens one of these, or the search results, into rows for the model. Taps, select-all and
 * group moves raise m_listRevision before touching the arrays, so a background build started
 * earlier is recognised as stale. Group moves are only collected until confirm writes them.
 */
#include "contacts/SelectContactsView.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollBar>
#include <QSet>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include "contacts/ContactHooks.h"
#include "contacts/ContactsList.h"
#include "contacts/PickerRowDelegate.h"
#include "contacts/SystemContactOperate.h"
#include "core/CommonHelpers.h"
#include "core/UserInfoManager.h"
#include "friends/FriendList.h"
#include "shell/NavigationController.h"
#include "shell/VoxlAppDelegate.h"
#include "platform/Dispatch.h"
#include "platform/gui/SmsComposer.h"
#include "ui/CustomSearchBar.h"
#include "ui/Image.h"
#include "ui/Localizable.h"
#include "ui/NavigationStack.h"
#include "ui/ParentFrame.h"
#include "ui/QvProgressHUD.h"
#include "ui/SearchLetterIndex.h"
#include "ui/SystemSmsOperate.h"
#include "ui/TapGate.h"

namespace {

// Exactly 30 numbers still go out in one message; the 31st makes sendGroupSms ask first.
constexpr int kMaxSmsBatch = 30;
// A created group holds the user and at most 99 chosen friends.
constexpr int kMaxGroupCreationMembers = 100;

// "A" to "Z", then "#": the section keys in their order.
const QStringList &sectionKeys()
{
    // A function-local static is initialised once even when two threads arrive together, which
    // matters because buildSections reads the keys on the pool thread while the GUI thread uses
    // them too.
    static const QStringList keys = [] {
        QStringList k;
        for (char c = 'A'; c <= 'Z'; ++c)
            k << QString(QLatin1Char(c));
        // "#" lands at index 26. Section numbers elsewhere are this index plus one, so "A" is 1
        // and "#" is 27, leaving 0 for rows outside the sections.
        k << QStringLiteral("#");
        return k;
    }();
    return keys;
}

// Compares record ids, not pointers, so two separate objects made for one record count as the
// same.
bool sameRecord(const ContactInfoPtr &a, const ContactInfoPtr &b)
{
    return a->rcdId() == b->rcdId();
}

// An entry without numbers gives an empty string, and both callers drop empty numbers before
// sending.
QString firstShownNumber(const ContactInfoPtr &entry)
{
    const QStringList numbers = entry->numList();
    return numbers.isEmpty() ? QString() : numbers.first();
}

// These two modes use the bottom start bar instead of a confirm button, carry the invite footer,
// and count friends rather than contacts in the search field.
bool isFriendPicker(int mode)
{
    return mode == SelectContactsView::GroupTalk || mode == SelectContactsView::InviteToGroup;
}

} // namespace

// --- Making ---------------------------------------------------------------------------------------

SelectContactsView::SelectContactsView(int mode, QWidget *parent)
    : ViewController(QStringLiteral("SelectContactsView"), parent)
    , m_mode(mode)
{
    buildUi();
}

// Both loops are needed: in the marking modes a chosen entry stays in m_contactArray as well, but
// in GroupMembers a moved entry sits in just one of the arrays. Clearing an entry twice does no
// harm.
SelectContactsView::~SelectContactsView()
{
    // The book's own persons are the entries of the contact modes: leave none marked.
    for (const ContactInfoPtr &entry : std::as_const(m_rightArray))
        entry->setSelected(0);
    for (const ContactInfoPtr &entry : std::as_const(m_contactArray))
        entry->setSelected(0);
}

// AddToExisting lists the book's persons as they are. The other modes get one new entry per
// number, so a person with three numbers gives three rows and one without numbers gives none. Rows
// made from the same person share that person's record id.
SelectContactsView *SelectContactsView::withMode(int mode, QWidget *parent)
{
    auto *view = new SelectContactsView(mode, parent);
    ContactsList *book = ContactsList::current();
    const QList<ContactInfoPtr> persons = book ? book->allContacts() : QList<ContactInfoPtr> {};
    for (const ContactInfoPtr &person : persons) {
        if (mode == AddToExisting) {
            view->m_contactArray.append(person);
            continue;
        }
        for (const QString &number : person->numList()) {
            auto entry = std::make_shared<ContactInfo>();
            entry->setName(person->name());
            entry->setMobileNum(number);
            // Search and firstShownNumber read the number list, while dialling and the exception
            // numbers read the mobile number, so both fields carry the one number of this row.
            entry->setNumList({ number });
            entry->setRcdId(person->rcdId());
            entry->setIsFriend(person->isFriend());
            view->m_contactArray.append(entry);
        }
    }
    // init takes its first build, tab title and count from the arrays, so it has to run after they
    // are filled. The other makers keep the same order.
    view->init();
    return view;
}

SelectContactsView *SelectContactsView::forCard(const QString &myNum, const QString &name, QWidget *parent)
{
    auto *view = new SelectContactsView(ContactCard, parent);
    ContactsList *book = ContactsList::current();
    view->m_contactArray = book ? book->allContacts() : QList<ContactInfoPtr> {};
    // These are the book's own shared objects, so a mark set elsewhere would otherwise show here
    // as a choice that m_rightArray knows nothing about.
    for (const ContactInfoPtr &person : std::as_const(view->m_contactArray))
        person->setSelected(0);
    // The number and name are not shown by this picker; onSureButtonClick puts them into the text
    // message sent to the chosen persons.
    view->m_phoneNum = myNum;
    view->m_name = name;
    view->init();
    return view;
}

// Splits the book into members (m_rightArray) and everyone else (m_contactArray), so a person
// starts on one tab only. Without a book both lists stay empty.
SelectContactsView *SelectContactsView::forGroup(qint32 groupId, QWidget *parent)
{
    auto *view = new SelectContactsView(GroupMembers, parent);
    view->m_groupId = groupId;
    ContactsList *book = ContactsList::current();
    if (book && book->isLoadAllDone()) {
        // The loaded book knows every person's groups: no card is read while the screen opens. The
        // members are copies, as read from the book they would be.
        const QString id = QString::number(groupId);
        for (const ContactInfoPtr &person : book->allContacts()) {
            if (!person->groupDateArray().contains(id)) {
                view->m_contactArray.append(person);
                continue;
            }
            auto member = std::make_shared<ContactInfo>();
            // The capture takes the snapshot before update is entered, so the person is not read
            // while the copy is being changed.
            member->update([fields = person->snapshot()](ContactInfo::Fields &f) {
                f = fields;
                f.selected = 0; // another picker's choice stays with the book's own copy
            });
            view->m_rightArray.append(member);
        }
    } else if (book) {
        // Until the book has finished loading, the persons' own group lists are not relied on: the
        // members are fetched by group id, and the rest are found by leaving those record ids out.
        book->getAllPersonsFromGroupByID(view->m_rightArray, groupId);
        // A set keeps the test below cheap; scanning the member list for each person would grow
        // with the product of both sizes.
        QSet<qint32> members;
        for (const ContactInfoPtr &member : std::as_const(view->m_rightArray))
            members.insert(member->rcdId());
        for (const ContactInfoPtr &person : book->allContacts()) {
            if (!members.contains(person->rcdId()))
                view->m_contactArray.append(person);
        }
    }
    view->init();
    return view;
}

// Opens with the whole group already chosen: each member is marked and placed in both arrays, so
// it shows on the offered tab as ticked and can be taken out again by a tap.
SelectContactsView *SelectContactsView::forBulkSmsGroup(qint32 groupId, QWidget *parent)
{
    auto *view = new SelectContactsView(BulkSms, parent);
    view->m_groupId = groupId;
    ContactsList *book = ContactsList::current();
    const QString id = QString::number(groupId);
    for (const ContactInfoPtr &person : book ? book->allContacts() : QList<ContactInfoPtr> {}) {
        if (!person->groupDateArray().contains(id))
            continue;
        person->setSelected(1);
        view->m_contactArray.append(person);
        view->m_rightArray.append(person);
    }
    view->init();
    return view;
}

// Unlike forBulkSmsGroup, this starts with an empty chosen list over the persons passed in.
SelectContactsView *SelectContactsView::forBulkSms(const QList<ContactInfoPtr> &persons, QWidget *parent)
{
    auto *view = new SelectContactsView(BulkSms, parent);
    view->m_contactArray = persons;
    view->init();
    return view;
}

// The list is taken by value, so putting it in order here leaves the order of the caller's list
// alone.
SelectContactsView *SelectContactsView::forFriends(int mode, QList<FriendInfoPtr> friends, QWidget *parent)
{
    auto *view = new SelectContactsView(mode, parent);
    // Every friend picker comes through here, whichever screen opens it: each names and orders its
    // friends as the friend lists do, whatever the roster last named them (a fetch names them by
    // their nicknames again).
    FriendList::nameAndOrder(friends);
    // The friends come in the reverse of the array's order; the position makes the entry's record id,
    // which only has to tell friends apart within this picker.
    qint32 id = 1;
    for (const FriendInfoPtr &info : friends) {
        auto entry = std::make_shared<ContactInfo>();
        const UserBaseInfoPtr profile = info->userBaseInfo();
        entry->setName(info->showContactName());
        entry->setNumList({ profile ? profile->phoneNum() : QString() });
        entry->setRcdId(id++);
        entry->setIsFriend(true);
        // Without a profile the id comes from the friend record itself; rightArrayMemberList falls
        // back to this field for the same case.
        entry->setVoxlinId(profile ? profile->voxlinId() : info->voxlinId());
        // Keyed by the position id given above. reloadData looks up the face picture here and
        // rightArrayMemberList the user id; a missing profile is stored as null, which both of
        // them test for.
        view->m_profiles.insert(entry->rcdId(), profile);
        // Friends a, b, c get ids 1, 2, 3 and end up as c, b, a. allselected walks the array
        // backwards, so choosing everyone yields a, b, c again.
        view->m_contactArray.prepend(entry);
    }
    view->init();
    return view;
}

SelectContactsView *SelectContactsView::forGroupCreation(const QList<FriendInfoPtr> &friends, QWidget *parent)
{
    SelectContactsView *view = forFriends(GroupTalk, friends, parent);
    // Setting the flag after init has run is fine, because it is first read when the start button
    // is pressed.
    view->m_createsGroup = true;
    return view;
}

// --- Set-up ---------------------------------------------------------------------------------------

void SelectContactsView::buildUi()
{
    // The widgets of all modes are made here, whatever m_mode is; init and reloadData decide which
    // of them show.
    resize(320, 568);
    setAutoFillBackground(true);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_searchBar = new CustomSearchBar(this);
    m_searchBar->setFixedHeight(43);
    column->addWidget(m_searchBar);
    // textEdited fires for the user's typing but not for setText or clear. setSearchText and the
    // cancel handler rely on this: with textChanged they would trigger another search by changing
    // the field themselves.
    connect(m_searchBar, &QLineEdit::textEdited, this, &SelectContactsView::setSearchText);
    connect(m_searchBar, &QLineEdit::returnPressed, this, &SelectContactsView::searchBarSearchButtonClicked);

    m_allSelectBtn = new QPushButton(QStringLiteral("全选"), this);
    m_allSelectBtn->setCheckable(true);
    m_allSelectBtn->setFixedHeight(42);
    m_allSelectBtn->setStyleSheet(QStringLiteral(
        "QPushButton { background: white; color: black; font-weight: bold; font-size: 16px; text-align: left;"
        " padding-left: 10px; border: none; border-bottom: 1px solid #ddd; }"));
    m_allSelectBtn->setIcon(Image::imageNamed(QStringLiteral("contact_list_choice_icon_n")));
    connect(m_allSelectBtn, &QPushButton::clicked, this, [this] { allselected(); });
    column->addWidget(m_allSelectBtn);
    m_addGroupMembersBtn = new QPushButton(QStringLiteral("添加群组成员"), this);
    m_addGroupMembersBtn->setObjectName(QStringLiteral("_addGropInfoUiButton"));
    m_addGroupMembersBtn->setFixedHeight(42);
    m_addGroupMembersBtn->setStyleSheet(m_allSelectBtn->styleSheet());
    m_addGroupMembersBtn->setIcon(Image::imageNamed(QStringLiteral("contact_addgroup_icon.png")));
    m_addGroupMembersBtn->hide();
    // Leads to the tab of persons not yet in the group, the same as a click on the first tab.
    connect(m_addGroupMembersBtn, &QPushButton::clicked, this, [this] { buttonClick(1); });
    column->addWidget(m_addGroupMembersBtn);

    auto *body = new QWidget(this);
    // The index stands over the list's right edge, where a scroll bar would: the rows keep the width.
    auto *bodyGrid = new QGridLayout(body);
    bodyGrid->setContentsMargins(0, 0, 0, 0);
    bodyGrid->setSpacing(0);
    m_table = new QListView(body);
    m_table->setObjectName(QStringLiteral("pickerTable"));
    m_table->setFrameShape(QFrame::NoFrame);
    m_table->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // No bar over the rows' marks and buttons: the wheel and the index move the list.
    m_table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Headers, entries and the footer may differ in height, so each row is measured instead of
    // taking the first row's size for all.
    m_table->setUniformItemSizes(false);
    m_table->setStyleSheet(QStringLiteral("QListView { background: white; }"));
    m_model = new PickerRowsModel(this);
    m_rowDelegate = new PickerRowDelegate(m_table);
    m_table->setItemDelegate(m_rowDelegate);
    m_table->setModel(m_model);
    m_tapGate = TapGate::guard(m_table);
    connect(m_rowDelegate, &PickerRowDelegate::moveClicked, this, &SelectContactsView::moveToGroupClick);
    connect(m_rowDelegate, &PickerRowDelegate::inviteClicked, this,
        [this] { ContactHooks::instance().pushInviteFriends(this); });
    bodyGrid->addWidget(m_table, 0, 0);
    m_indexBar = new SectionIndexBar(body);
    m_indexBar->setObjectName(QStringLiteral("pickerIndex"));
    m_indexBar->setFixedWidth(SectionIndexBar::kWidth);
    // Title 0 is the search symbol that reloadData puts before the keys, hence the minus one:
    // touching title 3 looks up key 2, which is "C".
    connect(m_indexBar, &SectionIndexBar::titleTouched, this, [this](int index) {
        // The magnifier goes to the very top; a letter to its section.
        if (index == 0)
            m_table->scrollToTop();
        else
            scrollToRow(sectionKeys().value(index - 1), 0);
    });
    bodyGrid->addWidget(m_indexBar, 0, 0, Qt::AlignRight);
    column->addWidget(body, 1);
    connect(m_table, &QAbstractItemView::clicked, this, &SelectContactsView::onRowClicked);
    connect(
        m_table->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { rememberScrollPosition(); });

    // The two tabs of modes 2 to 5.
    m_tabBar = new QWidget(this);
    m_tabBar->setFixedHeight(49);
    auto *tabs = new QHBoxLayout(m_tabBar);
    tabs->setContentsMargins(0, 0, 0, 0);
    tabs->setSpacing(0);
    m_optionalButton = new QPushButton(QStringLiteral("可选联系人"), m_tabBar);
    m_alreadyButton = new QPushButton(m_tabBar);
    for (QPushButton *tab : { m_optionalButton, m_alreadyButton }) {
        tab->setCheckable(true);
        tab->setMinimumHeight(49);
        tabs->addWidget(tab);
    }
    connect(m_optionalButton, &QPushButton::clicked, this, [this] { buttonClick(1); });
    connect(m_alreadyButton, &QPushButton::clicked, this, [this] { buttonClick(2); });
    column->addWidget(m_tabBar);

    // The bottom bar of the group-talk modes.
    m_groupTabbar = new QWidget(this);
    m_groupTabbar->setFixedHeight(50);
    m_groupTabbar->setStyleSheet(QStringLiteral("background: #e8e8e8;"));
    auto *bar = new QHBoxLayout(m_groupTabbar);
    bar->setContentsMargins(10, 6, 10, 6);
    m_btnStart = new QPushButton(m_groupTabbar);
    // Nothing is chosen when a friend picker opens; updateStartButton and allselected enable the
    // button later.
    m_btnStart->setEnabled(false);
    m_btnStart->setStyleSheet(QStringLiteral(
        "QPushButton { background: #2e9be6; color: white; font-size: 18px; border-radius: 4px; }"
        " QPushButton:disabled { background: #9cc9ea; }"));
    bar->addWidget(m_btnStart);
    column->addWidget(m_groupTabbar);

    // The mask over the list while the search field is focused and empty, or a search finds nothing.
    m_maskView = new QWidget(this);
    m_maskView->setStyleSheet(QStringLiteral("background: rgba(0, 0, 0, 204);"));
    auto *maskTap = new QPushButton(m_maskView);
    maskTap->setFlat(true);
    maskTap->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
    keepFillingParent(maskTap);
    connect(maskTap, &QPushButton::clicked, this, [this] { hideMaskView(); });
    m_uiLabel = new QLabel(m_maskView);
    m_uiLabel->setStyleSheet(QStringLiteral("color: white; font-size: 16px; background: transparent;"));
    m_uiLabel->setAlignment(Qt::AlignCenter);
    m_uiLabel->setGeometry(0, 40, 320, 30);
    m_maskView->hide();
}

// Meant to run once per picker, from its maker. A second call would connect the start button
// again, and one press would then act twice.
void SelectContactsView::init()
{
    const bool friends = isFriendPicker(m_mode);
    m_allSelectBtn->setVisible(m_mode != AddToExisting && m_mode != GroupMembers);
    m_groupTabbar->setVisible(friends);
    m_tabBar->setVisible(m_mode >= ContactCard && m_mode <= BulkSms);
    if (m_mode == GroupTalk)
        connect(m_btnStart, &QPushButton::clicked, this, [this] { startGroupTalk(); });
    else if (m_mode == InviteToGroup)
        connect(m_btnStart, &QPushButton::clicked, this, [this] { groupTalkEnter(); });
    setUiButtonTitle();
    // These two modes build on the GUI thread, so their rows are there when the maker returns. The
    // others open with an empty list and fill it when the background build reports back.
    if (m_mode == AddToExisting || m_mode == OneKeyDial) {
        m_tableContents = buildSections(m_contactArray);
        reloadData();
    } else {
        m_optionalButton->setChecked(true);
        // The chosen side is built up front for GroupMembers alone. Elsewhere it stays empty until
        // buttonClick builds it on the first visit to that tab.
        buildTableContentsAsync(true, m_mode == GroupMembers);
    }
    setSearchBarContactCount();
}

void SelectContactsView::viewDidLoad()
{
    // A title set by whoever opened the picker is kept.
    if (title().isEmpty())
        setTitle(QStringLiteral("选择联系人"));
    NavigationController::setNavigationLeftButton(this, [this] { goBack(); });
    // The tabbed modes confirm in the top corner, through onSureButtonClick. Friend pickers
    // confirm with the bottom bar, so their corner is free for the invitation.
    if (m_mode >= ContactCard && m_mode <= BulkSms)
        NavigationController::setNavigationRightButton(
            this, QStringLiteral("确定"), [this] { onSureButtonClick(); });
    else if (isFriendPicker(m_mode))
        NavigationController::setNavigationRightButton(this, QStringLiteral("邀请"),
            [this] { ContactHooks::instance().pushInviteFriends(this); });
}

void SelectContactsView::resizeEvent(QResizeEvent *event)
{
    ViewController::resizeEvent(event);
    layoutParts();
}

void SelectContactsView::layoutParts()
{
    // The mask belongs to no layout, so it has to be placed by hand on each resize. It starts
    // below the search bar to keep the field usable, and is raised to cover its siblings.
    const int top = m_searchBar->height();
    m_maskView->setGeometry(0, top, width(), height() - top);
    m_maskView->raise();
}

// --- Sections -------------------------------------------------------------------------------------

QString SelectContactsView::pingyin(const QString &name)
{
    // Gives the section key for a name: "bob" and "Bob" both give "B" directly, and a first
    // character outside the Latin letters goes through the pinyin lookup. An empty name gives an
    // empty string, which is not a section key.
    if (name.isEmpty())
        return QString();
    const QChar first = name.at(0);
    if ((first >= QLatin1Char('A') && first <= QLatin1Char('Z'))
        || (first >= QLatin1Char('a') && first <= QLatin1Char('z')))
        return QString(first.toUpper());
    return QString(QLatin1Char(pinyin_first_letter_or_hash(first.unicode()))).toUpper();
}

SelectContactsView::Sections SelectContactsView::buildSections(const QList<ContactInfoPtr> &list)
{
    // Works only on its argument, so it may run on the pool thread. All 27 keys are inserted even
    // when no entry falls under them, so a built map is not empty; buttonClick uses that to tell
    // "not built" from "built, but nobody in it".
    Sections sections;
    for (const QString &key : sectionKeys())
        sections.insert(key, {});
    for (const ContactInfoPtr &entry : list) {
        const QString name = entry->name();
        // Entries without a name, or with a name starting with "#", get no row in the sectioned
        // list, though they stay in the array.
        if (name.isEmpty() || name.startsWith(QLatin1Char('#')))
            continue;
        const QString key = pingyin(name);
        auto it = sections.find(key);
        // Entries are appended, so each letter keeps the order of the array it was built from.
        if (it != sections.end())
            it->append(entry);
    }
    return sections;
}

void SelectContactsView::buildTableContentsAsync(bool available, bool chosen)
{
    // The pool thread works on copies; the GUI thread swaps the result in. When the list changed
    // while the build ran, the result is stale and the build runs again.
    const QList<ContactInfoPtr> left = m_contactArray;
    const QList<ContactInfoPtr> right = m_rightArray;
    // If the build starts at revision 4 and a tap raises it to 5, the returning result no longer
    // matches and the build restarts with fresh copies of both arrays.
    const quint64 revision = m_listRevision;
    // The picker may be closed while the build runs. The pointer is tested only back on the GUI
    // thread, where widgets are destroyed, so it cannot turn null between the test and its use.
    QPointer<SelectContactsView> self(this);
    ++m_pendingBuilds;
    platform::dispatch_global_async([self, left, right, revision, available, chosen] {
        // The shared pointers let the maps pass through copyable lambdas and still be moved, not
        // copied, into the members at the end. A side that was not asked for is left as an empty
        // map and ignored below.
        auto leftSections = std::make_shared<Sections>(available ? buildSections(left) : Sections {});
        auto rightSections = std::make_shared<Sections>(chosen ? buildSections(right) : Sections {});
        platform::dispatch_main_async([self, leftSections, rightSections, revision, available, chosen] {
            if (!self)
                return;
            // Balances the increment made before dispatch. A rerun increments again within the
            // same call, so other GUI code does not see the count drop in between.
            --self->m_pendingBuilds;
            if (revision != self->m_listRevision) {
                self->buildTableContentsAsync(available, chosen);
                return;
            }
            // Only the requested side is replaced, so a chosen map that buttonClick built in the
            // meantime survives.
            if (available)
                self->m_tableContents = std::move(*leftSections);
            if (chosen)
                self->m_rightTableContents = std::move(*rightSections);
            self->reloadData();
            emit self->sectionsBuilt();
        });
    });
}

// --- The list -------------------------------------------------------------------------------------

void SelectContactsView::reloadData(bool keepScroll)
{
    // New rows and the setValue below can move the scroll bar. While this flag is set,
    // rememberScrollPosition ignores those moves, so the position remembered is the user's own.
    m_reloading = true;
    const int scroll = keepScroll ? m_table->verticalScrollBar()->value() : 0;
    const bool chosenTab = m_chosenTab;
    // Select-all works on the people on offer, so it disappears on the chosen tab as well as in
    // the modes that do without it.
    m_allSelectBtn->setVisible(!chosenTab && m_mode != AddToExisting && m_mode != GroupMembers);
    m_addGroupMembersBtn->setVisible(m_mode == GroupMembers);
    // Search results have no letter sections to jump to, so the index is emptied while searching.
    m_indexBar->setTitles(m_bSearchBarFocused || m_bShowSearch
            ? QStringList {}
            : QStringList { SearchLetterIndex::kSearchSymbol } + sectionKeys());
    m_indexBar->raise();
    using Kind = PickerRowsModel::Kind;
    QList<PickerRowsModel::Row> rows;
    auto addEntry = [&](const ContactInfoPtr &entry, int section, int row) {
        // Only forFriends fills m_profiles; in the contact modes the lookup gives null and the
        // face address stays empty.
        const UserBaseInfoPtr profile = m_profiles.value(entry->rcdId());
        rows.append({ Kind::Entry, QString(), section, row, entry, profile ? profile->faceUrl() : QString() });
    };
    if (m_bShowSearch) {
        rows.reserve(m_searchResults.size() + 1);
        int row = 0;
        // Results form one flat run in section 0, without headers.
        for (const ContactInfoPtr &entry : std::as_const(m_searchResults))
            addEntry(entry, 0, row++);
    } else {
        const Sections &sections = chosenTab ? m_rightTableContents : m_tableContents;
        // The extra 28 covers at most 27 letter headers and the one footer.
        rows.reserve(shownList().size() + 28);
        const QStringList &keys = sectionKeys();
        for (int i = 0; i < keys.size(); ++i) {
            const auto it = sections.constFind(keys.at(i));
            if (it == sections.cend() || it->isEmpty())
                continue;
            // Section numbers are the key index plus one ("C", at index 2, is section 3), and row
            // -1 marks a line that is not an entry. scrollToRow and rememberScrollPosition count
            // on both.
            rows.append({ Kind::Header, keys.at(i), i + 1, -1, nullptr, {} });
            for (int r = 0; r < it->size(); ++r)
                addEntry(it->at(r), i + 1, r);
        }
    }
    // The invite footer of the friend modes stays while search results show.
    if (isFriendPicker(m_mode))
        rows.append({ Kind::Footer, QString(), 0, -1, nullptr, {} });
    m_model->setRows(std::move(rows), { m_mode, chosenTab, m_bShowSearch });
    // Laid out now, so that the scroll range (and the position kept across the reload) is right at once.
    m_table->doItemsLayout();
    m_table->verticalScrollBar()->setValue(scroll);
    m_reloading = false;
}

void SelectContactsView::onRowClicked(const QModelIndex &index)
{
    // Headers and the footer do not react to a tap here. In GroupMembers a tap on the row does
    // nothing either: people move through the row's own button, which reaches moveToGroupClick.
    const PickerRowsModel::Row &row = m_model->row(index.row());
    if (row.kind == PickerRowsModel::Kind::Entry && row.entry && m_mode != GroupMembers)
        tapEntry(row.entry);
}

int SelectContactsView::shownRowCount() const
{
    return m_model->rowCount();
}

QRect SelectContactsView::shownRowRect(int row) const
{
    // Brings any pending layout up to date first, so the rectangle matches the current rows.
    m_table->doItemsLayout();
    return m_table->visualRect(m_model->index(row));
}

std::optional<PaintedRow> SelectContactsView::paintedRow(int row) const
{
    return m_rowDelegate->paintedRow(m_model->row(row), m_model->look());
}

QList<ContactInfoPtr> SelectContactsView::searchResults() const
{
    return m_searchResults;
}

ContactInfoPtr SelectContactsView::firstVisibleEntry() const
{
    // The point just inside the top left corner picks the topmost row; when that is a header, the
    // entry returned is null.
    return m_model->row(m_table->indexAt(QPoint(2, 2)).row()).entry;
}

void SelectContactsView::rememberScrollPosition()
{
    // Only the full offered list has a place worth returning to. Positions on the chosen tab or
    // among search results would point at other rows.
    if (m_reloading || m_chosenTab || m_bShowSearch)
        return;
    const QModelIndex index = m_table->indexAt(QPoint(2, 2));
    if (!index.isValid())
        return;
    const PickerRowsModel::Row &row = m_model->row(index.row());
    m_currentSection = row.section;
    // A header carries row -1 and is remembered as row 0 of its section.
    m_currentRow = std::max(0, row.row);
}

void SelectContactsView::scrollToRow(const QString &key, int row)
{
    // Uses the numbering given in reloadData: "C" is at index 2, so section 3 is asked for. A
    // negative answer means there is no such row, and the list stays where it is.
    const int at = m_model->rowOf(sectionKeys().indexOf(key) + 1, row);
    if (at < 0)
        return;
    m_table->doItemsLayout();
    m_table->scrollTo(m_model->index(at), QAbstractItemView::PositionAtTop);
}

// --- Tabs and titles ------------------------------------------------------------------------------

void SelectContactsView::buttonClick(int tag)
{
    // Tag 1 shows the people on offer; any other tag shows the chosen ones.
    if (tag == 1) {
        // Empty here means never built, since a built map holds its 27 keys. This covers a click
        // that comes before the background build has delivered.
        if (m_tableContents.isEmpty())
            m_tableContents = buildSections(m_contactArray);
        m_chosenTab = false;
    } else {
        // Besides the first visit, this rebuilds after allselected, which clears the map on
        // purpose. Choices made before the map existed are picked up from m_rightArray.
        if (m_rightTableContents.isEmpty())
            m_rightTableContents = buildSections(m_rightArray);
        m_chosenTab = true;
    }
    // The tabs are checkable and flip themselves when clicked; setting both again keeps exactly
    // one down, even if the active tab is clicked.
    m_optionalButton->setChecked(!m_chosenTab);
    m_alreadyButton->setChecked(m_chosenTab);
    reloadData(false);
    // reloadData has just gone to the top without recording it, so the remembered place is still
    // valid. With section 3 and row 5, the key is "C" and the list returns there only if "C" still
    // has more than five entries; moves may have shortened it.
    if (tag == 1 && m_currentRow != 0) {
        const QString key = sectionKeys().value(m_currentSection - 1);
        if (m_currentRow < m_tableContents.value(key).size())
            scrollToRow(key, m_currentRow);
    }
    setSearchBarContactCount();
    setUiButtonTitle();
}

QString SelectContactsView::chosenTabTitle() const
{
    return m_alreadyButton->text();
}

QString SelectContactsView::startButtonTitle() const
{
    return m_btnStart->text();
}

bool SelectContactsView::startButtonEnabled() const
{
    return m_btnStart->isEnabled();
}

QString SelectContactsView::placeholder() const
{
    return m_searchBar->placeholderText();
}

void SelectContactsView::setUiButtonTitle()
{
    // The chosen tab is worded as contacts in these modes and as group members otherwise. The
    // count is read from m_rightArray, so callers update that array first.
    const bool contactModes = m_mode == ContactCard || m_mode == ExceptionNumbers || m_mode == BulkSms;
    m_alreadyButton->setText(
        (contactModes ? QStringLiteral("已有联系人(%1)") : QStringLiteral("已有群组成员(%1)"))
            .arg(m_rightArray.size()));
    if (m_mode == GroupTalk)
        m_btnStart->setText(QStringLiteral("发起群聊( %1 )").arg(m_rightArray.size()));
    else if (m_mode == InviteToGroup)
        m_btnStart->setText(QStringLiteral("确定( %1 )").arg(m_rightArray.size()));
}

void SelectContactsView::setSearchBarContactCount()
{
    // Friend pickers show the total of friends, while the other modes count the list being shown,
    // which is why a tab change or a move calls this again.
    if (isFriendPicker(m_mode))
        m_searchBar->setPlaceholderText(QStringLiteral("共%1个好友").arg(m_contactArray.size()));
    else
        m_searchBar->setPlaceholderText(QStringLiteral("共%1个联系人").arg(shownList().size()));
}

void SelectContactsView::updateStartButton()
{
    // Reads the marks on the entries, not m_rightArray, so it has to come after selectContactInfo
    // has switched the mark.
    m_btnStart->setEnabled(std::any_of(m_contactArray.cbegin(), m_contactArray.cend(),
        [](const ContactInfoPtr &entry) { return entry->selected() != 0; }));
}

// --- Choosing -------------------------------------------------------------------------------------

void SelectContactsView::tapEntry(const ContactInfoPtr &entry)
{
    // A tap ends typing but leaves m_bShowSearch alone, so someone choosing from search results
    // keeps the results on screen.
    if (m_mode != GroupMembers) {
        m_bSearchBarFocused = false;
        m_searchBar->clearFocus();
    }
    switch (m_mode) {
    case OneKeyDial:
        // withMode made each entry from a single number, so the tapped row settles both name and
        // number and the picker can leave at once.
        ContactHooks::instance().oneKeyDialSetConfig(entry->name(), entry->mobileNum());
        goBack();
        return;
    case AddToExisting:
        SystemContactOperate::getShareSystemContactOperate(nullptr)->addExistContactInfo(entry->rcdId());
        return;
    case GroupMembers:
        return;
    // The remaining modes collect several people and stay open. The choice is switched first
    // because the title, the rows and the start button are all derived from it.
    default:
        selectContactInfo(entry);
        setUiButtonTitle();
        // The entry may refer to a row held by the model, which this call replaces, so it should
        // not be used after this line.
        reloadData();
        updateStartButton();
    }
}

// Switches one entry's mark and keeps m_rightArray and the chosen sections in step with it. The
// entry stays in the offered list either way; only its mark changes there.
void SelectContactsView::selectContactInfo(const ContactInfoPtr &entry)
{
    ++m_listRevision;
    entry->setSelected(entry->selected() ? 0 : 1);
    const QString key = pingyin(entry->name());
    if (entry->selected()) {
        m_rightArray.append(entry);
        auto it = m_rightTableContents.find(key);
        // No such section yet usually means the chosen map has not been built. Nothing is lost by
        // leaving: m_rightArray already holds the entry, and buttonClick builds the map from it.
        if (it == m_rightTableContents.end())
            return;
        // Keeps one row per record in the chosen section.
        if (std::any_of(
                it->cbegin(), it->cend(), [&](const ContactInfoPtr &e) { return sameRecord(e, entry); }))
            return;
        // The latest choice goes to the top of its letter.
        it->prepend(entry);
        return;
    }
    const auto chosen = std::find_if(m_rightArray.begin(), m_rightArray.end(),
        [&](const ContactInfoPtr &e) { return sameRecord(e, entry); });
    if (chosen != m_rightArray.end())
        m_rightArray.erase(chosen);
    auto available = m_tableContents.find(key);
    // Choosing does not take an entry out of the offered sections, so it is normally still there
    // and nothing is added; the test prevents a second row.
    if (available != m_tableContents.end() && !available->isEmpty() && !available->contains(entry))
        available->prepend(entry);
    auto right = m_rightTableContents.find(key);
    if (right != m_rightTableContents.end())
        right->removeIf([&](const ContactInfoPtr &e) { return sameRecord(e, entry); });
}

// Switches between everyone and nobody. Either way it starts by dropping all earlier choices, so
// marks and m_rightArray cannot drift apart.
void SelectContactsView::allselected()
{
    ++m_listRevision;
    m_allSelected = !m_allSelected;
    m_allSelectBtn->setChecked(m_allSelected);
    m_allSelectBtn->setIcon(Image::imageNamed(m_allSelected ? QStringLiteral("contact_list_choice_icon_h")
                                                            : QStringLiteral("contact_list_choice_icon_n")));
    for (const ContactInfoPtr &entry : std::as_const(m_contactArray))
        entry->setSelected(0);
    m_rightArray.clear();
    // An emptied map makes buttonClick rebuild the chosen sections from the new m_rightArray on
    // the next visit to that tab.
    m_rightTableContents.clear();
    if (!m_chosenTab && m_allSelected) {
        for (auto it = m_contactArray.crbegin(); it != m_contactArray.crend(); ++it) {
            // While results are showing, only the hits are chosen. With five people on offer and
            // two hits, the outcome is those two, and an earlier choice among the other three is
            // dropped.
            if (m_bShowSearch && !m_searchResults.contains(*it))
                continue;
            (*it)->setSelected(1);
            m_rightArray.append(*it);
        }
    }
    m_btnStart->setEnabled(!m_rightArray.isEmpty());
    setUiButtonTitle();
    reloadData();
}

// --- Search ---------------------------------------------------------------------------------------

QList<ContactInfoPtr> SelectContactsView::getSearchResult(
    const QList<ContactInfoPtr> &list, const QString &text)
{
    // Matches a name with case respected, or any one of the numbers. Hits are prepended and so
    // come out reversed: if a and c match in a, b, c, the result is c, a. Empty text is contained
    // in every string and matches all entries.
    QList<ContactInfoPtr> results;
    for (const ContactInfoPtr &entry : list) {
        bool match = entry->name().contains(text, Qt::CaseSensitive);
        if (!match) {
            const QStringList numbers = entry->numList();
            match = std::any_of(numbers.cbegin(), numbers.cend(),
                [&](const QString &number) { return number.contains(text, Qt::CaseInsensitive); });
        }
        if (match)
            results.prepend(entry);
    }
    return results;
}

void SelectContactsView::mySearchAction()
{
    m_searchResults = getSearchResult(shownList(), m_searchText);
}

void SelectContactsView::setMaskViewHide(bool hide)
{
    m_maskView->setVisible(!hide);
    // The list is disabled while covered, so it takes no input until the mask goes away.
    m_table->setEnabled(hide);
    if (!hide)
        layoutParts();
}

// Leads to one of three states: empty text shows the sections under a plain mask, hits show the
// results without a mask, and no hits shows the mask with its "no result" label.
void SelectContactsView::setSearchText(const QString &text)
{
    m_searchText = text;
    // Typed text is already in the field. Setting it again would send the cursor to the end while
    // the user edits in the middle.
    if (m_searchBar->text() != text)
        m_searchBar->setText(text);
    m_bSearchBarFocused = true;
    if (text.isEmpty()) {
        m_searchBar->setPlaceholderText(QStringLiteral("查找联系人"));
        // The flag has to change before reloadData, which chooses between results and sections by
        // it.
        m_bShowSearch = false;
        m_uiLabel->clear();
        m_uiLabel->hide();
        setMaskViewHide(false);
        reloadData(false);
        return;
    }
    setMaskViewHide(true);
    mySearchAction();
    if (m_searchResults.isEmpty()) {
        m_uiLabel->setText(QStringLiteral("无结果"));
        m_uiLabel->show();
        setMaskViewHide(false);
    } else {
        m_uiLabel->clear();
    }
    // Set even when nothing was found, so the rows under the mask are the empty result and not the
    // old sections.
    m_bShowSearch = true;
    reloadData(false);
}

// The return key searches again with the stored text and takes the mask away. Without hits the
// user gets an alert, and the list is not rebuilt.
void SelectContactsView::searchBarSearchButtonClicked()
{
    m_searchBar->clearFocus();
    setMaskViewHide(true);
    mySearchAction();
    if (!m_searchResults.isEmpty()) {
        m_bShowSearch = true;
        reloadData(false);
        return;
    }
    auto *alert = new AlertView(localizedString("Voxl Prompts you"),
        QStringLiteral("未找到于\"%1\"相关的记录").arg(m_searchText), nullptr, QString(),
        { QStringLiteral("确定") });
    alert->show();
}

void SelectContactsView::searchBarCancelButtonClicked()
{
    m_bSearchBarFocused = false;
    m_bShowSearch = false;
    m_searchText.clear();
    // Clearing the field does not emit textEdited, so setSearchText does not run and bring the
    // mask back.
    m_searchBar->clear();
    m_searchResults.clear();
    m_searchBar->clearFocus();
    setMaskViewHide(true);
    m_uiLabel->clear();
    m_uiLabel->hide();
    setSearchBarContactCount();
    reloadData(false);
}

void SelectContactsView::hideMaskView()
{
    setMaskViewHide(true);
    m_searchBar->clearFocus();
    // With text in the field, a tap on the mask returns to the results for that text; without any,
    // it leaves search altogether and brings back the count and the letter index.
    if (!m_searchText.isEmpty()) {
        mySearchAction();
        m_bSearchBarFocused = true;
        m_bShowSearch = true;
    } else {
        setSearchBarContactCount();
        m_bSearchBarFocused = false;
        m_bShowSearch = false;
    }
    reloadData(false);
}

// --- Actions --------------------------------------------------------------------------------------

void SelectContactsView::moveToGroupClick(qint32 rcdId)
{
    // A background build still running works from the lists before this move; the new revision
    // makes it start over.
    ++m_listRevision;
    // The moves are only recorded here: the book and its store change on confirm, so leaving drops
    // them (the store itself writes every change at once).
    m_movedOnce = true;
    if (m_bShowSearch) {
        // The results are a list of their own, so the moved person has to be taken out here too or
        // the row would stay until the next search.
        const auto hit = std::find_if(m_searchResults.begin(), m_searchResults.end(),
            [rcdId](const ContactInfoPtr &e) { return e->rcdId() == rcdId; });
        if (hit != m_searchResults.end())
            m_searchResults.erase(hit);
    }
    // The open tab gives the direction: from the offered tab a person joins the group, from the
    // chosen tab one leaves it.
    QList<ContactInfoPtr> &from = m_chosenTab ? m_rightArray : m_contactArray;
    QList<ContactInfoPtr> &to = m_chosenTab ? m_contactArray : m_rightArray;
    Sections &fromSections = m_chosenTab ? m_rightTableContents : m_tableContents;
    Sections &toSections = m_chosenTab ? m_tableContents : m_rightTableContents;
    const auto it = std::find_if(
        from.begin(), from.end(), [rcdId](const ContactInfoPtr &e) { return e->rcdId() == rcdId; });
    if (it == from.end())
        return;
    // Copies the shared pointer before the erase, which makes the iterator invalid.
    const ContactInfoPtr entry = *it;
    from.erase(it);
    to.append(entry);
    // Moves are appended, not merged: someone added and then removed leaves a join followed by a
    // leave, which writeMemberships replays in that order.
    m_modifications.append({ rcdId, m_groupId,
        m_chosenTab ? qint32(ModificationInfo::LeaveGroup) : qint32(ModificationInfo::JoinGroup) });
    const QString key = pingyin(entry->name());
    fromSections[key].removeAll(entry);
    // A person without a name has no section key and moves between the arrays only. Others go to
    // the top of their letter on the other tab.
    if (!key.isEmpty())
        toSections[key].prepend(entry);
    reloadData();
    setUiButtonTitle();
    setSearchBarContactCount();
}

void SelectContactsView::onSureButtonClick()
{
    switch (m_mode) {
    // Sends the card as a text to the first number of each chosen person, skipping those without
    // one. The picker is not closed here.
    case ContactCard: {
        QStringList recipients;
        for (const ContactInfoPtr &entry : std::as_const(m_rightArray)) {
            const QString number = firstShownNumber(entry);
            if (!number.isEmpty())
                recipients << number;
        }
        SystemSmsOperate::sharedInstance()->sendSystemSMSByArray(
            recipients, QStringLiteral("姓名: %1 电话: %2").arg(m_name, m_phoneNum));
        return;
    }
    case ExceptionNumbers: {
        QList<QPair<QString, QString>> chosen;
        for (const ContactInfoPtr &entry : std::as_const(m_rightArray))
            chosen.append({ entry->name(), entry->mobileNum() });
        ContactHooks::instance().exceptionNumbersChosen(chosen);
        closeSelf(true);
        return;
    }
    case GroupMembers: {
        ContactsList *book = ContactsList::current();
        // Confirming without any move closes the screen without touching the book.
        if (book && !m_modifications.isEmpty())
            writeMemberships(book, m_modifications);
        // The moves have been handed over, so goBack has nothing left to ask about.
        m_movedOnce = false;
        closeSelf(true);
        return;
    }
    case BulkSms:
        sendGroupSms();
        return;
    default:
        return;
    }
}

void SelectContactsView::writeMemberships(ContactsList *book, const QList<ModificationInfo> &changes)
{
    // Memory takes the moves at once (the group's screens count from it); the book's writes, each a
    // card rewritten on disk, and the group pass over the whole book run on the book's write queue.
    for (const ModificationInfo &change : changes) {
        // The moves are applied in the order they were made, so the last one for a person decides.
        if (change.modificationType == ModificationInfo::LeaveGroup)
            book->removeOneMemberOfSelf(change.rcdId, change.groupId);
        else
            book->addOneMemberOfSelf(change.rcdId, change.groupId);
    }
    // The picker closes right after this call, so the queued work captures the book and a copy of
    // the changes, and nothing of the view.
    const QPointer<QObject> context(book);
    platform::AddressBookStore::writeQueue().async([context, changes] {
        // The book is looked up again when the work runs, because the current one may be gone by
        // then.
        ContactsList *book = ContactsList::current();
        if (!book)
            return;
        if (platform::AddressBookStore *store = book->openAddressBook()) {
            for (const ModificationInfo &change : changes) {
                // The member functions log a refusal; the group pass below counts from the book.
                if (change.modificationType == ModificationInfo::LeaveGroup) {
                    // When the store refuses a change, the move already made in memory is
                    // reversed, so memory agrees with what was stored: a refused leave puts the
                    // member back, a refused join takes the person out.
                    if (!book->removeOneMember(change.rcdId, change.groupId, store))
                        book->addOneMemberOfSelf(change.rcdId, change.groupId);
                } else if (!book->addOneMember(change.rcdId, change.groupId, store)) {
                    book->removeOneMemberOfSelf(change.rcdId, change.groupId);
                }
            }
        }
        // The order matters: group information is read again after the writes, then the table
        // contents are rebuilt, and last the screen is refreshed on the main thread.
        book->reloadAllGroupInfo();
        ContactHooks::instance().contactsBuildTableContents(false);
        platform::dispatch_main_async(context, [] { ContactHooks::instance().contactsReloadCurrentGroup(); });
    });
}

void SelectContactsView::sendGroupSms()
{
    platform::SmsComposer *composer = platform::SmsComposer::instance();
    if (!composer || !composer->canSendText()) {
        QvProgressHUD::shareInstance()->ShowMessage(QStringLiteral("Device Not Support SMS"));
        return;
    }
    // The list is a member because the alert's answer arrives after this method has returned. It
    // is emptied first, since confirm can be pressed more than once.
    m_msgListArray.clear();
    for (const ContactInfoPtr &entry : std::as_const(m_rightArray)) {
        const QString number = firstShownNumber(entry);
        if (!number.isEmpty())
            m_msgListArray << number;
    }
    if (m_msgListArray.size() <= kMaxSmsBatch) {
        SystemSmsOperate::sharedInstance()->sendSystemSMSByArray(m_msgListArray, QString());
        return;
    }
    // Tells alertViewClickedButtonAtIndex that the coming answer is about sending.
    m_groupSend = true;
    auto *alert = new AlertView(QStringLiteral("提示"),
        QStringLiteral("当群发的人数大于30人，系统将自动分成30人一组发送。"), this, QStringLiteral("取消"),
        { QStringLiteral("确定") });
    alert->show();
}

QList<PickerMember> SelectContactsView::rightArrayMemberList() const
{
    QList<PickerMember> members;
    for (const ContactInfoPtr &entry : m_rightArray) {
        const UserBaseInfoPtr profile = m_profiles.value(entry->rcdId());
        // The profile's user id is preferred; without a profile the entry's own id, set in
        // forFriends, is used. Members keep the order of m_rightArray.
        members.append({ profile, profile ? profile->voxlinId() : entry->voxlinId(), entry->name() });
    }
    return members;
}

void SelectContactsView::startGroupTalk()
{
    // Group creation shares the GroupTalk mode and its button; this flag alone separates the two.
    if (m_createsGroup) {
        createGroup();
        return;
    }
    if (!networkReachableFlag) {
        QvProgressHUD::shareInstance()->showFailWithMessage(QStringLiteral("网络异常，请检查网络"));
        return;
    }
    const QList<PickerMember> members = rightArrayMemberList();
    const int maximum = UserInfoManager::sharedInstance()->getMaxGroupChatMemberCount();
    // With no stored maximum the start goes ahead: the conference room's own limit answers.
    const bool withinLimit = maximum <= 0 || members.size() < maximum;
    if (!members.isEmpty() && withinLimit) {
        const QString ownId = UserInfoManager::sharedInstance()->getLoginUserId();
        QStringList userIds;
        for (const PickerMember &member : members)
            userIds << member.userId;
        // The user's own id is added only if it is not among the chosen, so it is not listed
        // twice.
        if (!userIds.contains(ownId))
            userIds << ownId;
        ContactHooks::instance().startGroupChat(userIds);
        // The view is the timer's context, so the call is dropped if the picker is destroyed
        // within the half second.
        QTimer::singleShot(500, this, [this] { closeSelf(false); });
        return;
    }
    const QString message = members.isEmpty() ? QStringLiteral("请选择好友")
                                              : QStringLiteral("您只能再邀请%1人加入群聊").arg(maximum - 1);
    auto *alert = new AlertView(
        localizedString("Voxl Prompts you"), message, nullptr, QString(), { QStringLiteral("确定") });
    alert->show();
}

void SelectContactsView::createGroup()
{
    const QList<PickerMember> members = rightArrayMemberList();
    // With a limit of 100, 99 chosen friends pass and 100 are refused. Unlike startGroupTalk, the
    // user's own id is not added to the list passed on.
    if (members.isEmpty() || members.size() >= kMaxGroupCreationMembers) {
        QvProgressHUD::shareInstance()->showFailWithMessage(
            members.isEmpty() ? QStringLiteral("选择好友") : QStringLiteral("最多只能选99个好友"));
        return;
    }
    const auto &create = ContactHooks::instance().createGroupByMemberList;
    // The hook may not be set, and calling an empty one has to be avoided; the user sees the
    // failure message with -1 as its code.
    if (!create) {
        QvProgressHUD::shareInstance()->showFailWithMessage(QStringLiteral("创建群失败 错误:%1").arg(-1));
        return;
    }
    QStringList userIds;
    for (const PickerMember &member : members)
        userIds << member.userId;
    QvProgressHUD::shareInstance()->showWating(this, QStringLiteral("请稍候..."));
    QPointer<SelectContactsView> self(this);
    // The answer may come after the picker has closed. The progress display and the error message
    // do not need the view, so only the closing is guarded by the pointer.
    create(userIds, [self](int code, const QString &text) {
        QvProgressHUD::shareInstance()->hideProgress();
        if (code != 0) {
            // A failure shows the text that came with it, or the bare code when there is none:
            // code 5 without text shows "5".
            QvProgressHUD::shareInstance()->showFailWithMessage(
                QStringLiteral("创建群失败 错误:%1").arg(text.isEmpty() ? QString::number(code) : text));
            return;
        }
        if (self)
            self->closeSelf(true);
    });
}

void SelectContactsView::groupTalkEnter()
{
    // The delegate receives the members together with the picker, which is not closed here.
    if (m_delegate)
        m_delegate->btnStartAction(rightArrayMemberList(), this);
}

void SelectContactsView::goBack()
{
    // Unconfirmed moves would be lost by leaving, so the user is asked first; the answer arrives
    // in alertViewClickedButtonAtIndex.
    if (m_mode == GroupMembers && m_movedOnce) {
        m_leaveAlert
            = new AlertView(localizedString("Voxl Prompts you"), QStringLiteral("是否放弃对群组成员的操作?"),
                this, QStringLiteral("否"), { QStringLiteral("是") });
        m_leaveAlert->show();
        return;
    }
    closeSelf(true);
}

void SelectContactsView::alertViewClickedButtonAtIndex(AlertView *alert, int buttonIndex)
{
    // Two alerts report here. m_groupSend stays set once a bulk send has been offered, so the
    // leave question is told apart by its pointer.
    if (m_groupSend && alert != m_leaveAlert) {
        if (buttonIndex == 1) {
            const QString firstName = m_rightArray.isEmpty() ? QString() : m_rightArray.first()->name();
            ContactHooks::instance().pushMessageGroupSend(this, m_msgListArray, firstName);
        }
        return;
    }
    if (buttonIndex == 1 && buttonIndex != alert->cancelButtonIndex()) {
        // Agreeing to leave discards the recorded moves; the book was not changed by them.
        m_modifications.clear();
        closeSelf(true);
    }
}

void SelectContactsView::closeSelf(bool animated)
{
    if (NavigationStack *stack = navigationController()) {
        stack->popViewController(animated);
        return;
    }
    // Without a stack the picker is a window of its own. It is deleted later, not at once, because
    // this can run inside a slot of one of its own buttons.
    close();
    deleteLater();
}

// Walks up from the presenting widget to the nearest screen that sits on a navigation stack and
// pushes the picker there. A null presenter skips the search and goes straight to the separate
// window.
void SelectContactsView::pushOver(QWidget *presenting, SelectContactsView *picker)
{
    for (QWidget *w = presenting; w; w = w->parentWidget()) {
        auto *screen = qobject_cast<ViewController *>(w);
        if (NavigationStack *stack = screen ? screen->navigationController() : nullptr) {
            stack->pushViewController(withBottomBarHidden(picker), true);
            return;
        }
    }
    // No stack to push on: the picker shows as a window of its own.
    picker->setAttribute(Qt::WA_DeleteOnClose);
    // No stack takes charge of the picker on this path, so its view is loaded explicitly before it
    // is shown.
    picker->loadViewIfNeeded();
    picker->show();
}

bool SelectContactsView::takesTaps() const
{
    return m_tapGate->takesTaps();
}
