/*
 * Shows a greeting overlay and runs it through a chain of timed steps. show() places the view,
 * then has the controller start the animation and the tune; each step moves one label and, when
 * finished, starts the next, and the last arms a closing timer. A tap and that timer both end in
 * stopAnimation(), which hides the view, stops the tune and resets the stored playing flag. Only
 * the timer goes on to closeCallHasRun(), where an overlay made by showOver() is deleted.
 */
#include "friends/FriendBirthdayTipsView.h"

#include <QMouseEvent>
#include <QPointer>

#include "platform/UserDefaults.h"
#include "ui/Image.h"
#include "ui/MainScreen.h"

namespace {

void writePlayingFlag(int value)
{
    auto *defaults = platform::UserDefaults::standard();
    defaults->setValue(QLatin1String(FriendBirthdayTipsView::kPlayingKey), value);
    defaults->synchronize();
}

// Moves position and size together: p = 0 gives a, p = 1 gives b, and a width going from 0 to 250
// is 125 at p = 0.5.
QRectF lerp(const QRectF &a, const QRectF &b, double p)
{
    return QRectF(a.x() + (b.x() - a.x()) * p, a.y() + (b.y() - a.y()) * p,
        a.width() + (b.width() - a.width()) * p, a.height() + (b.height() - a.height()) * p);
}

} // namespace

FriendBirthdayTipsViewController::~FriendBirthdayTipsViewController()
{
    // The frame callbacks hold plain pointers to this object and a label. The view's members are
    // destroyed before the QWidget base deletes its children, so the labels still exist at this
    // point.
    m_animation.cancel();
}

void FriendBirthdayTipsViewController::playAnimation(FriendBirthdayTipsView *view)
{
    step(view, 0);
}

// The five steps, each from the end of the one before: the cake overshoots, undershoots and settles,
// then the greeting overshoots and settles; 25 s later the overlay closes.
void FriendBirthdayTipsViewController::step(FriendBirthdayTipsView *view, int index)
{
    struct Step
    {
        bool cake;
        int delayMs;
        int durationMs;
        int dx, dw; // x offset from centred, extra width and height
    };
    static constexpr Step kSteps[] = {
        { true, 500, 400, -20, 50 },
        { true, 0, 300, 10, -20 },
        { true, 0, 200, 0, 0 },
        { false, 300, 800, -20, 50 },
        { false, 0, 300, 0, 0 },
    };
    if (index >= int(std::size(kSteps))) {
        // The overlay owns this controller, so the guard must be tested before anything of this
        // object is used.
        QPointer<FriendBirthdayTipsView> overlay(view);
        m_close.start(kCloseAfterMs, [this, overlay] {
            if (!overlay)
                return;
            stopAnimation(overlay);
            overlay->closeCallHasRun();
        });
        return;
    }
    const Step &s = kSteps[index];
    const qreal w = view->width();
    const qreal h = view->height();
    const QSizeF cake = view->cakeImage().deviceIndependentSize();
    const QSizeF text = view->textImage().deviceIndependentSize();
    // Greeting and cake form one stack, centred and then raised by 20. With h = 800, a cake 200
    // high and a text 100 high, the text sits at 230 and the cake right below it at 330.
    const qreal cakeTop = (h - cake.height() - text.height()) / 2 + text.height() - 20;
    const qreal textTop = (h - cake.height() - text.height()) / 2 - 20;
    const QSizeF size = s.cake ? cake : text;
    QLabel *target = s.cake ? view->cakeImgView() : view->textImgView();
    // The size grows from the top left corner, so dx shifts it back. A 200 wide cake in a 400 wide
    // view settles at 100 to 300; the first step (-20, 50) takes it to 80 to 330.
    const QRectF to(
        (w - size.width()) / 2 + s.dx, s.cake ? cakeTop : textTop, size.width() + s.dw, size.height() + s.dw);
    const auto run = [this, view, index, target, to, duration = s.durationMs] {
        // Read when the step really starts, after its delay, so the movement continues from where
        // the label then is.
        const QRectF from = target->geometry();
        m_animation.start(
            duration, [target, from, to](double p) { target->setGeometry(lerp(from, to, p).toRect()); },
            [this, view, index] { step(view, index + 1); });
    };
    if (s.delayMs > 0)
        m_delay.start(s.delayMs, run);
    else
        run();
}

// Neither the steps nor the closing timer are cancelled here. Cancelling them would also drop the
// call that deletes an overlay made by showOver().
void FriendBirthdayTipsViewController::stopAnimation(FriendBirthdayTipsView *view)
{
    view->hide();
    stopMusic();
}

void FriendBirthdayTipsViewController::playMusic()
{
    const QString path = platform::soundResourcePath(QStringLiteral("birthdayMusic"), QStringLiteral("mp3"));
    // Id 0 stands for no sound; stopMusic() then has nothing to stop.
    m_player = path.isEmpty() ? 0 : platform::SoundPlayer::instance()->play(path, 0, 1.0f);
}

void FriendBirthdayTipsViewController::stopMusic()
{
    auto *sounds = platform::SoundPlayer::instance();
    if (m_player != 0 && sounds->isPlaying(m_player)) {
        sounds->stop(m_player);
        m_player = 0;
    }
    // Written even when no tune was playing, so a missing sound file cannot leave the flag at 1.
    writePlayingFlag(0);
}

FriendBirthdayTipsView::FriendBirthdayTipsView(const QRect &frame)
{
    setGeometry(frame);
    m_background = new QLabel(this);
    m_background->setGeometry(rect());
    m_background->setScaledContents(true);
    m_background->setPixmap(Image::imageNamed(QStringLiteral("public_birthdayTip_Bg.png")));
    m_textImgView = new QLabel(this);
    m_textImgView->setScaledContents(true);
    // Created after the greeting's label, so the cake is drawn on top where they overlap. Scaled
    // contents make the picture follow the animated geometry.
    m_cakeImgView = new QLabel(this);
    m_cakeImgView->setScaledContents(true);
    m_cakeImage = Image::imageNamed(QStringLiteral("public_birthdayCake"));
    m_textImage = Image::imageNamed(QStringLiteral("public_birthdayText"));
    m_cakeImgView->setPixmap(m_cakeImage);
    m_textImgView->setPixmap(m_textImage);
    const qreal ch = m_cakeImage.deviceIndependentSize().height();
    const qreal th = m_textImage.deviceIndependentSize().height();
    // Both labels start with no size: the cake at the middle of the bottom edge, the greeting 130
    // below its resting place, so both grow while rising.
    m_cakeImgView->setGeometry(width() / 2, height(), 0, 0);
    m_textImgView->setGeometry(width() / 2, qRound((height() - ch - th) / 2 + 110), 0, 0);
    m_controller = std::make_unique<FriendBirthdayTipsViewController>();
    m_delegate = m_controller.get();
}

FriendBirthdayTipsView::~FriendBirthdayTipsView() = default;

void FriendBirthdayTipsView::show(QWidget *host)
{
    if (!host)
        host = MainScreen::keyWindow();
    if (host) {
        // setParent() hides a widget, so showing it has to come afterwards.
        setParent(host);
        setGeometry(QRect(QPoint(0, 0), size()));
    }
    // Qualified because this class's own show() hides the base one; a plain show() would call
    // itself again.
    QWidget::show();
    raise();
    m_delegate->playAnimation(this);
    m_delegate->playMusic();
}

void FriendBirthdayTipsView::closeCallHasRun()
{
    // The controller is inside the call that got here: the overlay goes on the next turn.
    if (m_deleteWhenDone)
        deleteLater();
}

void FriendBirthdayTipsView::onTapView()
{
    m_delegate->stopAnimation(this);
}

void FriendBirthdayTipsView::mousePressEvent(QMouseEvent *event)
{
    // Accepting keeps the press from passing on to the host underneath.
    event->accept();
}

void FriendBirthdayTipsView::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    onTapView();
}

void FriendBirthdayTipsView::clearPlayingFlagAtStart()
{
    writePlayingFlag(0);
}

FriendBirthdayTipsView *FriendBirthdayTipsView::showOver(QWidget *host)
{
    if (!host)
        host = MainScreen::keyWindow();
    const QRect bounds
        = host ? QRect(QPoint(0, 0), host->size()) : QRect(0, 0, MainScreen::kWidth, MainScreen::kHeight);
    auto *overlay = new FriendBirthdayTipsView(bounds);
    overlay->show(host);
    // From here the overlay owns itself: the returned pointer goes stale some time after the
    // closing timer has run, so a caller that keeps it needs a QPointer.
    overlay->m_deleteWhenDone = true;
    return overlay;
}
