/*
 * Builds a page of share targets whose rows depend on three stored switches, and sends each tap
 * down the matching share path. On load, setData turns the switches into row titles, a state
 * number and a notice flag, and buildRows then makes one button per title. The title text is also
 * the key that didSelectRow branches on, so the same strings tie layout, logos and taps together.
 * A tap ends in a native client through ShareService, in a page pushed on the navigation stack, in
 * an install offer or in a notice.
 */
#include "settings/ShareViewController2.h"

#include <QHash>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/CurrentInstanceSlots.h"
#include "core/UserInfoManager.h"
#include "core/WebApi.h"
#include "shell/NavigationController.h"
#include "platform/Analytics.h"
#include "platform/ShareService.h"
#include "settings/FriendRecommendView.h"
#include "settings/ShareClients.h"
#include "settings/ShareSettingController.h"
#include "settings/ShareViewController.h"
#include "ui/Image.h"
#include "ui/NavigationStack.h"

using Slot = CurrentInstanceSlots::Slot;
using Client = platform::ShareService::Client;

namespace {

// These texts are row labels, logo keys and the values didSelectRow compares with. A new target
// needs an entry in layoutFor, one in logoFor and a branch in didSelectRow.
const QString kWxFriend = QStringLiteral("微信好友");
const QString kWxMoments = QStringLiteral("微信朋友圈");
const QString kQQ = QStringLiteral("QQ");
const QString kSms = QStringLiteral("手机短信");
const QString kSina = QStringLiteral("新浪微博");
const QString kTencent = QStringLiteral("腾讯微博");

// A title without an entry yields a null string, not an error.
QString logoFor(const QString &title)
{
    static const QHash<QString, QString> logos { { kWxFriend, QStringLiteral("weixin.png") },
        { kWxMoments, QStringLiteral("wx_timeline.png") }, { kQQ, QStringLiteral("tencentqq.png") },
        { kSms, QStringLiteral("duanxin.png") }, { kSina, QStringLiteral("ios_sina.png") },
        { kTencent, QStringLiteral("txwb.png") } };
    return logos.value(title);
}

void countShareEvent(const char *event)
{
    platform::Analytics::instance()->event(QLatin1String(event));
}

} // namespace

ShareViewController2::ShareViewController2()
    : ViewController(QStringLiteral("ShareViewController2"))
{
    CurrentInstanceSlots::set(Slot::ShareViewController2, this);
}

ShareViewController2::~ShareViewController2()
{
    CurrentInstanceSlots::clear(Slot::ShareViewController2, this);
}

// Works from its arguments alone, so it can be called without a page. For example f=1, c=2, t=1
// gives layout 4 with moments first, then chat and the four tail rows, and sets maintenance.
int ShareViewController2::layoutFor(int f, int c, int t, QStringList *rows, bool *maintenance)
{
    const QStringList tail { kQQ, kSms, kSina, kTencent };
    // Values 1 and 2 both show the moments row; they differ only in the maintenance flag set
    // below.
    const bool circle = c == 1 || c == 2;
    int layout = -1;
    QStringList out;
    if (f == 0 && c == 0) {
        layout = 0;
        out = tail;
    } else if (f == 1 && c == 0) {
        layout = 1;
        out = QStringList { kWxFriend } + tail;
    } else if (f == 0 && circle) {
        layout = 2;
        out = QStringList { kWxMoments } + tail;
    } else if (f == 1 && circle && t == 0) {
        // The value of t counts only when both WeChat rows show, where it picks which comes first.
        // With f at 0 it is ignored, and here a value other than 0 or 1 falls through to -1.
        layout = 3;
        out = QStringList { kWxFriend, kWxMoments } + tail;
    } else if (f == 1 && circle && t == 1) {
        layout = 4;
        out = QStringList { kWxMoments, kWxFriend } + tail;
    }
    // Both output pointers may be null, for a caller that wants only the layout number.
    if (rows)
        *rows = out;
    // Layouts 2 to 4 are the ones with a moments row, so an unmatched combination such as f=2, c=2
    // leaves the flag false.
    if (maintenance)
        *maintenance = layout >= 2 && c == 2;
    return layout;
}

// Replaces the titles, state and flag but touches no buttons; those follow the titles only when
// buildRows runs.
void ShareViewController2::setData()
{
    const auto *store = UserInfoManager::sharedInstance();
    const int layout = layoutFor(store->getshowWeiXinFriends(), store->getShowWeiXinFriendsCircle(),
        store->getShowWeiXinFriendsCircleTop(), &_nsMutableArray, &weiXinSharedFriendCircleShowDialog);
    // Any other combination leaves the state at 0 with no rows.
    _weiXinSharedState = layout < 0 ? 0 : layout;
}

// The order matters: setData must fill the titles and m_list must be in the layout before
// buildRows adds a button for each title.
void ShareViewController2::viewDidLoad()
{
    setTitle(QStringLiteral("推荐Voxlin"));
    NavigationController::setPatternBackground(this);
    setData();
    NavigationController::setNavigationLeftButton(this, [this] { goBack(); });
    NavigationController::setNavigationRightButton(
        this, QStringLiteral("设置"), [this] { ShowShareSetting(); });
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(10, 10, 10, 10);
    m_list = new QVBoxLayout;
    m_list->setSpacing(0);
    outer->addLayout(m_list);
    auto *footer = new QLabel(QStringLiteral("把Voxlin推荐给朋友，一起免费打电话"), this);
    footer->setObjectName(QStringLiteral("shareLabel"));
    footer->setAlignment(Qt::AlignCenter);
    footer->setStyleSheet(QStringLiteral("color: #888; font-size: 13px; padding: 8px;"));
    outer->addWidget(footer);
    // The stretch takes up the spare height, which keeps the rows and the footer at the top.
    outer->addStretch();
    buildRows();
}

// Only appends to m_list and m_rows and clears neither, so it is meant to run once per page.
void ShareViewController2::buildRows()
{
    for (int row = 0; row < _nsMutableArray.size(); ++row) {
        const QString &title = _nsMutableArray.at(row);
        auto *button = new QPushButton(this);
        button->setObjectName(QStringLiteral("shareRow%1").arg(row));
        button->setFixedHeight(44);
        // The first and last rows round the outer corners. Rows before the last drop their bottom
        // border, so that two touching rows show one line between them instead of two.
        const bool first = row == 0;
        const bool last = row == _nsMutableArray.size() - 1;
        button->setStyleSheet(
            QStringLiteral("QPushButton { background: white; border: 1px solid #dcdcdc; %1 %2 }"
                           "QPushButton:pressed { background: #e6e6e6; }")
                .arg(first ? QStringLiteral("border-top-left-radius: 6px; border-top-right-radius: 6px;")
                           : QString(),
                    last ? QStringLiteral("border-bottom-left-radius: 6px; border-bottom-right-radius: 6px;")
                         : QStringLiteral("border-bottom: none;")));
        // The parts are children of the button at fixed positions, not in a layout. The logo's top
        // of 8 plus its height of 28 leaves 8 below it in the 44 pixel row, so a new row height
        // needs new numbers here.
        auto *logo = new QLabel(button);
        logo->setPixmap(
            Image::imageNamed(logoFor(title)).scaled(28, 28, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        logo->setGeometry(11, 8, 28, 28);
        auto *label = new QLabel(title, button);
        label->setStyleSheet(
            QStringLiteral("background: transparent; border: none; font-size: 16px; color: #333;"));
        label->setGeometry(48, 0, 200, 44);
        auto *arrow = new QLabel(QStringLiteral("›"), button);
        arrow->setStyleSheet(
            QStringLiteral("background: transparent; border: none; font-size: 20px; color: #aaa;"));
        arrow->setGeometry(277, 0, 20, 44);
        // Mouse events pass through the labels, so a press anywhere on the row acts on the button
        // itself.
        for (QLabel *part : { logo, label, arrow })
            part->setAttribute(Qt::WA_TransparentForMouseEvents);
        // The handler keeps the index, and didSelectRow looks the title up at click time, so the
        // titles must stay in the order in which the buttons were built.
        connect(button, &QPushButton::clicked, this, [this, row] { didSelectRow(row); });
        m_list->addWidget(button);
        m_rows.append(button);
    }
}

// Ignores an index outside the list, since it is public and can be called without a button.
void ShareViewController2::didSelectRow(int row)
{
    if (row < 0 || row >= _nsMutableArray.size())
        return;
    const QString title = _nsMutableArray.at(row);
    auto *service = platform::ShareService::instance();
    if (title == kWxFriend) {
        // sendWeixinShare makes the same check, but making it here first keeps a tap without
        // WeChat from being counted as a share.
        if (!isWeiXinAvalable())
            return;
        countShareEvent("Share_WxShare");
        sendWeixinShare(0);
    } else if (title == kWxMoments) {
        if (!isWeiXinAvalable())
            return;
        // Nothing is sent or counted while the notice is up; hideZuAlertViewIsChecked carries on
        // from the user's answer.
        if (weiXinSharedFriendCircleShowDialog) {
            auto *notice = ZuAlertView::createWithCancelButton(QStringLiteral("朋友圈分享维护中..."),
                QStringLiteral("请先使用其他方式分享；若需发到朋友圈，请先分享给微信好友，再转发到朋友圈@_@"),
                QStringLiteral("取消"), QStringLiteral("确认"));
            notice->setDelegate(this);
            notice->show();
            return;
        }
        countShareEvent("Share_WxShareFriendCircle");
        sendWeixinShare(1);
    } else if (title == kQQ) {
        if (!service->isInstalled(Client::QQ)) {
            ShareClients::showInstallOffer(Client::QQ);
            return;
        }
        shareQQ();
        countShareEvent("Share_QQShare");
    } else if (title == kSms) {
        showFriendRecommendView();
        countShareEvent("Share_SmsShare");
    } else if (title == kSina) {
        // States 3 and 4 are the layouts with both WeChat rows. In the other states the web page
        // is used even when the Weibo client is installed: f=0, c=1 gives state 2 and so the web
        // page.
        if (_weiXinSharedState >= 3 && service->isInstalled(Client::Weibo))
            goSinaShareSDK();
        else
            goSinaShareWeb();
    } else if (title == kTencent) {
        pushWebShare(QStringLiteral("/share_2/share.php?t=5"));
    }
}

// Answers the moments maintenance notice. A value of 1 shares to a chat (scene 0), not to moments,
// as the notice suggests; other values do nothing.
void ShareViewController2::hideZuAlertViewIsChecked(ZuAlertView *, bool, int isSure)
{
    if (isSure != 1)
        return;
    countShareEvent("Share_WxShare");
    sendWeixinShare(0);
}

bool ShareViewController2::isWeiXinAvalable()
{
    if (platform::ShareService::instance()->isInstalled(Client::WeChat))
        return true;
    ShareClients::showInstallOffer(Client::WeChat);
    return false;
}

// Scene 1 goes to the moments timeline and other values go to a chat. The scene is stored only
// after the client check, so getWxShareScene keeps its earlier value when WeChat is not installed.
void ShareViewController2::sendWeixinShare(int scene)
{
    if (!isWeiXinAvalable())
        return;
    _wxShareScene = scene;
    const auto *store = UserInfoManager::sharedInstance();
    platform::ShareService::WebPage page;
    // Both scenes carry the chat link.
    page.url = store->getWeiXinSharedUrl();
    if (scene == 1) {
        page.scene = platform::ShareService::Scene::Timeline;
        page.title = store->getWeiXinShareFriendQuanTitle();
        page.description = store->getWeiXinShareFriendQuanBody();
        page.appId = store->getShareWeiXinFriendCircleId();
        page.thumbnail = QStringLiteral("public_share_icon_friend.jpg");
    } else {
        page.scene = platform::ShareService::Scene::Session;
        page.title = store->getWeiXinShareFriendTitle();
        page.description = store->getWeiXinShareMsg();
        page.appId = store->getShareWeiXinId();
        page.thumbnail = QStringLiteral("public_share_icon.jpg");
    }
    auto *service = platform::ShareService::instance();
    // The two scenes read their app ids from different settings, so the chosen id is registered
    // before each send.
    service->registerApp(page.appId);
    service->sendWebPage(page);
}

void ShareViewController2::shareQQ()
{
    const auto *store = UserInfoManager::sharedInstance();
    platform::ShareService::News news;
    news.title = store->getqqTitle();
    news.description = store->getqqBody();
    news.url = store->getqqUrl();
    news.preview = ShareClients::imageBytes(QStringLiteral("public_share_qq.jpg"));
    ShareClients::handleSendResult(platform::ShareService::instance()->sendQQNews(news));
}

// The title and thumbnail are fixed, while the link and body come from the stored map; a missing
// key gives an empty text.
void ShareViewController2::goSinaShareSDK()
{
    const QVariantMap sina = UserInfoManager::sharedInstance()->getSinaWeiboDic();
    platform::ShareService::WebPage page;
    page.title = QStringLiteral("打电话首选Voxlin");
    page.url = sina.value(QStringLiteral("url")).toString();
    page.thumbnail = QStringLiteral("icon.png");
    platform::ShareService::instance()->sendWeiboMessage(sina.value(QStringLiteral("body")).toString(), page);
}

void ShareViewController2::goSinaShareWeb()
{
    pushWebShare(QStringLiteral("/share_2/share.php?t=4"));
}

// The path is joined to the base address as it is, so it must bring its own leading slash. The
// page is created only when there is a navigation stack to push it on.
void ShareViewController2::pushWebShare(const QString &path)
{
    if (auto *nav = navigationController())
        nav->pushViewController(withBottomBarHidden(new ShareViewController(webBaseUrl() + path)), true);
}

void ShareViewController2::ShowShareSetting()
{
    if (auto *nav = navigationController())
        nav->pushViewController(withBottomBarHidden(new ShareSettingController), true);
}

void ShareViewController2::showFriendRecommendView()
{
    if (auto *nav = navigationController())
        nav->pushViewController(withBottomBarHidden(new FriendRecommendView), true);
}

void ShareViewController2::goBack()
{
    NavigationStack *nav = navigationController();
    if (_isPresent) {
        // Presented as the root of its own navigation controller: that whole stack goes.
        QWidget *modal = nav ? static_cast<QWidget *>(nav) : this;
        // Deletion waits for the event loop, because this can run from a click on a button inside
        // the widgets being removed.
        modal->hide();
        modal->deleteLater();
        return;
    }
    if (nav)
        nav->popViewController(true);
}
