// The rank page and its two web pages: the header's figures and badge, the rows that open pages, the
// messages page's own back history, and the pages' confinement to the service's host.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMouseEvent>
#include <QtGlobal>

#include "core/UserInfoManager.h"
#include "core/WebApi.h"
#include "shell/NavigationController.h"
#include "friends/screens/GrowthLevelViewController.h"
#include "friends/screens/RankViewController.h"
#include "platform/gui/DesktopLinks.h"
#include "platform/NetworkMonitor.h"
#include "platform/gui/WebView.h"
#include "support/Renders.h"
#include "support/TestUtil.h"
#include "support/WebServiceFixture.h"
#include "ui/LoadingSpinner.h"
#include "ui/QvProgressHUD.h"

namespace {

// Checks the rank page's header figures on a bare cell, then the page itself inside a navigation
// controller. The fixture replaces the web view with a fake that records loads and scripts, and
// the desktop URL opener with one that fills a list, so tests can follow a link without a browser.
// Taps are sent to rows found by their visible name, and web() reaches the fake view of whichever
// page is then on top. Both replacements must be in place before a page is opened.
TEST(RankHeader, FiguresAndBadge)
{
    struct Case
    {
        const char *what;
        QVariantMap info;
        QString lead, title, fraction, next, badge;
    };
    // The share is cut, not rounded: 0.356 gives 35% and 0.999 gives 99%, from text or number
    // alike. The badge level is held to 0 to 20, so 25 uses image 20 and -1 uses image 00. Missing
    // figures show as 0, and a missing rank name as 游民.
    const Case cases[] = {
        { "a full reply",
            { { "rankname", "上士" }, { "rank", 6 }, { "growtop", "0.356" }, { "currentgrowth", 190 },
                { "differgrowth", 55 } },
            "35%", "上士", "190点", "下一级(55点)", "more_level_06.png" },
        { "above the top level", { { "rankname", "至尊" }, { "rank", 25 }, { "growtop", 0.999 } }, "99%",
            "至尊", "0点", "下一级(0点)", "more_level_20.png" },
        { "a negative level", { { "rankname", "x" }, { "rank", -1 } }, "0%", "x", "0点", "下一级(0点)",
            "more_level_00.png" },
        { "one digit", { { "rank", 7 } }, "0%", "游民", "0点", "下一级(0点)", "more_level_07.png" },
        { "nothing accepted yet", {}, "0%", "游民", "0点", "下一级(0点)", "more_level_00.png" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A new cell for each row, so that a label the reply leaves out cannot keep the text of
        // the row before.
        RankHeaderCell cell;
        cell.setRankHeadCellInfo(c.info);
        EXPECT_EQ(cell.uiLeadLabel()->text(), c.lead);
        EXPECT_EQ(cell.uiTitleLabel()->text(), c.title);
        EXPECT_EQ(cell.uiFractionLabel()->text(), c.fraction);
        EXPECT_EQ(cell.uiNextLevelLabel()->text(), c.next);
        EXPECT_EQ(RankHeaderCell::imageNameForRank(c.info.value("rank").toInt()), c.badge);
    }
    // Every level the badge can be held to must have an image that really loads, not just a file
    // name.
    for (int level = 0; level <= 20; ++level)
        EXPECT_FALSE(RankHeaderCell::getImageByRank(level).isNull()) << level;
}

// Sends a left press and release at the widget's centre, straight to the widget and handled before
// the call returns. The release lists no button as held, because the left one is already up. The
// widget must not be null, and row() returns null for a name it does not find.
void tap(QWidget *w)
{
    const QPointF at(w->width() / 2.0, w->height() / 2.0);
    QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, {});
    QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, {});
    QCoreApplication::sendEvent(w, &press);
    QCoreApplication::sendEvent(w, &release);
}

class RankPages : public ::testing::Test
{
protected:
    void SetUp() override
    {
        platform::WebView::setMaker([](QWidget *parent) { return new platform::FakeWebView(parent); });
        // Returning true tells the caller that the address was opened.
        platform::setDesktopUrlOpener([this](const QUrl &url) {
            opened.append(url);
            return true;
        });
        UserInfoManager::sharedInstance()->setLoginUserId(QStringLiteral("100001"));
        rank = new RankViewController;
        rank->set_rankInfo({ { "rankname", "上士" }, { "rank", 6 }, { "growtop", "0.356" },
            { "currentgrowth", 190 }, { "differgrowth", 55 }, { "weekgrowth", 12 } });
        nav = new NavigationController(rank);
        nav->resize(320, 568);
        nav->show();
    }
    void TearDown() override
    {
        // Only the controller is deleted, as it was given the rank page as its root. It goes
        // before the hooks are cleared, because the opener refers to this fixture.
        delete nav;
        platform::setDesktopUrlOpener(nullptr);
        platform::WebView::setMaker(nullptr);
    }
    RankCell *row(const QString &name) const
    {
        for (RankCell *c : rank->cells())
            if (c->labelNameText()->text() == name)
                return c;
        return nullptr;
    }
    // Gives null when the page on top has no web view of this kind, as after going back to the
    // rank page. The cast to the fake holds because SetUp's maker creates nothing else.
    platform::FakeWebView *web() const
    {
        auto *page = qobject_cast<GrowthLevelViewController *>(nav->topViewController());
        return page ? static_cast<platform::FakeWebView *>(page->webView()) : nullptr;
    }

    RankViewController *rank = nullptr;
    NavigationController *nav = nullptr;
    QList<QUrl> opened;
};

TEST_F(RankPages, RowsOpenTheirPages)
{
    EXPECT_TRUE(renderWidget(nav, QStringLiteral("rank_page")));
    ASSERT_TRUE(row(QStringLiteral("近一周成长值")));
    EXPECT_EQ(row(QStringLiteral("近一周成长值"))->labelValueText()->text(), QStringLiteral("12"));
    // These rows only show figures, so a tap must leave the rank page on top.
    for (const char *inert : { "已存储联系人", "全部呼出", "近一周呼出", "近一周成长值" }) {
        tap(row(QString::fromUtf8(inert)));
        EXPECT_EQ(nav->topViewController(), rank) << inert;
    }
    tap(row(QStringLiteral("我的消息")));
    EXPECT_TRUE(qobject_cast<MyMessageViewController *>(nav->topViewController()));
    nav->popViewController(false);
    tap(row(QStringLiteral("成长等级细则")));
    auto *growth = qobject_cast<GrowthLevelViewController *>(nav->topViewController());
    ASSERT_TRUE(growth);
    // The messages page also passes the cast to GrowthLevelViewController, so this check is what
    // tells the two pages apart.
    EXPECT_FALSE(qobject_cast<MyMessageViewController *>(growth));
    ASSERT_TRUE(web());
    ASSERT_EQ(web()->loads().size(), 1);
    EXPECT_EQ(web()->loads().at(0).path(), QStringLiteral("/share_2/growupgrade.php"));
    // The page gives its load 20 s.
    EXPECT_EQ(web()->lastTimeoutMs(), 20000);
}

TEST_F(RankPages, MessagesBackStackAndHostConfinement)
{
    tap(row(QStringLiteral("我的消息")));
    auto *messages = qobject_cast<MyMessageViewController *>(nav->topViewController());
    ASSERT_TRUE(messages);
    const QString base = webBaseUrl();
    // Kept for the comparison below: going back to the bottom of the stack must load exactly this
    // address again.
    const QUrl first = web()->loads().at(0);

    // Log lines carry no query: the token travels there.
    static QStringList logged;
    // The message handler is a plain function pointer, so its lambda cannot capture and the list
    // has to be static. It therefore keeps its lines between runs and is emptied first.
    logged.clear();
    const auto previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext &, const QString &m) { logged.append(m); });
    EXPECT_TRUE(web()->clickLink(QUrl(base + "/share_2/a.php?token=secret&x=1")));
    EXPECT_TRUE(web()->clickLink(QUrl(base + "/share_2/a.php?token=secret&x=2"))) << "same page, new params";
    EXPECT_TRUE(web()->clickLink(QUrl(base + "/share_2/b.php?token=secret")));
    // A link to another host is refused inside the page and handed to the desktop opener instead.
    EXPECT_FALSE(web()->clickLink(QUrl("https://elsewhere.example/page.php?x=1")));
    // The earlier handler is put back before the checks, so their own messages do not land in the
    // list being examined.
    qInstallMessageHandler(previous);
    EXPECT_EQ(opened, (QList<QUrl> { QUrl("https://elsewhere.example/page.php?x=1") }));
    for (const QString &line : logged)
        EXPECT_FALSE(line.contains(QLatin1String("secret"))) << line.toStdString();
    EXPECT_EQ(logged.filter(QStringLiteral("strUrl:")).size(), 3);
    // Three links were followed, but a.php with new parameters adds no second entry. The stack is
    // the first page, a.php and b.php, so two steps back reach the first page and a third leaves
    // for the rank page.
    EXPECT_EQ(messages->pageStack().size(), 3);

    messages->goBack();
    EXPECT_EQ(web()->loads().last().path(), QStringLiteral("/share_2/a.php"));
    messages->goBack();
    EXPECT_EQ(web()->loads().last(), first);
    EXPECT_EQ(nav->topViewController(), messages);
    messages->goBack();
    EXPECT_EQ(nav->topViewController(), rank);
}

TEST_F(RankPages, NoNetworkNoRequestAndAFailedLoadOffersRetry)
{
    platform::NetworkMonitor::State none;
    none.kind = platform::NetworkMonitor::Kind::None;
    // With no network the page still opens and has a web view, but it shows the error and asks for
    // nothing.
    platform::NetworkMonitor::instance()->setOverride(none);
    tap(row(QStringLiteral("成长等级细则")));
    ASSERT_TRUE(web());
    EXPECT_TRUE(web()->loads().isEmpty());
    EXPECT_EQ(QvProgressHUD::shareInstance()->labelText(), QStringLiteral("网络错误"));
    nav->popViewController(false);

    // An empty override returns the monitor to the real network state; the override is shared and
    // would otherwise stay in force for the next page.
    platform::NetworkMonitor::instance()->setOverride(std::nullopt);
    tap(row(QStringLiteral("成长等级细则")));
    auto *page = static_cast<GrowthLevelViewController *>(nav->topViewController());
    ASSERT_EQ(web()->loads().size(), 1);
    // The fake reports the end of the load by hand: after a failure the activity view is hidden
    // and no script runs.
    web()->finish(false);
    EXPECT_FALSE(page->activeView()->isVisible());
    EXPECT_TRUE(web()->scripts().isEmpty());
    web()->finish(true);
    // The script changes the loaded document, so it runs only after a load that succeeded, and
    // once.
    EXPECT_EQ(web()->scripts(), QStringList { "document.body.style.webkitTouchCallout='none';" });
}

} // namespace
