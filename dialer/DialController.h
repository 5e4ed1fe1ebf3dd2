// The phone tab's root screen: the grouped call history, or while a number is typed the history numbers
// the address book does not know followed by the T9 hits; the keypad and the number bar around it.
#pragma once

#include <QList>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

#include "shell/ShellScreens.h"
#include "dialer/DialPullDownMenu.h"
#include "dialer/DialRows.h"
#include "dialer/FastDialCell.h"
#include "dialer/KeypadView.h"
#include "dialer/T9SearchItem.h"
#include "models/CallRecord.h"
#include "models/FriendInfo.h"
#include "platform/Hooks.h"
#include "platform/TimerSource.h"
#include "ui/ActionSheet.h"
#include "ui/AlertView.h"
#include "ui/ViewController.h"
#include "ui/ZuAlertView.h"
#include "ui/ZuScrollerView.h"

class CallRecCell;
class DialRowDelegate;

// What the dial screen shows that the friend screens own; app/ installs it. Called on the GUI thread.
struct DialScreenHooks : HookTable<DialScreenHooks>
{
    // The online-friends card over `host` (the tab shell), listing the friends counted for it; the
    // message's count starts at index 2 and is keyWordLength characters long.
    Hook<void(QWidget *host, const QString &title, const QString &message, int keyWordLength,
        const QList<FriendInfoPtr> &online)>
        showOnlineFriends { this, "showOnlineFriends" };
};

class DialRowsModel;
class DialRowsView;
class QLabel;
class QPushButton;
class SwitchButton;

// GUI thread only, except where a method says otherwise.
class DialController : public ViewController,
                       public DialScreen,
                       public UITableViewCellClickProtocol,
                       public TopUIViewDelegate,
                       public ZuAlertViewDelegate,
                       public AlertViewDelegate,
                       public ActionSheetDelegate,
                       public DialPullDownMenuDelegate,
                       public ZuScrollerViewDelegate
{
    Q_OBJECT
public:
    // The built-in pictures of the tab's first paint besides the keypad's (the add button, the pull-down
    // mark and the rows'), for drawing ahead on workers while the start builds the window. Any thread.
    static QStringList firstPictureNames();
    static constexpr int kRowHeight = dialrows::kRowHeight;
    static constexpr int kExpandedRowHeight = dialrows::kExpandedRowHeight;
    static constexpr int kMaxTappedLength = 21;
    static constexpr int kDeleteNoticeMs = 3000;
    static constexpr int kNumberHoldMs = 500;
    static constexpr int kRowHoldMs = 500;
    static constexpr int kRegistrationAlertTag = 1;
    static constexpr int kDeleteAllTag = 1000;
    static constexpr int kDeleteOneTag = 1001;
    static constexpr int kOverlayDelayMs = 100;
    // The typed number's font: this size while the number fits, shrinking to the smallest to fit.
    static constexpr int kNumberFontPx = 30;
    static constexpr int kNumberMinFontPx = 25;

    DialController();
    ~DialController() override;

    // The live screen in the dial slot, or nullptr.
    static DialController *current();

    bool keypadVisibleStatus() const override { return m_keypadVisible; }
    bool getPhoneNumberLengthFlag() const override { return m_phoneNumberLengthIs0; }
    void setPhoneNumberLangthFlag(bool flag) override { m_phoneNumberLengthIs0 = flag; }

    // Keypad side.
    void keyTapAction(int tag);
    // "," "+" "#" on "*" "0" "#" (no length limit, no tone); one-key dial on "1"-"9".
    void keyLongPressAction(int tag);
    // The delete button: every fifth tap in a row tells how to clear the number at once.
    void doDele();
    // A long press on delete: clears the number and starts the key-tone melody again.
    void deleLongTap();
    void onBackClick();
    void clearNumberInputBox();
    void doDial();
    QString getPhoneNumber() const;
    void setKeypadVisible(bool visible);
    // "nfHideKeypadView002": its dictionary's "visbleflag" says the keypad is visible and is to go.
    void showKeyPadView(const QVariantMap &info);
    // The number bar's add button: the shared contact editor takes the typed number.
    void onAddButtonClick();
    QPushButton *addNumberButton() const { return m_btnAddNum; }
    // The copy and paste menu over the top bar; copy puts a typed number on the clipboard, paste takes
    // the clipboard's number without punctuation when it is all digits.
    void onCopyAndPaste();
    void myCopy() override;
    void myPaste() override;
    static bool isPureInt(const QString &text);
    // The keypad background in use goes behind the keys.
    void onKeypadBgChange();

    // Re-runs the number bar and the search for the keypad's whole number.
    void dialNumberChange(const QString &number);
    // GUI thread: reloads the history now.
    void updateCallRecord();
    // Any thread: reads the history on the calling thread and hands the list to the GUI thread, which
    // shows it when it next runs its queue (nothing when the screen is gone by then).
    void updateCallRecordAsync();
    void refreshSearchResult();
    void deleteSearchItemByRecId(int recId);

    // Rows: the long-press sheet, swipe deletion of a history group, the deletion alerts.
    void contactCellLongPress(int row);
    ActionSheet *rowSheet() const { return m_sheet; }
    void actionSheetDidDismissWithButtonIndex(ActionSheet *sheet, int buttonIndex) override;
    // A swipe on a history row uncovers its delete button; a tap on the button commits the deletion
    // (commitDeleteRow), a touch anywhere else on the list or a change of the list hides it.
    void revealDeleteButton(int row);
    void hideDeleteButton();
    QPushButton *deleteButton() const { return m_deleteButton; }
    int deleteButtonRow() const { return m_deleteRow; }
    void commitDeleteRow(int row);
    void deleteOneCallRec();
    void deleteCallRecBtn() override;
    void deleteCallRecProcess();
    void alertViewClickedButtonAtIndex(AlertView *alert, int buttonIndex) override;
    // The registration alert of a row's call: sure places a cellular call, retry checks again.
    void hideZuAlertViewIsChecked(ZuAlertView *alert, bool isChecked, int isSure) override;
    void ZuAlertViewRetry() override;
    ZuAlertView *registrationAlert() const { return m_registrationAlert; }

    // The pull-down menu under the title.
    void onRecentCallButtonClick();
    void pulldownClick(int state) override;
    void pasteNumber() override;
    void hideMenu();
    DialPullDownMenu *menu() const { return m_menu; }
    bool arrowIsOpen() const { return m_arrowOpen; }

    // "nfShowOnlineFriends": while the online flag is "1", the friends online are counted off the GUI
    // thread and, when there is one at least, shown in the online-friends card; the flag then goes
    // to "0". Without the flag, the dial guide is asked for again (it shows once ever).
    void showFriendsOnlineAlertView();

    // The money-saved overlay, started 0.1 s after the notice; several may run at once.
    void playAnimations(int minutes, double money);

    // The tips banner: a tapped picture hides the keypad; the page marks follow the scroll position.
    void ZuScrollerViewDidClicked(quint32 index) override;
    void ZuScrollerViewScrollToPage(double offset) override;
    // The tips' page mark, built after the screen's first paint or here when asked first.
    class CustomPageControl *pageview();
    // The keypad's number bar shows or hides; the tab strip and this screen go back to their frames.
    void showTelephoneNumAttribution(bool visible);
    void setDialPreFrame();

    // The IP-dial switch: shown while automatic IP dialling is on, toggles the user's own prefix.
    void autoMaticShowIpDialConfigByDialNumber();
    void onConfigIpButtonClick();
    SwitchButton *ipConfigButton() const { return m_btnIpConfig; }
    void viewWillAppear(bool animated) override;
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    static void playSaveMoneyAnima(QWidget *over, int minutes, double money);

    // Once the dial search's index is built: draws, off screen and a key per turn of the event loop,
    // the rows each first key would show and the number bar, so that the first key pays for no font or
    // style set-up of its own. Nothing is drawn while a number is typed.
    void prepareFirstKeys();

    // The text the number bar's dial button shows for a typed number.
    static QString attributionText(const QString &number);

    // The list as the rows see it.
    bool isShowingSearch() const { return m_bShowSearch; }
    int rowCount() const;
    const QList<T9SearchItemPtr> &searchResult() const { return m_searchResult; }
    // The history entry of a row; an empty record (and a log line) past the end.
    CallRecord historyRow(int row) const;
    T9SearchItemWrapper searchRowModel(int row) const;
    // The expanded row's own cell (the strip's buttons); null for any other row, which is painted.
    QWidget *rowView(int row) const;
    // The frame of a painted row's right-hand button (it expands the row), in the row's own frame.
    QRect rightButtonRect(int row) const;
    // The row's frame in the list's viewport (laid out first).
    QRect rowRect(int row) const;
    DialRowsView *tableView() const { return m_table; }
    QString rowNumber(int row) const;
    void callRow(int row);
    void tableCellRightButtonClicked(FastDialCell *cell) override;
    void toggleExpanded(int row);
    int expandedRow() const { return m_expandedRow; }
    bool tipsVisible() const;

    KeypadView *keypadView() const { return m_keypad; }
    TelephoneNumberAttributionView *numberBar() const { return m_numberBar; }
    QLabel *numberLabel() const { return m_numberLabel; }
    TopUIView *topView() const { return m_topView.data(); }
    // The number the bar shows, whole (the label may show it shortened).
    QString shownNumber() const { return m_shownNumber; }

protected:
    void customEvent(QEvent *event) override;

private:
    // The delete button uncovered on m_deleteRow, at the list's right edge.
    void placeDeleteButton();
    void buildTips();
    void showOnlineFriends(const QList<FriendInfoPtr> &online);
    void showDialGuide();
    void reloadTable();
    void searchUnKnowNumber(const QString &number);
    void callNumber(const QString &number);
    void callFromRow(const QString &number);
    void layoutTitleArrow();
    void fitShownNumber();
    // The records title and the typed number in the theme's title colour: when made and on a theme change.
    void setBtnShowNumColor();
    void showConfirmation(const QString &message, int tag);
    void setBtnIpConfig();
    void hideKeypadByGesture();
    // The number bar shows while the keypad is up with a number typed and this screen is on show. In
    // the tab shell it lies over the tab strip, whose place it takes; alone, it stands under the keypad.
    void updateNumberBar();
    // Up and down swipes over the tips banner hide the keypad; the banner's pages turn sideways.
    void followBannerSwipes(QWidget *widget);
    bool bannerMouseEvent(QEvent *event);
    // Draws the first rows of the one-key search for `digits[0]`, then goes on with the rest later.
    void drawFirstKeyRows(QString digits);
    void applyCallRecords(std::vector<CallRecord> records);
    // The signed-in session's end and start: nothing of one account stays on screen for the next.
    void dropAccount();
    void loadAccount();
    int rowAt(QWidget *child) const;
    bool eventFilter(QObject *watched, QEvent *event) override;
    // A press, move or release over a row, the point in the row's own frame; true when taken.
    bool rowMouseEvent(int row, const QRect &rowFrame, const QPoint &inRow, QEvent *event);

    QList<T9SearchItemPtr> m_searchResult;
    bool m_bShowSearch = false;
    bool m_keypadVisible = true;
    bool m_phoneNumberLengthIs0 = false;
    int m_expandedRow = -1;
    QString m_lastSearchNumber;
    QString m_lastCallNumber;
    // The row last long-pressed: its number as stored and its group (history) or record id (search).
    QString m_phoneNum;
    int m_groupId = 0;
    QPointer<ActionSheet> m_sheet;
    QList<QPointer<AlertView>> m_alerts;
    QPointer<ZuAlertView> m_registrationAlert;
    QPointer<DialPullDownMenu> m_menu;
    bool m_arrowOpen = false;
    platform::CancellableTimer m_rowHold;
    int m_heldRow = -1;
    int m_pressX = 0;
    int m_pressY = 0;
    bool m_dragged = false;
    static constexpr int kDragStartPx = 12;
    bool m_swiped = false;
    static constexpr int kDeleteButtonWidth = 64;
    QPointer<QPushButton> m_deleteButton;
    int m_deleteRow = -1;
    // The press under way only hid a delete button: its moves and release do nothing more.
    bool m_pressHidesDelete = false;

    QPointer<TopUIView> m_topView;
    QString m_shownNumber;
    QWidget *m_titleBox = nullptr;
    QPushButton *m_btnTitle = nullptr;
    QPushButton *m_btnAddNum = nullptr;
    QPushButton *m_btnArrow = nullptr;
    SwitchButton *m_btnIpConfig = nullptr;
    ZuScrollerView *m_zuScroller = nullptr;
    class CustomPageControl *m_pageview = nullptr;
    QLabel *m_numberLabel = nullptr;
    platform::CancellableTimer m_numberHold;
    bool m_numberHeld = false;
    QWidget *m_tips = nullptr;
    QLabel *m_pulldownImgView = nullptr;
    DialRowsView *m_table = nullptr;
    DialRowsModel *m_model = nullptr;
    DialRowDelegate *m_delegate = nullptr;
    // The one expanded row's cell, laid over its row.
    QPointer<QWidget> m_expandedView;
    // The row a press over the list began on, and its top in the viewport then.
    int m_pressedRow = -1;
    int m_pressedRowTop = 0;
    bool m_pressOnRightButton = false;
    KeypadView *m_keypad = nullptr;
    QPointer<TelephoneNumberAttributionView> m_numberBar;
    // A press over the banner, in global coordinates, until its release.
    std::optional<QPoint> m_bannerPress;
    static constexpr int kBannerSwipePx = 30;
    bool m_firstKeysPrepared = false;
    // The rows a first key shows above the keypad, and a few more.
    static constexpr int kFirstKeyRows = 8;
};
