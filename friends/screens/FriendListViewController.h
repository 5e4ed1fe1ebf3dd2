#pragma once

#include <QLineEdit>
#include <QList>
#include <QMap>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

#include "friends/screens/FriendRowsModel.h"
#include "models/FriendInfo.h"
#include "platform/Hooks.h"
#include "ui/ActionSheet.h"
#include "ui/PaintedRow.h"
#include "ui/RefreshListView.h"
#include "ui/SearchLetterIndex.h"
#include "ui/ViewController.h"
#include "ui/YmrRefreshTableHeaderView.h"

class FriendRowDelegate;
class QModelIndex;

// What the friend list asks of the app: a tap on a friend opens its detail, the invite row the invite
// screen.
struct FriendListHooks : HookTable<FriendListHooks>
{
    // The app calls every member on the GUI thread.
    Hook<void(ViewController *from, const FriendInfoPtr &)> showFriendDetail { this, "showFriendDetail" };
    Hook<void(ViewController *from)> openInvite { this, "openInvite" };
};

// "Voxlin好友": the signed-in user's friends, with the strip of new friends, the coming birthdays and
// every friend under the initial of the display name. The screen owns no friend data: it rebuilds its
// sections from the roster whenever the roster announces a change. GUI thread only.
class FriendListViewController : public ViewController,
                                 public ActionSheetDelegate,
                                 public SearchLetterIndexOwner,
                                 public YmrRefreshTableHeaderDelegate
{
    Q_OBJECT
public:
    static constexpr const char *kLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ#";

    // The sections the table shows.
    struct Sections
    {
        QList<FriendInfoPtr> birthdays;
        QMap<QChar, QList<FriendInfoPtr>> letters; // "A"…"Z", "#": ascending display names
        QMap<QChar, QStringList> firstCharacters; // distinct first characters per letter
        int friendCount = 0;
    };

    explicit FriendListViewController(QWidget *parent = nullptr);
    ~FriendListViewController() override;

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;

    // Files the roster (kept in descending display-name order) under the initials.
    static Sections buildSections(
        const QList<FriendInfoPtr> &rosterDescending, const QList<FriendInfoPtr> &birthdays);
    // Display names: for sections and birthdays (A), rows (B), search (D).
    static QString nameRuleA(const FriendInfoPtr &f);
    static QString nameRuleB(const FriendInfoPtr &f);
    // The new-friend strip's name: the book's name for the friend's number when the book has the number,
    // even an empty one, else the name the roster gave the friend.
    static QString nameRuleC(const FriendInfoPtr &f);
    static QString nameRuleD(const FriendInfoPtr &f);

    // Queues a rebuild; one runs at a time off the UI thread, and requests during it fold into one more.
    void updateFriendListView();
    // The pull-down: fetches the roster from the server off the UI thread, then rebuilds.
    void doneLoadingTableViewData();
    void gotoFirstFriendInfoView();
    QList<FriendInfoPtr> search(const QString &text) const;
    int getNewFriendsCount();

    const Sections &sections() const { return m_sections; }
    QList<FriendInfoPtr> newFriends() const { return m_newFriendArray; }
    QLineEdit *searchBar() const { return m_searchBar; }
    SearchLetterIndex *searchIndex() const { return m_search; }
    SectionIndexBar *indexBar() const { return m_indexBar; }
    QList<FriendInfoPtr> searchResults() const { return m_searchResults; }
    // The section keys: the search symbol, the birthdays (empty key), "A".."Z", "#".
    static QStringList sectionKeys();
    bool isRebuilding() const { return m_rebuilding; }
    bool isFetching() const { return m_fetching; }
    int rebuildCount() const { return m_rebuilds; }

    void actionSheetDidDismissWithButtonIndex(ActionSheet *sheet, int buttonIndex) override;

    // The pull-down: the list and its header; a release past the threshold fetches the roster.
    RefreshListView *refreshList() const { return m_area; }
    // The rows as the list holds them now, top to bottom; what a row shows as it is drawn (none for a
    // header, the strip, the notice or the footer); a row's frame in the list's viewport.
    const FriendRowsModel *rows() const { return m_model; }
    std::optional<PaintedRow> paintedRow(int row) const;
    QRect rowRect(int row) const;
    // The strip of new friends, the one row that keeps widgets (its avatar buttons); null without it.
    QWidget *newFriendStrip() const;
    // Today's birthday cakes show their next frame; the screen's clock calls it while one shows.
    void nextCakeFrame();
    void ymrRefreshTableHeaderDidTriggerRefresh(YmrRefreshTableHeaderView *header) override;
    std::optional<QDateTime> ymrRefreshTableHeaderDataSourceLastUpdated(YmrRefreshTableHeaderView *) override;

    // The shared search and letter pop-up rules ask these.
    QString searchCountPlaceholder() const override;
    QString searchEmptyTextPlaceholder() const override { return QStringLiteral("查找好友"); }
    bool searchRun(const QString &text) override;
    void searchClearResults() override;
    void searchReloadList() override { rloadTable(); }
    void searchSetListScrollEnabled(bool enabled) override;
    void searchScrollListToTop() override;
    bool searchIndexAllowed() const override;
    QStringList searchFirstCharacters(const QString &letter) const override;
    bool searchScrollToFirstCharacter(const QString &letter, int section, const QString &character) override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rloadTable();
    void onRowClicked(const QModelIndex &index);
    QWidget *makeNewFriendStrip();
    void layoutChildren();
    // Re-skins the navigation button, the cancel button and the list with the new theme's pictures.
    void onThemePackChange();
    // The one-time guide over the tabs for this screen's state (strip, friends, none).
    void showUserGuide();
    void onFriendInfoShow(const FriendInfoPtr &f);
    void friendButtonClick(const FriendInfoPtr &f);
    void onRightButtonClick();

    Sections m_sections;
    QList<FriendInfoPtr> m_newFriendArray;
    bool m_newFilled = false;
    bool m_rebuilding = false;
    bool m_rebuildPending = false;
    bool m_fetching = false;
    int m_rebuilds = 0;
    QLineEdit *m_searchBar = nullptr;
    QPushButton *m_cancelButton = nullptr;
    SectionIndexBar *m_indexBar = nullptr;
    SearchLetterIndex *m_search = nullptr;
    QList<FriendInfoPtr> m_searchResults;
    RefreshListView *m_area = nullptr;
    FriendRowsModel *m_model = nullptr;
    FriendRowDelegate *m_delegate = nullptr;
    // Steps today's cakes while the screen shows one.
    QTimer m_cakeClock;
};
