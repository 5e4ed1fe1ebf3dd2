// The two-party call view on a manual clock: its four modes (rendered to build/renders), the state-text
// and signal tables, the talk timer, the one-shot foot buttons and the loudspeaker guard.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFontMetrics>
#include <QPainter>
#include <QTest>

#include <cstdlib>
#include <functional>

#include "calls/CallPeerLookups.h"
#include "calls/CallingView.h"
#include "calls/VibratePlayManager.h"
#include "core/CommonHelpers.h"
#include "core/UserInfoManager.h"
#include "platform/NotificationCenter.h"
#include "platform/TimerSource.h"
#include "platform/gui/CurlImageCache.h"
#include "sip/CPjsua.h"
#include "support/PaintLog.h"
#include "support/Renders.h"
#include "support/TestUtil.h"
#include "ui/Image.h"
#include "ui/ImageButton.h"

namespace {

struct Taps : CallingViewDelegate
{
    QStringList seen;
    void callingViewEndAction(CallingView *, QWidget *) override { seen.append("end"); }
    void callingViewRefuseAction(CallingView *, QWidget *) override { seen.append("refuse"); }
    void callingViewAcceptAction(CallingView *, QWidget *) override { seen.append("accept"); }
    void callingViewTapHeadAction(CallingView *, QWidget *) override { seen.append("head"); }
};

class CallView : public ::testing::Test
{
protected:
    void SetUp() override
    {
        platform::TimerSource::setInstance(&clock);
        clock.advance(10'000); // the loudspeaker guard measures from the first tap, not from 0
        CallPeerLookups::instance().nameByPhoneNumber
            = [](const QString &n) { return n == u"13900000001" ? QStringLiteral("张三") : QString(); };
        view = std::make_unique<CallingView>(nullptr, QSize(320, 568));
        view->delegate = &taps;
    }
    void TearDown() override
    {
        view.reset();
        platform::TimerSource::setInstance(nullptr);
        // The loudspeaker and mute taps reach only a SIP wrapper that is set up; none is left behind.
        CPjsua::releaseSharedInstance();
    }
    bool shown(QWidget *w) const { return w->isVisibleTo(view.get()); }

    platform::ManualTimerSource clock;
    std::unique_ptr<CallingView> view;
    Taps taps;
};

} // namespace

TEST_F(CallView, IncomingRingsWithRefuseAndAcceptAndAPulsingAvatar)
{
    view->show();
    view->initModeUIWithCallDir(2);
    view->contactSetWithCallNumber(QStringLiteral("13900000001"));
    view->setIncomingCallStatusTips();
    auto *foot = view->callingFootView();
    auto *operate = view->callingOperateView();
    auto *mid = view->callingMidView();
    EXPECT_TRUE(shown(foot->refuseButton()) && shown(foot->acceptButton()));
    EXPECT_FALSE(shown(foot->endButton()));
    EXPECT_FALSE(shown(operate->groupChatButton()) || shown(operate->handsfreeButton())
        || shown(operate->muteButton()));
    EXPECT_EQ(view->callingHeadView()->contactNameLabel()->text(), QStringLiteral("张三"));
    EXPECT_EQ(mid->callStatusText(), QStringLiteral("正在呼叫您..."));
    EXPECT_TRUE(mid->isHeadAnimating());
    EXPECT_TRUE(shown(mid->headBackground()));
    clock.advance(CallingMidView::kPulseMs / 2);
    EXPECT_LT(mid->headBackground()->scale(), 1.0);
    EXPECT_LT(mid->headImage()->scale(), 1.0);
    clock.advance(CallingMidView::kPulseMs * 3 / 2); // shrunk and back: the pulse goes on
    EXPECT_TRUE(mid->isHeadAnimating());
    EXPECT_TRUE(renderWidget(view.get(), QStringLiteral("calling_incoming")));
}

// A call screen stays up for the whole call: what it repaints while nothing but its clock or its pulse
// moves is what the call costs in a window. A talk second repaints the timer's label, never the screen;
// the ringing pulse repaints its two pictures at a fifth of the display's pace at most, only when a
// picture's pixels change, and from pictures drawn once per size rather than scaled on every frame.
TEST_F(CallView, ATalkSecondRepaintsTheTimerAndTheRingingPulseOnlyItsPictures)
{
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    auto *mid = view->callingMidView();
    {
        PaintLog talking(view.get());
        view->initModeUIWithCallDir(1);
        view->showCallingUI();
        view->peerAccept();
        view->changeSignalStatusWithLevel(1);
        talking.frame();
        talking.paints.clear();
        for (int second = 1; second <= 3; ++second) {
            clock.advance(1000);
            view->changeSignalStatusWithLevel(1); // the stack reports the link's level as often
            talking.frame();
        }
        EXPECT_EQ(mid->callStatusText(), QStringLiteral("00:00:03"));
        EXPECT_EQ(talking.paintsOf(mid->callStatusLabel()), 3);
        QLabel *timer = mid->callStatusLabel();
        const QRect label(timer->mapTo(view.get(), QPoint()), timer->size());
        EXPECT_EQ(talking.outside(label), "");
    }

    view = std::make_unique<CallingView>(nullptr, QSize(320, 568));
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    mid = view->callingMidView();
    PaintLog ringing(view.get());
    view->initModeUIWithCallDir(2);
    view->contactSetWithCallNumber(QStringLiteral("13900000001"));
    ringing.frame();
    ScaledPicture *glow = mid->headBackground();
    const auto oneCycle = [&] {
        ringing.paints.clear();
        int frames = 0;
        for (int ms = 0; ms < 2 * CallingMidView::kPulseMs; ++ms) {
            clock.advance(1);
            frames += ringing.frame();
        }
        return frames;
    };
    oneCycle(); // the first cycle draws each size
    const int sizes = glow->drawnSizes();
    const int frames = oneCycle();
    EXPECT_TRUE(mid->isHeadAnimating());
    EXPECT_LE(frames, 2 * CallingMidView::kPulseMs / CallingMidView::kPulseFrameMs + 1);
    // The glow breathes by a fifth of its side: one picture per pixel of that, each drawn once.
    EXPECT_GT(frames, 0);
    EXPECT_LE(sizes, glow->width() / 5 + 2);
    EXPECT_EQ(glow->drawnSizes(), sizes);
    const QRect pictures(glow->mapTo(view.get(), QPoint()), glow->size());
    EXPECT_EQ(ringing.outside(pictures), "");
}

TEST_F(CallView, OutgoingTalkingAndStoppedModes)
{
    view->show();
    view->initModeUIWithCallDir(1);
    view->contactSetWithCallNumber(QStringLiteral("13900000009")); // not in the address book: the number
    view->setCallStatusTipsByCallStatus(1);
    auto *foot = view->callingFootView();
    auto *operate = view->callingOperateView();
    auto *mid = view->callingMidView();
    QLabel *name = view->callingHeadView()->contactNameLabel();
    EXPECT_EQ(name->text(), QStringLiteral("13900000009"));
    view->contactSetWithCallNumber(QStringLiteral("008613900000009")); // steps its type down to fit
    EXPECT_LE(QFontMetrics(name->font()).horizontalAdvance(name->text()), name->width());
    EXPECT_LT(name->font().pixelSize(), CallingHeadView::kNameFontSize);
    // Too long even at the smallest type: it ends in "…" instead of losing both ends.
    view->contactSetWithCallNumber(QStringLiteral("0086139000000090086139000000090086139"));
    EXPECT_TRUE(name->text().endsWith(QChar(0x2026))) << name->text().toStdString();
    EXPECT_TRUE(name->text().startsWith(QStringLiteral("0086")));
    EXPECT_LE(QFontMetrics(name->font()).horizontalAdvance(name->text()), name->width());
    view->contactSetWithCallNumber(QStringLiteral("13900000009"));
    EXPECT_TRUE(shown(foot->endButton()));
    EXPECT_FALSE(shown(foot->refuseButton()) || shown(foot->acceptButton()));
    EXPECT_TRUE(shown(operate->groupChatButton()) && shown(operate->muteButton()));
    EXPECT_FALSE(operate->groupChatButton()->buttonView()->isEnabled());
    EXPECT_FALSE(mid->isHeadAnimating());
    EXPECT_EQ(mid->callStatusText(), QStringLiteral("正在呼叫..."));
    EXPECT_TRUE(renderWidget(view.get(), QStringLiteral("calling_outgoing")));

    view->showCallingUI();
    view->peerAccept();
    EXPECT_TRUE(operate->groupChatButton()->buttonView()->isEnabled());
    clock.advance(65'000);
    EXPECT_EQ(mid->callStatusText(), QStringLiteral("00:01:05"));
    EXPECT_EQ(view->getP2PCallSeconds(), 65);
    view->changeSignalStatusWithLevel(2);
    EXPECT_TRUE(renderWidget(view.get(), QStringLiteral("calling_talking")));

    VibratePlayManager::sharedInstance()->startVibrateAndPlaySound(false);
    ASSERT_TRUE(VibratePlayManager::sharedInstance()->isVibrating());
    view->peerStop();
    clock.advance(5'000);
    EXPECT_EQ(mid->callStatusText(), QStringLiteral("00:01:05"));
    EXPECT_FALSE(foot->endButton()->isEnabled());
    EXPECT_FALSE(VibratePlayManager::sharedInstance()->isVibrating());
    EXPECT_TRUE(renderWidget(view.get(), QStringLiteral("calling_stopped")));
}

TEST_F(CallView, StateTextAndSignalTables)
{
    auto *mid = view->callingMidView();
    // Applied in order: a state the table does not name keeps the text before it.
    const struct
    {
        int state;
        const char *text;
    } states[] = {
        { -1, "连接异常" },
        { 1, "正在呼叫..." },
        { 0, "正在呼叫..." },
        { 2, "服务器忙" },
        { 3, "对方不在线" },
        { 4, "对方暂时无法接通" },
        { 11, "对方暂时无法接通" },
        { 5, "对方正忙" },
        { 13, "对方正忙" },
        { 6, "对方正忙" },
        { 7, "正在振铃..." },
        { 14, "正在振铃..." },
        { 8, "对方无应答" },
        { 12, "对方暂时无法接通" },
        { 9, "00:00:00" },
        { 99, "00:00:00" },
        { 10, "通话结束" },
    };
    mid->setP2P2GroupChatTipMessage(QStringLiteral("正在转群聊..."));
    for (const auto &s : states) {
        SCOPED_TRACE(s.state);
        mid->setCallStatusTip(s.state);
        EXPECT_EQ(mid->callStatusText(), QString::fromUtf8(s.text));
        EXPECT_FALSE(mid->p2p2GroupChatLabel()->isVisibleTo(view.get()));
    }

    const struct
    {
        int level;
        const char *image;
    } levels[] = {
        { 0, "dial_p2pCall_signal5.png" },
        { 6, "dial_p2pCall_signal5.png" },
        { 3, "dial_p2pCall_signal2.png" },
        { -1, "dial_p2pCall_signal2.png" },
        { 5, "dial_p2pCall_signal0.png" },
        { 1, "dial_p2pCall_signal4.png" },
    };
    for (const auto &l : levels) {
        SCOPED_TRACE(l.level);
        view->changeSignalStatusWithLevel(l.level);
        EXPECT_EQ(view->callingHeadView()->signalImageName(), QString::fromLatin1(l.image));
    }
}

TEST_F(CallView, TheTalkTimerShowsHoursAndRestartsOnlyWhenStopped)
{
    auto *mid = view->callingMidView();
    mid->startSecondTimer();
    clock.advance(3600 * 1000);
    EXPECT_EQ(mid->callStatusText(), QStringLiteral("01:00:00"));
    mid->startSecondTimer(); // running: keeps counting
    clock.advance(1000);
    EXPECT_EQ(mid->p2pCallSeconds(), 3601);
    mid->stopSecondTimer();
    mid->startSecondTimer();
    clock.advance(1000);
    EXPECT_EQ(mid->callStatusText(), QStringLiteral("00:00:01"));
}

TEST_F(CallView, EndRefuseAcceptAndTheHeadActOnce)
{
    auto *foot = view->callingFootView();
    for (QAbstractButton *b : { static_cast<QAbstractButton *>(foot->endButton()),
             static_cast<QAbstractButton *>(foot->refuseButton()),
             static_cast<QAbstractButton *>(foot->acceptButton()) }) {
        b->click();
        b->click();
    }
    view->contactSetWithCallNumber(QStringLiteral("13900000001"));
    view->callingMidView()->headImage()->onTap();
    EXPECT_EQ(taps.seen, (QStringList { "end", "refuse", "accept", "head" }));
}

TEST_F(CallView, LoudspeakerTapsWithinHalfASecondAreIgnoredMuteIsNot)
{
    QStringList proximity;
    CallScreenHooks::instance().proximityMonitorStart = [&] { proximity.append("start"); };
    CallScreenHooks::instance().proximityMonitorStop = [&] { proximity.append("stop"); };
    auto *operate = view->callingOperateView();
    auto *speaker = operate->handsfreeButton()->buttonView();
    speaker->click();
    EXPECT_TRUE(operate->btnHandsfreeIsDown());
    clock.advance(CallingOperateView::kHandsfreeGuardMs - 1);
    speaker->click();
    EXPECT_TRUE(operate->btnHandsfreeIsDown());
    clock.advance(1);
    speaker->click();
    EXPECT_FALSE(operate->btnHandsfreeIsDown());
    EXPECT_EQ(proximity, (QStringList { "stop", "start" }));

    auto *mute = operate->muteButton()->buttonView();
    mute->click();
    mute->click();
    mute->click();
    EXPECT_TRUE(operate->btnMuteIsDown());
}

// The titles under the round buttons are pressed as the buttons: a click on 免提 or 静音 switches it,
// one on 群聊 asks for the group call once the button is live and does nothing while it is off.
TEST_F(CallView, TheTitleUnderEachRoundButtonActsAsTheButton)
{
    int groupCalls = 0;
    CallScreenHooks::instance().p2pGroupChatAction = [&] { ++groupCalls; };
    view->show();
    auto *operate = view->callingOperateView();
    operate->showCallingUI();
    const struct
    {
        const char *label;
        OperateCellView *cell;
        std::function<int()> effect;
        int before, after;
    } cases[] = {
        { "免提", operate->handsfreeButton(), [&] { return int(operate->btnHandsfreeIsDown()); }, 0, 1 },
        { "静音", operate->muteButton(), [&] { return int(operate->btnMuteIsDown()); }, 0, 1 },
        { "群聊 while off", operate->groupChatButton(), [&] { return groupCalls; }, 0, 0 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.effect(), c.before);
        QTest::mouseClick(c.cell->titleLabel(), Qt::LeftButton);
        EXPECT_EQ(c.effect(), c.after);
    }
    operate->operateViewPeerAccept();
    QTest::mouseClick(operate->groupChatButton()->titleLabel(), Qt::LeftButton);
    EXPECT_EQ(groupCalls, 1);
}

// The avatar: the roster friend's face from the image cache (the large one announced), else the address
// book's photo, else the default picture.
TEST_F(CallView, TheAvatarComesFromTheRosterTheAddressBookOrTheDefault)
{
    platform::CurlImageCache cache;
    platform::ImageCache::setInstance(&cache);
    QImage face(8, 8, QImage::Format_ARGB32);
    face.fill(Qt::green);
    QImage large(16, 16, QImage::Format_ARGB32);
    large.fill(Qt::blue);
    cache.storeImage(face, QStringLiteral("http://127.0.0.1:1/face.png"));
    cache.storeImage(large, QStringLiteral("http://127.0.0.1:1/large.png"));
    QPixmap photo(10, 10);
    photo.fill(Qt::red);
    auto &l = CallPeerLookups::instance();
    l.rosterFriendByPhoneNum = [](const QString &n) -> FriendInfoPtr {
        if (n != u"13900000007")
            return nullptr;
        auto profile = std::make_shared<UserBaseInfo>();
        profile->setFaceUrl(QStringLiteral("http://127.0.0.1:1/face.png"));
        profile->setLarge(QStringLiteral("http://127.0.0.1:1/large.png"));
        auto info = std::make_shared<FriendInfo>();
        info->setUserBaseInfo(profile);
        return info;
    };
    l.bigImageByNumber = [photo](const QString &n) { return n == u"13900000008" ? photo : QPixmap(); };
    QObject context;
    QVariantList announced;
    platform::NotificationCenter::defaultCenter()->addObserver(&context,
        QStringLiteral("nfUserBaseInfo.large"),
        [&](const platform::Notification &n) { announced.append(n.object); });

    auto *mid = view->callingMidView();
    view->contactSetWithCallNumber(QStringLiteral("13900000009"));
    EXPECT_EQ(mid->headImage()->pixmap().cacheKey(),
        Image::imageNamed(QStringLiteral("contact_p2p_user_head.png")).cacheKey());
    view->contactSetWithCallNumber(QStringLiteral("13900000008"));
    EXPECT_EQ(mid->headImage()->pixmap().toImage(), photo.toImage());
    view->contactSetWithCallNumber(QStringLiteral("13900000007"));
    ASSERT_TRUE(testutil::waitUntil([&] { return mid->userBigImageHaveDownloaded(); }));
    EXPECT_TRUE(testutil::waitUntil([&] { return mid->headImage()->pixmap().size() == QSize(8, 8); }));
    EXPECT_EQ(announced, QVariantList { QStringLiteral("http://127.0.0.1:1/large.png") });
    platform::ImageCache::setInstance(nullptr);
}

// The call screen's pictures drawn ahead on a thread of their own at their shown sizes (the background, the ringing
// avatar and its glow) paint as their drawings scaled at paint did: a wrong size, pixel ratio or place
// would shift or blur them. A theme pack in use keeps its own pictures first.
TEST_F(CallView, PicturesDrawnAheadPaintAsTheDrawingsScaledAtPaint)
{
    CallingView::prefetchPictures();
    struct Case
    {
        const char *name;
        QSize points;
    };
    for (const Case &c : { Case { "dial_p2pCall_ip5_bg", QSize(320, 568) },
             Case { "contact_p2p_user_head.png", CallingMidView::kHeadSize },
             Case { "group_outer_glow.png", CallingMidView::kHeadGlowSize } }) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromLatin1(c.name);
        QPixmap ahead;
        ASSERT_TRUE(testutil::waitUntil([&] { return !(ahead = CallingView::sizedPicture(name, c.points, 1.0)).isNull(); }));
        EXPECT_EQ(ahead.size(), c.points);
        // Another size or pixel ratio is not served from it.
        EXPECT_TRUE(CallingView::sizedPicture(name, c.points / 2, 1.0).isNull());
        EXPECT_TRUE(CallingView::sizedPicture(name, c.points, 2.0).isNull());

        QImage scaled(c.points, QImage::Format_ARGB32_Premultiplied);
        scaled.fill(Qt::transparent);
        {
            QPainter painter(&scaled);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawPixmap(scaled.rect(), Image::builtinImageNamed(name));
        }
        const QImage drawn = ahead.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        qint64 difference = 0;
        for (int y = 0; y < drawn.height(); ++y) {
            for (int x = 0; x < drawn.width(); ++x) {
                const QRgb a = drawn.pixel(x, y), b = scaled.pixel(x, y);
                difference += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b))
                    + std::abs(qBlue(a) - qBlue(b)) + std::abs(qAlpha(a) - qAlpha(b));
            }
        }
        // Two smoothings of one drawing differ by a little at edges, never by a shift.
        EXPECT_LT(double(difference) / (4.0 * drawn.width() * drawn.height()), 4.0);
    }

    auto *user = UserInfoManager::sharedInstance();
    const QString theme = user->getThemePackID();
    user->saveThemePackID(QStringLiteral("7"));
    EXPECT_TRUE(CallingView::sizedPicture(QStringLiteral("dial_p2pCall_ip5_bg"), QSize(320, 568), 1.0).isNull());
    user->saveThemePackID(theme);
}

// The background is found once for the screen, not at every frame a pulse or a talk second repaints: a
// theme chosen meanwhile still reaches it, and so does the way back to the built-in one.
TEST_F(CallView, TheBackgroundFollowsAThemeChange)
{
    auto *user = UserInfoManager::sharedInstance();
    const QString theme = user->getThemePackID();
    // A point of the background that no band covers.
    const auto background = [&] { return view->grab().toImage().pixelColor(5, 362); };
    const QColor builtIn = background();
    const QString folder = user_caches_dir() + QStringLiteral("/ThemePack_71");
    ASSERT_TRUE(QDir().mkpath(folder));
    QImage red(320, 568, QImage::Format_RGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(folder + QStringLiteral("/dial_p2pCall_ip5_bg"), "PNG"));

    user->saveThemePackID(QStringLiteral("71"));
    platform::NotificationCenter::defaultCenter()->postNotification(QStringLiteral("nfThemePackChange004"));
    EXPECT_EQ(background(), QColor(Qt::red));

    user->saveThemePackID(theme.isEmpty() ? QStringLiteral("0") : theme);
    platform::NotificationCenter::defaultCenter()->postNotification(QStringLiteral("nfThemePackChange004"));
    EXPECT_EQ(background(), builtIn);
    QDir(folder).removeRecursively();
}
