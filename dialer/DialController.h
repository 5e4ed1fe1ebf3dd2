// The phone tab's root screen: the grouped call history, or while a number is typed the history numbers
// the address book does not know followed by the T9 hits; the keypad and the number bar around it.
#pragma once

#include <QList>
#include <QString>

#include <vector>

#include "calls/CallingUIHooks.h"
#include "core/shell/ShellScreens.h"
#include "dialer/FastDialCell.h"
#include "dialer/T9SearchItem.h"
#include "ui/ViewController.h"

class CallRecCell;
class KeypadView;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class TelephoneNumberAttributionView;

class DialController : public ViewController, public DialScreen, public UITableViewCellClickProtocol
{
    Q_OBJECT
public:
    static constexpr int kRowHeight = 46;
    static constexpr int kExpandedRowHeight = 92;
    static constexpr int kMaxTappedLength = 21;

    DialController();
    ~DialController() override;

    // The live screen in the dial slot, or nullptr.
    static DialController *current();

    bool keypadVisibleStatus() const override { return m_keypadVisible; }
    bool getPhoneNumberLengthFlag() const override { return m_phoneNumberLengthIs0; }
    void setPhoneNumberLangthFlag(bool flag) override { m_phoneNumberLengthIs0 = flag; }

    // Keypad side.
    void keyTapAction(int tag);
    void onBackClick();
    void clearNumberInputBox();
    void doDial();
    QString getPhoneNumber() const;
    void setKeypadVisible(bool visible);

    // Re-runs the number bar and the search for the keypad's whole number.
    void dialNumberChange(const QString &number);
    // Reloads the history; callable from any thread (the list itself changes on the GUI thread).
    void updateCallRecord();
    void refreshSearchResult();
    void deleteSearchItemByRecId(int recId);

    // The text the number bar's dial button shows for a typed number.
    static QString attributionText(const QString &number);

    // The list as the rows see it.
    bool isShowingSearch() const { return m_bShowSearch; }
    int rowCount() const;
    const std::vector<CallRecord> &callRecords() const { return m_callRecords; }
    const QList<T9SearchItemPtr> &searchResult() const { return m_searchResult; }
    // The history entry of a row; an empty record (and a log line) past the end.
    CallRecord historyRow(int row) const;
    T9SearchItemWrapper searchRowModel(int row) const;
    QWidget *rowView(int row) const;
    QString rowNumber(int row) const;
    void callRow(int row);
    void tableCellRightButtonClicked(FastDialCell *cell) override;
    void toggleExpanded(int row);
    int expandedRow() const { return m_expandedRow; }
    bool tipsVisible() const;

    KeypadView *keypadView() const { return m_keypad; }
    TelephoneNumberAttributionView *numberBar() const { return m_numberBar; }
    QLabel *numberLabel() const { return m_numberLabel; }

private:
    void reloadTable();
    void searchUnKnowNumber(const QString &number);
    void callNumber(const QString &number);
    void applyCallRecords(std::vector<CallRecord> records);
    int rowAt(QWidget *child) const;
    bool eventFilter(QObject *watched, QEvent *event) override;

    std::vector<CallRecord> m_callRecords;
    QList<T9SearchItemPtr> m_searchResult;
    bool m_bShowSearch = false;
    bool m_keypadVisible = true;
    bool m_phoneNumberLengthIs0 = false;
    int m_expandedRow = -1;
    QString m_lastSearchNumber;
    QString m_lastCallNumber;

    QLabel *m_numberLabel = nullptr;
    QLabel *m_tips = nullptr;
    QScrollArea *m_table = nullptr;
    QVBoxLayout *m_column = nullptr;
    QList<QWidget *> m_rows;
    KeypadView *m_keypad = nullptr;
    TelephoneNumberAttributionView *m_numberBar = nullptr;
};
