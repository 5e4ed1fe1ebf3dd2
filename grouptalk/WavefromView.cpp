/*
 * Polls the recorded call volume on a self-renewing timer, turns each level into a bar rectangle
 * and repaints. Painting uses only the stored rectangle, so the level is never read from the paint
 * event.
 */
#include "grouptalk/WavefromView.h"

#include <QLinearGradient>
#include <QPainter>

#include "sip/CPjsua.h"
#include "ui/Image.h"

WavefromView::WavefromView(QWidget *parent)
    : QWidget(parent)
{
    setGeometry(0, 0, 320, 82);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
    m_barFrame = QRectF(0, kBaseline, width(), 1);
    m_micPicture = Image::imageNamed(QStringLiteral("group_call_foot_noGrapMic.png"));
}

WavefromView::~WavefromView()
{
    stopDisplay();
}

void WavefromView::startDisplay()
{
    // A repeated start leaves the running chain of ticks alone.
    if (!m_timerForPitch.isActive())
        schedule();
}

void WavefromView::stopDisplay()
{
    m_queue.clear();
    m_timerForPitch.cancel();
}

void WavefromView::schedule()
{
    // Each tick arms the next one, so cancelling the pending tick ends the polling.
    m_timerForPitch.start(kPollMs, [this] {
        levelTimerCallback();
        schedule();
    });
}

void WavefromView::setHiddenWave(bool hidden)
{
    // Polling goes on while hidden, so showing the wave again draws the latest level at once.
    m_waveHidden = hidden;
    update();
}

QRectF WavefromView::barFrameFor(float linear, qreal width)
{
    if (linear > 0.5f)
        return QRectF(0, 0, width, kBaseline);
    if (linear < 0.1f)
        return QRectF(0, kBaseline, width, 0);
    // Worked in double, kept as float, as the bar's layer stores it; between about 0.435 and 0.5 the
    // bar reaches above the picture.
    const float h = float(double(linear) * kBaseline * 2.3);
    // A level of 0.2 gives a height of 11.96 and a top at 14.04; the bottom stays at 26.
    return QRectF(0, kBaseline - h, width, h);
}

void WavefromView::levelTimerCallback()
{
    CPjsua *agent = CPjsua::existingInstance();
    // Without an agent the level is 0, which yields an empty bar.
    m_linear = agent ? agent->getCurrentCallRecordVolume() : 0.0f;
    m_barFrame = barFrameFor(m_linear, width());
    update();
}

void WavefromView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (!m_waveHidden && m_barFrame.height() > 0) {
        QLinearGradient gradient(m_barFrame.topLeft(), m_barFrame.bottomLeft());
        gradient.setColorAt(0, QColor::fromRgbF(24 / 255.0, 61 / 255.0, 86 / 255.0, 0.8));
        gradient.setColorAt(1, QColor::fromRgbF(19 / 255.0, 140 / 255.0, 190 / 255.0, 1));
        painter.fillRect(m_barFrame, gradient);
    }
    // Drawn last so the picture lies over the bar.
    if (!m_micPicture.isNull())
        painter.drawPixmap(QPointF(0, 0), m_micPicture);
}
