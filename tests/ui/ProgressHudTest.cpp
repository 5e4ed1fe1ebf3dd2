#include <QLabel>

#include <gtest/gtest.h>

#include "WidgetTestSupport.h"
#include "core/CommonHelpers.h"
#include "core/UserInfoManager.h"
#include "ui/AlertView.h"
#include "ui/Image.h"
#include "ui/LoadingSpinner.h"
#include "ui/QvProgressHUD.h"

namespace {

class ProgressHud : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window = uitest::makeMainWindow();
        view = new QWidget(window.get());
        view->setGeometry(0, 0, 320, 480);
        view->show();
        hud = QvProgressHUD::shareInstance();
    }
    uitest::ManualClock clock;
    std::unique_ptr<QWidget> window;
    QWidget *view = nullptr;
    QvProgressHUD *hud = nullptr;
};

QColor centre(const QPixmap &pixmap)
{
    return pixmap.toImage().pixelColor(pixmap.width() / 2, pixmap.height() / 2);
}

} // namespace

TEST_F(ProgressHud, WaitingNoticeSitsCentredInTheViewsHeight)
{
    hud->showWating(view, "正在加载...");
    EXPECT_EQ(hud->hudFrame(), QRect(60, 190, 200, 100));
    EXPECT_EQ(hud->parentWidget(), view);
    EXPECT_TRUE(hud->isVisible());
    EXPECT_EQ(hud->mode(), QvProgressHUD::Indeterminate);
    clock.advance(QvProgressHUD::kFadeMs);
    EXPECT_DOUBLE_EQ(hud->panelOpacity(), 1.0);
    uitest::saveRender(view, "QvProgressHUD_waiting");

    // The centre variant goes into the window, still placed by the view's height.
    hud->showCenterWating(view, "请稍候");
    EXPECT_EQ(hud->parentWidget(), window.get());
    EXPECT_EQ(hud->hudFrame().y(), 190);
}

TEST_F(ProgressHud, TheWaitingIndicatorIsTheSharedSpinnerAndStopsWithTheNotice)
{
    hud->showWating(view, "正在加载...");
    LoadingSpinner *spinner = hud->findChild<LoadingSpinner *>();
    ASSERT_NE(spinner, nullptr);
    EXPECT_TRUE(spinner->isAnimating());
    EXPECT_EQ(spinner->size(), QSize(37, 37));
    const QRect panel = hud->rect();
    EXPECT_EQ(spinner->geometry().center().x(), panel.center().x()) << "centred in the panel";
    clock.advance(QvProgressHUD::kFadeMs);
    EXPECT_DOUBLE_EQ(spinner->opacity(), 1.0) << "it fades in with the panel";

    hud->showSucceedWithMessage("完成");
    EXPECT_FALSE(spinner->isAnimating()) << "a picture takes the spinner's place";
    hud->showWating(view, "再等等");
    EXPECT_TRUE(spinner->isAnimating());
    hud->hideProgress();
    clock.advance(QvProgressHUD::kMinShowMs + QvProgressHUD::kFadeMs);
    EXPECT_FALSE(hud->isVisible());
    EXPECT_FALSE(spinner->isAnimating()) << "no spinner keeps turning behind a hidden notice";
}

// An overlay made hidden with its spinner turning (the theme update's, made at every start) costs no step
// until it is shown, and none again once hidden; it goes on turning where it is seen.
TEST_F(ProgressHud, ASpinnerStepsOnlyWhileItCanBeSeen)
{
    auto *overlay = new QWidget(view);
    overlay->hide();
    auto *spinner = new LoadingSpinner(Qt::black, overlay);
    spinner->resize(37, 37);
    spinner->startAnimating();
    const auto looks = [&] { return spinner->grab().toImage(); };
    const QImage before = looks();
    clock.advance(500);
    EXPECT_EQ(looks(), before) << "a spinner under a hidden overlay stepped";

    overlay->show();
    clock.advance(100);
    const QImage turned = looks();
    EXPECT_NE(turned, before) << "a spinner that can be seen did not step";

    overlay->hide();
    clock.advance(500);
    EXPECT_EQ(looks(), turned) << "a spinner stepped after its overlay was hidden";
    EXPECT_TRUE(spinner->isAnimating());
    overlay->show();
    clock.advance(100);
    EXPECT_NE(looks(), turned);
}

TEST_F(ProgressHud, SuccessAfterWaitingHidesOneSecondLaterButNotBeforeTheMinimumShowTime)
{
    hud->showWating(view, "正在提交");
    clock.advance(200);
    hud->showSucceedWithMessage("提交成功");
    EXPECT_EQ(hud->mode(), QvProgressHUD::CustomView);
    EXPECT_EQ(hud->labelText(), "提交成功");
    EXPECT_FALSE(hud->customImage().isNull());
    uitest::saveRender(view, "QvProgressHUD_success");
    clock.advance(999);
    EXPECT_TRUE(hud->isShowing());
    clock.advance(1);
    EXPECT_FALSE(hud->isShowing());
    clock.advance(QvProgressHUD::kFadeMs);
    EXPECT_FALSE(hud->isVisible());

    // A hide asked for right after showing waits for the minimum show time.
    hud->showWating(view, "正在加载");
    hud->hideProgress();
    clock.advance(QvProgressHUD::kMinShowMs - 1);
    EXPECT_TRUE(hud->isShowing());
    clock.advance(1);
    EXPECT_FALSE(hud->isShowing());
}

TEST_F(ProgressHud, ScheduledHidesAreNeverWithdrawnByALaterNotice)
{
    // The success notice's hide at 1.2 s still runs when a waiting notice took the panel at 1.0 s;
    // the waiting notice's minimum show time carries it out at 1.5 s.
    hud->showSucessMsgWithView(view, "已保存");
    clock.advance(1000);
    hud->showWating(view, "正在同步");
    clock.advance(QvProgressHUD::kMinShowMs - 1);
    EXPECT_TRUE(hud->isShowing());
    clock.advance(1);
    EXPECT_FALSE(hud->isShowing()) << "the earlier notice's hide took the waiting notice away";
    clock.advance(QvProgressHUD::kFadeMs);

    // Two delayed hides both run: the first one ends the notice, the second finds nothing to hide.
    hud->showWating(view, "正在同步");
    hud->hideProgressWithInterVal(1.0);
    hud->showFailWithMessage("同步失败");
    clock.advance(999);
    EXPECT_TRUE(hud->isShowing());
    clock.advance(1);
    EXPECT_FALSE(hud->isShowing());
    clock.advance(1000);
    EXPECT_FALSE(hud->isShowing());
}

TEST_F(ProgressHud, ShortTextsAreNeverCutEvenInAViewNotYetLaidOut)
{
    // A screen shows a failure while it is still being built, before its window gives it its width.
    QWidget screen;
    screen.resize(100, 30);
    hud->showFailInView(&screen, "failed");
    QFont bold;
    bold.setPixelSize(16);
    bold.setBold(true);
    EXPECT_GE(hud->labelRect().width(), QFontMetrics(bold).horizontalAdvance("failed"))
        << "the panel holds the whole text";
    EXPECT_TRUE(hud->rect().contains(hud->labelRect()));

    // Once the screen has its place in the window, the notice sits centred in it.
    screen.setParent(window.get());
    screen.setGeometry(0, 0, 320, 568);
    screen.show();
    EXPECT_EQ(hud->geometry().center().y(), screen.rect().center().y());
    EXPECT_TRUE(screen.rect().contains(hud->geometry()));
}

TEST_F(ProgressHud, FailureInViewKeepsTheBuiltInPictureWhileTheChangedNoticeFollowsTheTheme)
{
    auto *settings = UserInfoManager::sharedInstance();
    settings->saveName("13800000001", "x");
    settings->saveThemePackID("7");
    const QString themed = user_caches_dir() + "/ThemePack_7/mbhud_2.png";
    QDir().mkpath(QFileInfo(themed).absolutePath());
    QImage red(37, 37, QImage::Format_ARGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(themed));

    hud->showFailInView(view, "网络异常");
    EXPECT_NE(centre(hud->customImage()), QColor(Qt::red));
    uitest::saveRender(view, "QvProgressHUD_fail");
    clock.advance(1200 + QvProgressHUD::kFadeMs);
    EXPECT_FALSE(hud->isVisible());

    hud->showWating(view, "正在加载");
    hud->showFailWithMessage("加载失败");
    EXPECT_EQ(centre(hud->customImage()), QColor(Qt::red));
}

TEST_F(ProgressHud, ShowMessageWithoutTextIsAnAlertWithTheTitleAndOneButton)
{
    hud->ShowMessage(QString());
    const auto alerts = AlertView::visibleAlerts();
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_EQ(alerts[0]->title(), QvProgressHUD::promptTitle());
    EXPECT_EQ(alerts[0]->message(), "");
    ASSERT_EQ(alerts[0]->numberOfButtons(), 1);
    EXPECT_EQ(alerts[0]->buttonTitleAtIndex(0), "确定");
    alerts[0]->buttonAtIndex(0)->click();
    EXPECT_TRUE(AlertView::visibleAlerts().isEmpty());
}

TEST_F(ProgressHud, APanelTakenAwayWithItsViewIsMadeAgain)
{
    hud->showWating(view, "正在加载");
    delete view;
    EXPECT_EQ(QvProgressHUD::existingInstance(), nullptr);
    clock.advance(5000); // nothing left to fire into
    QvProgressHUD *again = QvProgressHUD::shareInstance();
    ASSERT_NE(again, nullptr);
    again->showWating(window.get(), "正在加载");
    EXPECT_TRUE(again->isVisible());
}

// Each notice shows its whole text, whatever the notice before it said: the login's two refusals one
// after the other, then texts of Latin letters and digits, whose widths are not whole pixels.
TEST_F(ProgressHud, EveryNoticeShowsItsWholeTextAfterAnyOther)
{
    QFont bold;
    bold.setPixelSize(16);
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    const QString texts[] = {
        "请输入正确的手机号码",
        "请输入6-12位密码",
        "网络异常,请稍后再试!",
        "请输入6-12位的字母数字组合",
        "ok",
        "Connection failed (503)",
    };
    for (const QString &text : texts) {
        SCOPED_TRACE(text.toStdString());
        hud->showFailInView(view, text);
        EXPECT_EQ(hud->labelText(), text);
        const QRect label = hud->labelRect();
        EXPECT_EQ(metrics.elidedText(text, Qt::ElideRight, label.width()).toStdString(), text.toStdString())
            << "the text is cut at " << label.width() << " px";
        EXPECT_TRUE(hud->rect().contains(label)) << "the panel does not hold its text";
    }
    hud->showFailInView(view, texts[1]);
    clock.advance(QvProgressHUD::kFadeMs);
    uitest::saveRender(view, "QvProgressHUD_fail_mixed_text");
}
