// The contacts tab's title pull-down and the filters it switches: all contacts, city, recently added,
// one address-book group, no group. The filters only ever narrow the sections the main file built
// (`m_groupDictionary`); they never read the address book's persons in another order. Each walks
// every contact once, on a worker, and the GUI thread only swaps the result in.
#include <QDateTime>
#include <QFontMetrics>
#include <QPushButton>
#include <QSet>
#include <QtMath>

#include <algorithm>

#include "contacts/ContactHooks.h"
#include "contacts/ContactPullDownMenu.h"
#include "contacts/ContactsList.h"
#include "contacts/ContactsView.h"
#include "contacts/GroupCityViewController.h"
#include "contacts/GroupManageViewController.h"
#include "core/UserInfoManager.h"
#include "shell/ShellScreens.h"
#include "platform/Dispatch.h"
#include "platform/TimerSource.h"
#include "ui/Image.h"
#include "ui/NavigationStack.h"
#include "ui/ThemeConfigManager.h"

const QString ContactsView::kAllContactsTitle = QStringLiteral("全部联系人");
const QString ContactsView::kCityGroupsTitle = QStringLiteral("城市分组");
const QString ContactsView::kRecentlyAddedTitle = QStringLiteral("最近添加");
const QString ContactsView::kUngroupedTitle = QStringLiteral("未分组");

namespace {

constexpr int kArrowMs = 300;
constexpr qint64 kSecondsPerDay = 86400;
// Younger than 61 whole days counts as recently added.
constexpr qint64 kRecentDays = 60;
// Defaults entry that onPullDownClick reads to choose the menu's blue row; when it holds nothing,
// kAllContactsTitle is marked.
const QString kPullDownLastSelect = QStringLiteral("PULL_DOWN_LAST_SELECT");

// True for "#" and a single ASCII letter. "★" fails the test, which is why keepRecentlyAdded
// removes the favourites' key by name.
bool isLetterKey(const QString &key)
{
    if (key == QLatin1String("#"))
        return true;
    return key.size() == 1 && key.at(0).unicode() < 128 && key.at(0).isLetter();
}

// The group of that exact name, or one with id 0.
GroupInfo groupNamed(const QString &name)
{
    ContactsList *book = ContactsList::current();
    if (!book)
        return {};
    const QList<GroupInfo> groups = book->groupKeyList();
    // When two groups share a name, the first in list order wins. Callers test groupID against 0
    // to learn that nothing matched.
    const auto at = std::find_if(
        groups.cbegin(), groups.cend(), [&](const GroupInfo &g) { return g.groupName == name; });
    return at == groups.cend() ? GroupInfo {} : *at;
}

} // namespace

QStringList ContactsView::pullDownRows(const QList<GroupInfo> &groups)
{
    QStringList rows { kAllContactsTitle, kCityGroupsTitle, kRecentlyAddedTitle, kUngroupedTitle };
    // Inserting at 3 pushes earlier groups down: groups A then B give all, city, recent, B, A,
    // ungrouped. A new fixed row before "未分组" needs this index raised too.
    for (const GroupInfo &group : groups)
        rows.insert(3, group.groupName);
    return rows;
}

// Makes the title view once and may be called again. It resets only the text in the bar to the
// full list's title; m_currentTitle and the sections stay as they are.
void ContactsView::addTitleView()
{
    // The pointers are QPointers, so if the title view was destroyed elsewhere this test makes it
    // again, children included.
    if (!m_titleView) {
        m_titleView = new QWidget;
        m_titleView->setObjectName(QStringLiteral("contactsTitleView"));
        m_titleView->setFixedSize(120, 44);
        m_btnSwitch = new QPushButton(m_titleView);
        m_btnSwitch->setObjectName(QStringLiteral("contactsTitleButton"));
        m_btnSwitch->setGeometry(0, 0, 100, 44);
        m_btnSwitch->setFlat(true);
        m_btnArrow = new QPushButton(m_titleView);
        m_btnArrow->setObjectName(QStringLiteral("contactsTitleArrow"));
        // Centred in the 44 px bar: (44 - 18) / 2 = 13. The arrow picture is likewise inset by (18
        // - 12) / 2 = 3 within the button.
        m_btnArrow->setGeometry(100, 13, 18, 18);
        m_btnArrow->setFlat(true);
        m_arrow = new PullDownArrow(m_btnArrow);
        m_arrow->setGeometry(3, 3, 12, 12);
        initBtnArrow();
        connect(m_btnSwitch, &QPushButton::clicked, this, &ContactsView::onPullDownClick);
        connect(m_btnArrow, &QPushButton::clicked, this, &ContactsView::onPullDownClick);
    }
    m_titleView->show();
    showTitleText(kAllContactsTitle);
    // The comparison keeps a second call from deleting our own view; a different view in the slot
    // is deleted, as its place is taken here.
    if (navigationItem().titleView != m_titleView) {
        if (navigationItem().titleView)
            navigationItem().titleView->deleteLater();
        navigationItem().titleView = m_titleView;
    }
    emit navigationItemChanged();
}

void ContactsView::setHiddenTitleView()
{
    if (m_titleView)
        m_titleView->hide();
}

void ContactsView::initBtnArrow()
{
    // One test stands for all three widgets: addTitleView makes the button, the arrow button and
    // the arrow before it calls this, and they share one parent. Before that, a theme change has
    // nothing to colour.
    if (!m_btnArrow)
        return;
    // The title is the theme's as much as the arrow: both are read again on a theme change.
    const QColor colour
        = ThemeConfigManager::sharedInstance()->themeColor(QStringLiteral("header_font_color"), Qt::white);
    m_btnSwitch->setStyleSheet(
        QStringLiteral("QPushButton { background: transparent; border: none; color: %1; "
                       "font-weight: bold; font-size: 19px; text-align: center; }")
            .arg(colour.name()));
    const QPixmap down = Image::imageNamed(QStringLiteral("public_pulldown_arrow_down.png"));
    m_btnArrow->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    m_btnArrow->setIcon(QIcon(down));
    m_btnArrow->setIconSize(m_btnArrow->size());
    m_arrow->setPixmap(Image::imageNamed(QStringLiteral("public_pulldown_triangle.png")));
}

double ContactsView::arrowAngle() const
{
    return m_arrow ? m_arrow->angle() : 0;
}

void ContactsView::pulldownClick(int state)
{
    if ((state != 1 && state != 2) || !m_arrow)
        return;
    // Starting from the present angle keeps an interrupted turn from jumping: closing while the
    // arrow stands at pi/2 runs from pi/2 to 0 and passes pi/4 at half progress.
    const double from = m_arrow->angle();
    const double to = state == 1 ? M_PI : 0.0;
    // The animation belongs to the screen but the arrow to the title view, which can go first, so
    // the step checks a guarded pointer.
    QPointer<PullDownArrow> arrow = m_arrow;
    m_arrowAnimation.start(kArrowMs, [arrow, from, to](double progress) {
        if (arrow)
            arrow->setAngle(from + (to - from) * progress);
    });
}

void ContactsView::onPullDownClick()
{
    pulldownClick(1);
    ContactsList *book = ContactsList::current();
    // The rows are read from the book at each opening, so new or renamed groups show up; without a
    // book the four fixed rows remain.
    const QStringList rows = pullDownRows(book ? book->groupKeyList() : QList<GroupInfo> {});
    const QString last = UserInfoManager::sharedInstance()->defaultsValue(kPullDownLastSelect).toString();
    m_menu = new ContactPullDownMenu(this);
    m_menu->set_tableArray(rows);
    m_menu->set_stringOfBlueCell(last.isEmpty() ? kAllContactsTitle : last);
    // Just under the bar, whose foot is this screen's top.
    m_menu->showOver(window(), mapTo(window(), QPoint(0, 0)).y() - 1);
    if (m_mode == 1) {
        m_mode = 0;
        m_keys = sectionKeys();
    }
}

// Does nothing without a menu, so a second call does not turn the arrow again. Deletion waits for
// the event loop, in case the call comes from the menu's own handler, while clearing the pointer
// makes menu() null at once.
void ContactsView::hideMenu_Pull()
{
    if (!m_menu)
        return;
    pulldownClick(2);
    m_menu->hide();
    m_menu->deleteLater();
    m_menu.clear();
}

void ContactsView::setArrowFrame()
{
    // The title button elides its text itself (showTitleText); the bar's right button follows the filter.
    addRightButton();
}

void ContactsView::showTitleText(const QString &text)
{
    if (!m_btnSwitch) {
        setTitle(text);
        return;
    }
    // The button may hold a shortened text, so the whole title is kept in this property;
    // shownTitle reads it, and comparisons with the filter titles depend on it.
    m_btnSwitch->setProperty("fullTitle", text);
    // Measured in the same bold 19 px that initBtnArrow sets in the style sheet; change both
    // together or the text is cut at the wrong place. The 100 px button leaves 96 px for text.
    QFont font = m_btnSwitch->font();
    font.setBold(true);
    font.setPixelSize(19);
    m_btnSwitch->setText(QFontMetrics(font).elidedText(text, Qt::ElideRight, m_btnSwitch->width() - 4));
}

QString ContactsView::shownTitle() const
{
    return m_btnSwitch ? m_btnSwitch->property("fullTitle").toString() : title();
}

// Puts the unfiltered sections back without walking the book. It leaves m_keys and m_mode alone,
// so a caller coming from the day sections must restore those itself.
void ContactsView::setTableContents()
{
    m_tableContents = m_groupDictionary;
    for (auto it = m_tableFirstLetterContentsCopy.cbegin(); it != m_tableFirstLetterContentsCopy.cend(); ++it)
        m_tableFirstLetterContents.insert(it.key(), it.value());
}

// Call on the GUI thread with m_currentTitle already set, since the title is stored with the
// result. The filter runs on a worker and may touch only the Filtered it is given and values it
// captured, never the screen's members.
void ContactsView::runFilter(std::function<void(Filtered &)> filter)
{
    // The unfiltered sections as setTableContents gives them; copies that share their data until the
    // worker changes them.
    Filtered sections { sectionKeys(), m_groupDictionary, m_tableFirstLetterContents, 0 };
    for (auto it = m_tableFirstLetterContentsCopy.cbegin(); it != m_tableFirstLetterContentsCopy.cend(); ++it)
        sections.firstLetters.insert(it.key(), it.value());
    // The number identifies the latest request. If run 4 is still out when run 5 starts, 4 no
    // longer equals m_filterRun on its return and its sections are dropped.
    const quint64 run = ++m_filterRun;
    m_filtering = true;
    const QString title = m_currentTitle;
    platform::dispatch_global_async([this, self = m_self, run, title, sections = std::move(sections),
                                        filter = std::move(filter)]() mutable {
        filter(sections);
        // The worker only carries this along; it is used back on the GUI thread, with m_self
        // passed to guard against a screen closed meanwhile.
        platform::dispatch_main_async(self, [this, run, title, sections = std::move(sections)] {
            // A superseded run leaves m_filtering alone too: the newer run or cancelFilter has
            // already set it.
            if (run != m_filterRun)
                return;
            m_filtering = false;
            m_keys = sections.keys;
            m_tableContents = sections.contents;
            m_tableFirstLetterContents = sections.firstLetters;
            m_mode = sections.mode;
            // Kept with its title so that reapplyFilter can go on showing these sections while a
            // rebuilt book is filtered again.
            m_filterShown = sections;
            m_filterShownTitle = title;
            setCurrentContactCount();
            rloadTable();
        });
    });
}

// Raising the number without starting a run makes any filter still out drop its result. Forgetting
// the shown sections keeps reapplyFilter from bringing them back.
void ContactsView::cancelFilter()
{
    ++m_filterRun;
    m_filtering = false;
    m_filterShown = {};
    m_filterShownTitle.clear();
}

void ContactsView::showAllContacts()
{
    // Cancelled first, or a filter still out would later replace the full list.
    cancelFilter();
    showTitleText(kAllContactsTitle);
    m_currentTitle = kAllContactsTitle;
    setArrowFrame();
    // Mode 1 means m_keys holds days, which do not name the unfiltered sections; the letter keys
    // must be back before the table reloads.
    if (m_mode == 1) {
        m_mode = 0;
        m_keys = sectionKeys();
    }
    setTableContents();
    rloadTable();
    setCurrentContactCount();
}

// Changes only the title in the bar. m_currentTitle keeps the previous filter until
// loadOneCityInfo sets a city, so a rebuild in between applies that previous filter.
void ContactsView::showCityGroup()
{
    showTitleText(kCityGroupsTitle);
    setArrowFrame();
    if (navigationController())
        navigationController()->pushViewController(
            withBottomBarHidden(new GroupCityViewController(this)), true);
    addRightButton();
}

void ContactsView::updateRecentAdd()
{
    // Both titles are compared because showCityGroup changes the bar's text alone; the recent list
    // is not run again while the bar names something else.
    if (m_currentTitle == kRecentlyAddedTitle && shownTitle() == kRecentlyAddedTitle)
        showRecentAdd();
}

void ContactsView::showRecentAdd()
{
    m_currentTitle = kRecentlyAddedTitle;
    showTitleText(kRecentlyAddedTitle);
    setArrowFrame();
    // Read once here, so that the whole pass on the worker measures ages against the same moment.
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(platform::TimerSource::instance()->nowMs());
    runFilter([now](Filtered &sections) { keepRecentlyAdded(sections, now); });
}

// Turns the letter sections into one section per day, keyed by the text of the creation date, and
// replaces the key list to match.
void ContactsView::keepRecentlyAdded(Filtered &sections, const QDateTime &now)
{
    const QString favourites = sectionKeys().at(1);
    auto isRecent = [&now](const ContactInfoPtr &contact) {
        const QDateTime created = contact->createDate();
        // The division drops part days: 60 days and 23 hours is 5266800 s, which gives 60 and
        // stays, while 61 full days gives 61 and goes. A date ahead of now gives zero or less and
        // stays; an invalid date goes.
        return created.isValid() && created.secsTo(now) / kSecondsPerDay <= kRecentDays;
    };
    // One pass: each recent contact goes to its day's section, in section order.
    QHash<QString, QList<ContactInfoPtr>> days;
    for (const QString &key : std::as_const(sections.keys)) {
        // Skipped so that a favourite is not added to its day a second time besides its entry
        // under its letter.
        if (key == favourites)
            continue;
        QList<ContactInfoPtr> &list = sections.contents[key];
        list.removeIf([&](const ContactInfoPtr &contact) { return !isRecent(contact); });
        for (const ContactInfoPtr &contact : std::as_const(list))
            days[ContactsList::dateToString(contact->createDate())].append(contact);
    }
    // Tells showAllContacts and reapplyFilter that the keys are days and must be replaced before
    // letter sections show again.
    sections.mode = 1;
    for (auto it = days.cbegin(); it != days.cend(); ++it)
        sections.contents.insert(it.key(), it.value());
    // A favourite stands once, in its date's section: the favourites' own section goes with the letters
    // (it would be counted, though not shown).
    for (const QString &key : sections.contents.keys()) {
        if (isLetterKey(key) || key == favourites)
            sections.contents.remove(key);
    }
    QStringList keys = sections.contents.keys();
    // Descending order of the key texts, not of the dates themselves, so the order of days rests
    // on the format dateToString gives.
    std::sort(keys.begin(), keys.end(), std::greater<QString>());
    sections.keys = keys;
}

void ContactsView::showOneGroupList(const QString &title)
{
    // Set before the filter starts, because runFilter stores this title with its result and
    // reapplyFilter looks it up after a rebuild.
    m_currentTitle = title;
    showTitleText(title);
    setArrowFrame();
    if (title == kUngroupedTitle)
        loadNotHaveGroupInfo();
    else
        loadOneGruopInfoPullDown(title);
}

void ContactsView::showGroupManager()
{
    if (navigationController())
        navigationController()->pushViewController(withBottomBarHidden(new GroupManageViewController), true);
}

// Narrows the listed sections in place and leaves keys and mode alone. A section that loses its
// last contact stays as an empty list.
void ContactsView::keepContactsWhere(Filtered &sections, const std::function<bool(const ContactInfoPtr &)> &keep)
{
    for (const QString &key : std::as_const(sections.keys)) {
        auto section = sections.contents.find(key);
        if (section == sections.contents.end())
            continue;
        QList<ContactInfoPtr> &list = *section;
        // The letter pop-up offers a first character only while a contact of the section has it: the
        // characters of the contacts that go, less those of the contacts that stay.
        QSet<QString> kept;
        QStringList gone;
        list.removeIf([&](const ContactInfoPtr &contact) {
            const QString first = contact->name().left(1);
            if (keep(contact)) {
                kept.insert(first);
                return false;
            }
            if (!gone.contains(first))
                gone.append(first);
            return true;
        });
        for (const QString &first : std::as_const(gone)) {
            // Say a section holds two names starting with 王 and one with 万, and one 王 stays: gone
            // holds both characters, kept holds 王, so only 万 leaves the pop-up.
            if (!kept.contains(first))
                sections.firstLetters[key].removeAll(first);
        }
    }
}

void ContactsView::filterByGroupId(qint32 groupId)
{
    runFilter([groupId](Filtered &sections) {
        keepContactsWhere(sections, [groupId](const ContactInfoPtr &contact) {
            const QStringList ids = contact->groupDateArray();
            // The ids are texts, so they are compared as numbers. One match is enough: a contact
            // with "3" and "7" shows under group 3 and under group 7.
            return std::any_of(ids.cbegin(), ids.cend(),
                [groupId](const QString &id) { return leading_int_value(id) == groupId; });
        });
    });
}

// A group in the book is looked up before the fixed titles, so a group that bears one of their
// names is filtered as a group here.
void ContactsView::loadOneGruopInfoPullDown(const QString &title)
{
    const GroupInfo group = groupNamed(title);
    if (group.groupID != 0) {
        // The members group is not filtered: the full sections go back and the friend list is
        // pushed, if there is a navigation controller and the shell supplies the screen.
        // reapplyFilter likewise treats this title as no filter.
        if (group.groupName == kMembersName) {
            cancelFilter();
            setTableContents();
            ViewController *friends
                = navigationController() ? ShellScreens::instance().friendListViewController() : nullptr;
            if (friends)
                navigationController()->pushViewController(withBottomBarHidden(friends), true);
            return;
        }
        filterByGroupId(group.groupID);
        return;
    }
    if (title == kCityGroupsTitle) {
        setTableContents();
        return;
    }
    // Reached when no group has this title. A name that is no fixed title either, such as a group
    // deleted since the menu was filled, falls back to all contacts.
    if (title == kUngroupedTitle)
        loadNotHaveGroupInfo();
    else if (title == kRecentlyAddedTitle)
        showRecentAdd();
    else
        showAllContacts();
}

void ContactsView::loadNotHaveGroupInfo()
{
    runFilter([](Filtered &sections) {
        keepContactsWhere(sections, [](const ContactInfoPtr &contact) {
            // The members row is not a person, so it is excluded by name and id rather than judged
            // by its groups.
            return !isMembersRow(contact) && contact->groupDateArray().isEmpty();
        });
    });
}

void ContactsView::loadOneCityInfo(const QString &city)
{
    // Remembered apart from the title so that reapplyFilter can tell a city from a group name
    // after a rebuild.
    m_currentCity = city;
    m_currentTitle = city;
    runFilter([city](Filtered &sections) {
        keepContactsWhere(
            sections, [&city](const ContactInfoPtr &contact) { return contact->numCity().contains(city); });
    });
}

void ContactsView::showFriendRecommendView()
{
    ContactHooks::instance().friendRecommendView(static_cast<QWidget *>(this));
}

// The filters reload the list as they narrow it; a rebuild that was not to reload shows nothing new
// until then, and its next reload shows the filter in force rather than every contact.
bool ContactsView::reapplyFilter(bool)
{
    const QString title = m_currentTitle;
    // These titles have no filter. Returning false leaves the reload to the caller; true further
    // down means a filter run or showAllContacts does it.
    if (title.isEmpty() || title == kAllContactsTitle || title == kMembersName) {
        cancelFilter();
        if (m_mode == 1) {
            m_mode = 0;
            m_keys = sectionKeys();
        }
        return false;
    }
    // Until the filter is back from its worker the list goes on showing what it showed.
    if (m_filterShownTitle == title) {
        m_tableContents = m_filterShown.contents;
        m_tableFirstLetterContents = m_filterShown.firstLetters;
    }
    if (title == kRecentlyAddedTitle) {
        showRecentAdd();
    } else if (title == kUngroupedTitle) {
        loadNotHaveGroupInfo();
    } else if (!m_currentCity.isEmpty() && title == m_currentCity) {
        loadOneCityInfo(title);
    } else if (const GroupInfo group = groupNamed(title); group.groupID != 0) {
        filterByGroupId(group.groupID);
    } else {
        // The group went away meanwhile.
        showAllContacts();
    }
    return true;
}
