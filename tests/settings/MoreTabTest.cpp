// The More tab: badges and the tab strip's red dot, the header from the cache and then the service, the
// video guide by network kind, server links, the log-out and kick-off steps; the about page's upgrade
// check against the service; the server notice.
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <QUrl>

#include "account/LoginBaseViewController.h"
#include "account/UserDBDao.h"
#include "account/UserinfoViewController.h"
#include "core/CommonHelpers.h"
#include "core/DBManager.h"
#include "core/SessionHooks.h"
#include "core/UserInfoManager.h"
#include "core/WebApi.h"
#include "shell/NavigationController.h"
#include "platform/gui/DesktopLinks.h"
#include "platform/NetworkMonitor.h"
#include "platform/UserDefaults.h"
#include "settings/AboutViewController.h"
#include "settings/CustomPopView.h"
#include "settings/KeytoneViewController.h"
#include "settings/MoreViewController.h"
#include "settings/ShareLinks.h"
#include "settings/SharePopViewController.h"
#include "support/Renders.h"
#include "support/TestUtil.h"
#include "support/WebServiceFixture.h"
#include "ui/AlertView.h"
#include "ui/CustomLabel.h"
#include "ui/MoreCell.h"

namespace {

class MoreTab : public WebServiceFixture
{
protected:
    void SetUp() override
    {
        WebServiceFixture::SetUp();
        storeAccount();
        ASSERT_TRUE(webLogin());
        DBManager::dbManagerDefault()->applyConfigDataBasePath(user_db_path());
        platform::setDesktopUrlOpener([this](const QUrl &url) {
            opened.append(url.toString());
            return true;
        });
    }
    void TearDown() override
    {
        for (AlertView *alert : AlertView::visibleAlerts())
            delete alert;
        delete nav;
        platform::setDesktopUrlOpener(nullptr);
        WebServiceFixture::TearDown();
    }
    void openTab()
    {
        more = new MoreViewController;
        nav = new NavigationController(more);
        nav->resize(320, 568);
        nav->show();
        more->loadViewIfNeeded();
    }
    static UserInfoManager *settings() { return UserInfoManager::sharedInstance(); }
    bool badged(int section, int row) const
    {
        return MoreViewController::hasNewBadge(more->cellAt(section, row));
    }
    static AlertView *onlyAlert()
    {
        const QList<AlertView *> alerts = AlertView::visibleAlerts();
        return alerts.size() == 1 ? alerts.first() : nullptr;
    }

    QStringList opened;
    NavigationController *nav = nullptr;
    QPointer<MoreViewController> more;
};

} // namespace

// A new user sees "推荐Voxlin", "按键音" and "换肤" badged and the red dot on. "按键音" while the skin
// badge is still new keeps the dot; "换肤" afterwards clears it, unless an upgrade is offered.
TEST_F(MoreTab, BadgesAndTheRedDotFollowTheRowsOpened)
{
    openTab();
    EXPECT_EQ(more->title(), "更多");
    EXPECT_EQ(more->sectionList(), (QStringList { "推荐Voxlin", "按键音", "换肤", "通用设置" }));
    EXPECT_EQ(more->sectionList2(), (QStringList { "给Voxlin评价", "用户反馈", "关于Voxlin" }));
    EXPECT_TRUE(badged(MoreViewController::kMenu, 0));
    EXPECT_TRUE(badged(MoreViewController::kMenu, 1));
    EXPECT_TRUE(badged(MoreViewController::kMenu, 2));
    EXPECT_FALSE(badged(MoreViewController::kMenu, 3));
    EXPECT_FALSE(badged(MoreViewController::kMenu2, 2));
    EXPECT_EQ(
        more->cellAt(MoreViewController::kVideo, 0)->labelText()->text(), MoreViewController::kVideoTitle);
    EXPECT_EQ(settings()->getRedDotIcon(), 0);
    renderWidget(nav, QStringLiteral("more_tab_new_user"));

    struct Step
    {
        int upgradeOffered;
        QList<int> rows; // of section 1, tapped in order
        int redDot;
    };
    const Step steps[] = {
        { 0, { 1 }, 0 }, // keytone first: the skin badge keeps the dot
        { 0, { 1, 2 }, 1 }, // then skins: no dot
        { 1, { 1, 2 }, 0 }, // an upgrade on offer keeps it
        { 0, { 2, 1 }, 1 },
    };
    for (const Step &step : steps) {
        settings()->saveKeytoneNewIcon(0);
        settings()->saveSkinNewIcon(0);
        settings()->saveUpdateNewIcon(step.upgradeOffered);
        settings()->saveRedDotIcon(0);
        for (int row : step.rows) {
            more->didSelectRow(MoreViewController::kMenu, row);
            EXPECT_FALSE(badged(MoreViewController::kMenu, row));
            nav->popToRootViewController(false);
        }
        EXPECT_EQ(settings()->getRedDotIcon(), step.redDot) << step.upgradeOffered << " " << step.rows.size();
        more->reloadData();
        EXPECT_EQ(badged(MoreViewController::kMenu2, 2), step.upgradeOffered == 1);
    }
    // "推荐Voxlin" stays badged however often it is opened.
    more->didSelectRow(MoreViewController::kMenu, 0);
    nav->popToRootViewController(false);
    more->reloadData();
    EXPECT_TRUE(badged(MoreViewController::kMenu, 0));
    EXPECT_EQ(settings()->currentSkinVersion(), QStringLiteral(VOXLIN_BUNDLE_VERSION));
}

// The header shows the cached profile at once and then the service's answer.
TEST_F(MoreTab, HeaderShowsTheCacheThenTheService)
{
    const QString userId = settings()->getLoginUserId();
    ASSERT_FALSE(userId.isEmpty());
    auto cached = std::make_shared<UserBaseInfo>();
    cached->setVoxlinId(userId);
    cached->setPhoneNum(QStringLiteral("13800000001"));
    cached->setNickname(QStringLiteral("缓存名"));
    ASSERT_TRUE(UserDBDao().updateBaseInfo(cached));
    ServiceDatabase::Profile profile = server.database().profile(userId);
    profile.nickname = QStringLiteral("新名字");
    server.database().setProfile(userId, profile);

    openTab();
    QLabel *title = more->cellAt(MoreViewController::kHeader, 0)->labelText();
    EXPECT_EQ(title->text(), "缓存名");
    EXPECT_EQ(more->cellAt(MoreViewController::kHeader, 0)->labelAccount()->text(), "帐号:13800000001");
    ASSERT_TRUE(testutil::waitUntil(
        [&] { return more->cellAt(MoreViewController::kHeader, 0)->labelText()->text() == u"新名字"; }));

    // The profile page starts from the header's profile.
    more->didSelectRow(MoreViewController::kHeader, 0);
    auto *page = qobject_cast<UserinfoViewController *>(nav->topViewController());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->userinfo(), more->userinfo());
}

// Without a profile the header reads "未设置" over the default avatar with "求真相".
TEST_F(MoreTab, HeaderWithoutAProfileReadsNotSet)
{
    settings()->setLoginUserId(QString());
    openTab();
    MoreCell *header = more->cellAt(MoreViewController::kHeader, 0);
    EXPECT_EQ(header->labelText()->text(), "未设置");
    const QList<QLabel *> labels = header->headImage()->findChildren<QLabel *>();
    ASSERT_EQ(labels.size(), 1);
    EXPECT_EQ(labels.first()->text(), "求真相");
}

// The video guide by network kind: Wi-Fi opens the HD link at once; cellular asks, "取消" opens
// nothing and "确定" the SD link; without a network an alert. Only web links leave the app.
TEST_F(MoreTab, VideoGuideByNetworkKind)
{
    settings()->setHDVideoUrl(QStringLiteral("http://127.0.0.1/guide/video_hd.html"));
    settings()->setSDVideoUrl(QStringLiteral("https://127.0.0.1/guide/video_sd.html"));
    openTab();
    auto *monitor = platform::NetworkMonitor::instance();
    struct Case
    {
        const char *network;
        int button; // -1: no alert expected
        QStringList opened;
        const char *message;
    };
    const Case cases[] = {
        { "wifi", -1, { "http://127.0.0.1/guide/video_hd.html" }, nullptr },
        { "3g", 0, {}, "当前不是WIFI网络,继续观看可能会被运营商收取流量费用" },
        { "2g", 1, { "https://127.0.0.1/guide/video_sd.html" },
            "当前不是WIFI网络,继续观看可能会被运营商收取流量费用" },
        { "none", 0, {}, "观看视频需要联网，请先打开网络" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.network);
        opened.clear();
        monitor->setOverride(platform::NetworkMonitor::stateForName(QLatin1String(c.network)));
        more->didSelectRow(MoreViewController::kVideo, 0);
        if (c.message) {
            AlertView *alert = onlyAlert();
            ASSERT_NE(alert, nullptr);
            EXPECT_EQ(alert->title(), "提示");
            EXPECT_EQ(alert->message(), QString::fromUtf8(c.message));
            alert->dismissWithClickedButtonIndex(c.button);
        }
        EXPECT_EQ(opened, c.opened);
    }

    monitor->setOverride(platform::NetworkMonitor::stateForName(QStringLiteral("wifi")));
    for (const char *bad : { "javascript:alert(1)", "file:///etc/passwd", "tel:10086", "ui://gd_gywh", "" }) {
        opened.clear();
        settings()->setHDVideoUrl(QLatin1String(bad));
        more->didSelectRow(MoreViewController::kVideo, 0);
        EXPECT_TRUE(opened.isEmpty()) << bad;
    }
}

// The rating row needs a store id; without one (a desktop has no store) nothing opens.
TEST_F(MoreTab, RatingLinkNeedsAStoreId)
{
    openTab();
    more->didSelectRow(MoreViewController::kMenu2, 0);
    EXPECT_TRUE(opened.isEmpty());
    for (const char *bad : { "12a", "1/../2", " " }) {
        platform::UserDefaults::standard()->setValue(MoreViewController::kStoreIdKey, QLatin1String(bad));
        EXPECT_TRUE(MoreViewController::storeRatingLink().isEmpty()) << bad;
    }
    platform::UserDefaults::standard()->setValue(MoreViewController::kStoreIdKey, QStringLiteral("123456"));
    more->didSelectRow(MoreViewController::kMenu2, 0);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_TRUE(opened.first().startsWith(QStringLiteral("itms-apps:"))) << opened.first().toStdString();
    EXPECT_TRUE(opened.first().endsWith(QStringLiteral("/app/id123456")));
}

// The pages' short forms "http//" and "https//" are mended; "goto://" links leave through the
// desktop only when they are web links.
TEST_F(MoreTab, ShortLinksAreMendedAndGotoLinksLeave)
{
    const struct
    {
        const char *in;
        const char *out;
    } cases[] = {
        { "http//a.example/x", "http://a.example/x" },
        { "http://a.example/x", "http://a.example/x" },
        { "https//a.example/http//b", "https://a.example/http//b" },
        { "http//a.example/http//b", "http://a.example/http://b" },
        { "http/", "http/" },
        { "", "" },
    };
    for (const auto &c : cases)
        EXPECT_EQ(ShareLinks::replaceUrlHttp(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
    EXPECT_EQ(ShareLinks::replaceUrlHttp(QString()), QString(QLatin1String("")));

    openTab();
    platform::NetworkMonitor::instance()->setOverride(
        platform::NetworkMonitor::stateForName(QStringLiteral("wifi")));
    EXPECT_TRUE(more->shouldStartLoad(QStringLiteral("GOTO://http//a.example/v"), true));
    EXPECT_EQ(opened, QStringList { "http://a.example/v" });
    opened.clear();
    EXPECT_TRUE(more->shouldStartLoad(QStringLiteral("goto://javascript:alert(1)"), true));
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(more->shouldStartLoad(QStringLiteral("goto://http//a.example/v"), false));
    EXPECT_TRUE(opened.isEmpty()) << "only tapped links open";
}

// Log-out: SIP log-out, the account's data dropped, the name kept with an empty password and the
// re-login flag. Kick-off: the call screen first, then the account dropped without un-registering.
TEST_F(MoreTab, LogOutAndKickOffRunTheirStepsInOrder)
{
    const struct
    {
        bool kick;
        QStringList steps;
    } cases[] = {
        { false, { "sipLogout", "dropped, login kept" } },
        { true, { "hide", "delQuietly", "dropped, login kept" } },
    };
    for (const auto &c : cases) {
        storeAccount();
        LoginBaseViewController::setPasswordErrorReLoginFlag(false);
        QStringList steps;
        auto &exit = MoreViewController::ExitSteps::instance();
        SessionHooks::instance().sipLogout = [&] { steps.append(QStringLiteral("sipLogout")); };
        exit.hideCallingUIView = [&] { steps.append(QStringLiteral("hide")); };
        exit.userDelQuietly = [&] { steps.append(QStringLiteral("delQuietly")); };
        exit.accountDropped = [&] {
            steps.append(settings()->getPassword().isEmpty() ? QStringLiteral("dropped, login gone")
                                                             : QStringLiteral("dropped, login kept"));
        };
        if (c.kick)
            MoreViewController::kickingCurrentCount();
        else
            MoreViewController::logoutCurrentCount();
        EXPECT_EQ(steps, c.steps) << c.kick;
        EXPECT_EQ(settings()->getUserName(), "13800000001");
        EXPECT_TRUE(settings()->getPassword().isEmpty());
        EXPECT_TRUE(LoginBaseViewController::getPasswordErrorReLoginFlag());
    }
}

// The notice: "pop" other than 1 shows nothing; an unknown kind shows the upgrade picture; "%s" takes
// the value, coloured; go opens the link on the share page, close and go both take the notice away,
// and a tap outside the box does nothing.
TEST_F(MoreTab, ServerNoticeFillingAndButtons)
{
    openTab();
    for (const QVariantMap &tip :
        { QVariantMap {}, QVariantMap { { "pop", 0 } }, QVariantMap { { "pop", 2 } },
            QVariantMap { { "pop", "x" } }, QVariantMap { { "title", "t" } } }) {
        more->showPopTipView(tip);
        EXPECT_EQ(nav->findChild<CustomPopView *>(), nullptr);
    }
    const struct
    {
        const char *type;
        int kind;
    } kinds[] = { { "upgrade", 0 }, { "growup", 1 }, { "reward", 2 }, { "other", 0 }, { "", 0 } };
    for (const auto &k : kinds)
        EXPECT_EQ(CustomPopView::kindOf({ { "type", QLatin1String(k.type) } }), k.kind) << k.type;

    const QString link = server.baseUrl() + QStringLiteral("/share_2/pop.php");
    const QVariantMap tip { { "pop", 1 }, { "type", "growup" }, { "title", "恭喜升到%s" },
        { "title_value", "LV5" }, { "content", "本月获得%s积分" }, { "content_value", "100" },
        { "url", link } };
    more->showPopTipView(tip);
    QPointer<CustomPopView> notice = nav->findChild<CustomPopView *>();
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->selfCustomType(), 1);
    const auto title = notice->labTitle()->attributedText();
    const auto text = notice->labText()->attributedText();
    ASSERT_TRUE(title && text);
    EXPECT_EQ(title->string(), "恭喜升到LV5");
    EXPECT_EQ(text->string(), "本月获得100积分");
    EXPECT_EQ(title->textColorAtIndex(4), QColor(0, 160, 0));
    EXPECT_EQ(title->textColorAtIndex(0), QColor(Qt::black));
    EXPECT_EQ(text->textColorAtIndex(4), QColor(Qt::red));
    EXPECT_EQ(notice->boxView()->size(), QSize(260, 230));
    renderWidget(nav, QStringLiteral("more_tab_notice"));

    QTest::mouseClick(notice, Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_FALSE(notice.isNull());
    notice->btnGo()->click();
    ASSERT_TRUE(testutil::waitUntil([&] { return notice.isNull(); }));
    auto *share = qobject_cast<SharePopViewController *>(nav->topViewController());
    ASSERT_NE(share, nullptr);

    nav->popToRootViewController(false);
    more->showPopTipView(tip);
    notice = nav->findChild<CustomPopView *>();
    ASSERT_NE(notice, nullptr);
    notice->btnClose()->click();
    ASSERT_TRUE(testutil::waitUntil([&] { return notice.isNull(); }));
    EXPECT_EQ(nav->topViewController(), more.data());
}

// The notice's icon cache keeps only plain names from the links.
TEST_F(MoreTab, NoticeIconNamesArePlainNames)
{
    const struct
    {
        const char *url;
        const char *name;
    } cases[] = {
        { "http://a.example/icons/pic.png", "pic.png" },
        { "http://a.example/icons/", "" },
        { "nolink", "" },
        { "", "" },
        { "http://a.example/..", "" },
    };
    for (const auto &c : cases)
        EXPECT_EQ(CustomPopView::getimageNameFromUrl(QLatin1String(c.url)), QLatin1String(c.name)) << c.url;
    EXPECT_TRUE(
        CustomPopView::getImageFromLocalCacheWithUrl(QStringLiteral("http://a.example/none.png")).isNull());
}

namespace {

class AboutPage : public MoreTab
{
protected:
    AboutViewController *openAbout()
    {
        openTab();
        more->didSelectRow(MoreViewController::kMenu2, 2);
        auto *about = qobject_cast<AboutViewController *>(nav->topViewController());
        if (about)
            about->loadViewIfNeeded();
        return about;
    }
    AlertView *waitForAlert()
    {
        testutil::waitUntil([] { return AlertView::visibleAlerts().size() == 1; });
        return onlyAlert();
    }
};

} // namespace

// An offered upgrade: accepting opens the link and clears the "new" marks; the tab's red dot stays
// while the keytone badge is new. "取消" keeps them.
TEST_F(AboutPage, AcceptingAnOfferedUpgradeClearsItsMarks)
{
    settings()->setQQGroup(QStringLiteral("12345678"));
    settings()->saveUpdateNewIcon(1);
    settings()->saveKeytoneNewIcon(0);
    settings()->saveSkinNewIcon(1);
    settings()->saveRedDotIcon(0);
    server.setUpgradeOffer(
        1, QStringLiteral("https://downloads.example/voxlin-2.0.deb"), QStringLiteral("修复若干问题"));
    AboutViewController *about = openAbout();
    ASSERT_NE(about, nullptr);
    EXPECT_TRUE(badged(MoreViewController::kMenu2, 2));
    EXPECT_EQ(about->uiLabelCopyRightText2()->text(), "官方QQ群：12345678");
    EXPECT_EQ(about->uiLabelVer()->text(), QStringLiteral("V" VOXLIN_BUNDLE_VERSION));
    EXPECT_FALSE(about->btnNewTag()->isHidden());
    renderWidget(nav, QStringLiteral("about_page"));

    for (int button : { 0, 1 }) {
        about->btnUpdate()->click();
        AlertView *alert = waitForAlert();
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->message(), AboutViewController::kUpgradeMessage.arg(QStringLiteral("修复若干问题")));
        EXPECT_EQ(alert->buttonTitleAtIndex(1), "升级");
        EXPECT_EQ(alert->messageAlignment(), Qt::AlignLeft);
        alert->dismissWithClickedButtonIndex(button);
        EXPECT_EQ(settings()->getUpdateNewIcon(), button == 1 ? 0 : 1);
        EXPECT_EQ(about->btnNewTag()->isHidden(), button == 1);
        EXPECT_EQ(badged(MoreViewController::kMenu2, 2), button == 0);
    }
    EXPECT_EQ(opened, QStringList { "https://downloads.example/voxlin-2.0.deb" });
    EXPECT_EQ(settings()->getRedDotIcon(), 0) << "the keytone badge is still new";
}

// "upgrade" 2 and no offer read as up to date; a failed check says so, never "up to date"; a
// download link that is not a web address never leaves the app.
TEST_F(AboutPage, UpToDateFailureAndUnsafeLinks)
{
    AboutViewController *about = openAbout();
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(about->uiLabelCopyRightText2()->text(), AboutViewController::kCopyRightText);
    EXPECT_TRUE(about->btnNewTag()->isHidden());
    for (int upgrade : { 2, 0 }) {
        server.setUpgradeOffer(upgrade, QStringLiteral("https://downloads.example/x"), QStringLiteral("x"));
        about->btnUpdate()->click();
        AlertView *alert = waitForAlert();
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->message(), AboutViewController::kUpToDateMessage) << upgrade;
        alert->dismissWithClickedButtonIndex(0);
    }

    server.faults().add(
        { FaultInjector::Kind::ServerError, QString(), QStringLiteral("/system/upgrate.php"), -1, 0 });
    about->btnUpdate()->click();
    AlertView *alert = waitForAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->message(), "网络错误,请重试");
    alert->dismissWithClickedButtonIndex(0);
    server.faults().clear();

    server.setUpgradeOffer(1, QStringLiteral("file:///etc/passwd"), QStringLiteral("x"));
    about->btnUpdate()->click();
    alert = waitForAlert();
    ASSERT_NE(alert, nullptr);
    alert->dismissWithClickedButtonIndex(1);
    EXPECT_TRUE(opened.isEmpty());
}

// A rank reply is kept only with both texts the header shows.
TEST(MoreTabRank, OnlyARankReplyWithItsNameAndMessageIsKept)
{
    const struct
    {
        QVariantMap reply;
        bool kept;
    } cases[] = {
        { {}, false },
        { { { "rankname", "" }, { "rankmsg", "超过了80%的用户" } }, false },
        { { { "rankname", "青铜" } }, false },
        { { { "rankname", "青铜" }, { "rankmsg", "" } }, false },
        { { { "rankname", "青铜" }, { "rankmsg", "超过了80%的用户" } }, true },
    };
    for (const auto &c : cases)
        EXPECT_EQ(MoreViewController::isCorrectServerDic(c.reply), c.kept)
            << QJsonDocument::fromVariant(c.reply).toJson().toStdString();
}
