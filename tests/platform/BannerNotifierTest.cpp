/*
 * Shows notifications as labels laid over a window and checks their whole life: appearing, being
 * clicked, cancelled or timed out, and fitting their text. The tests find a banner as a visible
 * label directly under the window and wait for it to come and go, since neither is expected to
 * happen within the call. Two tests use the hosted app window, so that the banner has a real
 * screen beneath it; the timing test uses a plain widget and a clock moved by hand.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QTest>
#include <QWidget>

#include "platform/gui/BannerNotifier.h"
#include "platform/TimerSource.h"
#include "support/HostedScreen.h"
#include "support/TestUtil.h"

namespace {

// Hidden labels are left out, so a banner that was taken away but not yet deleted does not count.
QList<QLabel *> banners(QWidget &window)
{
    QList<QLabel *> shown;
    // A banner lies right in the window, over whatever the window shows.
    for (QLabel *label : window.findChildren<QLabel *>(Qt::FindDirectChildrenOnly)) {
        if (label->isVisible())
            shown.append(label);
    }
    return shown;
}

QLabel *bannerIn(QWidget &window)
{
    const auto shown = banners(window);
    return shown.isEmpty() ? nullptr : shown.first();
}

// The app's window: the signed-in tab shell with a screen on show, which a banner lies over.
std::unique_ptr<HostedScreen> appWindow()
{
    return std::make_unique<HostedScreen>(new ViewController(QStringLiteral("DialController")));
}

} // namespace

TEST(BannerNotifier, ABannerOpensItsNotificationWhenClicked)
{
    const auto host = appWindow();
    QWidget &window = *host->window();
    platform::BannerNotifier notifier;
    QList<platform::LocalNotification> opened;
    notifier.setOpenedHandler([&](const platform::LocalNotification &n, const QString &) { opened.append(n); });

    // The fields are the id used for cancelling, the text, the label of the main action, the sound
    // (none here) and the user info handed back on opening.
    notifier.presentLocalNotificationNow(
        { "m1", "张三: 你好", "显示", {}, { { "cmd", "msg" }, { "url", "ui://lxr" } } });
    ASSERT_TRUE(testutil::waitUntil([&] { return bannerIn(window) != nullptr; }));
    EXPECT_EQ(bannerIn(window)->text(), QStringLiteral("张三: 你好"));
    // Clicked through the window, as a pointer reaches it: the banner lies over the shell's bar.
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, host->inWindow(bannerIn(window)).center());
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first().userInfo.value("url").toString(), QStringLiteral("ui://lxr"));
    EXPECT_TRUE(testutil::waitUntil([&] { return bannerIn(window) == nullptr; }));
}

TEST(BannerNotifier, CancellingOrWaitingTakesTheBannerAway)
{
    // With this clock the show time passes when the test says so, not in real time.
    platform::ManualTimerSource clock;
    platform::TimerSource::setInstance(&clock);
    QWidget window;
    window.resize(320, 568);
    window.show();
    platform::BannerNotifier notifier;
    notifier.presentLocalNotificationNow({ "call", "来电", "接听", {}, {} });
    notifier.presentLocalNotificationNow({ "other", "消息", "显示", {}, {} });
    ASSERT_TRUE(testutil::waitUntil([&] { return banners(window).size() == 2; }));
    // Cancelling goes by id, so the other banner must stay until its own time runs out.
    notifier.cancelLocalNotification(QStringLiteral("call"));
    ASSERT_TRUE(testutil::waitUntil([&] { return banners(window).size() == 1; }));
    clock.advance(platform::BannerNotifier::kShowMs);
    EXPECT_TRUE(testutil::waitUntil([&] { return banners(window).isEmpty(); }));
    notifier.setApplicationIconBadgeNumber(3);
    EXPECT_EQ(notifier.applicationIconBadgeNumber(), 3);
    // The source is given as a pointer to a local clock, so it is taken out before the clock is
    // destroyed.
    platform::TimerSource::setInstance(nullptr);
}

TEST(BannerNotifier, EveryLineOfAPushedTextShowsAsWritten)
{
    const auto host = appWindow();
    QWidget &window = *host->window();
    platform::BannerNotifier notifier;
    struct Case
    {
        const char *what;
        QString text;
    };
    const Case cases[] = {
        { "one line", "张三: 你好" },
        { "three lines",
            "李四邀请您加入群聊“周末爬山小分队”，点击加入即可和大家一起免费通话，"
            "群里已有十二位好友在等您，快来吧！" },
        { "markup", "<font color=red size=6>系统通知</font>" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        notifier.presentLocalNotificationNow({ "n", c.text, "显示", {}, {} });
        ASSERT_TRUE(testutil::waitUntil([&] { return bannerIn(window) != nullptr; }));
        QLabel *banner = bannerIn(window);
        // As plain text the markup case shows its tags as characters, where automatic detection
        // would render them as a large red font.
        EXPECT_EQ(banner->textFormat(), Qt::PlainText);
        // heightForWidth is the height the wrapped text needs at the banner's actual width;
        // anything lower would hide part of the last line.
        EXPECT_GE(banner->height(), banner->heightForWidth(banner->width())) << "a line is cut";
        EXPECT_TRUE(window.rect().contains(host->inWindow(banner)));
        EXPECT_EQ(banner->width(), window.width()) << "across the whole window";
        // Each round reuses the id "n", so the old banner must be gone before the next round looks
        // for the first one.
        notifier.cancelLocalNotification(QStringLiteral("n"));
        ASSERT_TRUE(testutil::waitUntil([&] { return bannerIn(window) == nullptr; }));
    }
}
