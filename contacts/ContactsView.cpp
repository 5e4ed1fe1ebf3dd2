/*
 * Runs the contacts tab from address book to screen. A worker queue sorts the book into sections,
 * the GUI thread swaps them in, and rebuildRows() flattens them, or the search results, into the
 * model's rows. Requests for a build are numbered, so that an overtaken one is dropped. Rows are
 * counted in two ways: the model counts headers and footer, while callers count persons and the
 * members row; m_shownRows leads from the second to the first. Search results and the person count
 * are cached and hold as long as the sections they were made from are unchanged.
 */
#include "contacts/ContactsView.h"

#include <QEvent>
#include <QLabel>
#include <QMutexLocker>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollBar>
#include <QSet>
#include <QTimer>

#include <memory>

#include "contacts/ContactInfoView.h"
#include "contacts/ContactsList.h"
#include "contacts/ContactsListModel.h"
#include "contacts/ContactsRowDelegate.h"
#include "contacts/SelectContactsView.h"
#include "contacts/SystemContactOperate.h"
#include "core/CurrentInstanceSlots.h"
#include "core/UserInfoManager.h"
#include "core/UserSession.h"
#include "core/WebApiHooks.h"
#include "shell/NavigationController.h"
#include "shell/ShellScreens.h"
#include "shell/TabBarController.h"
#include "shell/VoxlAppDelegate.h"
#include "friends/FriendContactMapObj.h"
#include "friends/FriendList.h"
#include "platform/Dispatch.h"
#include "platform/gui/ImageCache.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "ui/CustomSearchBar.h"
#include "ui/Image.h"
#include "ui/ImageButton.h"
#include "ui/NavigationStack.h"
#include "ui/ThemeConfigManager.h"

using CurrentInstanceSlots::Slot;

// One string serves as the row's text, as the title of the members view and, together with the id,
// as the mark by which isMembersRow() knows the row, so these cannot drift apart.
const QString ContactsView::kMembersName = contacts::membersRowName();

namespace {

const QString kFavourites = QStringLiteral("★");
const QString kAllContacts = QStringLiteral("全部联系人");
constexpr int kBarHeight = 44;

void refreshTabRedDots()
{
    WebApiHooks::instance().refreshRedDot();
}

// Remembers what touched the birthday dot last: "2" for a friend's birthday today, "0" for a
// card's birthday today, "1" once the members row was opened. contactBirthdayRedDot() reads it and
// leaves the dot lit for "2".
const QString kHadReadBirthdayFriend = QStringLiteral("HadReadBirthdayFriend");

} // namespace

ContactsView::ContactsView(QWidget *parent)
    : ViewController(QStringLiteral("ContactsView"), parent)
{
    initData();
}

ContactsView::~ContactsView()
{
    CurrentInstanceSlots::clear(Slot::ContactsView, this);
    // A build under way ends on its own; its sections find the screen gone.
    platform::SerialQueue::retire(std::move(m_buildQueue));
}

ContactsView *ContactsView::current()
{
    return CurrentInstanceSlots::current<ContactsView>(Slot::ContactsView);
}

bool ContactsView::isMembersRow(const ContactInfoPtr &contact)
{
    // Both id and name must match, so a person who merely bears the same name is not taken for the
    // members row. A null contact is no members row.
    return contact && contact->rcdId() == kMembersRcdId && contact->name() == kMembersName;
}

QStringList ContactsView::sectionKeys()
{
    // The order here is the order on screen, and other code counts on the positions: 0 is the
    // members row's section, 1 the favourites, 2 to 27 the letters A to Z and 28 the "#" section.
    // makeSections() fills its empty lists from position 2 on.
    QStringList keys { SearchLetterIndex::kSearchSymbol, kFavourites };
    for (char c = 'A'; c <= 'Z'; ++c)
        keys.append(QString(QChar(c)));
    keys.append(QStringLiteral("#"));
    return keys;
}

void ContactsView::initData()
{
    CurrentInstanceSlots::set(Slot::ContactsView, this);
    m_buildQueue = std::make_unique<platform::SerialQueue>(QStringLiteral("contacts.tab.build"));
    // The members row is a ContactInfo like any person, so that it can stand in a section list and
    // pass through the same row code. swapInSections() puts this one object into each new set of
    // sections.
    m_membersRow->setName(kMembersName);
    m_membersRow->setRcdId(kMembersRcdId);
    m_membersRow->setIsFriend(true);
    m_keys = sectionKeys();
    m_currentTitle = kAllContacts;
    // The book loads on its own thread; the first build waits for it without holding the GUI thread.
    m_startTimer.start(1000, [this] { startLoadRoster(); });
}

void ContactsView::startLoadRoster()
{
    m_isBuild = false;
    ContactsList *book = ContactsList::current();
    // The app makes the book before its tabs; without one there is nothing to wait for.
    if (!book) {
        buildTableContents(true);
        return;
    }
    // The load ends with the book's first snapshot, handed to the GUI thread after this check whatever
    // the load's thread does meanwhile: the tab builds once, on that notice, or now when it came.
    auto waiting = std::make_shared<QMetaObject::Connection>();
    *waiting = connect(book, &ContactsList::snapshotInstalled, this, [this, waiting] {
        ContactsList *loaded = ContactsList::current();
        // A snapshot may be installed before the load is through; the connection then stays and
        // waits for a later one.
        if (!loaded || !loaded->isLoadAllDone())
            return;
        // The slot has to cut its own connection, but connect() returns the handle only after the
        // slot has been made; hence the shared holder that both sides see. Once cut, later
        // snapshots no longer start this first build.
        disconnect(*waiting);
        buildTableContents(true);
    });
    // The connection is made before this test, so a load that ends in between is not missed. When
    // it has ended already, the connection must go, or the notice still to come would build a
    // second time.
    if (book->isLoadAllDone()) {
        disconnect(*waiting);
        buildTableContents(true);
    }
}

ContactsView::Sections ContactsView::makeSections()
{
    Sections sections;
    // Read under the book's reader hold: this runs off the GUI thread, and the book may go meanwhile.
    struct Read
    {
        bool present = false;
        bool loaded = false;
        QHash<QString, ContactInfoPtr> dic;
        QStringList keys;
    };
    // The containers are copied out within the hold and worked on after it. Qt's containers share
    // their data until one side writes, so the copies cost little and the book is held just
    // briefly.
    const Read read = ContactsList::withCurrent([](ContactsList *book) {
        Read r;
        if (book) {
            r.present = true;
            r.loaded = book->isLoadAllDone();
            r.dic = book->contactsDic();
            r.keys = book->keyList();
        }
        return r;
    });
    // Without a book the sections stay empty and favouritesBuilt stays false, so swapInSections()
    // keeps the favourites it had while the letter sections are emptied.
    if (!read.present)
        return sections;
    const QHash<QString, ContactInfoPtr> &dic = read.dic;
    if (read.loaded) {
        QList<ContactInfoPtr> favourites;
        const QVariantMap collection
            = UserInfoManager::sharedInstance()->getCollection().value_or(QVariantMap());
        // The map runs in the order of its text keys and each contact is put in front, so the
        // favourites come out in reverse: the keys "10", "2", "31" give 31, 2, 10. A key with no
        // contact in the book is passed over.
        for (auto it = collection.cbegin(); it != collection.cend(); ++it) {
            const ContactInfoPtr contact = dic.value(it.key());
            if (contact)
                favourites.prepend(contact);
        }
        sections.contents.insert(kFavourites, favourites);
        sections.favouritesBuilt = true;
    }
    // The standard keys, whatever the filters did to the keys shown (this runs off the GUI thread).
    const QStringList keys = sectionKeys();
    // Each letter gets an entry even when nobody falls under it. Positions 0 and 1 are left out:
    // the members row is added at the swap and the favourites were handled above.
    for (int i = 2; i < keys.size(); ++i) {
        sections.contents.insert(keys.at(i), {});
        sections.firstLetters.insert(keys.at(i), {});
    }
    for (const QString &key : read.keys) {
        const ContactInfoPtr contact = dic.value(key);
        if (!contact)
            continue;
        const QString name = contact->name();
        // A person without a name has no letter to stand under and gets no prepared search key.
        if (name.isEmpty())
            continue;
        const QString letter = SearchLetterIndex::sectionLetter(name);
        sections.contents[letter].append(contact);
        // Keeps the different first characters of a section in the order they first turn up: names
        // beginning with 张, 赵 and again 张 give 张, 赵.
        QStringList &first = sections.firstLetters[letter];
        if (!first.contains(name.left(1)))
            first.append(name.left(1));
        // The key is a bare pointer and keeps nobody alive. The contact pointers in the contents
        // do that, so contents and search keys have to be swapped in together.
        sections.searchKeys.insert(contact.get(), contacts::searchKeyOf(*contact));
    }
    return sections;
}

void ContactsView::buildTableContents(bool reload)
{
    // Saves, additions, deletions and the change listener ask in bursts: each build starts from the book
    // as it is then, and one that a newer request overtook is not built or not handed over.
    const std::shared_ptr<BuildState> state = m_build;
    // Suppose requests 7 and 8 follow each other. Build 7 finds asked at 8, either before it reads
    // the book or at its hand-over, and stops; build 8 is the one that arrives.
    const quint64 generation = ++state->asked;
    // The wish to reload is kept apart from the number, so it survives being overtaken: if 7 asked
    // for a reload and 8 did not, the hand-over of 8 still reloads.
    if (reload)
        state->reload = true;
    const QPointer<QObject> self = m_self;
    auto build = [this, self, state, generation] {
        // This first test, on the worker, saves the work of a build already overtaken. The second,
        // on the GUI thread, catches one that was overtaken while it was being made. The state is
        // shared, so the test can still be made when the screen has gone.
        if (state->asked != generation)
            return;
        const Sections sections = makeSections();
        platform::dispatch_main_async(self, [this, state, generation, sections] {
            if (state->asked != generation)
                return;
            state->swapped = generation;
            // Reading and clearing the flag in one step means that a reload asked for after this
            // point is kept for the next build.
            swapInSections(sections, state->reload.exchange(false));
        });
    };
    m_buildQueue->async(build);
}

bool ContactsView::isBuildPending() const
{
    // Overtaken builds leave swapped alone, so this stays true through a burst of requests until
    // the last one has landed.
    return m_build->swapped != m_build->asked;
}

void ContactsView::swapInSections(const Sections &sections, bool reload)
{
    QHash<QString, QList<ContactInfoPtr>> contents = sections.contents;
    // While the book still loads the favourites keep what they held.
    if (!sections.favouritesBuilt)
        contents.insert(kFavourites, m_tableContents.value(kFavourites));
    contents.insert(SearchLetterIndex::kSearchSymbol, { m_membersRow });
    // Replacing the map also ends its sharing with m_countedContents and m_searchedContents, by
    // which getContctCount() and rloadTable() notice that their cached results are out of date.
    m_tableContents = contents;
    m_groupDictionary = contents;
    m_tableFirstLetterContents = sections.firstLetters;
    m_tableFirstLetterContentsCopy = sections.firstLetters;
    m_searchKeys = sections.searchKeys;
    // Cards may have new photos.
    if (m_delegate)
        m_delegate->forgetPictures();
    if (reload) {
        m_isBuild = true;
        // The book answers the access question as it loads, often after this screen was made.
        promptUserEnableAddressBook();
    }
    // A filter in force is applied again to the new sections (it reloads when asked to).
    if (reapplyFilter(reload))
        return;
    // Without a reload the sections are exchanged but the list goes on showing the old rows until
    // something else rebuilds them.
    if (reload && m_mode == 0)
        rloadTable();
}

void ContactsView::buildTableContentsCollection(qint32 rcdId, bool remove)
{
    // Changes one favourite without reading the whole book again. Both maps start from the same
    // sections at each swap, so both are edited, or they would disagree about the favourites.
    for (auto *map : { &m_tableContents, &m_groupDictionary }) {
        // The writing access detaches the map from the copies kept by the count and the search, so
        // both are worked out again at the reload below.
        QList<ContactInfoPtr> &favourites = (*map)[kFavourites];
        const auto at = std::find_if(favourites.begin(), favourites.end(),
            [rcdId](const ContactInfoPtr &c) { return c->rcdId() == rcdId; });
        if (remove) {
            if (at != favourites.end())
                favourites.erase(at);
        } else if (at == favourites.end()) {
            ContactsList *book = ContactsList::current();
            const ContactInfoPtr contact = book ? book->contactsDic().value(QString::number(rcdId)) : nullptr;
            // A new favourite goes to the front for now; the next full build places it by its key
            // in the collection. Nothing is added when the book does not know the id.
            if (contact)
                favourites.prepend(contact);
        }
    }
    onMainThreadReloadTable();
}

void ContactsView::onMainThreadReloadTable()
{
    platform::dispatch_main_async(m_self, [this] { rloadTable(); });
}

void ContactsView::frashView()
{
    // Redraws from the results and sections at hand. Unlike rloadTable() it neither runs the
    // search again nor renews the count in the search field.
    rebuildRows();
}

int ContactsView::getContctCount() const
{
    // Asked several times by every reload: counted again only when the sections changed.
    if (m_tableContents.isSharedWith(m_countedContents) && m_countedFirstKey == m_keys.value(0))
        return m_count;
    // Persons are counted by pointer, so one who stands under the favourites and under a letter
    // counts once: ★ with x and A with x and y give 2. The first section, normally the members
    // row's, is left out.
    QSet<const ContactInfo *> seen;
    for (auto it = m_tableContents.cbegin(); it != m_tableContents.cend(); ++it) {
        if (it.key() == m_keys.first())
            continue;
        for (const ContactInfoPtr &contact : it.value())
            seen.insert(contact.get());
    }
    // Holding a copy is what makes the test at the top work: as long as nobody writes to the
    // sections, both maps share one block of data. The first key is remembered as well, because it
    // decides which section is skipped.
    m_countedContents = m_tableContents;
    m_countedFirstKey = m_keys.value(0);
    m_count = int(seen.size());
    return m_count;
}

QString ContactsView::searchCountPlaceholder() const
{
    return QStringLiteral("共%1个联系人").arg(getContctCount());
}

void ContactsView::setCurrentContactCount()
{
    if (m_searchBar)
        m_searchBar->setPlaceholderText(searchCountPlaceholder());
}

void ContactsView::rloadTable()
{
    // The search field is made in viewDidLoad(); a build that lands earlier is shown by the
    // rebuildRows() at the end of that method.
    if (!m_searchBar)
        return;
    // A keystroke ran the search over these very sections a moment ago: its results stand.
    const QString text = m_searchBar->text();
    bool searched = false;
    {
        QMutexLocker lock(&m_searchLock);
        searched = m_searchedValid && text == m_searchedText && m_tableContents.isSharedWith(m_searchedContents);
    }
    // The search has to run before the rows are rebuilt, since in search mode rebuildRows() takes
    // whatever results are stored.
    if (m_search->showSearch() && !searched)
        mySearchAction(text);
    rebuildRows();
    setCurrentContactCount();
}

void ContactsView::getSearchResult(const QHash<QString, QList<ContactInfoPtr>> &contents, const QString &text,
    QList<ContactInfoPtr> &results, const QHash<const ContactInfo *, contacts::SearchKey> &keys)
{
    // Lower-cased once here, as SearchKey::matches() expects. An empty text is contained in each
    // name and so finds everybody but the members row.
    const QString lower = text.toLower();
    for (auto it = contents.cbegin(); it != contents.cend(); ++it) {
        for (const ContactInfoPtr &contact : it.value()) {
            if (isMembersRow(contact))
                continue;
            // A contact may lack a prepared key, such as a nameless favourite or one added since
            // the build; its key is then made on the spot.
            const auto known = keys.constFind(contact.get());
            if (known != keys.cend() ? known->matches(lower) : contacts::searchKeyOf(*contact).matches(lower))
                results.prepend(contact);
        }
    }
}

void ContactsView::mySearchAction(const QString &text)
{
    QList<ContactInfoPtr> found;
    getSearchResult(m_tableContents, text, found, m_searchKeys);
    // The search itself runs on a local list without the lock, which is held just to store the
    // outcome. Results, text and sections are stored together, because rloadTable() judges by the
    // last two whether the results still stand.
    QMutexLocker lock(&m_searchLock);
    m_searchResults = found;
    m_searchedText = text;
    m_searchedContents = m_tableContents;
    m_searchedValid = true;
}

QList<ContactInfoPtr> ContactsView::searchResults() const
{
    QMutexLocker lock(&m_searchLock);
    return m_searchResults;
}

void ContactsView::deleteSearchResultsByRecId(qint32 rcdId)
{
    QMutexLocker lock(&m_searchLock);
    // The next reload searches again.
    m_searchedValid = false;
    // The person is taken out of the stored results at once, so that a mere frashView() already
    // shows the list without him.
    for (qsizetype i = 0; i < m_searchResults.size(); ++i) {
        if (m_searchResults.at(i)->rcdId() == rcdId) {
            m_searchResults.removeAt(i);
            return;
        }
    }
}

bool ContactsView::searchRun(const QString &text)
{
    // This stores the results and tells whether there are any; the list changes when the rows are
    // next rebuilt.
    mySearchAction(text);
    return !searchResults().isEmpty();
}

void ContactsView::searchClearResults()
{
    QMutexLocker lock(&m_searchLock);
    m_searchResults.clear();
    // Emptied results must not pass for a finished search: with the flag left set, a reload with
    // the same text would show nobody.
    m_searchedValid = false;
}

void ContactsView::searchSetListScrollEnabled(bool enabled)
{
    if (m_tableView)
        m_tableView->verticalScrollBar()->setEnabled(enabled);
    // Disabling the scroll bar alone does not stop the wheel; eventFilter() reads this property
    // and swallows wheel events over the list while it is false.
    if (m_tableView)
        m_tableView->setProperty("scrollEnabled", enabled);
}

void ContactsView::searchScrollListToTop()
{
    m_tableView->verticalScrollBar()->setValue(0);
}

bool ContactsView::searchIndexAllowed() const
{
    ContactsList *book = ContactsList::current();
    return getContctCount() != 0 && m_mode == 0 && book && book->isAccessAuthorized();
}

QStringList ContactsView::searchFirstCharacters(const QString &letter) const
{
    return m_tableFirstLetterContents.value(letter);
}

bool ContactsView::searchScrollToFirstCharacter(const QString &letter, int section, const QString &character)
{
    const QList<ContactInfoPtr> list = m_tableContents.value(letter);
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (!list.at(i)->name().left(1).contains(character))
            continue;
        // In search mode m_sectionFirstRow is empty, so this test also ends the call when the list
        // shows results instead of sections.
        if (section < 0 || section >= m_keys.size() || section >= m_sectionFirstRow.size())
            return false;
        // The position was found in the letter's list but is used in the section's, so it has to
        // exist there too. An empty section has -1 as its first row.
        if (i >= m_tableContents.value(m_keys.at(section)).size() || m_sectionFirstRow.at(section) < 0)
            return false;
        // A section's persons stand in the model one after another, so the position in the list is
        // the distance from its first row: first row 12 and position 3 give model row 15.
        const int top = m_model->rowTop(m_sectionFirstRow.at(section) + int(i));
        if (top >= 0)
            m_tableView->verticalScrollBar()->setValue(top);
        return top >= 0;
    }
    return false;
}

void ContactsView::viewDidLoad()
{
    setTitle(m_currentTitle);
    addTitleView();
    // A deletion while the recently added list shows keeps that list.
    platform::NotificationCenter::defaultCenter()->addObserver(this, QStringLiteral("nfDeleteContact"),
        [this](const platform::Notification &) {
            platform::dispatch_main_async(m_self, [this] { updateRecentAdd(); });
        });
    setStyleSheet(QStringLiteral("ContactsView { background: white; }"));
    setAttribute(Qt::WA_StyledBackground);

    m_tableView = new RefreshListView(this);
    m_tableView->setObjectName(QStringLiteral("contactsTable"));
    m_tableView->setFrameShape(QFrame::NoFrame);
    m_tableView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The letter index stands where a scroll bar would.
    m_tableView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_tableView->setSelectionMode(QAbstractItemView::NoSelection);
    m_tableView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tableView->setFocusPolicy(Qt::NoFocus);
    m_tableView->setResizeMode(QListView::Adjust);
    m_tableView->setStyleSheet(QStringLiteral("QListView { background: white; }"));
    m_tableView->viewport()->setCursor(Qt::PointingHandCursor);
    m_model = new ContactsListModel(this);
    m_delegate = new ContactsRowDelegate(m_tableView);
    // Setting a delegate or a model hands over no ownership in Qt. The delegate is deleted as a
    // child of the list and the model as a child of this screen.
    m_tableView->setItemDelegate(m_delegate);
    m_tableView->setModel(m_model);
    connect(m_tableView, &QAbstractItemView::clicked, this, &ContactsView::onRowClicked);
    connect(m_delegate, &ContactsRowDelegate::inviteClicked, this, &ContactsView::pushShareView);
    // Wheel events arrive at the viewport rather than at the list itself, so the filter has to sit
    // there.
    m_tableView->viewport()->installEventFilter(this);

    m_searchBar = new CustomSearchBar(this);
    // Focus starts the search mode, so only a tap may give it: a window that comes back active with
    // nothing focused hands its focus to the first field that takes Tab focus, and the tab would
    // darken into a search nobody asked for.
    m_searchBar->setFocusPolicy(Qt::ClickFocus);
    m_cancelButton = new QPushButton(QStringLiteral("取消"), this);
    m_cancelButton->setFlat(true);
    SearchLetterIndex::styleCancelButton(m_cancelButton);
    m_cancelButton->hide();
    m_indexBar = new SectionIndexBar(this);
    m_search = new SearchLetterIndex(this, m_searchBar, this);
    m_search->setCancelButton(m_cancelButton);
    m_searchBar->installEventFilter(this);
    // textEdited is sent for the user's typing but not for setText(), so text set by the program
    // starts no search through this connection.
    connect(m_searchBar, &QLineEdit::textEdited, m_search, &SearchLetterIndex::searchBarTextDidChange);
    connect(
        m_searchBar, &QLineEdit::returnPressed, m_search, &SearchLetterIndex::searchBarSearchButtonClicked);
    connect(
        m_cancelButton, &QPushButton::clicked, m_search, &SearchLetterIndex::searchBarCancelButtonClicked);
    // The search mode (the mask, 取消, the typed text and its results) is the signed-in user's: it ends
    // with his session, as his 取消 would end it, and the next account finds the tab idle. The tab shell,
    // and this screen with it, outlives the sign-out.
    UserSession::instance().addHolder(this, [this] { m_search->searchBarCancelButtonClicked(); }, {});
    connect(m_indexBar, &SectionIndexBar::titleTouched, this, [this](int index) {
        const auto section = m_search->sectionForSectionIndexTitle(m_keys, index);
        if (section && *section < m_sectionFirstRow.size() && m_sectionFirstRow.at(*section) >= 0) {
            // The section's header stands just above its first row.
            const int top = m_model->rowTop(m_sectionFirstRow.at(*section));
            // With the members row (56) and one header (26) above it, a section's first row has
            // its top at 82, and the list scrolls to 82 - 26 = 56, where the header begins. The
            // first section has its top at 0, and the lower bound keeps that from becoming -26.
            m_tableView->verticalScrollBar()->setValue(qMax(0, top - ContactsListModel::kHeaderHeight));
        }
    });
    connect(m_tableView->verticalScrollBar(), &QScrollBar::sliderPressed, m_search,
        &SearchLetterIndex::listWillBeginDragging);
    connect(m_tableView, &RefreshListView::willBeginDragging, m_search,
        &SearchLetterIndex::listWillBeginDragging);
    m_tableView->addRefreshHeader(this);
    // Scrolling through the results puts the keyboard away, so that it no longer covers them; the cancel
    // button stays usable.
    connect(m_tableView->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        // A value of 0 is left out, so that setting the list back to its top does not take the
        // focus from somebody still typing.
        if (m_search->showSearch() && value > 0 && m_search->searchBarFocused())
            m_search->rowSelected();
    });
    // The sections may not be built yet, so the first count comes from the book; later reloads put
    // the number of distinct persons in the sections in its place.
    ContactsList *book = ContactsList::current();
    m_searchBar->setPlaceholderText(QStringLiteral("共%1个联系人").arg(book ? book->count() : 0));
    m_mode = 0;
    promptUserEnableAddressBook();
    addRightButton();
    addShareButton();
    addObservers();
    layoutChildren();
    rebuildRows();
}

void ContactsView::viewWillAppear(bool)
{
    // Access may have been granted in the system settings meanwhile.
    promptUserEnableAddressBook();
    rloadTable();
}

void ContactsView::showEvent(QShowEvent *event)
{
    ViewController::showEvent(event);
    // The tab is built at start-up, long before the user opens it: its guides wait until it is on screen
    // (and the tabs have their size), then each shows once ever.
    QTimer::singleShot(0, this, [this] {
        // The timer fires on a later turn of the event loop, by which time the user may have left
        // the tab again.
        if (!isVisible())
            return;
        showUserGuide(QStringLiteral("contact_user_guide_1@2x.png"),
            QStringLiteral("CONTACTVIEW_NEEDSHOWUSERGUIDEVIEW"));
        if (m_noFriendInfoView && !m_noFriendInfoView->isHidden())
            showUserGuide(QStringLiteral("contact_user_guide_3@2x.png"),
                QStringLiteral("CONTACTVIEWGOTONOFRIEND_NEEDSHOWUSERGUIDEVIEW"));
    });
}

void ContactsView::showUserGuide(const QString &image, const QString &key)
{
    VoxlAppDelegate *app = VoxlAppDelegate::sharedInstance();
    if (TabBarController *tabs = app ? app->tabBarController() : nullptr)
        tabs->showUserGuideViewByBgImageName(image, key, false);
}

YmrRefreshTableHeaderView *ContactsView::refreshHeaderView() const
{
    return m_tableView ? m_tableView->refreshHeader() : nullptr;
}

void ContactsView::ymrRefreshTableHeaderDidTriggerRefresh(YmrRefreshTableHeaderView *)
{
    QTimer::singleShot(0, this, [this] { doneLoadingTableViewData(); });
}

std::optional<QDateTime> ContactsView::ymrRefreshTableHeaderDataSourceLastUpdated(YmrRefreshTableHeaderView *)
{
    return QDateTime::currentDateTime();
}

void ContactsView::doneLoadingTableViewData()
{
    // One fetch at a time: a second pull while the first runs only waits for its answer.
    if (m_fetching)
        return;
    // Set before the fetch starts, so that an answer given at once can clear it again. The
    // callback is the one place here that clears it and ends the header's loading state, so each
    // fetch has to call back, whatever its outcome.
    m_fetching = true;
    FriendList::fetchByPullDown(this, [this] {
        m_fetching = false;
        if (YmrRefreshTableHeaderView *header = refreshHeaderView())
            header->ymrRefreshScrollViewDataSourceDidFinishedLoading(m_tableView);
        rloadTable();
    });
}

void ContactsView::resizeEvent(QResizeEvent *event)
{
    ViewController::resizeEvent(event);
    layoutChildren();
}

bool ContactsView::eventFilter(QObject *watched, QEvent *event)
{
    // Focus starts the search mode once the focus change is through, not in the middle of it.
    // Nothing is started when the search already counts the field as focused.
    if (watched == m_searchBar && event->type() == QEvent::FocusIn && !m_search->searchBarFocused())
        QTimer::singleShot(0, m_search, &SearchLetterIndex::searchBarTextDidBeginEditing);
    if (m_tableView && watched == m_tableView->viewport() && event->type() == QEvent::Wheel) {
        // A property not set yet also reads as false. Without the validity test the wheel would be
        // dead until searchSetListScrollEnabled() is first called.
        if (!m_tableView->property("scrollEnabled").value<bool>()
            && m_tableView->property("scrollEnabled").isValid())
            return true;
        m_search->listWillBeginDragging();
    }
    return ViewController::eventFilter(watched, event);
}

void ContactsView::layoutChildren()
{
    // A resize can come before viewDidLoad() has made the children.
    if (!m_tableView)
        return;
    // isHidden() tells whether the button itself was put away; isVisible() would also be false
    // while the whole tab is off screen, and the field would get the wrong width.
    const bool searching = !m_cancelButton->isHidden();
    // At a width of 320 the field is 308 wide, or 258 while searching. It then ends at 264, just
    // before the cancel button that starts at 266.
    m_searchBar->setGeometry(6, 7, width() - 12 - (searching ? 50 : 0), kBarHeight - 14);
    m_cancelButton->setGeometry(width() - 54, 7, 50, kBarHeight - 14);
    m_tableView->setGeometry(0, kBarHeight, width(), height() - kBarHeight);
    m_indexBar->setGeometry(width() - SectionIndexBar::kWidth, kBarHeight + 4, SectionIndexBar::kWidth,
        height() - kBarHeight - 8);
    m_indexBar->raise();
}

void ContactsView::updateIndex()
{
    m_indexBar->setTitles(m_search->sectionIndexTitles(m_keys));
    m_indexBar->raise();
    updateEmptyNotices();
}

void ContactsView::rebuildRows()
{
    if (!m_model)
        return;
    // Read before the rows change, because a reset of the model can move the scroll. When it is
    // put back below, the scroll bar limits it to its new range, so a list that became shorter
    // ends at its last rows.
    const int scroll = m_tableView->verticalScrollBar()->value();
    QList<ContactsListModel::Row> rows;
    m_shownRows.clear();
    m_sectionFirstRow.clear();
    using Kind = ContactsListModel::Kind;
    const bool search = m_search->showSearch();
    if (search) {
        const QList<ContactInfoPtr> results = searchResults();
        rows.reserve(results.size());
        for (const ContactInfoPtr &contact : results) {
            m_shownRows.append(int(rows.size()));
            rows.append({ Kind::Person, QString(), contact });
        }
    } else {
        // Example in mode 0: the members row, no favourites, and two persons under A. The model
        // gets Members, Header, Person, Person, Footer as rows 0 to 4; m_shownRows becomes 0, 2, 3
        // and m_sectionFirstRow starts 0, -1, 2. All three must be filled in the same pass, or
        // taps and jumps land on the wrong row.
        for (int s = 0; s < m_keys.size(); ++s) {
            const QString &key = m_keys.at(s);
            const QList<ContactInfoPtr> list = m_tableContents.value(key);
            if (list.isEmpty()) {
                // An empty section still gets an entry, so that the position in m_keys and the one
                // in m_sectionFirstRow stay the same.
                m_sectionFirstRow.append(-1);
                continue;
            }
            // In mode 0 the first section holds the members row, which stands at the top without a
            // header.
            if (!(m_mode == 0 && s == 0))
                rows.append({ Kind::Header, key, nullptr });
            m_sectionFirstRow.append(int(rows.size()));
            for (const ContactInfoPtr &contact : list) {
                m_shownRows.append(int(rows.size()));
                rows.append({ isMembersRow(contact) ? Kind::Members : Kind::Person, key, contact });
            }
        }
        // The members row does not count, so a list without persons shows no invite footer.
        if (getContctCount() != 0)
            rows.append({ Kind::Footer, QString(), nullptr });
    }
    m_model->setRows(std::move(rows), search);
    // Laid out now, so that the scroll range (and a scroll kept across the reload) is right at once.
    m_tableView->doItemsLayout();
    m_tableView->verticalScrollBar()->setValue(scroll);
    updateIndex();
    layoutChildren();
}

int ContactsView::rowCount() const
{
    return int(m_shownRows.size());
}

int ContactsView::modelRowOf(int rowIndex) const
{
    // Leads from a position among persons and members row to a row of the model. Positions out of
    // range, including the -1 of a failed lookup, give -1, on which the callers rely.
    return rowIndex >= 0 && rowIndex < m_shownRows.size() ? m_shownRows.at(rowIndex) : -1;
}

ContactInfoPtr ContactsView::rowContact(int rowIndex) const
{
    const int row = modelRowOf(rowIndex);
    return row >= 0 ? m_model->row(row).contact : nullptr;
}

std::optional<PaintedRow> ContactsView::paintedRow(int rowIndex) const
{
    const int row = modelRowOf(rowIndex);
    if (row < 0)
        return std::nullopt;
    return m_delegate->paintedRow(m_model->row(row), m_model->isSearch());
}

int ContactsView::rowTop(int rowIndex) const
{
    return m_model ? m_model->rowTop(modelRowOf(rowIndex)) : -1;
}

QRect ContactsView::rowRect(int rowIndex) const
{
    const int row = modelRowOf(rowIndex);
    if (row < 0)
        return {};
    // Laid out before it is asked, so that a frame read right after a reload is the drawn one.
    m_tableView->doItemsLayout();
    return m_tableView->visualRect(m_model->index(row));
}

int ContactsView::sectionHeaderCount() const
{
    return m_model ? m_model->headerCount() : 0;
}

void ContactsView::onRowClicked(const QModelIndex &index)
{
    // A click on a header or the footer is not in m_shownRows; indexOf() then gives -1 and
    // didSelectRow() does nothing.
    if (index.isValid())
        didSelectRow(int(m_shownRows.indexOf(index.row())));
}

void ContactsView::didSelectRow(int rowIndex)
{
    const int row = modelRowOf(rowIndex);
    if (row < 0)
        return;
    const ContactsListModel::Row &shown = m_model->row(row);
    m_search->rowSelected();
    if (shown.kind == ContactsListModel::Kind::Members) {
        openMembersRow();
        return;
    }
    if (shown.kind != ContactsListModel::Kind::Person)
        return;
    // The name as the row shows it: the card's, or the friend's when the card has none of its own.
    const ContactInfoPtr contact = shown.contact;
    QString name = contact->name();
    if (const auto painted = paintedRow(rowIndex))
        name = painted->name.text;
    onContactInfoShow(contact, name);
}

void ContactsView::openMembersRow()
{
    UserInfoManager *store = UserInfoManager::sharedInstance();
    // The dots go out and the birthday counts as read even when there is no navigation controller
    // to open the friends' list on.
    store->saveContactRedDotIcon(0);
    refreshTabRedDots();
    store->saveBirthdayRedDotIcon(0);
    refreshTabRedDots();
    store->setDefaultsValue(kHadReadBirthdayFriend, QStringLiteral("1"));
    ViewController *friends
        = navigationController() ? ShellScreens::instance().friendListViewController() : nullptr;
    if (friends)
        navigationController()->pushViewController(withBottomBarHidden(friends), true);
}

void ContactsView::friendBirthdayRedDot(const QString &birthday)
{
    // A birthday in the coming days shows a cake in the row, but the dot waits for the day itself.
    if (birthday.isEmpty() || ContactsList::isBirthday(birthday) != ContactsList::BirthdayToday)
        return;
    UserInfoManager *store = UserInfoManager::sharedInstance();
    store->saveBirthdayRedDotIcon(1);
    refreshTabRedDots();
    store->setDefaultsValue(kHadReadBirthdayFriend, QStringLiteral("2"));
}

void ContactsView::contactBirthdayRedDot(qint32 rcdId)
{
    ContactsList *book = ContactsList::current();
    const ContactInfoPtr contact = book ? book->getContactInfoByRcdId(rcdId) : nullptr;
    if (!contact)
        return;
    const QDateTime date = ContactsList::stringToDate(contact->birthday());
    if (!date.isValid())
        return;
    UserInfoManager *store = UserInfoManager::sharedInstance();
    for (const QString &number : contact->numList()) {
        const auto entry = FriendContactMapObj::instance()->getDataByPhoneNumber(number);
        const FriendInfoPtr info = entry ? entry->friendInfo() : nullptr;
        const UserBaseInfoPtr profile = info ? info->userBaseInfo() : nullptr;
        // A friend's own birthday speaks for itself through the roster's notice.
        if (!profile || !profile->birthday().isEmpty())
            continue;
        // The card's date goes through stringToDate() and dateToString() to get two-digit months
        // and days, without which isBirthday() would not match it.
        if (ContactsList::isBirthday(ContactsList::dateToString(date)) == ContactsList::BirthdayToday) {
            store->saveBirthdayRedDotIcon(1);
            refreshTabRedDots();
            store->setDefaultsValue(kHadReadBirthdayFriend, QStringLiteral("0"));
        } else {
            // This card has no birthday today, so its dot goes out, unless a friend's birthday lit
            // it and the members row has not been opened since: with "2" stored the dot stays,
            // with "0" or "1" it is cleared.
            const bool friendUnseen
                = store->defaultsValue(kHadReadBirthdayFriend).toString() == QLatin1String("2");
            store->saveBirthdayRedDotIcon(friendUnseen ? 1 : 0);
            refreshTabRedDots();
        }
    }
}

void ContactsView::addObservers()
{
    // Notices may come from any thread; the screen answers them on the GUI thread.
    auto onMain = [this](std::function<void()> work) { platform::dispatch_main_async(m_self, work); };
    auto *center = platform::NotificationCenter::defaultCenter();
    center->addObserver(this, QStringLiteral("nfAddOrModifyFriendForBirthdayRedDot"),
        [onMain](const platform::Notification &n) {
            // The value is taken out of the notice before the work is posted, since the reference
            // to the notice need not outlive this call.
            const QString birthday = n.object.toString();
            onMain([birthday] { friendBirthdayRedDot(birthday); });
        });
    center->addObserver(this, QStringLiteral("nfAddOrModifyContactForBirthdayRedDot"),
        [onMain](const platform::Notification &n) {
            const qint32 rcdId = n.object.toInt();
            onMain([rcdId] { contactBirthdayRedDot(rcdId); });
        });
    center->addObserver(this, QStringLiteral("nfThemePackChange004"),
        [this, onMain](const platform::Notification &) { onMain([this] { onThemePackChange(); }); });
    center->addObserver(this, QStringLiteral("nfGotoVoxLinFriendView"),
        [this, onMain](const platform::Notification &) { onMain([this] { openMembersRow(); }); });
    // The members row's tip line says whether the book's upload keeps failing: it is painted anew.
    center->addObserver(
        this, QStringLiteral("nfContactUploadKeepsFailing"), [this, onMain](const platform::Notification &) {
            onMain([this] { m_tableView->viewport()->update(); });
        });
    // Both notices redraw from the stored results and sections, so whoever sends them has to have
    // updated those first.
    for (const char *name : { "nfDeleteFriend", "nfRefreashSearchResult" })
        center->addObserver(this, QString::fromLatin1(name),
            [this, onMain](const platform::Notification &) { onMain([this] { frashView(); }); });
}

void ContactsView::onContactInfoShow(const ContactInfoPtr &contact, const QString &name)
{
    if (contact)
        ContactInfoView::pushContact(this, contact, name);
}

void ContactsView::hideMenu()
{
    hideMenu_Pull();
}

void ContactsView::setCurrentTitle()
{
    showTitleText(m_currentTitle);
    // The chosen title is stored as the last selection. setContactsCityStr() shows its title
    // without storing it.
    UserInfoManager::sharedInstance()->setDefaultsValue(
        QStringLiteral("PULL_DOWN_LAST_SELECT"), m_currentTitle);
    setArrowFrame();
}

void ContactsView::setCurrentTitle(const QString &title)
{
    m_currentTitle = title;
    setCurrentTitle();
}

void ContactsView::setContactsCityStr(const QString &city)
{
    // The city is kept beside the title because isPlainFilter() compares the two: this is how a
    // city's view is told from a group's.
    m_currentCity = city;
    m_currentTitle = city;
    showTitleText(city);
    loadOneCityInfo(city);
    setArrowFrame();
}

void ContactsView::loadOneGruopInfo(const QString &group)
{
    loadOneGruopInfoPullDown(group);
}

namespace {

// These texts are shown and also compared with the current title and with the tapped button, so
// changing one changes which view or action is recognised.
const QString kCityGroups = QStringLiteral("城市分组");
const QString kRecentlyAdded = QStringLiteral("最近添加");
const QString kUngrouped = QStringLiteral("未分组");
const QString kBulkSms = QStringLiteral("群发短信");
const QString kAddContact = QStringLiteral("添加联系人");
const QString kManageGroup = QStringLiteral("群组成员管理");

// The filtered views that list no group of their own: no "more" button, no sheet.
bool isPlainFilter(const QString &title, const QString &city)
{
    // The city must not be empty, or an empty title would equal it and pass for a city's view.
    return title == kCityGroups || title == kRecentlyAdded || (!city.isEmpty() && title == city)
        || title == kUngrouped;
}

} // namespace

bool ContactsView::rightButtonShown(const QString &title, const QString &city, bool showMe)
{
    // What passes the tests below without a match is taken for the name of a group, and a group
    // has the button.
    if (title.isEmpty() || title == kAllContacts)
        return true;
    if (isPlainFilter(title, city))
        return false;
    if (title == kMembersName)
        return showMe;
    return true;
}

QStringList ContactsView::actionSheetEntries(const QString &title, const QString &city)
{
    // "未分组" has entries although its view shows no "more" button; whoever opens the sheet there gets them.
    // No title yet is the initial view of every contact, not a group.
    if (title.isEmpty() || title == kAllContacts || title == kUngrouped)
        return { kAddContact, kBulkSms };
    // Comes after the test above because 未分组 is a plain filter as well and would otherwise get no
    // entries.
    if (isPlainFilter(title, city))
        return {};
    if (title == kMembersName)
        return { QStringLiteral("邀请好友"), kBulkSms };
    return { kBulkSms, kManageGroup };
}

void ContactsView::addRightButton()
{
    for (const auto &old : std::as_const(navigationItem().rightItems)) {
        if (old)
            old->deleteLater();
    }
    navigationItem().rightItems.clear();
    const bool showMe = UserInfoManager::sharedInstance()->getShowMeFlag() != 0;
    if (rightButtonShown(m_currentTitle, m_currentCity, showMe)) {
        ImageButton *more
            = NavigationController::setNavigationRightMoreButton(this, [this] { onRightButtonClick(); });
        more->setObjectName(QStringLiteral("contactsMoreButton"));
    } else {
        // When no new button is set, the bar still has to be told that the old one went.
        emit navigationItemChanged();
    }
}

void ContactsView::addShareButton()
{
    for (const auto &old : std::as_const(navigationItem().leftItems)) {
        if (old)
            old->deleteLater();
    }
    navigationItem().leftItems.clear();
    if (UserInfoManager::sharedInstance()->getShowMeFlag() != 0) {
        auto *share = new ImageButton;
        share->setObjectName(QStringLiteral("contactsShareButton"));
        share->setFixedSize(53, 44);
        share->setBackgroundImages(Image::imageNamed(QStringLiteral("contact_all_share_n.png")),
            Image::imageNamed(QStringLiteral("contact_all_share_h.png")));
        connect(share, &ImageButton::clicked, this, &ContactsView::pushShareView);
        navigationItem().leftItems = { share };
    }
    emit navigationItemChanged();
}

void ContactsView::pushShareView()
{
    const auto &make = ContactsViewHooks::instance().shareViewController;
    if (make && navigationController())
        navigationController()->pushViewController(withBottomBarHidden(make()), true);
}

void ContactsView::onRightButtonClick()
{
    const QStringList entries = actionSheetEntries(m_currentTitle, m_currentCity);
    // One sheet at a time: m_sheet is set here and cleared when the sheet reports that it was
    // dismissed.
    if (entries.isEmpty() || m_sheet)
        return;
    m_sheet = new ActionSheet(QString(), this, QStringLiteral("取消"), entries);
    m_sheet->showInView(window());
}

void ContactsView::actionSheetDidDismissWithButtonIndex(ActionSheet *sheet, int buttonIndex)
{
    if (sheet == m_sheet)
        m_sheet = nullptr;
    if (buttonIndex == sheet->cancelButtonIndex())
        return;
    QPushButton *button = sheet->buttonAtIndex(buttonIndex);
    // The entry is recognised by its text, because the same position holds different entries from
    // view to view: the first is 添加联系人 for all contacts but 群发短信 for a group. A missing button
    // gives an empty text, which matches none.
    const QString chosen = button ? button->text() : QString();
    // The field loses its focus but keeps its text, which is handed on below when a contact is
    // added.
    m_searchBar->clearFocus();
    if (chosen == kBulkSms)
        onSMSClick();
    else if (chosen == kAddContact)
        SystemContactOperate::getShareSystemContactOperate(this)->addContact(m_searchBar->text());
    else if (chosen == kManageGroup)
        onManageClick();
    else if (chosen == QLatin1String("邀请好友"))
        pushShareView(); // as the invite footer does
}

qint32 ContactsView::groupIdOfCurrentTitle() const
{
    ContactsList *book = ContactsList::current();
    if (!book)
        return 0;
    // The group is found by its name, and the first of that name wins. Without a book or a match
    // the answer is 0.
    for (const GroupInfo &group : book->groupKeyList()) {
        if (group.groupName == m_currentTitle)
            return group.groupID;
    }
    return 0;
}

void ContactsView::onSMSClick()
{
    SelectContactsView *picker = nullptr;
    if (m_currentTitle.isEmpty() || m_currentTitle == kAllContacts) {
        ContactsList *book = ContactsList::current();
        QList<ContactInfoPtr> persons;
        if (book) {
            const QHash<QString, ContactInfoPtr> dic = book->contactsDic();
            for (const QString &key : book->keyList()) {
                if (const ContactInfoPtr contact = dic.value(key)) {
                    // The persons are the book's own objects and carry their selection with them,
                    // so marks left from an earlier choice are cleared before the picker opens.
                    contact->setSelected(false);
                    persons.append(contact);
                }
            }
        }
        picker = SelectContactsView::forBulkSms(persons);
    } else {
        picker = SelectContactsView::forBulkSmsGroup(groupIdOfCurrentTitle());
    }
    SelectContactsView::pushOver(this, picker);
}

void ContactsView::onManageClick()
{
    SelectContactsView::pushOver(this, SelectContactsView::forGroup(groupIdOfCurrentTitle()));
}

QLabel *ContactsView::makeNotice(const QString &name, const QString &text)
{
    auto *notice = new QLabel(text, this);
    notice->setObjectName(name);
    notice->setAlignment(Qt::AlignCenter);
    notice->setWordWrap(true);
    notice->setStyleSheet(QStringLiteral("color: #6f6f6f; font-size: 15px; background: transparent;"));
    return notice;
}

void ContactsView::updateEmptyNotices()
{
    // getContctCount() leaves the members row out, so a list showing nothing but that row counts
    // as empty.
    const bool empty = getContctCount() == 0 && !m_search->showSearch();
    const bool members = empty && m_currentTitle == kMembersName;
    // An address-book group: any title that is neither a fixed view nor the members view.
    const bool group = empty && !members && !m_currentTitle.isEmpty() && m_currentTitle != kAllContacts
        && !isPlainFilter(m_currentTitle, m_currentCity);
    if (members && !m_noFriendInfoView)
        m_noFriendInfoView = makeNotice(QStringLiteral("noFriendInfoView"),
            QStringLiteral("还没有Voxlin好友\n邀请朋友加入，一起免费通话"));
    if (group && !m_addGroupInfoView)
        m_addGroupInfoView = makeNotice(QStringLiteral("addGroupInfoView"),
            QStringLiteral("该分组还没有联系人\n点右上角的按钮管理群组成员"));
    // Each call sets both notices, so one that no longer applies is hidden again. The two
    // conditions exclude each other, and at most one notice shows.
    for (QLabel *notice : { m_noFriendInfoView, m_addGroupInfoView }) {
        if (!notice)
            continue;
        const bool shown = notice == m_noFriendInfoView ? members : group;
        notice->setGeometry(20, kBarHeight + 120, width() - 40, 60);
        notice->setVisible(shown);
        if (shown)
            notice->raise();
    }
}

void ContactsView::promptUserEnableAddressBook()
{
    ContactsList *book = ContactsList::current();
    // A missing book is treated like refused access.
    const bool authorized = book && book->isAccessAuthorized();
    if (authorized) {
        // The notice is hidden but kept, and shown again without being rebuilt should the access
        // go.
        if (m_accessNotice)
            m_accessNotice->hide();
        return;
    }
    if (!m_accessNotice) {
        // The prompt, the words, and a picture of where the system settings grant the access.
        m_accessNotice = new QLabel(this);
        m_accessNotice->setObjectName(QStringLiteral("accessNotice"));
        m_accessNotice->setAttribute(Qt::WA_StyledBackground);
        m_accessNotice->setStyleSheet(QStringLiteral("#accessNotice { background: white; }"));
        auto picture = [this](const QString &name, const QRect &frame) {
            auto *view = new QLabel(m_accessNotice);
            view->setObjectName(name);
            view->setGeometry(frame);
            view->setScaledContents(true);
            view->setPixmap(Image::imageNamed(name));
            return view;
        };
        // The frames are fixed and centred on x = 160, the middle of a notice 320 wide: 130 + 60 /
        // 2 for the icon, 20 + 280 / 2 for the words, 30 + 260 / 2 for the picture.
        picture(QStringLiteral("contact_prompt_icon.png"), QRect(130, 24, 60, 60));
        QLabel *words = makeNotice(QStringLiteral("accessNoticeText"),
            QStringLiteral("Voxlin还不能读取通讯录\n请在系统设置中允许Voxlin访问通讯录"));
        words->setParent(m_accessNotice);
        words->setGeometry(20, 92, 280, 50);
        QLabel *frame = picture(QStringLiteral("contact_wire_frame.png"), QRect(30, 156, 260, 180));
        auto *chart = new QLabel(frame);
        chart->setObjectName(QStringLiteral("contact_set_flow_chart.png"));
        chart->setGeometry(10, 10, 240, 160);
        chart->setScaledContents(true);
        chart->setPixmap(Image::imageNamed(QStringLiteral("contact_set_flow_chart.png")));
    }
    // Placed at each call, as the screen may have changed its size since the last one. It starts
    // below the search bar, which stays uncovered.
    m_accessNotice->setGeometry(0, kBarHeight, width(), height() - kBarHeight);
    m_accessNotice->show();
    m_accessNotice->raise();
}

void ContactsView::onThemePackChange()
{
    initBtnArrow();
    addRightButton();
    addShareButton();
    if (YmrRefreshTableHeaderView *header = refreshHeaderView())
        header->onThemePackChange();
    m_search->onThemePackChange();
    m_searchBar->applyThemeColor();
    SearchLetterIndex::styleCancelButton(m_cancelButton);
    // The rows, section headers and footer read the theme as they are made.
    rloadTable();
}
