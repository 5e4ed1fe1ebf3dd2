#pragma once

#include <QList>
#include <QObject>
#include <QPixmap>

#include "platform/TimerSource.h"

class QLabel;

// Cycles a list of pictures on an image view, on the process timer source, a given number of times
// through the list. It lives as a child of the view, so it ends with the view; starting another one
// on the same view replaces it.
class ImageFrameAnimation : public QObject
{
    Q_OBJECT
public:
    // cycleMs is the time for one pass through all frames.
    static ImageFrameAnimation *start(
        QLabel *view, const QList<QPixmap> &frames, int cycleMs, qint64 repeatCount);
    static void stop(QLabel *view);
    // The animation running on the view, or null.
    static ImageFrameAnimation *of(QLabel *view);

    int currentFrame() const { return m_frame; }

private:
    ImageFrameAnimation(QLabel *view, const QList<QPixmap> &frames, int frameMs, qint64 repeatCount);
    void show(int frame);
    void step();

    QLabel *m_view;
    QList<QPixmap> m_frames;
    int m_frameMs;
    qint64 m_framesLeft;
    int m_frame = 0;
    platform::CancellableTimer m_timer;
};
