/*
 * Drives ZuAlertView from outside, as a screen and a user would, and checks what comes back. Each
 * test builds alerts through the create functions, reads their buttons, labels and layer, and ends
 * them by a click or by hide(). The fixture supplies a shown, active window to host them and a
 * manual clock, so the bounce moves only when a test advances time. Answers are collected by
 * recording delegates that live on the test's stack. Where a test checks that an alert is gone, it
 * holds it in a QPointer and flushes the deferred deletes first.
 */
#include <QLabel>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "WidgetTestSupport.h"
#include "core/CommonHelpers.h"
#include "core/UserInfoManager.h"
#include "support/TestUtil.h"
#include "ui/ImageButton.h"
#include "ui/ThemeConfigManager.h"
#include "ui/ZuAlertView.h"

namespace {

// One answer as the delegate received it. The tests read only the two flags; the alert pointer
// must not be followed once the deferred deletes have run.
struct Outcome
{
    ZuAlertView *alert;
    bool checked;
    int sure;
};

class AlertRecordingDelegate : public ZuAlertViewDelegate
{
public:
    void hideZuAlertViewIsChecked(ZuAlertView *alert, bool isChecked, int isSure) override
    {
        outcomes.push_back({ alert, isChecked, isSure });
    }
    std::vector<Outcome> outcomes;
};

// Adds the retry callback to the recorder. The base class can be created without it, so the
// callback is optional for a delegate, and the two classes stand for a delegate with it and one
// without.
class RetryDelegate : public AlertRecordingDelegate
{
public:
    void ZuAlertViewRetry() override { ++retries; }
    int retries = 0;
};

class ZuAlert : public ::testing::Test
{
protected:
    void SetUp() override { window = uitest::makeMainWindow(); }
    // Brings the alert in and lets the bounce finish.
    void showFully(ZuAlertView *alert)
    {
        alert->show();
        // The bounce ends 500 ms after show() (200 + 150 + 150), so 600 passes its last step.
        clock.advance(600);
    }
    // Declared before the window, so it is destroyed after it: the manual time source is still
    // installed while the window and its children go.
    uitest::ManualClock clock;
    std::unique_ptr<QWidget> window;
};

} // namespace

TEST_F(ZuAlert, TwoButtonFormButtonsFollowTheTitlesGiven)
{
    // An empty cancel title gives no cancel button, and the sure button then starts at x 25 and is
    // 240 wide instead of 111 wide at x 155. An empty sure title falls back to "确定".
    const struct
    {
        const char *cancel;
        const char *sure;
        bool hasCancel;
        QRect sureFrame;
        const char *sureText;
    } cases[] = {
        { "取消", "", true, QRect(155, 125, 111, 41), "确定" },
        { "", "", false, QRect(25, 125, 240, 41), "确定" },
        { "以后再说", "立即升级", true, QRect(155, 125, 111, 41), "立即升级" },
    };
    for (const auto &c : cases) {
        QPointer<ZuAlertView> alert
            = ZuAlertView::createWithCancelButton("提示", "呼叫失败", c.cancel, c.sure);
        EXPECT_EQ(alert->cancelButton() != nullptr, c.hasCancel) << c.cancel;
        if (c.hasCancel) {
            EXPECT_EQ(alert->cancelButton()->text(), c.cancel);
        }
        EXPECT_EQ(alert->sureButton()->geometry(), c.sureFrame) << c.cancel;
        EXPECT_EQ(alert->sureButton()->text(), c.sureText);
        alert->hide();
    }
}

TEST_F(ZuAlert, TwoButtonMessageIsCentredBelowFourteenCharacters)
{
    // The two lengths on either side of the limit: 13 characters are still centred, 14 are aligned
    // left.
    const QString thirteen(13, u'好');
    const QString fourteen(14, u'好');
    QPointer<ZuAlertView> a = ZuAlertView::createWithCancelButton("提示", thirteen, "取消", "确定");
    QPointer<ZuAlertView> b = ZuAlertView::createWithCancelButton("提示", fourteen, "取消", "确定");
    EXPECT_TRUE(a->messageLabel()->alignment() & Qt::AlignHCenter);
    EXPECT_TRUE(b->messageLabel()->alignment() & Qt::AlignLeft);
    showFully(b);
    uitest::saveRender(window.get(), "ZuAlertView_twoButton");
    b->hide();
    a->hide();
}

TEST_F(ZuAlert, TickedCheckBoxAndSureReachTheDelegateThenTheAlertAndLayerGo)
{
    AlertRecordingDelegate delegate;
    QPointer<ZuAlertView> alert = ZuAlertView::createWithSureButton("提示", "是否拨打该号码？", "", false);
    alert->setDelegate(&delegate);
    showFully(alert);
    EXPECT_EQ(alert->sureButton()->text(), "确定");
    // Taken while the alert is up, since the alert can't be asked for its layer once it is
    // deleted. The QPointer turns null when the layer dies.
    QPointer<QWidget> layer = alert->backgroundView();
    ASSERT_TRUE(layer);
    EXPECT_EQ(layer->parentWidget(), window.get());
    EXPECT_EQ(layer->geometry(), window->rect());

    QTest::mouseClick(alert->checkButton(), Qt::LeftButton);
    EXPECT_TRUE(alert->isChecked());
    uitest::saveRender(window.get(), "ZuAlertView_checkBox");
    QTest::mouseClick(alert->sureButton(), Qt::LeftButton);
    ASSERT_EQ(delegate.outcomes.size(), 1u);
    EXPECT_EQ(delegate.outcomes[0].checked, true);
    EXPECT_EQ(delegate.outcomes[0].sure, 1);
    // deleteLater() leaves an object alive until its deferred delete is delivered, so the two
    // pointers are read only after this.
    uitest::flushDeletes();
    EXPECT_FALSE(alert);
    EXPECT_FALSE(layer);
}

TEST_F(ZuAlert, PictureAndRetryButtonsCallRetryWhenTheDelegateHasIt)
{
    RetryDelegate withRetry;
    QPointer<ZuAlertView> picture
        = ZuAlertView::createWithTryButton("好友提示", "对方不在线，发送免费短信提醒？", "取消", "");
    picture->setDelegate(&withRetry);
    showFully(picture);
    EXPECT_EQ(picture->retryButton()->geometry(), QRect(76, 123, 140, 140));
    uitest::saveRender(window.get(), "ZuAlertView_pictureButton");
    picture->retryButton()->click();
    EXPECT_EQ(withRetry.retries, 1);
    // Retry is reported by its own callback alone; the usual outcome callback must stay silent.
    EXPECT_TRUE(withRetry.outcomes.empty());
    uitest::flushDeletes();
    EXPECT_FALSE(picture);

    // With a delegate that lacks the retry callback, the click reports nothing at all, yet the
    // alert still closes.
    AlertRecordingDelegate without;
    QPointer<ZuAlertView> three
        = ZuAlertView::createWithRetryButton("呼叫失败", "网络不稳定", "", "确定", "重试");
    three->setDelegate(&without);
    showFully(three);
    EXPECT_EQ(three->cancelButton(), nullptr);
    EXPECT_EQ(three->sureButton()->geometry(), QRect(19, 160, 111, 41)); // keeps its place
    uitest::saveRender(window.get(), "ZuAlertView_threeButton");
    three->retryButton()->click();
    EXPECT_TRUE(without.outcomes.empty());
    uitest::flushDeletes();
    EXPECT_FALSE(three);
}

TEST_F(ZuAlert, BouncesInThroughTheThreeScales)
{
    QPointer<ZuAlertView> alert = ZuAlertView::createWithCancelButton("提示", "消息", "取消", "确定");
    alert->show();
    // Read before the clock moves, so this is the starting scale. The steps are then due at 200,
    // 350 and 500 ms, and isVisible() is false at the start and true at the end.
    EXPECT_NEAR(alert->bounceScale(), 0.05, 1e-9);
    EXPECT_FALSE(alert->isVisible());
    clock.advance(200);
    EXPECT_NEAR(alert->bounceScale(), 1.1, 1e-9);
    clock.advance(150);
    EXPECT_NEAR(alert->bounceScale(), 0.9, 1e-9);
    clock.advance(150);
    EXPECT_NEAR(alert->bounceScale(), 1.0, 1e-9);
    EXPECT_TRUE(alert->isVisible());
    // A second show while up changes nothing.
    QWidget *layer = alert->backgroundView();
    alert->show();
    EXPECT_EQ(alert->backgroundView(), layer);
    alert->hide();
}

TEST_F(ZuAlert, WithoutAKeyWindowTheFirstWindowHostsTheAlert)
{
    // The fixture's window stays shown but is no longer active, so show() must find its host
    // without an active window. The assertion below makes sure that this premise holds.
    QApplication::setActiveWindow(nullptr);
    ASSERT_EQ(QApplication::activeWindow(), nullptr);
    QPointer<ZuAlertView> alert = ZuAlertView::createWithCancelButton("提示", "消息", "", "");
    alert->show();
    ASSERT_TRUE(alert->backgroundView());
    EXPECT_EQ(alert->backgroundView()->parentWidget(), window.get());
    alert->hide();
}

TEST_F(ZuAlert, TitleColourFollowsTheThemeWithDefaultsByForm)
{
    using Make = ZuAlertView *(*)();
    // The lambdas capture nothing, so they convert to plain function pointers, and the same table
    // can make fresh alerts before and after the theme is set.
    const struct
    {
        Make make;
        QColor builtIn;
    } forms[] = {
        { [] { return ZuAlertView::createWithSureButton("t", "m", "", false); }, Qt::black },
        { [] { return ZuAlertView::createWithCancelButton("t", "m", "c", "s"); }, Qt::white },
        { [] { return ZuAlertView::createWithRetryButton("t", "m", "c", "s", "r"); }, Qt::black },
        { [] { return ZuAlertView::createWithTryButton("t", "m", "c", "s"); }, Qt::white },
    };
    auto colourOf = [](ZuAlertView *alert) {
        // A widget takes the colours of its style sheet into its palette only once polished, and
        // these alerts are never shown, which would have done it.
        alert->titleLabel()->ensurePolished();
        return alert->titleLabel()->palette().color(QPalette::WindowText);
    };
    for (const auto &f : forms) {
        ZuAlertView *alert = f.make();
        EXPECT_EQ(colourOf(alert), f.builtIn);
        alert->hide();
    }
    auto *settings = UserInfoManager::sharedInstance();
    settings->saveName("13800000001", "x");
    // The id is part of the folder name written next: "5" gives ThemePack_5.
    settings->saveThemePackID("5");
    testutil::writeFile(
        user_caches_dir() + "/ThemePack_5/themecfg.txt", R"({"theme": {"header_font_color": "#ff8800"}})");
    // Must follow the writing of the file and precede the second loop, whose new alerts all get
    // the theme's colour in place of black or white.
    ThemeConfigManager::sharedInstance()->setThemeCfgColor();
    for (const auto &f : forms) {
        ZuAlertView *alert = f.make();
        EXPECT_EQ(colourOf(alert), QColor("#ff8800"));
        alert->hide();
    }
}
