#pragma once

#include <QHash>
#include <QList>
#include <QMutex>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

#include "contacts/ContactPullDownMenu.h"
#include "contacts/ContactsSections.h"
#include "models/ContactInfo.h"
#include "platform/Hooks.h"
#include "platform/TimerSource.h"
#include "ui/ActionSheet.h"
#include "ui/FrameAnimation.h"
#include "ui/PaintedRow.h"
#include "ui/RefreshListView.h"
#include "ui/SearchLetterIndex.h"
#include "ui/ViewController.h"
#include "ui/YmrRefreshTableHeaderView.h"

class ContactsListModel;
class ContactsRowDelegate;
class CustomSearchBar;
class QLabel;
class QPushButton;
class ContactsView;
namespace platform {
class SerialQueue;
}

// Screens the contacts tab opens but other parts of the app own; each is filled at start-up by its
// feature. Unset: the entry does nothing.
struct ContactsViewHooks : HookTable<ContactsViewHooks>
{
    // The app calls every member on the GUI thread.
    // The share page.
    Hook<ViewController *()> shareViewController { this, "shareViewController" };
};

// The contacts tab: the members row, the favourites under "★" and every contact under its letter,
// with the shared search bar and letter index. The sections are built from the in-memory address book
// on the tab's own worker, whoever asks and from whatever thread, then swapped in on the GUI thread, so
// the table never reads a list being rebuilt and the GUI thread never walks the whole book; a newer
// build supersedes one not yet handed over. The table is a list view over a model of the rows; a
// delegate paints only the rows in sight, so a reload or a keystroke costs the same for ten persons or
// ten thousand.
class ContactsView : public ViewController,
                     public SearchLetterIndexOwner,
                     public ActionSheetDelegate,
                     public YmrRefreshTableHeaderDelegate
{
    Q_OBJECT
public:
    explicit ContactsView(QWidget *parent = nullptr);
    ~ContactsView() override;

    static ContactsView *current();

    // The members row's name and record id; both name it.
    static const QString kMembersName;
    static constexpr qint32 kMembersRcdId = 1;
    static bool isMembersRow(const ContactInfoPtr &contact);
    // The section keys: the search symbol, "★", "A" to "Z", "#".
    static QStringList sectionKeys();

    // Rebuilds every section from the address book on the tab's worker (asked from any thread); with
    // reload the table follows once they are swapped in on the GUI thread.
    void buildTableContents(bool reload);
    // A build was asked for and its sections are not swapped in yet.
    bool isBuildPending() const;
    // Removes (true) or adds (false) one favourite, then reloads.
    void buildTableContentsCollection(qint32 rcdId, bool remove);
    void onMainThreadReloadTable();
    void rloadTable();
    void frashView();
    void onContactInfoShow(const ContactInfoPtr &contact, const QString &name);
    void deleteSearchResultsByRecId(qint32 rcdId);
    void hideMenu();
    QString currentTitle() const { return m_currentTitle; }
    void setCurrentTitle();
    // The title pull-down names the view it shows, then the bar follows.
    void setCurrentTitle(const QString &title);
    void setContactsCityStr(const QString &city);
    void loadOneGruopInfo(const QString &group);
    int getContctCount() const;
    void setCurrentContactCount();
    void setMaskViewHideAndCancelSearch(bool cancel) { m_search->setMaskViewHideAndCancelSearch(cancel); }
    // Runs the search into the results (under their lock).
    void mySearchAction(const QString &text);
    // The persons of the sections whose name or a number holds the text; the keys made with the sections
    // spare reading each person again (one missing there is read now).
    static void getSearchResult(const QHash<QString, QList<ContactInfoPtr>> &contents, const QString &text,
        QList<ContactInfoPtr> &results, const QHash<const ContactInfo *, contacts::SearchKey> &keys = {});

    // Reads for the pull-down views and tests.
    QStringList keys() const { return m_keys; }
    QHash<QString, QList<ContactInfoPtr>> tableContents() const { return m_tableContents; }
    QHash<QString, QList<ContactInfoPtr>> groupDictionary() const { return m_groupDictionary; }
    QHash<QString, QStringList> tableFirstLetterContents() const { return m_tableFirstLetterContents; }
    QList<ContactInfoPtr> searchResults() const;
    bool isBuild() const { return m_isBuild; }
    int contactsViewMode() const { return m_mode; }
    SearchLetterIndex *searchIndex() const { return m_search; }
    CustomSearchBar *searchBar() const { return m_searchBar; }
    SectionIndexBar *indexBar() const { return m_indexBar; }
    RefreshListView *tableView() const { return m_tableView; }
    ContactsListModel *rowModel() const { return m_model; }
    // The rows shown now, section headers and the footer left out, in order: the members row, then the
    // persons (or the results while searching).
    int rowCount() const;
    ContactInfoPtr rowContact(int rowIndex) const;
    // What the row shows as it is painted now (the members row or a person's).
    std::optional<PaintedRow> paintedRow(int rowIndex) const;
    // The row's top in the table's content and its frame in the table's viewport now.
    int rowTop(int rowIndex) const;
    QRect rowRect(int rowIndex) const;
    int sectionHeaderCount() const;
    // The birthday red dots: a friend's birthday notice (its birthday text) and a person's edit notice
    // (its record id).
    static void friendBirthdayRedDot(const QString &birthday);
    static void contactBirthdayRedDot(qint32 rcdId);
    // Taps a shown row as the user would.
    void didSelectRow(int rowIndex);

    // The bar's buttons: the "more" button depends on the view shown, the share button on the show-me
    // flag. The sheet's entries for a view (empty: no sheet).
    static bool rightButtonShown(const QString &title, const QString &city, bool showMe);
    static QStringList actionSheetEntries(const QString &title, const QString &city);
    void addRightButton();
    void addShareButton();
    void onRightButtonClick();
    QPointer<ActionSheet> actionSheet() const { return m_sheet; }
    // The notices of an empty members view and of an empty address-book group (null until needed).
    QLabel *noFriendInfoView() const { return m_noFriendInfoView; }
    QLabel *addGroupInfoView() const { return m_addGroupInfoView; }
    // The notice asking for access to the address book: in sight while access is not granted.
    QLabel *accessNotice() const { return m_accessNotice; }
    void promptUserEnableAddressBook();
    // A new theme: the bar's buttons, headers and footer are made again from it.
    void onThemePackChange();
    void actionSheetDidDismissWithButtonIndex(ActionSheet *sheet, int buttonIndex) override;

    // Pull-to-refresh: the list's header, and the roster fetched again from the server off the GUI
    // thread; the header closes and the table reloads when it is back.
    YmrRefreshTableHeaderView *refreshHeaderView() const;
    RefreshListView *refreshList() const { return m_tableView; }
    void ymrRefreshTableHeaderDidTriggerRefresh(YmrRefreshTableHeaderView *header) override;
    std::optional<QDateTime> ymrRefreshTableHeaderDataSourceLastUpdated(YmrRefreshTableHeaderView *) override;
    void doneLoadingTableViewData();
    bool isFetching() const { return m_fetching; }

    // SearchLetterIndexOwner
    QString searchCountPlaceholder() const override;
    bool searchRun(const QString &text) override;
    void searchClearResults() override;
    void searchReloadList() override { rloadTable(); }
    void searchSetListScrollEnabled(bool enabled) override;
    void searchScrollListToTop() override;
    bool searchIndexAllowed() const override;
    QStringList searchFirstCharacters(const QString &letter) const override;
    bool searchScrollToFirstCharacter(const QString &letter, int section, const QString &character) override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    // --- The title pull-down and the filters it switches (ContactsViewPullDown.cpp) ----------------
    // The filter titles; a group's name and a city name are titles too.
    static const QString kAllContactsTitle;
    static const QString kCityGroupsTitle;
    static const QString kRecentlyAddedTitle;
    static const QString kUngroupedTitle;
    // The menu's rows for the book's groups in list order: the groups stand reversed before "未分组".
    static QStringList pullDownRows(const QList<GroupInfo> &groups);
    void addTitleView();
    void setHiddenTitleView();
    // The title's colour and the arrow's pictures from the theme in use: when made and on a theme change.
    void initBtnArrow();
    // 1 turns the arrow a half turn (menu open), 2 back; anything else nothing.
    void pulldownClick(int state);
    void onPullDownClick();
    void hideMenu_Pull();
    void setArrowFrame();
    void showAllContacts();
    void showCityGroup();
    void updateRecentAdd();
    void showRecentAdd();
    void showOneGroupList(const QString &title);
    void showGroupManager();
    void loadNotHaveGroupInfo();
    void loadOneCityInfo(const QString &city);
    void setTableContents();
    void loadOneGruopInfoPullDown(const QString &title);
    void showFriendRecommendView();
    QString currentCity() const { return m_currentCity; }
    // Every city the city screen has seen, in the order first seen; only ever added to.
    QStringList &cityDictonary() { return m_cityDictonary; }
    QWidget *titleView() const { return m_titleView; }
    QPushButton *titleButton() const { return m_btnSwitch; }
    QPushButton *arrowButton() const { return m_btnArrow; }
    // The arrow's turn in radians (0 closed, pi open).
    double arrowAngle() const;
    ContactPullDownMenu *menu() const { return m_menu; }
    // The title the bar shows: the title button's text while the title view is up.
    QString shownTitle() const;
    // A filter's sections are being made off the GUI thread; they replace the shown ones when back.
    bool isFiltering() const { return m_filtering; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    using Sections = contacts::Sections;
    // Reads the book only; runs on the tab's worker.
    static Sections makeSections();
    void swapInSections(const Sections &sections, bool reload);
    void initData();
    void startLoadRoster();
    void rebuildRows();
    // The model row of the shown row (headers and footer not counted); -1 past the end.
    int modelRowOf(int rowIndex) const;
    void onRowClicked(const QModelIndex &index);
    void openMembersRow();
    void pushShareView();
    qint32 groupIdOfCurrentTitle() const;
    void onSMSClick();
    void onManageClick();
    void updateEmptyNotices();
    QLabel *makeNotice(const QString &name, const QString &text);
    void addObservers();
    void layoutChildren();
    void updateIndex();
    // The one-time guide over the tabs, by its picture and key.
    static void showUserGuide(const QString &image, const QString &key);
    // The pull-down side: the title shown in the bar; a filter applied again after the sections were
    // rebuilt from the book (true when one is in force and took care of the reload).
    void showTitleText(const QString &text);
    bool reapplyFilter(bool reload);
    void filterByGroupId(qint32 groupId);
    // A filter's sections: made on a worker from the unfiltered ones (a filter walks the whole book),
    // then swapped in whole on the GUI thread unless another filter or the full list came meanwhile.
    struct Filtered
    {
        QStringList keys;
        QHash<QString, QList<ContactInfoPtr>> contents;
        QHash<QString, QStringList> firstLetters;
        int mode = 0;
    };
    void runFilter(std::function<void(Filtered &)> filter);
    void cancelFilter();
    static void keepContactsWhere(Filtered &sections, const std::function<bool(const ContactInfoPtr &)> &keep);
    static void keepRecentlyAdded(Filtered &sections, const QDateTime &now);

    QStringList m_keys;
    QHash<QString, QList<ContactInfoPtr>> m_tableContents;
    QHash<QString, QList<ContactInfoPtr>> m_groupDictionary;
    QHash<QString, QStringList> m_tableFirstLetterContents;
    QHash<QString, QStringList> m_tableFirstLetterContentsCopy;
    // The same members row in every build, so that a rebuild keeps its row.
    const ContactInfoPtr m_membersRow = std::make_shared<ContactInfo>();
    // The search keys of the persons of the last build.
    QHash<const ContactInfo *, contacts::SearchKey> m_searchKeys;
    // The builds: the latest asked (a worker's build of an older one is dropped) and whether any build
    // since the last swap asked for a reload; shared with the worker, which may outlive the screen.
    struct BuildState
    {
        std::atomic<quint64> asked { 0 };
        std::atomic<bool> reload { false };
        quint64 swapped = 0; // GUI thread
    };
    const std::shared_ptr<BuildState> m_build = std::make_shared<BuildState>();
    std::unique_ptr<platform::SerialQueue> m_buildQueue;
    mutable QMutex m_searchLock;
    QList<ContactInfoPtr> m_searchResults;
    // What the results were searched for, over which sections (a copy sharing their data until they
    // change); under the lock.
    QString m_searchedText;
    QHash<QString, QList<ContactInfoPtr>> m_searchedContents;
    bool m_searchedValid = false;
    // The count of the sections last counted.
    mutable QHash<QString, QList<ContactInfoPtr>> m_countedContents;
    mutable QString m_countedFirstKey;
    mutable int m_count = 0;
    bool m_isBuild = false;
    int m_mode = 0;
    QString m_currentTitle;
    QString m_currentCity;

    CustomSearchBar *m_searchBar = nullptr;
    QPushButton *m_cancelButton = nullptr;
    RefreshListView *m_tableView = nullptr;
    ContactsListModel *m_model = nullptr;
    ContactsRowDelegate *m_delegate = nullptr;
    bool m_fetching = false;
    SectionIndexBar *m_indexBar = nullptr;
    SearchLetterIndex *m_search = nullptr;
    // Model row of each shown row (the rows didSelectRow counts).
    QList<int> m_shownRows;
    QPointer<ActionSheet> m_sheet;
    QLabel *m_noFriendInfoView = nullptr;
    QLabel *m_addGroupInfoView = nullptr;
    QLabel *m_accessNotice = nullptr;
    // Model row of the first row of each section while sections show (-1: none).
    QList<int> m_sectionFirstRow;
    // Taken on the GUI thread at construction: work that comes back from other threads asks it there
    // whether the screen is still open.
    const QPointer<QObject> m_self { this };
    platform::CancellableTimer m_startTimer;

    QStringList m_cityDictonary;
    QPointer<QWidget> m_titleView;
    QPointer<QPushButton> m_btnSwitch;
    QPointer<QPushButton> m_btnArrow;
    QPointer<PullDownArrow> m_arrow;
    QPointer<ContactPullDownMenu> m_menu;
    FrameAnimation m_arrowAnimation;
    // The filter run last asked for, whether it is still out, and the sections of the one shown last
    // (kept in sight while a rebuilt book is filtered again).
    quint64 m_filterRun = 0;
    bool m_filtering = false;
    Filtered m_filterShown;
    QString m_filterShownTitle;
};
