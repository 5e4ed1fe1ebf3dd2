/*
 * Loads SMS invitation candidates on a worker, shows them in sections and sends an invitation to
 * the chosen numbers. A choice is kept twice, as the mark on a shared entry and as a number in
 * _listForSMS, and the two must change together. The list widget is a picture of that state:
 * changes go to the collections first, then reloadData rebuilds the rows. Sending runs from
 * gotoSMSUI to sendMSGWithPerGroup, and the composer's answer leads through viewWillAppear to the
 * question about the next batch. The tab, the search flag and the tip bar decide which entries
 * show and how much room they get.
 */
#include "settings/FriendRecommendView.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QResizeEvent>

#include <algorithm>

#include "contacts/ContactsList.h"
#include "core/CommonHelpers.h"
#include "core/UserInfoManager.h"
#include "shell/NavigationController.h"
#include "friends/FriendContactMapObj.h"
#include "platform/Analytics.h"
#include "platform/Dispatch.h"
#include "settings/RecommendCell.h"
#include "ui/AlertView.h"
#include "ui/Image.h"
#include "ui/Localizable.h"
#include "ui/ModalAlert.h"
#include "ui/QvProgressHUD.h"

namespace {

// The search row ends at 44 and the select-all button covers 45 to 85, so the list starts at 85.
constexpr int kHeaderHeight = 85;
constexpr int kTabbarHeight = 49;

// Candidates are read from the address book and the friend number cache on a worker.
SmsEntries loadCandidates()
{
    // Without a current address book the list stays empty, and so candidates gets no contacts to
    // work on.
    QList<std::shared_ptr<ContactInfo>> contacts;
    if (const ContactsList *book = ContactsList::current())
        contacts = book->contactsDic().values();
    // The callback answers whether the friend cache already knows a number, which is how friends
    // are told apart from people to invite.
    return SmsInvitation::candidates(contacts, [](const QString &number) {
        return FriendContactMapObj::instance()->getDataByPhoneNumber(number) != nullptr;
    });
}

} // namespace

// The section keys are fetched once; their order here is the order of the sections on screen.
FriendRecommendView::FriendRecommendView()
    : ViewController(QStringLiteral("FriendRecommendView"))
    , _keys(SmsInvitation::sectionKeys())
{
}

FriendRecommendView::~FriendRecommendView() = default;

void FriendRecommendView::viewDidLoad()
{
    setTitle(QStringLiteral("短信分享"));
    setStyleSheet(QStringLiteral("FriendRecommendView { background: rgb(244,243,239); }"));
    setAttribute(Qt::WA_StyledBackground);
    NavigationController::setNavigationLeftButton(this, [this] { onGoBack(); });
    NavigationController::setNavigationRightButton(this, QStringLiteral("分享"), [this] { gotoSMSUI(); });

    m_addButton = new QPushButton(QStringLiteral("+"), this);
    m_addButton->setObjectName(QStringLiteral("addNumber"));
    m_addButton->setGeometry(0, 0, 50, 44);
    m_addButton->setStyleSheet(
        QStringLiteral("background: #e8e8e8; border: none; font-size: 22px; color: #555;"));
    connect(m_addButton, &QPushButton::clicked, this, [this] { addNumToListClick(); });
    _searchBar = new QLineEdit(this);
    _searchBar->setGeometry(50, 0, 270, 44);
    _searchBar->setClearButtonEnabled(true);
    _searchBar->setStyleSheet(
        QStringLiteral("background: #e8e8e8; border: none; padding: 0 8px; font-size: 14px;"));
    connect(_searchBar, &QLineEdit::textChanged, this, [this](const QString &text) { setSearchText(text); });
    m_selectAll = new QPushButton(QStringLiteral("全选"), this);
    m_selectAll->setObjectName(QStringLiteral("selectAll"));
    m_selectAll->setCheckable(true);
    m_selectAll->setGeometry(0, 45, 320, 40);
    m_selectAll->setIcon(QIcon(Image::imageNamed(QStringLiteral("contact_list_choice_icon_n.png"))));
    m_selectAll->setStyleSheet(
        QStringLiteral("background: white; border: none; color: black; font-size: 15px;"));
    connect(m_selectAll, &QPushButton::clicked, this, [this] { SelectAllAction(); });

    _tableView = new QListWidget(this);
    _tableView->setItemDelegate(new RecommendCell(_tableView));
    // A starting size for a 504-point screen, 504 - 85 - 49 = 370 high; layoutList replaces it
    // with the real size.
    _tableView->setGeometry(0, kHeaderHeight, 320, 504 - kHeaderHeight - kTabbarHeight);
    _tableView->setStyleSheet(
        QStringLiteral("QListWidget { background: rgb(252,252,252); border: none; font-size: 15px; }"
                       "QListWidget::item { height: 46px; border-bottom: 1px solid #e4e4e4; }"));
    // The row number is worked out before the call, because selectRow rebuilds the list and that
    // deletes the clicked item.
    connect(_tableView, &QListWidget::itemClicked, this,
        [this](QListWidgetItem *item) { selectRow(_tableView->row(item)); });

    m_tabbar = new QWidget(this);
    m_tabbar->setGeometry(0, 504 - kTabbarHeight, 320, kTabbarHeight);
    m_tabbar->setStyleSheet(QStringLiteral("background: #3a3a3a;"));
    const QString tabStyle = QStringLiteral(
        "QPushButton { color: white; font-size: 13px; border: 1px solid #777; background: #555; }"
        "QPushButton:checked { background: #2bb24c; }");
    m_leftButton = new QPushButton(QStringLiteral("可选联系人"), m_tabbar);
    m_leftButton->setCheckable(true);
    m_leftButton->setGeometry(58, 8, 102, 32);
    m_leftButton->setStyleSheet(tabStyle);
    m_rightButton = new QPushButton(m_tabbar);
    m_rightButton->setObjectName(QStringLiteral("rightTab"));
    m_rightButton->setCheckable(true);
    m_rightButton->setGeometry(160, 8, 102, 32);
    m_rightButton->setStyleSheet(tabStyle);
    connect(m_leftButton, &QPushButton::clicked, this, [this] { leftBtn(); });
    connect(m_rightButton, &QPushButton::clicked, this, [this] { rightBtn(); });

    // InitUI: candidates load, then select-all runs once with the flag set, so nothing starts chosen.
    UpdateIPhoneContacts();
    // SelectAllAction flips this flag, so starting from 1 takes its clearing branch and ends at 0
    // with the button unchecked.
    _selectAllFlag = 1;
    m_selectAll->setChecked(true);
    SelectAllAction();
    leftBtn();
}

void FriendRecommendView::UpdateIPhoneContacts()
{
    QvProgressHUD::shareInstance()->showWating(this, QStringLiteral("正在加载联系人..."));
    QPointer<FriendRecommendView> self(this);
    // The number is taken on the GUI thread and travels with the load, to be compared when the
    // result comes back.
    const int generation = ++m_loadGeneration;
    platform::dispatch_global_async([self, generation] {
        // Built aside on the worker; the screen's collections change only on the GUI thread.
        SmsEntries entries = loadCandidates();
        platform::dispatch_main_async([self, generation, entries = std::move(entries)] {
            // If this load has number 1 and setCandidates has since raised the counter to 2, the
            // result is dropped; the same goes for a closed screen.
            if (self && self->m_loadGeneration == generation)
                self->applyCandidates(entries);
        });
    });
}

void FriendRecommendView::setCandidates(const SmsEntries &entries)
{
    // Raising the counter makes the result of a load still running on the worker stale, so it
    // cannot overwrite this list.
    ++m_loadGeneration;
    applyCandidates(entries);
}

void FriendRecommendView::applyCandidates(const SmsEntries &entries)
{
    // Numbers added by hand while the book loaded stay, in front.
    SmsEntries merged;
    for (const auto &entry :
        std::as_const(_tableContents).value(QString::fromUtf16(SmsInvitation::kSearchKey)))
        merged.append(entry);
    merged += entries;
    _iphoneContacts = merged;
    // Must be read before the next statement replaces _tableContents, or the numbers added by hand
    // would vanish from the list.
    const SmsEntries added = _tableContents.value(QString::fromUtf16(SmsInvitation::kSearchKey));
    // Built from the loaded entries alone, not from the merged list, so that numbers added by hand
    // stay in their own section, which is put back below.
    _tableContents = SmsInvitation::sections(entries, false);
    if (!added.isEmpty())
        _tableContents.insert(QString::fromUtf16(SmsInvitation::kSearchKey), added);
    // Search results found in the old list are no longer shown.
    _bShowSearch = false;
    m_loaded = true;
    QvProgressHUD::shareInstance()->hideProgress();
    setRightButton();
    reloadData();
}

// Besides a normal appearance, messageComposeFinished calls this. A group send that has already
// got through a batch continues here with a question to the user.
void FriendRecommendView::viewWillAppear(bool)
{
    if (m_batches.groupSend() && m_batches.currentMsgCount() > 0)
        askForNextBatch();
}

// Rebuilds the rows from the search results or from the current tab's sections. m_rowEntries grows
// in step with the widget, one element per row, because taps are resolved through the row number.
void FriendRecommendView::reloadData()
{
    // The list does not exist until viewDidLoad has created it.
    if (!_tableView)
        return;
    _tableView->clear();
    m_rowEntries.clear();
    const auto addEntry = [this](const std::shared_ptr<ShareAndNewSmsInfo2> &entry) {
        // RecommendCell paints the row from these roles; the text stays for accessibility and search.
        auto *item = new QListWidgetItem(entry->name + u'\n' + entry->mobilephone);
        item->setData(RecommendCell::NameRole, entry->name);
        item->setData(RecommendCell::NumberRole, entry->mobilephone);
        // A copy of the mark at this moment, so a changed mark becomes visible only through
        // another reload.
        item->setData(RecommendCell::ChosenRole, entry->mark == 1);
        item->setSizeHint(QSize(300, 46));
        _tableView->addItem(item);
        m_rowEntries.append(entry);
    };
    // A search replaces the sections of either tab with one flat list without headers.
    if (_bShowSearch) {
        for (const auto &entry : std::as_const(_searchResults))
            addEntry(entry);
        return;
    }
    const SmsSections &sections = m_rightSelected ? _rightTableContents : _tableContents;
    // Walking the keys rather than the map fixes the section order; a section whose key is not
    // among them is not shown.
    for (const QString &key : std::as_const(_keys)) {
        const SmsEntries entries = sections.value(key);
        if (entries.isEmpty())
            continue;
        // The section of numbers added by hand gets no header row.
        if (key != QString::fromUtf16(SmsInvitation::kSearchKey)) {
            auto *header = new QListWidgetItem(key);
            header->setFlags(Qt::NoItemFlags);
            header->setBackground(QColor(230, 230, 230));
            header->setForeground(QColor(102, 102, 102));
            header->setSizeHint(QSize(300, 26));
            _tableView->addItem(header);
            // Holds the header's place so that indices match: a first section with two entries has
            // its header at row 0 and its entries at rows 1 and 2.
            m_rowEntries.append(nullptr);
        }
        for (const auto &entry : entries)
            addEntry(entry);
    }
}

// Rows outside the list give nullptr as well, so callers need a single null test.
std::shared_ptr<ShareAndNewSmsInfo2> FriendRecommendView::entryAtRow(int row) const
{
    return row >= 0 && row < m_rowEntries.size() ? m_rowEntries.at(row) : nullptr;
}

// Toggles one entry and keeps _listForSMS in step with its mark. The select-all flag is left
// alone: after choosing all and dropping one row, the next press of the button still clears the
// choice.
void FriendRecommendView::selectRow(int row)
{
    const auto entry = entryAtRow(row);
    // Stops taps on section headers and on entries that have no number to send to.
    if (!entry || entry->mobilephone.isEmpty())
        return;
    entry->mark = entry->mark == 1 ? 0 : 1;
    if (entry->mark == 1)
        _listForSMS.append(entry->mobilephone);
    else
        _listForSMS.removeOne(entry->mobilephone);
    // The right tab shows sections computed earlier, so they are computed again once a mark has
    // changed.
    if (m_rightSelected)
        initRightContents();
    setRightButton();
    reloadData();
}

// Switches between everything chosen and nothing chosen. It works on the whole candidate list,
// even while a search shows just part of it.
void FriendRecommendView::SelectAllAction()
{
    // Emptied in both cases: numbers picked one by one before would otherwise be in the list twice
    // after choosing all.
    _listForSMS.clear();
    if (_selectAllFlag == 1) {
        _selectAllFlag = 0;
        for (const auto &entry : std::as_const(_iphoneContacts))
            entry->mark = 0;
        // The button is checkable and has already toggled itself on a click, so its state is set
        // from the flag to keep the two equal.
        m_selectAll->setChecked(false);
    } else {
        _selectAllFlag = 1;
        for (const auto &entry : std::as_const(_iphoneContacts)) {
            entry->mark = 1;
            // An entry without a number is marked but not queued, so the count on the right tab is
            // a count of numbers.
            if (!entry->mobilephone.isEmpty())
                _listForSMS.append(entry->mobilephone);
        }
        m_selectAll->setChecked(true);
    }
    m_selectAll->setIcon(QIcon(
        Image::imageNamed(m_selectAll->isChecked() ? QStringLiteral("contact_list_choice_icon_h.png")
                                                   : QStringLiteral("contact_list_choice_icon_n.png"))));
    setRightButton();
    reloadData();
}

void FriendRecommendView::initRightContents()
{
    _rightTableContents = SmsInvitation::sections(_iphoneContacts, true);
}

void FriendRecommendView::leftBtn()
{
    m_rightSelected = false;
    // A click toggles a checkable button, so tapping the tab already open would uncheck it; both
    // buttons are therefore set explicitly.
    m_leftButton->setChecked(true);
    m_rightButton->setChecked(false);
    m_selectAll->show();
    layoutList();
    setRightButton();
    reloadData();
}

void FriendRecommendView::rightBtn()
{
    // Computed on entry, so choices made on the left tab are taken in before reloadData reads
    // these sections.
    initRightContents();
    m_rightSelected = true;
    m_leftButton->setChecked(false);
    m_rightButton->setChecked(true);
    // Hiding the button frees its row. layoutList reads m_rightSelected to move the list up, so
    // the flag is set before that call.
    m_selectAll->hide();
    layoutList();
    setRightButton();
    reloadData();
}

void FriendRecommendView::resizeEvent(QResizeEvent *event)
{
    // A resize can come before viewDidLoad; layoutList then returns early, as there is no list
    // yet.
    ViewController::resizeEvent(event);
    layoutList();
}

// The list fills what the header and the tab strip leave, whatever height the screen gets.
void FriendRecommendView::layoutList()
{
    if (!_tableView)
        return;
    // At a height of 504 the list gets 504 - 85 - 49 = 370 on the left tab and 504 - 44 - 49 = 411
    // on the right one, each less 40 while the tip bar is shown.
    const int top = m_rightSelected ? 44 : kHeaderHeight;
    // The bar, once closed, has left this screen (it gives its height back by itself).
    const bool tipsShown = m_tips && m_tips->parentWidget() == this;
    const int tips = tipsShown ? 40 : 0;
    // Clamped at zero for a screen shorter than its fixed strips.
    _tableView->setGeometry(0, top, width(), std::max(0, height() - top - kTabbarHeight - tips));
    m_tabbar->setGeometry(0, height() - kTabbarHeight, width(), kTabbarHeight);
    if (tipsShown)
        m_tips->setGeometry(0, height() - kTabbarHeight - 40, width(), 40);
}

// Refreshes the counts, so it has to follow a change of the choice, the candidates or the tab. The
// search field's hint gives the number chosen on the right tab and the number of candidates on the
// left.
void FriendRecommendView::setRightButton()
{
    const QString chosen = QStringLiteral("已有联系人(%1)").arg(_listForSMS.size());
    m_rightButton->setText(chosen);
    _searchBar->setPlaceholderText(
        m_rightSelected ? chosen : QStringLiteral("共%1个联系人").arg(_iphoneContacts.size()));
}

void FriendRecommendView::setSearchText(const QString &text)
{
    // Clearing the field goes back to the sections of the current tab.
    if (text.isEmpty()) {
        _bShowSearch = false;
        reloadData();
        return;
    }
    mySearchAction(text);
    _bShowSearch = true;
    reloadData();
}

void FriendRecommendView::mySearchAction(const QString &text)
{
    // Searches all candidates, whichever tab is open. The result is a snapshot: a number added
    // during a search shows up after the text changes again.
    _searchResults = SmsInvitation::search(_iphoneContacts, text);
}

void FriendRecommendView::onGoBack()
{
    _searchBar->clearFocus();
    // The number list and the marks are cleared together, so that neither keeps a choice the other
    // has lost.
    _listForSMS.clear();
    for (const auto &entry : std::as_const(_iphoneContacts))
        entry->mark = 0;
    _selectAllFlag = 0;
    if (auto *nav = navigationController())
        nav->popViewController(true);
}

void FriendRecommendView::addNumToListClick()
{
    // Answered later, and to this screen only while it lives: it may go while the prompt is up (its
    // stack's screens deleted with the stack).
    ModalAlert::askWithTextPrompt(this, QStringLiteral("请输入朋友的电话号码"), QStringLiteral("电话号码"),
        [this](const QString &typed) { addNumber(typed); });
}

// Adds a typed number as a candidate, not yet chosen. The mobile number format is checked just for
// country code 0086; a refusal shows an alert and returns false.
bool FriendRecommendView::addNumber(const QString &number)
{
    const auto say = [](const QString &title) {
        (new AlertView(title, QString(), nullptr, QStringLiteral("确定")))->show();
    };
    if (UserInfoManager::sharedInstance()->getCountryCode() == u"0086" && !is_china_mobile_number(number)) {
        say(QStringLiteral("请输入正确的手机号码"));
        return false;
    }
    // An exact text comparison with the numbers in the left tab's sections, which include those
    // added by hand earlier.
    for (const SmsEntries &section : std::as_const(_tableContents))
        for (const auto &entry : section)
            if (entry->mobilephone == number) {
                say(QStringLiteral("您输入的手机号码已经存在"));
                return false;
            }
    // The number also serves as the name, since nothing else is known about it.
    auto entry = std::make_shared<ShareAndNewSmsInfo2>(ShareAndNewSmsInfo2 { number, number, 0 });
    // Creates the section on the first added number. The same shared entry goes into the full list
    // too, so a tap on its row and select-all change one and the same mark.
    _tableContents[QString::fromUtf16(SmsInvitation::kSearchKey)].append(entry);
    _iphoneContacts.prepend(entry);
    setRightButton();
    reloadData();
    return true;
}

void FriendRecommendView::gotoSMSUI()
{
    const QString body = SmsInvitation::inviteSmsBody();
    auto *composer = platform::SmsComposer::instance();
    if (!composer->canSendText()) {
        QvProgressHUD::shareInstance()->ShowMessage(localizedString("Device Not Support SMS"));
        return;
    }
    // 29 numbers go out at once; 30 already lead to the question below.
    if (_listForSMS.size() < SmsInvitation::kBatchSize) {
        // Fewer than 30: one composer with them all (a batch that is also the last).
        m_batches.reset();
        sendMSGWithPerGroup();
        return;
    }
    auto *alert = new AlertView(QStringLiteral("提示"),
        QStringLiteral("当群发的人数大于30人，系统将自动分成30人一组发送。"), nullptr, QStringLiteral("取消"),
        { QStringLiteral("确定") });
    connect(alert, &AlertView::clickedButtonAtIndex, this, [this](int index) { alertClicked(index); });
    alert->show();
}

// Answers both the first question about batches and the ones between them: 0 cancels and resets
// the batch state, 1 sends the next batch.
void FriendRecommendView::alertClicked(int index)
{
    if (index == 0)
        m_batches.reset();
    else if (index == 1)
        sendMSGWithPerGroup();
}

// Passes the complete list of chosen numbers on each call; how far the sending has got is kept in
// m_batches.
void FriendRecommendView::sendMSGWithPerGroup()
{
    QPointer<FriendRecommendView> self(this);
    m_batches.sendNext(this, _listForSMS, SmsInvitation::inviteSmsBody(),
        [self](platform::SmsComposer::Result r) { self->messageComposeFinished(r); });
}

void FriendRecommendView::messageComposeFinished(platform::SmsComposer::Result result)
{
    // Only a sent message is counted as an event, but the steps below follow any result, a
    // cancelled composer included.
    if (result == platform::SmsComposer::Result::Sent)
        platform::Analytics::instance()->event(QStringLiteral("Share_SmsShareFinished"));
    // The screen is in front again once the composer has gone.
    viewWillAppear(true);
}

void FriendRecommendView::askForNextBatch()
{
    // The message names the batch about to go: with a count of 1 it announces number 2.
    auto *alert = new AlertView(QStringLiteral("提示"),
        QStringLiteral("正在分组发送，现在正在发送第%1次").arg(m_batches.currentMsgCount() + 1), nullptr,
        QStringLiteral("取消"), { QStringLiteral("确定") });
    connect(alert, &AlertView::clickedButtonAtIndex, this, [this](int index) { alertClicked(index); });
    alert->show();
}

// Can be called before the screen has been shown, hence the forced load: layoutList needs the list
// and the tab strip.
void FriendRecommendView::addTipsView()
{
    loadViewIfNeeded();
    // A second call keeps the existing bar.
    if (m_tips)
        return;
    m_tips = new ContactTipsView(QRect(0, height() - kTabbarHeight - 40, width(), 40), this);
    m_tips->setDelegateController(this);
    m_tips->show();
    m_tips->raise();
    // Run once the bar has this screen as parent, so that the list gives up 40 points for it.
    layoutList();
}

QWidget *FriendRecommendView::tipsTableView() const
{
    return _tableView;
}
