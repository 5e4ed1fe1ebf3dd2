#include "dialer/DialController.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantMap>

#include <algorithm>

#include "contacts/ContactsList.h"
#include "core/CommonHelpers.h"
#include "core/CurrentInstanceSlots.h"
#include "core/MyLog.h"
#include "dialer/CallNumBL.h"
#include "dialer/CallRecCell.h"
#include "dialer/CallRecDB.h"
#include "dialer/KeypadController.h"
#include "dialer/KeypadView.h"
#include "dialer/T9ResultsList.h"
#include "dialer/T9SearchManager.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"

using CurrentInstanceSlots::Slot;

namespace {

// Search hits past this many are not drawn; the history holds at most its own cap of groups.
constexpr int kMaxDrawnRows = 200;
constexpr int kLengthFlagMs = 1000;
constexpr int kAddressBookPollMs = 100;

bool addressBookLoaded()
{
    const ContactsList *list = ContactsList::current();
    return list && list->isLoadAllDone();
}

void postKeypadVisibility(bool hide)
{
    const QVariantMap flags { { QStringLiteral("visbleflag"), hide }, { QStringLiteral("aniflag"), true } };
    platform::NotificationCenter::defaultCenter()->postNotification(
        QStringLiteral("nfHideKeypadView002"), flags);
}

} // namespace

DialController::DialController()
    : ViewController(QStringLiteral("DialController"))
{
    setTitle(QStringLiteral("电话"));
    setObjectName(QStringLiteral("DialController"));
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#DialController { background: #f4f4f4; }"));
    CurrentInstanceSlots::set(Slot::DialController, this);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_numberLabel = new QLabel(QStringLiteral("电话"), this);
    m_numberLabel->setObjectName(QStringLiteral("_btnShowNum"));
    m_numberLabel->setAlignment(Qt::AlignCenter);
    m_numberLabel->setFixedHeight(44);
    m_numberLabel->setStyleSheet(QStringLiteral("background: #2f3439; color: white; font-size: 22px;"));
    m_numberLabel->installEventFilter(this);
    layout->addWidget(m_numberLabel);

    m_tips = new QLabel(QStringLiteral("输入号码或姓名首字母，快速找到联系人"), this);
    m_tips->setObjectName(QStringLiteral("t9Tips"));
    m_tips->setAlignment(Qt::AlignCenter);
    m_tips->setWordWrap(true);
    m_tips->setStyleSheet(QStringLiteral("color: #888; font-size: 15px; padding: 24px;"));
    layout->addWidget(m_tips);

    m_table = new QScrollArea(this);
    m_table->setObjectName(QStringLiteral("_tableView"));
    m_table->setFrameShape(QFrame::NoFrame);
    m_table->setWidgetResizable(true);
    m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget;
    m_column = new QVBoxLayout(content);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    m_column->addStretch();
    m_table->setWidget(content);
    layout->addWidget(m_table, 1);

    m_numberBar = new TelephoneNumberAttributionView(this);
    m_numberBar->setFixedHeight(48);
    m_numberBar->hide();
    layout->addWidget(m_numberBar);
    m_keypad = new KeypadView(this);
    layout->addWidget(m_keypad);

    connect(m_keypad, &KeypadView::keyTapped, this, &DialController::keyTapAction);
    connect(m_numberBar, &TelephoneNumberAttributionView::deleteClicked, this, &DialController::onBackClick);
    connect(m_numberBar, &TelephoneNumberAttributionView::dialClicked, this, &DialController::doDial);
    connect(
        m_numberBar, &TelephoneNumberAttributionView::hideClicked, this, [] { postKeypadVisibility(true); });

    auto *center = platform::NotificationCenter::defaultCenter();
    center->addObserver(this, QStringLiteral("nfHideKeypadView002"), [this](const platform::Notification &n) {
        setKeypadVisible(!n.object.toMap().value(QStringLiteral("visbleflag")).toBool());
    });
    center->addObserver(this, QStringLiteral("nfRefreashSearchResult"),
        [this](const platform::Notification &) { refreshSearchResult(); });

    updateCallRecord();
    // Names resolve against the address book once it has loaded: reload the history then.
    if (!addressBookLoaded()) {
        auto *poll = new QTimer(this);
        poll->setInterval(kAddressBookPollMs);
        connect(poll, &QTimer::timeout, this, [this, poll] {
            if (!addressBookLoaded())
                return;
            poll->stop();
            poll->deleteLater();
            updateCallRecord();
        });
        poll->start();
    }
}

DialController::~DialController()
{
    platform::NotificationCenter::defaultCenter()->removeObserver(this);
    CurrentInstanceSlots::clear(Slot::DialController, this);
}

DialController *DialController::current()
{
    return CurrentInstanceSlots::current<DialController>(Slot::DialController);
}

// --- keypad --------------------------------------------------------------------------------------

void DialController::keyTapAction(int tag)
{
    if (const auto &tone = KeypadHooks::instance().playKeyTone)
        tone(tag);
    QString number = getPhoneNumber();
    if (tag <= 11 && number.size() >= kMaxTappedLength)
        return;
    number += KeypadView::characterForTag(tag);
    m_keypad->setPhoneNumber(number);
    dialNumberChange(number);
    m_numberBar->setVisible(m_keypadVisible && !number.isEmpty());
}

void DialController::onBackClick()
{
    QString number = getPhoneNumber();
    if (!number.isEmpty())
        number.chop(1);
    m_keypad->setPhoneNumber(number);
    dialNumberChange(number);
    if (number.isEmpty())
        m_numberBar->hide();
}

void DialController::clearNumberInputBox()
{
    m_keypad->setPhoneNumber(QString());
    onBackClick();
}

void DialController::doDial()
{
    const QString number = getPhoneNumber();
    if (number.isEmpty())
        return;
    callNumber(number);
    clearNumberInputBox();
}

QString DialController::getPhoneNumber() const
{
    return m_keypad->phoneNumber();
}

void DialController::setKeypadVisible(bool visible)
{
    m_keypadVisible = visible;
    m_keypad->setVisible(visible);
    m_numberBar->setVisible(visible && !getPhoneNumber().isEmpty());
}

// --- number change and search --------------------------------------------------------------------

QString DialController::attributionText(const QString &number)
{
    if (number.size() < 3)
        return QStringLiteral("点击此处呼出");
    QString lookup = number;
    if (number.size() > 4 && number.startsWith(QLatin1String("0086")))
        lookup = number.mid(4);
    else if (number.size() > 3 && number.startsWith(QLatin1String("+86")))
        lookup = number.mid(3);
    return CallNumBL().phoneNumberAttributionTo(lookup).remove(u'-').remove(u' ');
}

void DialController::dialNumberChange(const QString &number)
{
    m_phoneNumberLengthIs0 = number.isEmpty();
    if (number.isEmpty()) {
        QPointer<DialController> self(this);
        QTimer::singleShot(kLengthFlagMs, this, [self] {
            if (self)
                self->m_phoneNumberLengthIs0 = false;
        });
    }
    m_numberLabel->setText(number.isEmpty() ? title() : number);
    const QString location = attributionText(number);
    m_numberBar->setDailbuttonTitle(location.isEmpty() ? QStringLiteral("呼出") : location);
    // A typed key collapses the expanded row.
    m_expandedRow = -1;
    if (number == QLatin1String("1")) {
        m_bShowSearch = false;
        reloadTable();
        return;
    }
    m_lastSearchNumber = number;
    if (number.isEmpty())
        m_searchResult.clear();
    searchUnKnowNumber(number);
    if (!number.isEmpty()) {
        QList<T9SearchItemPtr> hits;
        T9SearchManager::sharedInstance()->getSearchResult(number, hits);
        m_searchResult.append(hits);
    }
    // While the address book loads the history stays on screen.
    m_bShowSearch = !number.isEmpty() && addressBookLoaded();
    reloadTable();
}

void DialController::searchUnKnowNumber(const QString &number)
{
    if (number.isEmpty())
        return;
    m_searchResult.clear();
    T9SearchManager *t9 = T9SearchManager::sharedInstance();
    for (const CallRecord &record : m_callRecords) {
        if (!record.phone.contains(number) || t9->isPhoneNumberExistInT9(record.phone))
            continue;
        auto item = std::make_shared<T9SearchItem>();
        item->setRecordId(record.groupID);
        item->setT9RecordId(-1);
        item->setMatchMode(4);
        item->setPhoneNumber(record.phone);
        item->setName(record.phone);
        m_searchResult.append(item);
    }
}

void DialController::refreshSearchResult()
{
    QList<T9SearchItemPtr> hits;
    if (!m_lastSearchNumber.isEmpty())
        T9SearchManager::sharedInstance()->getSearchResult(m_lastSearchNumber, hits);
    m_searchResult = hits;
    // The contacts' own reload follows this notification; until then rows past the end draw empty.
}

void DialController::deleteSearchItemByRecId(int recId)
{
    m_searchResult.removeIf([recId](const T9SearchItemPtr &item) { return item->recordId() == recId; });
    reloadTable();
}

// --- history -------------------------------------------------------------------------------------

void DialController::updateCallRecord()
{
    std::vector<CallRecord> records;
    CallRecDB().getAllCallRecords(records);
    if (platform::isMainThread()) {
        applyCallRecords(std::move(records));
        return;
    }
    // The list is only ever replaced on the GUI thread, between two reloads of the table.
    QPointer<DialController> self(this);
    platform::dispatch_main_async([self, records = std::move(records)]() mutable {
        if (self)
            self->applyCallRecords(std::move(records));
    });
}

void DialController::applyCallRecords(std::vector<CallRecord> records)
{
    m_callRecords = std::move(records);
    m_expandedRow = -1;
    reloadTable();
}

CallRecord DialController::historyRow(int row) const
{
    if (row < 0 || row >= int(m_callRecords.size())) {
        MyLog::sharedInstance()->printLogMsg(QStringLiteral("TEST 通话记录为空，返回默认"));
        return {};
    }
    return m_callRecords[size_t(row)];
}

T9SearchItemWrapper DialController::searchRowModel(int row) const
{
    if (row < 0 || row >= m_searchResult.size()) {
        MyLog::sharedInstance()->printLogMsg(
            QStringLiteral("search row %1 past the end of %2 results").arg(row).arg(m_searchResult.size()));
        return {};
    }
    const T9SearchItemPtr &item = m_searchResult[row];
    if (item->matchMode() != 4)
        return T9ResultsList::wrapperFor(item);
    T9SearchItemWrapper w;
    w.setMatchMode(4);
    w.setRecordId(item->recordId());
    w.setPhone(item->phoneNumber());
    w.setName(item->phoneNumber());
    if (const qsizetype at = item->phoneNumber().indexOf(m_lastSearchNumber);
        at >= 0 && !m_lastSearchNumber.isEmpty()) {
        for (qsizetype i = at; i < at + m_lastSearchNumber.size(); ++i)
            w.phonePos().append(int(i));
    }
    return w;
}

// --- rows ----------------------------------------------------------------------------------------

int DialController::rowCount() const
{
    return m_bShowSearch ? int(m_searchResult.size()) : int(m_callRecords.size());
}

bool DialController::tipsVisible() const
{
    return !m_tips->isHidden();
}

void DialController::reloadTable()
{
    // A row may be reloading the list from its own button: it goes once that click has returned.
    for (QWidget *row : std::as_const(m_rows)) {
        row->hide();
        m_column->removeWidget(row);
        row->deleteLater();
    }
    m_rows.clear();
    const int count = rowCount();
    m_tips->setVisible(count < 1);
    m_table->setVisible(count >= 1);
    const int drawn = std::min(count, kMaxDrawnRows);
    for (int i = 0; i < drawn; ++i) {
        const bool expanded = i == m_expandedRow;
        QWidget *view = nullptr;
        if (m_bShowSearch) {
            FastDialCell *cell = expanded ? new FastDialCellEx(FastDialCellEx::kReuseIdentifier)
                                          : new FastDialCell(FastDialCell::kReuseIdentifier);
            cell->initFastSearchData(searchRowModel(i));
            cell->setRecid(m_searchResult[i]->recordId());
            cell->setClickDelegate(this);
            view = cell;
        } else {
            CallRecCell *cell = expanded ? new CallRecCellEx : new CallRecCell;
            cell->initCallRecData(historyRow(i));
            connect(cell, &CallRecCell::rightButtonClicked, this,
                [this](CallRecCell *c) { toggleExpanded(rowAt(c)); });
            view = cell;
        }
        view->setFixedHeight(expanded ? kExpandedRowHeight : kRowHeight);
        view->installEventFilter(this);
        m_column->insertWidget(i, view);
        m_rows.append(view);
    }
}

QWidget *DialController::rowView(int row) const
{
    return m_rows.value(row);
}

QString DialController::rowNumber(int row) const
{
    QWidget *view = rowView(row);
    if (auto *cell = qobject_cast<CallRecCell *>(view))
        return cell->_callNum();
    if (auto *cell = qobject_cast<FastDialCell *>(view))
        return cell->_callNum();
    return {};
}

int DialController::rowAt(QWidget *child) const
{
    return int(m_rows.indexOf(child));
}

void DialController::callRow(int row)
{
    const QString number = rowNumber(row);
    m_lastCallNumber = number;
    if (!number.isEmpty())
        callNumber(number);
}

void DialController::callNumber(const QString &number)
{
    if (network_flag_status() == 0) {
        KeypadController::systemCall(number);
        return;
    }
    KeypadController::sharedInstance()->startCall(number);
    platform::UserDefaults::standard()->setValue(
        QStringLiteral("CURRENTDIALVIEW"), QStringLiteral("DialController"));
    platform::UserDefaults::standard()->synchronize();
}

void DialController::tableCellRightButtonClicked(FastDialCell *cell)
{
    toggleExpanded(rowAt(cell));
}

void DialController::toggleExpanded(int row)
{
    if (row < 0 || row >= rowCount())
        return;
    if (row == m_expandedRow) {
        m_expandedRow = -1;
    } else {
        m_expandedRow = row;
        // The expanded strip of a lower row would sit under the keypad.
        if (row > 1 && m_keypadVisible)
            postKeypadVisibility(true);
    }
    const int expanded = m_expandedRow;
    reloadTable();
    if (QWidget *view = rowView(expanded))
        m_table->ensureWidgetVisible(view, 0, 0);
}

bool DialController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_numberLabel) {
        if (event->type() == QEvent::MouseButtonRelease && !m_keypadVisible)
            postKeypadVisibility(false);
        return false;
    }
    auto *view = qobject_cast<QWidget *>(watched);
    const int row = view ? rowAt(view) : -1;
    if (row < 0)
        return ViewController::eventFilter(watched, event);
    if (event->type() == QEvent::MouseButtonPress)
        return true;
    if (event->type() == QEvent::MouseButtonRelease) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (view->rect().contains(mouse->position().toPoint()) && mouse->position().y() < kRowHeight)
            QTimer::singleShot(0, this, [this, row] { callRow(row); });
        return true;
    }
    return ViewController::eventFilter(watched, event);
}
