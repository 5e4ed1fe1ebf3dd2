#pragma once

#include <QLineEdit>
#include <QList>
#include <QMap>
#include <QScrollArea>
#include <QString>

#include <functional>
#include <memory>

#include "friends/FriendInfo.h"
#include "ui/ActionSheet.h"
#include "ui/ViewController.h"

// "Voxlin好友": the signed-in user's friends, with the strip of new friends, the coming birthdays and
// every friend under the initial of the display name. The screen owns no friend data: it rebuilds its
// sections from the roster whenever the roster announces a change.
class FriendListViewController : public ViewController, public ActionSheetDelegate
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
    bool isRebuilding() const { return m_rebuilding; }
    bool isFetching() const { return m_fetching; }
    int rebuildCount() const { return m_rebuilds; }

    // What a tap on a friend opens (the detail screen), and the invite screen; installed by the app.
    static std::function<void(ViewController *from, const FriendInfoPtr &)> &showFriendDetail();
    static std::function<void(ViewController *from)> &openInvite();

    void actionSheetDidDismissWithButtonIndex(ActionSheet *sheet, int buttonIndex) override;

private:
    void rloadTable();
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
    QScrollArea *m_area = nullptr;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
