#include "dialer/SaveMoneyAnimaView.h"

#include <QFont>
#include <QLabel>
#include <QPalette>
#include <QPointer>

#include <cmath>

#include "calls/SoundPlay.h"
#include "ui/Image.h"

namespace {

constexpr int kFrameStepMs = 30;

std::function<void(const QString &, const QString &)> &testSoundPlayer()
{
    static std::function<void(const QString &, const QString &)> player;
    return player;
}

// Runs fn after ms on the app's timers unless the view has gone by then.
void later(QObject *view, std::int64_t ms, std::function<void()> fn)
{
    platform::TimerSource::instance()->start(ms, [view = QPointer<QObject>(view), fn = std::move(fn)] {
        if (view)
            fn();
    });
}

QLabel *makeLabel(QWidget *parent, const QRect &frame, const QColor &colour)
{
    auto *label = new QLabel(parent);
    label->setGeometry(frame);
    label->setAlignment(Qt::AlignCenter);
    QFont font = label->font();
    font.setPixelSize(12);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("background: transparent; color: %1;").arg(colour.name()));
    return label;
}

} // namespace

SaveMoneyAnimaView::SaveMoneyAnimaView(int minutes, double money, QWidget *parent)
    : QWidget(parent)
    , m_min(minutes)
    , m_savemoney(money)
{
    setObjectName(QStringLiteral("SaveMoneyAnimaView"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // A child is clipped to its parent, so the view spans the sign around x 160 of its parent rather
    // than starting there; the sign looks the same.
    setGeometry(160 - kWidth / 2, 0, kWidth, kHeight);

    const QPixmap bg = Image::builtinImageNamed(QStringLiteral("dial_saveMoney_bg"));
    const QSize bgSize = bg.isNull() ? QSize(kWidth, kHeight) : bg.deviceIndependentSize().toSize();
    auto *sign = new QLabel(this);
    sign->setObjectName(QStringLiteral("bgImg"));
    sign->setPixmap(bg);
    sign->setScaledContents(true);
    sign->resize(bgSize);
    m_bgImg = sign;

    const QPixmap pig = Image::builtinImageNamed(QStringLiteral("dial_saveMoney_pig"));
    m_pig = new QLabel(m_bgImg);
    m_pig->setObjectName(QStringLiteral("pig"));
    m_pig->setPixmap(pig);
    m_pig->setGeometry(QRect(QPoint(68, -19), pig.deviceIndependentSize().toSize()));

    m_timeLabel = makeLabel(m_bgImg, QRect(5, 125, 194, 12), QColor(160, 95, 17));
    m_timeLabel->setObjectName(QStringLiteral("timeLabel"));
    m_moneyLabel = makeLabel(m_bgImg, QRect(134, 125, 40, 12), QColor(255, 102, 0));
    m_moneyLabel->setObjectName(QStringLiteral("moneyLabel"));

    for (int i = 1; i <= kCoinFrames; ++i)
        m_frames.append(Image::builtinImageNamed(QStringLiteral("dial_saveMoney_%1").arg(i)));
    m_anima = new QLabel(m_bgImg);
    m_anima->setObjectName(QStringLiteral("anima"));
    m_anima->setGeometry(68, -6, 69, 70);
    m_anima->setScaledContents(true);
    placeSign();
}

SaveMoneyAnimaView::~SaveMoneyAnimaView()
{
    if (m_sound && !testSoundPlayer())
        SoundPlay::sharedInstance()->stopSound(m_sound);
}

QString SaveMoneyAnimaView::timeText(int minutes)
{
    // The ten blanks leave room for the money laid over them.
    return QStringLiteral("免费通话%1分钟，节省约          话费").arg(minutes);
}

QString SaveMoneyAnimaView::moneyText(double money)
{
    return QStringLiteral("%1元 ").arg(money, 0, 'f', 1);
}

void SaveMoneyAnimaView::setSoundPlayerForTesting(
    std::function<void(const QString &, const QString &)> player)
{
    testSoundPlayer() = std::move(player);
}

void SaveMoneyAnimaView::placeSign()
{
    // The sign is centred on the view's middle column at m_centreY.
    const QSize size = m_bgImg->size();
    m_bgImg->move(kWidth / 2 - size.width() / 2, int(std::lround(m_centreY - size.height() / 2.0)));
}

void SaveMoneyAnimaView::playAnima()
{
    m_timeLabel->setText(timeText(m_min));
    // How wide the line is depends on the font at hand; a label narrower than it cuts both ends. It
    // grows about its centre, so the centred text stays where it was and the blanks under the money.
    if (const int grow = m_timeLabel->sizeHint().width() - m_timeLabel->width(); grow > 0)
        m_timeLabel->setGeometry(m_timeLabel->geometry().adjusted(-(grow / 2), 0, grow - grow / 2, 0));
    m_moneyLabel->setText(moneyText(m_savemoney));
    if (m_min > 9)
        m_moneyLabel->move(136, m_moneyLabel->y());
    show();
    raise();
    later(this, kMusicMs, [this] { playMoneyMusic(); });
    later(this, kStartMs, [this] {
        slide(kShownCentreY, kSlideDownMs, [this] {
            showCoinFrame(1);
            later(this, kStayMs, [this] {
                slide(kHiddenCentreY, kSlideUpMs, [this] {
                    hide();
                    deleteLater();
                });
            });
        });
    });
}

void SaveMoneyAnimaView::slide(double to, int durationMs, std::function<void()> done)
{
    const double from = m_centreY;
    const std::int64_t start = platform::TimerSource::instance()->nowMs();
    // One slide at a time: each step schedules the next until the sign has arrived.
    m_slideStep = [this, from, to, start, durationMs, done = std::move(done)] {
        const std::int64_t elapsed = platform::TimerSource::instance()->nowMs() - start;
        const double t = std::min(1.0, double(elapsed) / durationMs);
        m_centreY = from + (to - from) * t;
        placeSign();
        if (t >= 1.0) {
            const auto finished = done;
            finished();
            return;
        }
        later(this, std::min<std::int64_t>(kFrameStepMs, durationMs - elapsed), [this] { m_slideStep(); });
    };
    m_slideStep();
}

void SaveMoneyAnimaView::showCoinFrame(int frame)
{
    m_coinFrame = frame;
    m_anima->setPixmap(m_frames.value(frame - 1));
    if (frame < kCoinFrames)
        later(this, kCoinsMs / kCoinFrames, [this, frame] { showCoinFrame(frame + 1); });
}

void SaveMoneyAnimaView::playMoneyMusic()
{
    if (const auto &player = testSoundPlayer()) {
        player(QStringLiteral("moneyFallDown"), QStringLiteral("wav"));
        return;
    }
    m_sound = SoundPlay::sharedInstance()->playResource(
        QStringLiteral("moneyFallDown"), QStringLiteral("wav"), 1.0f);
}
