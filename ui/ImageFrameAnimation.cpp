/*
 * Steps a label through its pixmaps by arming a timer again after each frame until the count runs
 * out. The animation is a named direct child of the label, and that child is the only record of
 * it, which of() looks up. After the last step the object stays, with the last frame showing,
 * until stop(), a new start() or the end of the label.
 */
#include "ui/ImageFrameAnimation.h"

#include <QLabel>

#include <algorithm>
#include <limits>

namespace {

const char kObjectName[] = "imageFrameAnimation";

} // namespace

ImageFrameAnimation *ImageFrameAnimation::of(QLabel *view)
{
    return view
        ? view->findChild<ImageFrameAnimation *>(QLatin1String(kObjectName), Qt::FindDirectChildrenOnly)
        : nullptr;
}

void ImageFrameAnimation::stop(QLabel *view)
{
    delete of(view);
}

ImageFrameAnimation *ImageFrameAnimation::start(
    QLabel *view, const QList<QPixmap> &frames, int cycleMs, qint64 repeatCount)
{
    if (!view || frames.isEmpty())
        return nullptr;
    stop(view);
    // 1000 ms over 3 frames gives 333 ms each; a cycle shorter than the frame count still gets 1
    // ms.
    const int frameMs = std::max<int>(1, cycleMs / int(frames.size()));
    return new ImageFrameAnimation(view, frames, frameMs, repeatCount);
}

ImageFrameAnimation::ImageFrameAnimation(
    QLabel *view, const QList<QPixmap> &frames, int frameMs, qint64 repeatCount)
    : QObject(view)
    , m_view(view)
    , m_frames(frames)
    , m_frameMs(frameMs)
{
    setObjectName(QLatin1String(kObjectName));
    // Frames still to show after the first; saturates, so a count meant as "forever" stays that way.
    const qint64 total = repeatCount > std::numeric_limits<qint64>::max() / frames.size()
        ? std::numeric_limits<qint64>::max()
        : std::max<qint64>(1, repeatCount) * frames.size();
    // 3 frames repeated twice make 6, and show(0) below uses one, so 5 steps are left. A repeat
    // count of zero or less plays one pass.
    m_framesLeft = total - 1;
    show(0);
    if (m_framesLeft > 0)
        m_timer.start(m_frameMs, [this] { step(); });
}

void ImageFrameAnimation::show(int frame)
{
    m_frame = frame;
    m_view->setPixmap(m_frames.at(frame));
}

void ImageFrameAnimation::step()
{
    show((m_frame + 1) % int(m_frames.size()));
    if (--m_framesLeft > 0)
        m_timer.start(m_frameMs, [this] { step(); });
}
