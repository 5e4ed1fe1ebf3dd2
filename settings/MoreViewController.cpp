/*
 * Shows the user's header, two menu groups and a video row as a scrolling column of cells, and
 * leads from them to pages, links and the login form. Changes of profile, theme or session end in
 * reloadData(), which discards the cells and builds new ones from m_userinfo, the title lists and
 * the stored badge flags. A click travels from eventFilter() to didSelectRow() and
 * selectMenuTitle(), then on to pushPage() or a link. The layout is made in viewDidLoad(), so
 * nothing is drawn before it. Answers that arrive later reach the page through a QPointer.
 */
#include "settings/MoreViewController.h"

#include <QApplication>
#include <QJsonDocument>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTextEdit>
#include <QUrl>
#include <QVBoxLayout>

#include "account/LoginBaseViewController.h"
#include "account/LoginEntryViewController.h"
#include "account/UserBL.h"
#include "account/UserinfoViewController.h"
#include "core/CommonHelpers.h"
#include "core/CurrentInstanceSlots.h"
#include "core/MyLog.h"
#include "core/SessionHooks.h"
#include "core/UserInfoManager.h"
#include "core/UserSession.h"
#include "core/WebApi.h"
#include "shell/AppServices.h"
#include "shell/NavigationController.h"
#include "shell/TabBarPanel.h"
#include "shell/VoxlAppDelegate.h"
#include "friends/RankInfoManager.h"
#include "friends/screens/MatchAddressbookView.h"
#include "platform/gui/DesktopLinks.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"
#include "platform/SessionScope.h"
#include "platform/UserDefaults.h"
#include "settings/AboutViewController.h"
#include "settings/DialConfigView.h"
#include "settings/FeedBackViewController.h"
#include "settings/KeytoneViewController.h"
#include "settings/ReplaceSkinViewController.h"
#include "settings/ShareLinks.h"
#include "settings/SharePopViewController.h"
#include "settings/ShareViewController2.h"
#include "ui/ElidingLabel.h"
#include "ui/Image.h"
#include "ui/MoreCell.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationStack.h"

using CurrentInstanceSlots::Slot;

namespace {

// Heights and gaps in pixels for rows 320 wide. The header's 88 is the 64-pixel avatar with 12
// above and 12 below it.
constexpr int kHeaderRowHeight = 88;
constexpr int kRowHeight = 44;
constexpr int kHeaderGap = 15;
constexpr int kSectionGap = 10;
constexpr int kAvatarTag = 10010;

// Dynamic properties in which reloadData() notes each cell's section and row, for eventFilter() to
// read back on a click.
const char *const kRowKey = "moreRow";
const char *const kSectionKey = "moreSection";

// Compared as well as shown: alertViewClickedButtonAtIndex() recognises the logout question by
// this exact text.
const QString kLogoutMessage
    = QStringLiteral("退出登录后，Voxlin好友将不能通过Voxlin联系到您，确定要退出吗？");

// The single shared instance of the layer, so an answer never outlives the layer that asked.
std::shared_ptr<UserBL> sharedUserBL()
{
    // Made at the first call and kept until the program ends; callers share ownership of it.
    static const std::shared_ptr<UserBL> layer = std::make_shared<UserBL>();
    return layer;
}

ElidingLabel *boldTitle(MoreCell *cell)
{
    // The label is returned so that the caller sets text and position; only the look is common to
    // the rows.
    ElidingLabel *title = cell->labelText();
    QFont font = title->font();
    font.setPixelSize(17);
    font.setBold(true);
    title->setFont(font);
    title->setStyleSheet(QStringLiteral("background: transparent; color: black;"));
    return title;
}

void placeArrow(MoreCell *cell, int rowHeight)
{
    QLabel *arrow = cell->imageIcon();
    const QPixmap pixmap = Image::imageNamed(QStringLiteral("more_arrow.png"));
    arrow->setPixmap(pixmap);
    // A missing picture still gets a 9 by 14 place. The size is taken in layout pixels, so an 18
    // by 28 image with a pixel ratio of 2 also counts as 9 by 14. In a 44-pixel row such an arrow
    // starts at (44 - 14) / 2 = 15.
    const QSize size = pixmap.isNull() ? QSize(9, 14) : pixmap.deviceIndependentSize().toSize();
    arrow->setGeometry(297, (rowHeight - size.height()) / 2, size.width(), size.height());
    arrow->show();
}

} // namespace

const QString MoreViewController::kVideoTitle = QStringLiteral("手把手教您玩转Voxlin");
// Serves as a key too: an alert confirmed with this text opens the SD video, so the alerts and the
// check must share the constant.
const QString MoreViewController::kCellularMessage
    = QStringLiteral("当前不是WIFI网络,继续观看可能会被运营商收取流量费用");
const QString MoreViewController::kNoNetworkMessage = QStringLiteral("观看视频需要联网，请先打开网络");
const QString MoreViewController::kStoreIdKey = QStringLiteral("appStoreId");

MoreViewController::MoreViewController()
    : ViewController(QStringLiteral("MoreViewController"))
{
    // Makes this page the one current() returns.
    CurrentInstanceSlots::set(Slot::MoreViewController, this);
}

MoreViewController::~MoreViewController()
{
    // Without this the slot would go on holding a pointer to a destroyed page.
    CurrentInstanceSlots::clear(Slot::MoreViewController, this);
}

MoreViewController *MoreViewController::current()
{
    return CurrentInstanceSlots::current<MoreViewController>(Slot::MoreViewController);
}

void MoreViewController::viewDidLoad()
{
    // Asked for before the rows exist, so a locally stored profile is there for the first drawing.
    // An answer that came before the layout is made would only be stored, and the reloadData() at
    // the end would show it.
    getUserinfo();
    setTitle(QStringLiteral("更多"));
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Scrolled by the wheel or a drag, as a phone list: no bar beside the rows.
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    m_content = new QWidget;
    m_content->setObjectName(QStringLiteral("moreContent"));
    // The selector limits the transparency to this widget; a bare rule would be inherited by the
    // cells inside it.
    m_content->setStyleSheet(QStringLiteral("#moreContent { background: transparent; }"));
    m_rows = new QVBoxLayout(m_content);
    m_rows->setContentsMargins(0, 0, 0, kSectionGap);
    m_rows->setSpacing(0);
    // The scroll area takes ownership of the content widget here.
    m_scroll->setWidget(m_content);
    // With the viewport's own fill off, the page's pattern shows through between the rows.
    m_scroll->viewport()->setAutoFillBackground(false);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scroll);
    auto *center = platform::NotificationCenter::defaultCenter();
    center->addObserver(this, QStringLiteral("nfThemePackChange004"),
        [this](const platform::Notification &) { onThemePackChange(); });
    center->addObserver(
        this, QStringLiteral("nfAdressBookStateChage005"), [](const platform::Notification &) {});
    // Must come before the first reloadData(), which takes the number of menu rows from these
    // lists.
    setTableViewData();
    NavigationController::setPatternBackground(this);
    // The tab outlives sign-ins: the profile header and the rank are the account's.
    UserSession::instance().addHolder(
        this,
        [this] {
            // The account's data goes before the redraw, so the header falls back to 未设置 and the
            // stock picture instead of showing the previous user.
            m_userinfo.reset();
            _serverDic.clear();
            reloadData();
        },
        [this] {
            // m_userinfo may be filled at once from the local store, so the redraw that follows
            // can already show the new user.
            getUserinfo();
            reloadData();
        });
    reloadData();
}

void MoreViewController::viewWillAppear(bool)
{
    uploadMyRankInfoProcess();
    // Drawn without waiting for the rank upload, and on every appearance, because the badge flags
    // may have changed while another page was in front.
    reloadData();
}

void MoreViewController::onThemePackChange()
{
    // Pictures are loaded by name while a cell is built, so the cells have to be rebuilt to take
    // those of the new theme.
    reloadData();
    setTitle(QStringLiteral("更多"));
    NavigationController::setPatternBackground(this);
}

void MoreViewController::setTableViewData()
{
    // The titles double as keys: the badge rule in reloadData() and selectMenuTitle() compare
    // these very strings. A title changed only here would lose its badge and its action, while the
    // order can change freely because rows are looked up by title.
    _sectionList = { QStringLiteral("推荐Voxlin"), QStringLiteral("按键音"), QStringLiteral("换肤"),
        QStringLiteral("通用设置") };
    _sectionList2
        = { QStringLiteral("给Voxlin评价"), QStringLiteral("用户反馈"), QStringLiteral("关于Voxlin") };
}

void MoreViewController::getUserinfo()
{
    auto *settings = UserInfoManager::sharedInstance();
    const QString userId = settings->getLoginUserId();
    if (!_userBL)
        _userBL = sharedUserBL();
    // The local copy is read only while no profile is held, so it cannot replace one that was
    // already fetched.
    if (!m_userinfo && !userId.isEmpty())
        m_userinfo = _userBL->getLocalFriendInfoById(userId);
    if (userId.isEmpty())
        return;
    const QPointer<MoreViewController> self(this);
    // The generation marks who asked. If the request leaves in generation 4 and the answer comes
    // in generation 5, after a change of account, the comparison fails and the old user's profile
    // is dropped.
    const quint64 session = UserSession::instance().generation();
    _userBL->getUserInfoById(userId, settings->getUserName(), settings->getCountryCode(),
        [self, session](const UserBaseInfoPtr &profile, const ApiError &error) {
            // A failed request or an empty profile changes nothing, so the header keeps what it
            // shows.
            if (self && error.code == 0 && profile && UserSession::instance().generation() == session)
                self->updateFrienInfo2View(profile);
        });
}

void MoreViewController::updateFrienInfo2View(const UserBaseInfoPtr &profile)
{
    if (!profile)
        return;
    m_userinfo = profile;
    reloadData();
}

void MoreViewController::reloadData()
{
    // Profile answers and theme changes may call this at a time when there is no layout yet;
    // viewDidLoad() draws the rows later.
    if (!m_rows)
        return;
    // takeAt() hands over the item, and deleting an item does not delete its widget, so both are
    // deleted. For gaps and the stretch widget() is null, which delete accepts. The cells die at
    // once, so this must not run from inside a cell's own event.
    while (QLayoutItem *item = m_rows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // The pointers in here have just become dangling.
    m_cells.clear();
    auto *settings = UserInfoManager::sharedInstance();
    // Builds one group and appends its cells to m_cells. The calls below must follow the order of
    // the Section values, because the index in m_cells is the section number: cellAt(kMenu2, 0)
    // reads the third list.
    auto addSection = [this](int section, int gap, int count, int height, auto build) {
        m_rows->addSpacing(gap);
        QList<MoreCell *> cells;
        for (int row = 0; row < count; ++row) {
            auto *cell = new MoreCell(m_content);
            cell->setFixedSize(320, height);
            cell->setProperty(kSectionKey, section);
            cell->setProperty(kRowKey, row);
            cell->installEventFilter(this);
            // Tells the background which place the row has in its group: 4 alone, 2 first, 3 last,
            // 1 between. Four rows get 2, 1, 1, 3.
            const int position = count == 1 ? 4 : row == 0 ? 2 : row == count - 1 ? 3 : 1;
            NavigationController::setCellSelectedBackgroundView(cell, position);
            // Rows are white on the page's background.
            QPalette palette = cell->palette();
            palette.setColor(QPalette::Window, Qt::white);
            cell->setPalette(palette);
            // Qt paints the palette's window colour on a child widget only when this is on.
            cell->setAutoFillBackground(true);
            build(cell, row);
            m_rows->addWidget(cell);
            // One pixel of the page's background is left between neighbours as a dividing line;
            // the last row needs none.
            if (row + 1 < count)
                m_rows->addSpacing(1);
            cells.append(cell);
        }
        m_cells.append(cells);
    };
    addSection(
        kHeader, kHeaderGap, 1, kHeaderRowHeight, [this](MoreCell *cell, int) { buildHeaderCell(cell); });
    // The flags do not share one sense: for key tones and skins 0 means not opened yet and shows
    // the badge, while for the about row 1 shows it. The recommendation row has its badge at every
    // drawing.
    auto badged = [settings](const QString &title) {
        if (title == u"推荐Voxlin")
            return true;
        if (title == u"按键音")
            return settings->getKeytoneNewIcon() == 0;
        if (title == u"换肤")
            return settings->getSkinNewIcon() == 0;
        if (title == u"关于Voxlin")
            return settings->getUpdateNewIcon() == 1;
        return false;
    };
    // Capturing by reference is fine here, as addSection() calls the builder before it returns and
    // does not keep it.
    addSection(kMenu, kSectionGap, int(_sectionList.size()), kRowHeight, [&](MoreCell *cell, int row) {
        buildMenuCell(cell, _sectionList.at(row), badged(_sectionList.at(row)));
    });
    addSection(kMenu2, kSectionGap, int(_sectionList2.size()), kRowHeight, [&](MoreCell *cell, int row) {
        buildMenuCell(cell, _sectionList2.at(row), badged(_sectionList2.at(row)));
    });
    addSection(kVideo, kSectionGap, 1, kRowHeight, [this](MoreCell *cell, int) { buildVideoCell(cell); });
    // Takes up the height left over, so that a short list stays at the top.
    m_rows->addStretch();
}

void MoreViewController::buildHeaderCell(MoreCell *cell)
{
    QLabel *avatar = cell->headImage();
    avatar->setGeometry(15, 12, 64, 64);
    // Set before any download, so the header has a picture while the user's own is on its way.
    avatar->setPixmap(Image::imageNamed(QStringLiteral("contact_user_head.png")));
    avatar->setStyleSheet(QStringLiteral("background: transparent; border-radius: 4px;"));
    avatar->show();
    const QString faceUrl = m_userinfo ? m_userinfo->faceUrl() : QString();
    if (!faceUrl.isEmpty()) {
        cell->downLoadHeadImage(faceUrl);
    } else {
        // A strip along the lower edge for users without a picture. As a child of the avatar it is
        // clipped to it and deleted with it.
        auto *truth = new QLabel(QStringLiteral("求真相"), avatar);
        truth->setProperty("tag", kAvatarTag);
        truth->setGeometry(0, 47, 64, 18);
        truth->setAlignment(Qt::AlignCenter);
        QFont font;
        font.setPixelSize(13);
        truth->setFont(font);
        truth->setStyleSheet(QStringLiteral("background: rgba(0, 0, 0, 77); color: white;"));
    }
    ElidingLabel *title = boldTitle(cell);
    const QString nickname = m_userinfo ? m_userinfo->nickname() : QString();
    // A missing profile and an empty nickname end in the same placeholder.
    title->setFullText(nickname.isEmpty() ? QStringLiteral("未设置") : nickname);
    // Left edge 15 + 64 + 13 = 92: the avatar's margin, its width and a gap. The top is 12 + 14 =
    // 26.
    title->setGeometry(15 + 64 + 13, 12 + 14, 200, 18);
    ElidingLabel *account = cell->labelAccount();
    account->setFullText(QStringLiteral("帐号:%1").arg(UserInfoManager::sharedInstance()->getUserName()));
    QFont font = account->font();
    font.setPixelSize(13);
    account->setFont(font);
    account->setStyleSheet(QStringLiteral("background: transparent; color: rgb(120, 120, 120);"));
    // Takes its left edge from the title, so the title must have been placed first.
    account->setGeometry(title->x(), 52, 150, 15);
    account->show();
    placeArrow(cell, kHeaderRowHeight);
}

void MoreViewController::buildMenuCell(MoreCell *cell, const QString &title, bool badge)
{
    ElidingLabel *label = boldTitle(cell);
    label->setFullText(title);
    label->setGeometry(15, 0, 230, kRowHeight);
    // One cell class serves all kinds of row; the parts a menu row does not use are hidden.
    cell->headImage()->hide();
    cell->labelAccount()->hide();
    cell->labelAdded()->hide();
    placeArrow(cell, kRowHeight);
    if (badge)
        NavigationController::setCellNewIconView(cell);
}

void MoreViewController::buildVideoCell(MoreCell *cell)
{
    cell->headImage()->hide();
    cell->labelAccount()->hide();
    ElidingLabel *label = boldTitle(cell);
    label->setFullText(kVideoTitle);
    const int formerLeft = 15;
    label->setGeometry(50, 0, 240, kRowHeight);
    // The application's own picture, whatever the theme.
    QLabel *icon = cell->logoImage();
    const QPixmap pixmap = Image::builtinImageNamed(QStringLiteral("more_cell_videoicon.png"));
    icon->setPixmap(pixmap);
    const QSize size = pixmap.isNull() ? QSize(22, 22) : pixmap.deviceIndependentSize().toSize();
    // The icon is placed by its centre. At 22 by 22 the centre is x = 15 + 22 - 10 = 27 and y = 22
    // + 2 = 24, so it covers x from 16 to 38 and ends before the title at 50.
    const int centreX = formerLeft + size.width() - 10;
    const int centreY = kRowHeight / 2 + 2;
    icon->setGeometry(centreX - size.width() / 2, centreY - size.height() / 2, size.width(), size.height());
    icon->show();
    placeArrow(cell, kRowHeight);
}

MoreCell *MoreViewController::cellAt(int section, int row) const
{
    // The section is checked before it is used as an index. The default path of -1, -1 therefore
    // gives null, and so does any call before the first drawing. A returned cell is valid only
    // until the next reloadData().
    if (section < 0 || section >= m_cells.size() || row < 0 || row >= m_cells.at(section).size())
        return nullptr;
    return m_cells.at(section).at(row);
}

bool MoreViewController::hasNewBadge(const MoreCell *cell)
{
    // The badge is found by its tag among the cell's children. The cast is there for the parameter
    // type of viewWithTag().
    return cell
        && NavigationController::viewWithTag(const_cast<MoreCell *>(cell), NavigationController::kTagView);
}

bool MoreViewController::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        auto *cell = qobject_cast<MoreCell *>(watched);
        auto *mouse = static_cast<QMouseEvent *>(event);
        // Qt sends the release to the widget that was pressed even when the pointer has moved
        // away, so the position is tested: letting go outside the row cancels the click.
        if (cell && mouse->button() == Qt::LeftButton && cell->rect().contains(mouse->position().toPoint())) {
            const int section = cell->property(kSectionKey).toInt();
            const int row = cell->property(kRowKey).toInt();
            // The rows are rebuilt by some actions: act after the event has left the cell.
            QPointer<MoreViewController> self(this);
            // Only the two numbers travel in the queued call. A cell pointer could be dangling by
            // then if the rows were rebuilt in between.
            QMetaObject::invokeMethod(
                this,
                [self, section, row] {
                    if (self)
                        self->didSelectRow(section, row);
                },
                Qt::QueuedConnection);
            // The release counts as handled and does not reach the cell itself.
            return true;
        }
    }
    return ViewController::eventFilter(watched, event);
}

void MoreViewController::refreshRedDot()
{
    // Callers save their flags before coming here. Without a tab strip there is nothing to
    // refresh.
    if (auto *panel = CurrentInstanceSlots::current<TabBarPanel>(Slot::TabBarPanel))
        panel->refreshRedDot();
}

void MoreViewController::didSelectRow(int section, int row)
{
    // Recorded before the dispatch, because selectMenuTitle() finds the clicked cell through this
    // path.
    _currentIndexPath = { section, row };
    auto *settings = UserInfoManager::sharedInstance();
    switch (section) {
    case kHeader:
        goUserinfoViewController();
        settings->savePersonInfoNewIcon(false);
        refreshRedDot();
        break;
    case kMenu:
        // The method is public, so a row outside the list is possible; it is ignored.
        if (row >= 0 && row < _sectionList.size())
            selectMenuTitle(_sectionList.at(row));
        break;
    case kMenu2:
        if (row >= 0 && row < _sectionList2.size())
            selectMenuTitle(_sectionList2.at(row));
        break;
    case kVideo:
        openVideoGuide();
        break;
    default:
        break;
    }
}

void MoreViewController::selectMenuTitle(const QString &title)
{
    auto *settings = UserInfoManager::sharedInstance();
    // May be null when the path points at no built row, hence the checks before the badge is
    // hidden.
    MoreCell *cell = cellAt(_currentIndexPath);
    if (title == u"换肤") {
        // Hidden on the live cell, since no redraw follows here; the flag saved next keeps it away
        // at later drawings.
        if (cell)
            NavigationController::hideCellNewIconView(cell);
        settings->saveSkinNewIcon(1);
        // Saves 1 when no other badge of this kind is left, otherwise 0. The skin's own flag was
        // set just above and needs no test. With the key tone flag at 1 and the update flag at 0
        // the result is 1; with the key tone flag still at 0 it is 0.
        settings->saveRedDotIcon(
            settings->getKeytoneNewIcon() != 0 && settings->getUpdateNewIcon() != 1 ? 1 : 0);
        refreshRedDot();
        goReplaceSkinViewController();
        // Written only when it differs, so opening the page again under the same version stores
        // nothing.
        if (settings->currentSkinVersion() != QStringLiteral(VOXLIN_BUNDLE_VERSION))
            settings->setCurrentSkinVersion(QStringLiteral(VOXLIN_BUNDLE_VERSION));
    } else if (title == u"按键音") {
        if (cell)
            NavigationController::hideCellNewIconView(cell);
        settings->saveKeytoneNewIcon(1);
        // The counterpart of the skin branch: here the skin flag is the other one to ask, next to
        // the update flag.
        settings->saveRedDotIcon(
            settings->getSkinNewIcon() != 0 && settings->getUpdateNewIcon() != 1 ? 1 : 0);
        refreshRedDot();
        goKeytoneViewController();
    } else if (title == u"通用设置") {
        goDialConfigView();
    } else if (title == u"推荐Voxlin") {
        goShareViewController();
    } else if (title == u"关于Voxlin") {
        goAboutViewController();
    } else if (title == u"用户反馈" || title == u"意见反馈") {
        goFeedBackViewController();
    } else if (title == u"给Voxlin评价") {
        const QString link = storeRatingLink();
        // Empty stands for a missing id as well as for one that is not a plain number; both end
        // with a log entry.
        if (link.isEmpty()) {
            MyLog::sharedInstance()->printLogMsg(QStringLiteral("rating: no store id set"));
            return;
        }
        platform::openDesktopUrl(QUrl(link));
    }
}

QString MoreViewController::storeRatingLink()
{
    const QString id = platform::UserDefaults::standard()->value(kStoreIdKey).toString().trimmed();
    // The id goes into a link: digits only.
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,20}$"));
    // A stored " 123 " is trimmed and gives a link ending in id123, while "12a" or a number of 21
    // digits gives an empty string.
    if (!digits.match(id).hasMatch())
        return QString();
    return QStringLiteral("itms-apps://itunes.apple.com/app/id") + id;
}

void MoreViewController::openVideoGuide()
{
    auto *settings = UserInfoManager::sharedInstance();
    const QString network = network_type_name();
    // On wifi the HD video opens at once. An empty name means no connection and brings a notice
    // without a delegate, so its button triggers nothing here. Any other network asks first, and
    // the SD video opens from alertViewClickedButtonAtIndex().
    if (network == u"wifi") {
        openServerLink(settings->getHDVideoUrl());
    } else if (network.isEmpty()) {
        (new AlertView(
             QStringLiteral("提示"), kNoNetworkMessage, nullptr, QString(), { QStringLiteral("确定") }))
            ->show();
    } else {
        (new AlertView(QStringLiteral("提示"), kCellularMessage, this, QStringLiteral("取消"),
             { QStringLiteral("确定") }))
            ->show();
    }
}

void MoreViewController::alertViewClickedButtonAtIndex(AlertView *alert, int buttonIndex)
{
    // The button is judged by its title and not by its index, so the order of the buttons does not
    // matter.
    if (alert->buttonTitleAtIndex(buttonIndex) != u"确定")
        return;
    if (alert->message() == kCellularMessage)
        openServerLink(UserInfoManager::sharedInstance()->getSDVideoUrl());
    else if (alert->message() == kLogoutMessage)
        logoutCurrentCount();
}

bool MoreViewController::openServerLink(const QString &link)
{
    // Strict parsing rejects malformed addresses instead of repairing them. The scheme is compared
    // in lower case, so HTTP passes; another scheme or an address without a host is refused.
    const QUrl url(link.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != u"http" && scheme != u"https")) {
        // Only the scheme is logged, cut to 16 characters, not the link itself.
        MyLog::sharedInstance()->printLogMsg(
            QStringLiteral("server link dropped: scheme \"%1\"").arg(scheme.left(16)));
        return false;
    }
    return VoxlAppDelegate::openExternalLink(url.toString());
}

bool MoreViewController::shouldStartLoad(const QString &url, bool linkClicked)
{
    // Stored before anything is decided, because openWeb() works on this member and not on a
    // parameter.
    _webURL = url;
    if (!linkClicked)
        return true;
    // Unlike openVideoGuide(), only 2g and 3g ask first; any other named network goes straight to
    // openWeb().
    const QString network = network_type_name();
    if (network.isEmpty()) {
        (new AlertView(QStringLiteral("提醒"), kNoNetworkMessage + u'!', nullptr, QString(),
             { QStringLiteral("确定") }))
            ->show();
    } else if (network == u"2g" || network == u"3g") {
        (new AlertView(QStringLiteral("提醒"), kCellularMessage, this, QStringLiteral("取消"),
             { QStringLiteral("确定") }))
            ->show();
    } else if (!_webURL.isEmpty()) {
        openWeb();
    }
    return true;
}

void MoreViewController::openWeb()
{
    const qsizetype at = _webURL.indexOf(QStringLiteral("goto://"), 0, Qt::CaseInsensitive);
    if (at < 0)
        return;
    _webURL = ShareLinks::replaceUrlHttp(_webURL.mid(at + 7));
    // The extracted text is still subject to the scheme and host check in openServerLink().
    openServerLink(_webURL);
}

void MoreViewController::pushPage(ViewController *page)
{
    NavigationStack *stack = navigationController();
    if (!stack) {
        // This method takes over the page: without a stack it is deleted here, so callers must not
        // use the pointer after the call.
        delete page;
        return;
    }
    stack->pushViewController(withBottomBarHidden(page), true);
    // Every page opened here leads back; pages without a back button of their own get the themed one.
    page->loadViewIfNeeded();
    // Asked only after the page's view is loaded, since a page may set its buttons in
    // viewDidLoad() and would seem to have none before that.
    if (page->navigationItem().leftItems.isEmpty()) {
        // The button's handler holds the stack weakly, so a press after the stack is gone does
        // nothing.
        const QPointer<NavigationStack> guard(stack);
        NavigationController::setNavigationLeftButton(page, [guard] {
            if (guard)
                guard->popViewController(true);
        });
    }
}

void MoreViewController::goKeytoneViewController()
{
    pushPage(new KeytoneViewController);
}

void MoreViewController::goReplaceSkinViewController()
{
    // One shared page: it is pushed only when no stack holds it already.
    ReplaceSkinViewController *page = ReplaceSkinViewController::sharedInstance();
    if (!page->navigationController())
        pushPage(page);
}

void MoreViewController::goDialConfigView()
{
    pushPage(new DialConfigView);
}

void MoreViewController::goMatchAddressbookView()
{
    pushPage(new MatchAddressbookView);
}

void MoreViewController::goShareViewController()
{
    pushPage(new ShareViewController2);
}

void MoreViewController::goFeedBackViewController()
{
    pushPage(new FeedBackViewController);
}

void MoreViewController::goAboutViewController()
{
    pushPage(new AboutViewController);
}

void MoreViewController::goUserinfoViewController()
{
    auto *page = new UserinfoViewController;
    // One more attempt, which can fill m_userinfo at once from the local store. If that yields
    // nothing, the page opens without a profile.
    if (!m_userinfo)
        getUserinfo();
    if (m_userinfo)
        page->setUserinfo(m_userinfo);
    pushPage(page);
}

bool MoreViewController::openPage(const QString &operation)
{
    // The names are what callers pass in and are matched exactly, including case. Renaming a
    // method here means keeping its string, or the routes that use it stop working. A new opener
    // can be reached by name only after it is added to this table.
    static const std::pair<const char *, void (MoreViewController::*)()> openers[] = {
        { "goKeytoneViewController", &MoreViewController::goKeytoneViewController },
        { "goReplaceSkinViewController", &MoreViewController::goReplaceSkinViewController },
        { "goDialConfigView", &MoreViewController::goDialConfigView },
        { "goMatchAddressbookView", &MoreViewController::goMatchAddressbookView },
        { "goShareViewController", &MoreViewController::goShareViewController },
        { "goFeedBackViewController", &MoreViewController::goFeedBackViewController },
        { "goAboutViewController", &MoreViewController::goAboutViewController },
        { "goUserinfoViewController", &MoreViewController::goUserinfoViewController },
    };
    for (const auto &[name, open] : openers) {
        if (operation == QLatin1String(name)) {
            (this->*open)();
            return true;
        }
    }
    return false;
}

void MoreViewController::logoutCurrentCount()
{
    // The SIP logout comes before the return to the login form, which ends the session. Everything
    // here goes through shared objects, so no page instance is needed.
    SessionHooks::instance().sipLogout();
    returnToLogin();
}

void MoreViewController::kickingCurrentCount()
{
    const ExitSteps &steps = ExitSteps::instance();
    steps.hideCallingUIView();
    steps.userDelQuietly();
    // The account was taken over elsewhere: the form must not sign it straight back in with the
    // password it remembered, so it shows the number only.
    UserInfoManager::sharedInstance()->savePwd(QStringLiteral(""));
    // The form is created in here, so the password has to be cleared by now.
    returnToLogin();
}

void MoreViewController::returnToLogin()
{
    // The session ends before the form is presented, so the form does not come up over a signed-in
    // account.
    ExitSteps::instance().accountDropped();
    auto *settings = UserInfoManager::sharedInstance();
    settings->saveName(settings->getUserName(), QStringLiteral(""));
    // Set before the form is built, so it is in place however early the form reads it.
    LoginBaseViewController::setPasswordErrorReLoginFlag(true);
    NavigationStack *dialTab = VoxlAppDelegate::sharedInstance()->getTabBarCurrentController();
    // Without a tab to present on, the account is still left; only the form is not shown.
    if (!dialTab)
        return;
    // Whatever is already presented stays, so a second kick-off does not put another form on top
    // of the first.
    if (!dialTab->presentedViewController()) {
        auto *login = new NavigationStack(new LoginEntryViewController);
        login->navigationBar()->setBackgroundImage(Image::imageNamed(QStringLiteral("public_nav_bg_64.png")));
        login->setNavigationBarHidden(true);
        dialTab->presentViewController(login);
    }
    // The keyboard leaves the screens of the account that went (a field, the dial pad) for the form.
    if (auto *login = qobject_cast<NavigationStack *>(dialTab->presentedViewController())) {
        // Reached for a form made just now and for one that was already open. If something else is
        // on top, the keyboard stays where it is.
        if (auto *entry = qobject_cast<LoginEntryViewController *>(login->topViewController()))
            entry->takeKeyboard();
    }
}

void MoreViewController::uploadMyRankInfoProcess()
{
    const QPointer<MoreViewController> self(this);
    // The upload gives its result as a return value, so it runs on a worker to keep the GUI thread
    // free. The worker merely carries self along; the page is touched only after the hop back to
    // the main thread.
    platform::dispatch_global_async([self] {
        QString reply;
        const int result = RankInfoManager::uploadMyRankInfo(&reply);
        platform::dispatch_main_async([self, result, reply] {
            if (result != 1)
                return;
            // Saved before the check on the page: the settings keep the reply even if the page has
            // been destroyed meanwhile.
            UserInfoManager::sharedInstance()->setGrowUp(reply);
            if (!self)
                return;
            // A reply that cannot be parsed becomes an empty map, which isCorrectServerDic()
            // refuses, so the previous rank stays.
            const QVariantMap rank = parseApiReply(reply).value_or(QVariantMap());
            if (isCorrectServerDic(rank))
                self->_serverDic = rank;
        });
    });
}

bool MoreViewController::isCorrectServerDic(const QVariantMap &reply)
{
    // Both texts are what the header shows of the rank; a reply without them keeps the one shown.
    return !reply.isEmpty() && !reply.value(QStringLiteral("rankname")).toString().isEmpty()
        && !reply.value(QStringLiteral("rankmsg")).toString().isEmpty();
}

void MoreViewController::refreshViewAfterUploadMyRankInfo(const QVariantMap &reply)
{
    // Only the first tip is shown. A reply without "tips" gives an empty list and shows nothing.
    const QVariantList tips = reply.value(QStringLiteral("tips")).toList();
    if (!tips.isEmpty())
        showPopTipView(tips.first().toMap());
}

void MoreViewController::showPopTipView(const QVariantMap &tip)
{
    // An empty tip is sorted out first, then the notice class itself decides whether this one is
    // wanted.
    if (tip.isEmpty() || !CustomPopView::wantsShowing(tip))
        return;
    QWidget *window = this->window();
    const QList<QWidget *> tops = QApplication::topLevelWidgets();
    if (!window && !tops.isEmpty())
        window = tops.first();
    auto *notice = new CustomPopView(rect(), window);
    notice->setDelegate(this);
    notice->setPopViewTipInfo(tip);
    notice->show();
    notice->raise();
    platform::SessionScope::tie(notice, [notice] {
        // The delegate is cut first, so that closing the notice cannot call back into this page.
        // deleteLater() lets an event that is still running in the notice finish.
        notice->setDelegate(nullptr);
        notice->hide();
        notice->deleteLater();
    });
}

void MoreViewController::shareUrl(const QString &url)
{
    // The cast gives null when the page is in no stack or in one of another class, and that null
    // is what open() receives.
    SharePopViewController::open(qobject_cast<NavigationController *>(navigationController()), url);
}
