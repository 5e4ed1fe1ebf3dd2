#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>

#include "models/UserBaseInfo.h"
#include "settings/CustomPopView.h"
#include "ui/AlertView.h"
#include "ui/ViewController.h"
#include "platform/Hooks.h"

class MoreCell;
class QScrollArea;
class QVBoxLayout;
class UserBL;

// The fourth tab "更多": the user's header, the grouped menu with its "new" badges (kept in step with
// the tab strip's red dot), the video guide, the pages the "ui://gd_*" routes open, and the return to
// the login entry after a password error or a kick-off. GUI thread only.
class MoreViewController : public ViewController, public AlertViewDelegate, public CustomPopViewDelegate
{
    Q_OBJECT
public:
    // The steps of leaving the account that reach the call engine and the app's own state; the app
    // installs the real ones, tests record them.
    struct ExitSteps : HookTable<MoreViewController::ExitSteps>
    {
        // The app calls every member on the GUI thread.
        Hook<void()> hideCallingUIView { this, "hideCallingUIView" };
        Hook<void()> userDelQuietly { this, "userDelQuietly" };
        // What goes with the account besides the login: the signed-in session ends.
        Hook<void()> accountDropped { this, "accountDropped" };
    };

    struct IndexPath
    {
        int section = -1;
        int row = -1;
    };

    enum Section { kHeader, kMenu, kMenu2, kVideo, kSectionCount };

    MoreViewController();
    ~MoreViewController() override;

    static MoreViewController *current();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void onThemePackChange();

    void getUserinfo();
    void updateFrienInfo2View(const UserBaseInfoPtr &profile);
    void setTableViewData();
    void reloadData();
    void didSelectRow(int section, int row);

    // Page openers, also reached through the "ui://gd_*" routes by their names.
    void goKeytoneViewController();
    void goReplaceSkinViewController();
    void goDialConfigView();
    void goMatchAddressbookView();
    void goShareViewController();
    void goFeedBackViewController();
    void goAboutViewController();
    void goUserinfoViewController();
    // false when the name is none of the openers.
    bool openPage(const QString &operation);

    // The return to the login entry: after a password error, and after the account was signed in
    // elsewhere (the call screen goes first, the SIP account is dropped without un-registering).
    static void logoutCurrentCount();
    static void kickingCurrentCount();

    void uploadMyRankInfoProcess();
    // A rank reply worth keeping: not empty, with a "rankname" and a "rankmsg" that are not empty.
    static bool isCorrectServerDic(const QVariantMap &reply);

    void showPopTipView(const QVariantMap &tip);
    void shareUrl(const QString &url) override;
    void refreshViewAfterUploadMyRankInfo(const QVariantMap &reply);

    void alertViewClickedButtonAtIndex(AlertView *alert, int buttonIndex) override;
    // A web view's decision on a load (the screen answers as a delegate; true lets it load).
    bool shouldStartLoad(const QString &url, bool linkClicked);
    void openWeb();

    // Only web addresses leave the app; anything else the server names is logged and dropped.
    static bool openServerLink(const QString &link);
    // The rating page of the app in the store, from the "appStoreId" setting; empty without one.
    static QString storeRatingLink();
    static const QString kStoreIdKey;

    UserBaseInfoPtr userinfo() const { return m_userinfo; }
    const QStringList &sectionList() const { return _sectionList; }
    const QStringList &sectionList2() const { return _sectionList2; }
    const QVariantMap &serverDic() const { return _serverDic; }
    QString webURL() const { return _webURL; }
    IndexPath currentIndexPath() const { return _currentIndexPath; }
    MoreCell *cellAt(int section, int row) const;
    MoreCell *cellAt(const IndexPath &path) const { return cellAt(path.section, path.row); }
    // Whether the row shows its "new" badge.
    static bool hasNewBadge(const MoreCell *cell);

    static const QString kVideoTitle;
    static const QString kCellularMessage;
    static const QString kNoNetworkMessage;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildHeaderCell(MoreCell *cell);
    void buildMenuCell(MoreCell *cell, const QString &title, bool badge);
    void buildVideoCell(MoreCell *cell);
    void selectMenuTitle(const QString &title);
    void openVideoGuide();
    void pushPage(ViewController *page);
    void refreshRedDot();
    static void returnToLogin();

    QScrollArea *m_scroll = nullptr;
    QWidget *m_content = nullptr;
    QVBoxLayout *m_rows = nullptr;
    QList<QList<MoreCell *>> m_cells;
    QStringList _sectionList;
    QStringList _sectionList2;
    UserBaseInfoPtr m_userinfo;
    std::shared_ptr<UserBL> _userBL;
    QVariantMap _serverDic;
    QString _webURL;
    IndexPath _currentIndexPath;
};
