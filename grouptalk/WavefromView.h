#pragma once

#include <QPixmap>
#include <QRectF>
#include <QWidget>

#include "grouptalk/GroupCallSession.h"
#include "platform/TimerSource.h"

// The foot bar's microphone level: twenty times a second it reads the level of the last captured
// voice frame and raises or lowers a bar behind the microphone picture. The bar grows upwards from
// the picture's lower edge; a level under 0.1 shows none.
class WavefromView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kPollMs = 50;
    static constexpr qreal kBaseline = 26;

    explicit WavefromView(QWidget *parent = nullptr);
    ~WavefromView() override;

    void startDisplay();
    void stopDisplay();
    void setHiddenWave(bool hidden);
    bool isWaveHidden() const { return m_waveHidden; }
    bool isPolling() const { return m_timerForPitch.isActive(); }

    float linear() const { return m_linear; }
    void setLinear(float linear) { m_linear = linear; }
    double firstTimestamp() const { return m_firstTimestamp; }
    void setFirstTimestamp(double timestamp) { m_firstTimestamp = timestamp; }

    // The window of levels for a wave drawing; nothing fills it yet.
    const NSQueue &queue() const { return m_queue; }
    // The level bar's frame in this view.
    QRectF barFrame() const { return m_barFrame; }
    // The bar for a level, in a view of the given width.
    static QRectF barFrameFor(float linear, qreal width);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void levelTimerCallback();
    void schedule();

    QPixmap m_micPicture;
    QRectF m_barFrame;
    platform::CancellableTimer m_timerForPitch;
    NSQueue m_queue;
    float m_linear = 0;
    bool m_waveHidden = false;
    double m_firstTimestamp = 0;
};
