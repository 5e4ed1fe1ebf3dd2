#pragma once

#include <QLabel>
#include <QPixmap>
#include <QWidget>

#include <memory>

#include "platform/SoundPlayer.h"
#include "platform/TimerSource.h"
#include "ui/FrameAnimation.h"

class FriendBirthdayTipsView;

class FriendBirthdayTipsViewDelegate
{
public:
    virtual ~FriendBirthdayTipsViewDelegate() = default;
    virtual void playAnimation(FriendBirthdayTipsView *view) = 0;
    virtual void stopAnimation(FriendBirthdayTipsView *view) = 0;
    virtual void playMusic() = 0;
    virtual void stopMusic() = 0;
};

// Drives the overlay: the cake springs up, the greeting springs in above it, the tune plays once; 25 s
// after the greeting has settled the overlay closes by itself.
class FriendBirthdayTipsViewController : public FriendBirthdayTipsViewDelegate
{
public:
    // From show to the greeting settled: 0.5 + 0.4 + 0.3 + 0.2, then 0.3 + 0.8 + 0.3 s.
    static constexpr int kAnimationMs = 2800;
    static constexpr int kCloseAfterMs = 25000;

    ~FriendBirthdayTipsViewController() override;

    void playAnimation(FriendBirthdayTipsView *view) override;
    void stopAnimation(FriendBirthdayTipsView *view) override;
    void playMusic() override;
    void stopMusic() override;

    platform::SoundPlayer::SoundId player() const { return m_player; }

private:
    void step(FriendBirthdayTipsView *view, int index);

    platform::SoundPlayer::SoundId m_player = 0;
    platform::CancellableTimer m_delay;
    platform::CancellableTimer m_close;
    FrameAnimation m_animation;
};

// The full-screen birthday greeting over the whole window (the tab bar too). A tap anywhere closes it.
// Callers set "BirthdayIsPlaying" to 1 before they create it; it goes back to 0 when it closes.
class FriendBirthdayTipsView : public QWidget
{
    Q_OBJECT
public:
    static constexpr const char *kPlayingKey = "BirthdayIsPlaying";

    // frame: the screen's bounds.
    explicit FriendBirthdayTipsView(const QRect &frame);
    ~FriendBirthdayTipsView() override;

    // Lays the overlay over host (the key window when none), then starts the animation and the tune.
    void show(QWidget *host = nullptr);
    void onTapView();
    // The controller's delayed close has run: an overlay made by showOver() goes now.
    void closeCallHasRun();
    bool deletesWhenDone() const { return m_deleteWhenDone; }

    QLabel *cakeImgView() const { return m_cakeImgView; }
    QLabel *textImgView() const { return m_textImgView; }
    QPixmap cakeImage() const { return m_cakeImage; }
    QPixmap textImage() const { return m_textImage; }
    FriendBirthdayTipsViewDelegate *delegate() const { return m_delegate; }

    // The overlay's own flag cannot outlive the process that showed it: a flag left at 1 by a process
    // that ended with the overlay up would keep every later greeting away. Run once at start.
    static void clearPlayingFlagAtStart();
    // What the app's greeting triggers do after setting the flag: a new overlay over host, shown; it
    // deletes itself after it has closed.
    static FriendBirthdayTipsView *showOver(QWidget *host);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QPixmap m_cakeImage;
    QPixmap m_textImage;
    QLabel *m_background = nullptr;
    QLabel *m_cakeImgView = nullptr;
    QLabel *m_textImgView = nullptr;
    std::unique_ptr<FriendBirthdayTipsViewController> m_controller;
    FriendBirthdayTipsViewDelegate *m_delegate = nullptr;
    bool m_deleteWhenDone = false;
};
