/*
 * Shows the friends as one table: a strip of new friends, the birthday friends, then the letter
 * sections, with a search and a letter index over them. A background task builds a Sections value
 * from the roster, the GUI thread takes it over, and rloadTable flattens it into rows for the
 * model; during a search the results take the place of those rows. The sections, results and flags
 * live on the GUI thread, so notification handlers hop there first. Section numbers tie the parts
 * together: 0 for the strip, 1 for birthdays, letters from 2.
 */
#include "friends/screens/FriendListViewController.h"

#include <QDateTime>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <limits>

#include "core/CommonHelpers.h"
#include "core/UserInfoManager.h"
#include "shell/NavigationController.h"
#include "shell/TabBarController.h"
#include "shell/VoxlAppDelegate.h"
#include "friends/FriendContactMapObj.h"
#include "friends/FriendList.h"
#include "friends/screens/FriendContactServices.h"
#include "friends/screens/FriendRowDelegate.h"
#include "models/ContactInfo.h"
#include "models/UserBaseInfo.h"
#include "platform/Dispatch.h"
#include "platform/gui/ImageCache.h"
#include "platform/NotificationCenter.h"
#include "ui/CustomSearchBar.h"
#include "ui/ElidingLabel.h"
#include "ui/Image.h"
#include "ui/ImageFrameAnimation.h"
#include "ui/NavigationStack.h"
#include "ui/ThemeConfigManager.h"

namespace {

// The candidates are all computed before the first is tested, so each must cope with a friend that
// has no profile or linked contact; their order sets the priority.
QString firstNonEmpty(std::initializer_list<QString> candidates)
{
    for (const QString &c : candidates)
        if (!c.isEmpty())
            return c;
    return QString();
}

QString friendPhoneOf(const FriendInfoPtr &f)
{
    return f->userBaseInfo() ? f->userBaseInfo()->phoneNum() : QString();
}
QString nicknameOf(const FriendInfoPtr &f)
{
    return f->userBaseInfo() ? f->userBaseInfo()->nickname() : QString();
}

// A friend's photo: the profile picture by URL (placeholder until it arrives), else the linked
// contact's picture, else the placeholder.
void showFriendPhoto(QLabel *head, const FriendInfoPtr &f)
{
    head->setObjectName(QStringLiteral("friendHeadImage"));
    head->setProperty("voxlinId", f->voxlinId());
    head->setScaledContents(true);
    const QPixmap placeholder = Image::imageNamed(QStringLiteral("contact_user_head.png"));
    head->setPixmap(placeholder);
    const QString url = f->userBaseInfo() ? f->userBaseInfo()->faceUrl() : QString();
    if (!url.isEmpty()) {
        // rloadTable replaces the strip, so this label may be gone when the picture arrives; the
        // guard then drops it.
        QPointer<QLabel> guarded(head);
        platform::ImageCache::sharedInstance()->loadImage(url, [guarded](const QImage &image) {
            if (guarded && !image.isNull())
                guarded->setPixmap(QPixmap::fromImage(image));
        });
        // A friend with a picture URL keeps the placeholder when loading gives no image; the
        // contact's own picture is tried only without a URL.
        return;
    }
    const auto entry = FriendContactMapObj::instance()->getDataByPhoneNumber(friendPhoneOf(f));
    const ContactInfoPtr contact = entry ? entry->contact() : nullptr;
    if (!contact)
        return;
    // The label's width sets the size of the picture, so the caller must give the label its
    // geometry first.
    const QImage own = FriendContactServices::instance().ownPicture(contact, head->width());
    if (!own.isNull())
        head->setPixmap(QPixmap::fromImage(own));
}

} // namespace

// Chooses the section of a friend and names the birthday rows. With no contact name, nickname
// "Lily" and remark "Boss" it gives "Lily", where rule B gives "Boss".
QString FriendListViewController::nameRuleA(const FriendInfoPtr &f)
{
    return firstNonEmpty({ f->showContactName(), nicknameOf(f), f->remark(), friendPhoneOf(f) });
}

// Names the letter rows and the search results; the nickname takes no part.
QString FriendListViewController::nameRuleB(const FriendInfoPtr &f)
{
    return firstNonEmpty({ f->showContactName(), f->remark(), friendPhoneOf(f) });
}

// Names the friends in the strip. Without a map entry the friend's own contact name stands; with
// an entry the linked contact decides, and an entry without a contact gives a null name.
QString FriendListViewController::nameRuleC(const FriendInfoPtr &f)
{
    const auto entry = FriendContactMapObj::instance()->getDataByPhoneNumber(friendPhoneOf(f));
    if (!entry)
        return f->showContactName();
    const ContactInfoPtr contact = entry->contact();
    return contact ? contact->name() : QString();
}

// The text a search matches. It reads the contact's name from the map at the time of the search,
// not the name kept on the friend.
QString FriendListViewController::nameRuleD(const FriendInfoPtr &f)
{
    const auto entry = FriendContactMapObj::instance()->getDataByPhoneNumber(friendPhoneOf(f));
    const ContactInfoPtr contact = entry ? entry->contact() : nullptr;
    return firstNonEmpty({ contact ? contact->name() : QString(), nicknameOf(f), f->remark(), friendPhoneOf(f) });
}

// The position in this list is the section number, so the letters begin at 2. rloadTable numbers
// its headers the same way, and a change of order here must be made there too.
QStringList FriendListViewController::sectionKeys()
{
    QStringList keys { SearchLetterIndex::kSearchSymbol, QString() };
    for (QChar c : QString::fromLatin1(kLetters))
        keys.append(QString(c));
    return keys;
}

FriendListViewController::Sections FriendListViewController::buildSections(
    const QList<FriendInfoPtr> &roster, const QList<FriendInfoPtr> &birthdays)
{
    Sections s;
    const QString letters = QString::fromLatin1(kLetters);
    for (QChar c : letters) {
        // Indexing creates an empty list, so each letter has its key even when no friend falls
        // under it.
        s.letters[c];
        s.firstCharacters[c];
    }
    for (const FriendInfoPtr &f : roster) {
        const QString name = nameRuleA(f);
        // A friend with no contact name, nickname, remark or number has nothing to be filed by; it
        // gets no letter row and is left out of friendCount.
        if (name.isEmpty())
            continue;
        const char16_t first = name.at(0).unicode();
        // A Chinese character in this range, such as 王 (0x738B), is filed by its pinyin letter,
        // other text by its own first character, so "lily" goes by L. Both are put in upper case
        // before the test against kLetters.
        QChar initial = (first >= 0x4E00 && first <= 0x9FA5)
            ? QChar::fromLatin1(pinyin_first_letter(first)).toUpper()
            : QChar(first).toUpper();
        if (!letters.contains(initial))
            initial = u'#';
        // The roster is descending: inserting at the front lists each section ascending.
        s.letters[initial].prepend(f);
        QStringList &firsts = s.firstCharacters[initial];
        // The letter index offers these as jump targets, so three friends whose names begin with 王
        // add it once.
        if (!firsts.contains(name.left(1)))
            firsts.append(name.left(1));
        ++s.friendCount;
    }
    s.birthdays = birthdays;
    return s;
}

FriendListViewController::FriendListViewController(QWidget *parent)
    : ViewController(QStringLiteral("FriendListViewController"), parent)
{
}

FriendListViewController::~FriendListViewController()
{
    // The observers hold lambdas that capture this screen, so they are withdrawn before it goes.
    platform::NotificationCenter::defaultCenter()->removeObserver(this);
    // Leaving with untapped new friends clears every new mark, in memory and in storage.
    if (!m_newFriendArray.isEmpty())
        FriendList::sharedInstance()->updateAllNewFriends2Read();
}

void FriendListViewController::viewDidLoad()
{
    setTitle(QStringLiteral("Voxlin好友"));
    NavigationController::setNavigationLeftButton(this, [this] {
        if (navigationController())
            navigationController()->popViewController(true);
    });
    ImageButton *more
        = NavigationController::setNavigationRightMoreButton(this, [this] { onRightButtonClick(); });
    more->setObjectName(QStringLiteral("friendsMoreButton"));
    auto *center = platform::NotificationCenter::defaultCenter();
    // Notifications arrive on the posting thread (the roster's fetch runs on a worker): every effect
    // hops to the UI thread, where the sections and the rebuild flags live.
    // The pointer is taken here, on the UI thread, where the screen is deleted.
    const QPointer<QObject> self = this;
    auto onUi = [self](std::function<void()> effect) {
        return [self, effect](const platform::Notification &) { platform::dispatch_main_async(self, effect); };
    };
    center->addObserver(this, QStringLiteral("nfUpdateFriendList"), onUi([this] { updateFriendListView(); }));
    center->addObserver(
        this, QStringLiteral("nfGotoVoxLinFriendViewInfo"), onUi([this] { gotoFirstFriendInfoView(); }));
    center->addObserver(
        this, QStringLiteral("nfDeleteFriend"), [this, onUi](const platform::Notification &n) {
            // The id is copied out on the posting thread because the effect runs later, when the
            // notification may no longer exist.
            const QString id = n.object.toString();
            onUi([this, id] {
                FriendList::sharedInstance()->deleteFriendInfoByvxId(id);
                updateFriendListView();
            })(n);
        });
    center->addObserver(this, QStringLiteral("nfThemePackChange004"), onUi([this] { onThemePackChange(); }));

    m_area = new RefreshListView(this);
    m_area->setObjectName(QStringLiteral("friendTable"));
    m_area->setFrameShape(QFrame::NoFrame);
    m_area->setSelectionMode(QAbstractItemView::NoSelection);
    m_area->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The list keeps a focus policy, as the first in the chain: shown, it takes the focus, so the
    // search bar is not entered (and its mask shown) by the screen's appearance.
    m_area->setResizeMode(QListView::Adjust);
    m_area->setStyleSheet(QStringLiteral("QListView { background: white; }"));
    m_area->viewport()->setCursor(Qt::PointingHandCursor);
    m_model = new FriendRowsModel(this);
    m_delegate = new FriendRowDelegate(m_area);
    m_area->setItemDelegate(m_delegate);
    m_area->setModel(m_model);
    connect(m_area, &QAbstractItemView::clicked, this, &FriendListViewController::onRowClicked);
    connect(m_delegate, &FriendRowDelegate::inviteClicked, this,
        [this] { FriendListHooks::instance().openInvite(this); });
    m_cakeClock.setInterval(150);
    connect(&m_cakeClock, &QTimer::timeout, this, &FriendListViewController::nextCakeFrame);
    m_area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The letter index stands where a scroll bar would.
    m_area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Wheel events reach the viewport and not the list itself, so eventFilter has to watch the
    // viewport.
    m_area->viewport()->installEventFilter(this);
    auto *bar = new CustomSearchBar(this);
    m_searchBar = bar;
    m_searchBar->setClearButtonEnabled(true);
    m_cancelButton = new QPushButton(QStringLiteral("取消"), this);
    m_cancelButton->setFlat(true);
    SearchLetterIndex::styleCancelButton(m_cancelButton);
    m_cancelButton->hide();
    m_indexBar = new SectionIndexBar(this);
    m_search = new SearchLetterIndex(this, bar, this);
    m_search->connectSearchBar(m_cancelButton);
    m_searchBar->installEventFilter(this);
    connect(m_indexBar, &SectionIndexBar::titleTouched, this, [this](int index) {
        const auto section = m_search->sectionForSectionIndexTitle(sectionKeys(), index);
        // A title may lead to no section, or to one without rows at present; the row is then
        // negative and the list stays where it is.
        const int row = section ? m_model->sectionRow(*section) : -1;
        if (row >= 0)
            m_area->verticalScrollBar()->setValue(m_model->rowTop(row));
    });
    connect(m_area->verticalScrollBar(), &QScrollBar::sliderPressed, m_search,
        &SearchLetterIndex::listWillBeginDragging);
    connect(
        m_area, &RefreshListView::willBeginDragging, m_search, &SearchLetterIndex::listWillBeginDragging);
    // Scrolling the results away from their top puts the keyboard away.
    connect(m_area, &RefreshListView::didScroll, this, [this] {
        if (m_search->showSearch() && m_area->contentOffset().y() != 0)
            m_searchBar->clearFocus();
    });
    m_area->addRefreshHeader(this);
    layoutChildren();
    // These calls need all the widgets above. showUserGuide fills the new friends, so the first
    // rloadTable can already show the strip while the sections are still empty;
    // updateFriendListView brings the sections later.
    showUserGuide();
    rloadTable();
    updateFriendListView();
}

void FriendListViewController::viewDidAppear(bool)
{
    // First load: an empty roster is fetched once when the screen shows, the header loading meanwhile.
    if (FriendList::sharedInstance()->count() == 0 && !m_fetching) {
        m_area->refreshHeader()->startAnimatingWithScrollView(m_area);
        doneLoadingTableViewData();
    }
    rloadTable();
}

// Takes the new friends from the roster once for each screen instance. Later calls just count what
// is left, so a friend tapped away does not come back, and one who joins meanwhile waits for the
// next screen.
int FriendListViewController::getNewFriendsCount()
{
    if (!m_newFilled) {
        m_newFilled = true;
        m_newFriendArray = FriendList::sharedInstance()->allNewFriendsListArrray();
        // Higher ids come first, compared as numbers: "1000" stands before "999", which a text
        // comparison would turn round. An id that is not a number counts as 0.
        std::stable_sort(m_newFriendArray.begin(), m_newFriendArray.end(),
            [](const FriendInfoPtr &a, const FriendInfoPtr &b) {
                return a->voxlinId().toLongLong() > b->voxlinId().toLongLong();
            });
    }
    return int(m_newFriendArray.size());
}

// One rebuild runs at a time, and requests made during it collapse into a single follow-up: five
// notifications during a build cause one more build, not five.
void FriendListViewController::updateFriendListView()
{
    if (m_rebuilding) {
        m_rebuildPending = true;
        return;
    }
    m_rebuilding = true;
    const QPointer<QObject> self = this;
    // The worker uses the shared roster and the static buildSections, no member of the screen;
    // this is captured for the GUI step below, which is posted with the guarded pointer.
    platform::dispatch_global_async([this, self] {
        FriendList *roster = FriendList::sharedInstance();
        // buildSections puts each friend at the front of its section, so the roster has to be in
        // descending order before it is copied.
        roster->sortAllFriendListArray();
        Sections built = buildSections(roster->allFriendListArray(), roster->allBirthdayFriendListArray());
        // The sections are the table's: they change on the UI thread only.
        platform::dispatch_main_async(self, [this, built = std::move(built)]() mutable {
            m_sections = std::move(built);
            ++m_rebuilds;
            m_rebuilding = false;
            rloadTable();
            // The running build may have read the roster before the change that raised this flag,
            // so one more build picks that change up.
            if (m_rebuildPending) {
                m_rebuildPending = false;
                updateFriendListView();
            }
        });
    });
}

// Starts the fetch, both for the pull-down and for the first load of an empty roster. m_fetching
// drops a second request until the follow-up has run on the GUI thread.
void FriendListViewController::doneLoadingTableViewData()
{
    if (m_fetching)
        return;
    m_fetching = true;
    FriendList::fetchByPullDown(this, [this] {
        m_fetching = false;
        YmrRefreshTableHeaderView *header = m_area ? m_area->refreshHeader() : nullptr;
        if (header && header->isLoading())
            header->ymrRefreshScrollViewDataSourceDidFinishedLoading(m_area);
        updateFriendListView();
    });
}

// Follows the order of the table below the strip: the first birthday friend, else the first friend
// of the first letter that has any. Before the first rebuild the sections are empty and nothing
// opens.
void FriendListViewController::gotoFirstFriendInfoView()
{
    if (!m_sections.birthdays.isEmpty()) {
        onFriendInfoShow(m_sections.birthdays.first());
        return;
    }
    for (QChar c : QString::fromLatin1(kLetters)) {
        const auto &rows = m_sections.letters.value(c);
        if (!rows.isEmpty()) {
            onFriendInfoShow(rows.first());
            return;
        }
    }
    // No row: nothing to open.
}

// Finds the text anywhere in the name of rule D or in the phone number, ignoring case. An empty
// text is contained in every name, so it matches each friend scanned. Hits go to the front, so
// birthday friends, scanned first, end up last.
QList<FriendInfoPtr> FriendListViewController::search(const QString &text) const
{
    const QString key = text.toLower();
    QList<FriendInfoPtr> out;
    auto scan = [&](const QList<FriendInfoPtr> &rows) {
        for (const FriendInfoPtr &f : rows) {
            if (nameRuleD(f).toLower().contains(key) || friendPhoneOf(f).contains(key, Qt::CaseInsensitive))
                out.prepend(f);
        }
    };
    scan(m_sections.birthdays);
    for (const auto &rows : m_sections.letters)
        scan(rows);
    return out;
}

void FriendListViewController::onFriendInfoShow(const FriendInfoPtr &f)
{
    if (f)
        FriendListHooks::instance().showFriendDetail(this, f);
}

// The friend comes from the copy held by the button's connection, and rloadTable replaces the
// strip with its buttons, so it is called last. Once the last new friend is tapped the strip goes,
// and the destructor has no marks left to clear.
void FriendListViewController::friendButtonClick(const FriendInfoPtr &f)
{
    f->setIsNew(false);
    onFriendInfoShow(f);
    m_newFriendArray.removeAll(f);
    rloadTable();
}

// Makes the whole table again from the sections, the new friends and the search state, so callers
// change those first and then call this. It does nothing until viewDidLoad has made the list.
void FriendListViewController::rloadTable()
{
    if (!m_area)
        return;
    // The sections may have changed since the text was typed, so the search runs again and the
    // results match the present friends.
    if (m_search->showSearch())
        searchRun(m_searchBar->text());
    using Kind = FriendRowsModel::Kind;
    QList<FriendRowsModel::Row> rows;
    bool today = false;
    if (m_search->showSearch()) {
        // One section of result rows, no header and no footer.
        rows.reserve(m_searchResults.size());
        for (const FriendInfoPtr &f : std::as_const(m_searchResults))
            rows.append({ Kind::Search, nameRuleB(f), f, -1, 0 });
    } else {
        rows.reserve(m_sections.friendCount + m_sections.birthdays.size() + 32);
        if (!m_newFriendArray.isEmpty()) {
            // The section number 0 is what sectionRow(0) looks up below to find the strip;
            // nextCakeFrame finds the birthday rows by number 1 in the same way.
            rows.append({ Kind::Header, QStringLiteral("新加入好友(%1)").arg(m_newFriendArray.size()), nullptr, 0, 25 });
            rows.append({ Kind::Strip, QString(), nullptr, 0, 0 });
        }
        if (!m_sections.birthdays.isEmpty()) {
            rows.append({ Kind::Header, QStringLiteral("最近过生日好友(%1)").arg(m_sections.birthdays.size()),
                nullptr, 1, 25 });
            for (const FriendInfoPtr &f : std::as_const(m_sections.birthdays)) {
                rows.append({ Kind::Birthday, nameRuleA(f), f, 1, 0 });
                today = today || FriendRowDelegate::birthdayToday(f);
            }
        }
        const QString letters = QString::fromLatin1(kLetters);
        for (int i = 0; i < letters.size(); ++i) {
            const auto it = m_sections.letters.constFind(letters.at(i));
            if (it == m_sections.letters.cend() || it->isEmpty())
                continue;
            // Letters without friends get no header but keep their number: the third letter is
            // section 4 even when the first two are empty. Rows must therefore be found through
            // sectionRow, not by counting headers.
            rows.append({ Kind::Header, QString(letters.at(i)), nullptr, i + 2, 26 });
            for (const FriendInfoPtr &f : *it)
                rows.append({ Kind::Letter, nameRuleB(f), f, i + 2, 0 });
        }
        if (m_sections.friendCount == 0)
            rows.append({ Kind::Empty, QStringLiteral("还没有Voxlin好友，邀请好友一起免费通话吧"), nullptr, -1, 0 });
        rows.append({ Kind::Footer, QString(), nullptr, -1, 0 });
    }
    // Read before the rows are replaced. If the new table is shorter, the scroll bar limits the
    // value to its range when it is set again.
    const int scroll = m_area->verticalScrollBar()->value();
    m_model->setRows(std::move(rows));
    // With the header in row 0 this is 1, the row of the strip; a missing section, given as a
    // negative row, fails the test below. The strip widget is tied to its row, so it is made
    // afresh after each setRows.
    const int strip = m_model->sectionRow(0) + 1;
    if (strip > 0 && m_model->row(strip).kind == Kind::Strip)
        m_area->setIndexWidget(m_model->index(strip), makeNewFriendStrip());
    // Laid out now, so that the scroll range (and the position kept across the rebuild) is right at once.
    m_area->doItemsLayout();
    m_area->verticalScrollBar()->setValue(scroll);
    // During a search today stays false, so the clock also stops while the birthday rows are not
    // in the table.
    if (today)
        m_cakeClock.start();
    else
        m_cakeClock.stop();
    // While the bar is edited its own state placeholders stand.
    if (!m_search->searchBarFocused())
        m_searchBar->setPlaceholderText(searchCountPlaceholder());
    m_indexBar->setTitles(m_search->sectionIndexTitles(sectionKeys()));
    layoutChildren();
}

// Returns a widget without a parent; setIndexWidget hands it to the list, which then owns it.
QWidget *FriendListViewController::makeNewFriendStrip()
{
    auto *scroller = new QScrollArea;
    scroller->setObjectName(QStringLiteral("newFriendStrip"));
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller->setStyleSheet(QStringLiteral("background: white;"));
    auto *strip = new QWidget;
    strip->setFixedHeight(FriendRowsModel::kStripHeight);
    int x = 8;
    for (const FriendInfoPtr &f : std::as_const(m_newFriendArray)) {
        auto *b = new QPushButton(strip);
        b->setGeometry(x, 8, 36, 36);
        b->setFlat(true);
        b->setStyleSheet(QStringLiteral("border: none; padding: 0;"));
        auto *head = new QLabel(b);
        head->setGeometry(0, 0, 36, 36);
        // Lets mouse presses pass through the photo to the button beneath it.
        head->setAttribute(Qt::WA_TransparentForMouseEvents);
        showFriendPhoto(head, f);
        connect(b, &QPushButton::clicked, this, [this, f] { friendButtonClick(f); });
        auto *name = new ElidingLabel(strip);
        name->setObjectName(QStringLiteral("newFriendName"));
        // Starts 4 to the left of the button and is 8 wider, so the name is centred under the
        // photo: for the button at 8 both have their middle at 26.
        name->setGeometry(x - 4, 45, 44, 20);
        name->setAlignment(Qt::AlignCenter);
        name->setStyleSheet(QStringLiteral("font-size: 10px; color: black;"));
        name->setFullText(nameRuleC(f));
        x += 42;
    }
    // Each friend takes 42, a photo of 36 and a gap of 6. Three friends stand at 8, 50 and 92, x
    // ends at 134 and the strip is 142 wide, so it scrolls sideways when the list is narrower.
    strip->setFixedWidth(x + 8);
    scroller->setWidget(strip);
    return scroller;
}

// Null before viewDidLoad, and while the table has no section of new friends, as during a search.
QWidget *FriendListViewController::newFriendStrip() const
{
    const int strip = m_model ? m_model->sectionRow(0) + 1 : 0;
    return strip > 0 ? m_area->indexWidget(m_model->index(strip)) : nullptr;
}

void FriendListViewController::onRowClicked(const QModelIndex &index)
{
    const FriendRowsModel::Row &row = m_model->row(index.row());
    // Headers, the strip, the notice and the footer carry no friend, so a click on them does
    // nothing.
    if (!row.friendInfo)
        return;
    m_search->rowSelected();
    onFriendInfoShow(row.friendInfo);
}

std::optional<PaintedRow> FriendListViewController::paintedRow(int row) const
{
    return m_delegate->paintedRow(m_model->row(row));
}

QRect FriendListViewController::rowRect(int row) const
{
    // Rows that were just set may not have been laid out yet. The rectangle is in viewport
    // coordinates, so it moves with the scroll position.
    m_area->doItemsLayout();
    return m_area->visualRect(m_model->index(row));
}

void FriendListViewController::nextCakeFrame()
{
    // A hidden screen stops its clock; it starts again with the next rebuild (the screen's appearance).
    if (!isVisible()) {
        m_cakeClock.stop();
        return;
    }
    m_delegate->nextCakeFrame();
    const int first = m_model->sectionRow(1);
    // The birthday rows directly follow their header, so the loop ends at the first row of another
    // kind; outside a search the footer closes the table, so there is one. Without the section,
    // first is negative and no row is read.
    for (int row = first + 1; first >= 0 && m_model->row(row).kind == FriendRowsModel::Kind::Birthday; ++row)
        m_area->viewport()->update(m_area->visualRect(m_model->index(row)));
}

QString FriendListViewController::searchCountPlaceholder() const
{
    // Asks the roster and not friendCount, which leaves out friends without a name and is 0 until
    // the first rebuild.
    return QStringLiteral("共%1个好友").arg(FriendList::sharedInstance()->count());
}

// Keeps the results for rloadTable and answers whether there are any. rloadTable itself calls this
// during a search, so calling rloadTable from here would never end.
bool FriendListViewController::searchRun(const QString &text)
{
    m_searchResults = search(text);
    return !m_searchResults.isEmpty();
}

void FriendListViewController::searchClearResults()
{
    m_searchResults.clear();
}

void FriendListViewController::searchSetListScrollEnabled(bool enabled)
{
    m_area->verticalScrollBar()->setEnabled(enabled);
    // eventFilter reads this property to swallow wheel events, which arrive at the viewport
    // whatever the state of the scroll bar.
    m_area->setProperty("scrollEnabled", enabled);
}

void FriendListViewController::searchScrollListToTop()
{
    m_area->verticalScrollBar()->setValue(0);
}

bool FriendListViewController::searchIndexAllowed() const
{
    return m_sections.friendCount != 0;
}

QStringList FriendListViewController::searchFirstCharacters(const QString &letter) const
{
    // The birthday section has an empty title, so it yields no characters to choose from.
    return letter.size() == 1 ? m_sections.firstCharacters.value(letter.at(0)) : QStringList();
}

bool FriendListViewController::searchScrollToFirstCharacter(
    const QString &letter, int section, const QString &character)
{
    if (letter.size() != 1)
        return false;
    const QList<FriendInfoPtr> rows = m_sections.letters.value(letter.at(0));
    for (qsizetype i = 0; i < rows.size(); ++i) {
        // Tests the same name rule that filled firstCharacters, so a character offered there finds
        // its friend as long as the sections are unchanged.
        if (!nameRuleA(rows.at(i)).startsWith(character))
            continue;
        const int header = m_model->sectionRow(section);
        // Friend i of a section stands i + 1 rows below its header: header in row 40 and i = 3
        // give row 44. Comparing the friend catches a table that shows other rows than the
        // sections, and then nothing scrolls.
        if (header < 0 || m_model->row(header + 1 + int(i)).friendInfo != rows.at(i))
            return false;
        m_area->verticalScrollBar()->setValue(m_model->rowTop(header + 1 + int(i)));
        return true;
    }
    return false;
}

void FriendListViewController::resizeEvent(QResizeEvent *event)
{
    ViewController::resizeEvent(event);
    layoutChildren();
}

bool FriendListViewController::eventFilter(QObject *watched, QEvent *event)
{
    // Editing begins from the event loop, after the bar has handled its own focus event, and is
    // not started again while the search already counts the bar as focused.
    if (watched == m_searchBar && event->type() == QEvent::FocusIn && !m_search->searchBarFocused())
        QTimer::singleShot(0, m_search, &SearchLetterIndex::searchBarTextDidBeginEditing);
    if (m_area && watched == m_area->viewport() && event->type() == QEvent::Wheel) {
        // The property does not exist until searchSetListScrollEnabled first sets it; until then
        // the wheel works.
        if (m_area->property("scrollEnabled").isValid() && !m_area->property("scrollEnabled").toBool())
            return true;
        m_search->listWillBeginDragging();
        // Scrolling the results puts the keyboard away.
        if (m_search->showSearch())
            m_searchBar->clearFocus();
    }
    return ViewController::eventFilter(watched, event);
}

void FriendListViewController::layoutChildren()
{
    if (!m_area)
        return;
    constexpr int kBarHeight = 44;
    // isHidden tells whether the button itself was hidden; isVisible would also be false while the
    // whole screen is not yet shown.
    const bool searching = !m_cancelButton->isHidden();
    // At a width of 320 the bar is 308 wide, or 258 while searching; it then ends at 264, just
    // before the cancel button at 266.
    m_searchBar->setGeometry(6, 7, width() - 12 - (searching ? 50 : 0), kBarHeight - 14);
    m_cancelButton->setGeometry(width() - 54, 7, 50, kBarHeight - 14);
    m_area->setGeometry(0, kBarHeight, width(), height() - kBarHeight);
    m_indexBar->setGeometry(width() - SectionIndexBar::kWidth, kBarHeight + 4, SectionIndexBar::kWidth,
        height() - kBarHeight - 8);
    // The list spans the full width beneath the index bar, so the bar must be raised to stay
    // visible and take touches.
    m_indexBar->raise();
    QWidget *mask = m_search->maskView();
    mask->setGeometry(0, 43, width(), height() - 43);
    // The mask was built before the screen had its size: its dismiss button and label follow it here.
    for (auto *dismiss : mask->findChildren<QPushButton *>(Qt::FindDirectChildrenOnly))
        dismiss->setGeometry(0, 20, mask->width(), mask->height() - 20);
    // The 70 is measured from the top of the screen and the mask begins at 43, so the label stands
    // 27 below the mask's top.
    m_search->noResultLabel()->setGeometry((width() - 60) / 2, 70 - 43, 60, 50);
    m_search->noResultLabel()->raise();
}

void FriendListViewController::showUserGuide()
{
    VoxlAppDelegate *app = VoxlAppDelegate::sharedInstance();
    TabBarController *tabs = app ? app->tabBarController() : nullptr;
    // The first call fills the strip, so the guide follows what this screen instance shows.
    const bool strip = getNewFriendsCount() > 0;
    // Tested only after the count above, because the strip has to be filled even when there is no
    // tab bar to show a guide.
    if (!tabs)
        return;
    // The guides for the strip and for the plain list share one key; the guide for an empty roster
    // has its own.
    if (strip)
        tabs->showUserGuideViewByBgImageName(QStringLiteral("contact_user_guide_7@2x.png"),
            QStringLiteral("CONTACTVIEWGOTOFRIEND_NEEDSHOWUSERGUIDEVIEW"), false);
    else if (FriendList::sharedInstance()->count() > 0)
        tabs->showUserGuideViewByBgImageName(QStringLiteral("contact_user_guide_6@2x.png"),
            QStringLiteral("CONTACTVIEWGOTOFRIEND_NEEDSHOWUSERGUIDEVIEW"), false);
    else
        tabs->showUserGuideViewByBgImageName(QStringLiteral("contact_user_guide_3@2x.png"),
            QStringLiteral("CONTACTVIEWGOTONOFRIEND_NEEDSHOWUSERGUIDEVIEW"), false);
}

void FriendListViewController::onThemePackChange()
{
    // The button is set up again for the new theme, so it needs its object name again. The
    // rloadTable at the end renews the rows and the strip.
    ImageButton *more
        = NavigationController::setNavigationRightMoreButton(this, [this] { onRightButtonClick(); });
    more->setObjectName(QStringLiteral("friendsMoreButton"));
    SearchLetterIndex::styleCancelButton(m_cancelButton);
    m_search->onThemePackChange();
    // The cast holds because viewDidLoad stores a CustomSearchBar in this member.
    static_cast<CustomSearchBar *>(m_searchBar)->applyThemeColor();
    if (YmrRefreshTableHeaderView *header = m_area->refreshHeader())
        header->onThemePackChange();
    rloadTable();
}

void FriendListViewController::ymrRefreshTableHeaderDidTriggerRefresh(YmrRefreshTableHeaderView *)
{
    // The fetch starts from the event loop, once the header has returned from the call that
    // reports the pull.
    QTimer::singleShot(0, this, [this] { doneLoadingTableViewData(); });
}

std::optional<QDateTime> FriendListViewController::ymrRefreshTableHeaderDataSourceLastUpdated(
    YmrRefreshTableHeaderView *)
{
    return QDateTime::currentDateTime();
}

void FriendListViewController::onRightButtonClick()
{
    auto *sheet = new ActionSheet(QString(), this, QStringLiteral("取消"), { QStringLiteral("邀请好友") });
    sheet->showInView(window());
}

void FriendListViewController::actionSheetDidDismissWithButtonIndex(ActionSheet *sheet, int index)
{
    const QPushButton *chosen = sheet ? sheet->buttonAtIndex(index) : nullptr;
    // The choice is recognised by its text, so it must stay equal to the one onRightButtonClick
    // gives the sheet. An index without a button gives null and is ignored.
    if (chosen && chosen->text() == u"邀请好友") {
        m_searchBar->clearFocus();
        FriendListHooks::instance().openInvite(this);
    }
}
