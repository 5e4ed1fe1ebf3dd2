#include "grouptalk/ChatMicView.h"

#include <QPointer>

#include <iterator>

#include "calls/CallControl.h"
#include "calls/SoundPlay.h"
#include "platform/Dispatch.h"
#include "platform/TimerSource.h"
#include "ui/Image.h"

namespace {

QPointer<ChatMicView> g_liveMicViews;

constexpr const char *kLampImages[4]
    = { "group_call_gray.png", "group_call_yellow.png", "group_call_green.png", "group_call_red.png" };

} // namespace

ChatMicView::ChatMicView(const QRect &frame, QWidget *parent)
    : QWidget(parent)
{
    g_liveMicViews = this;
    setGeometry(frame);
    m_roundNormalImage = Image::imageNamed(QStringLiteral("group_call_foot_mic_n.png"));
    m_roundHighImage = Image::imageNamed(QStringLiteral("group_call_foot_mic_h.png"));
    m_roundImageView = new QLabel(this);
    m_roundImageView->setGeometry(rect());
    m_roundImageView->setScaledContents(true);
    m_roundImageView->setPixmap(m_roundNormalImage);
    for (int i = 0; i < 4; ++i) {
        const QPixmap lamp = Image::imageNamed(QLatin1String(kLampImages[i]));
        m_lamps[i] = new QLabel(this);
        m_lamps[i]->setPixmap(lamp);
        m_lamps[i]->resize(lamp.isNull() ? QSize(12, 12) : lamp.size());
        m_lamps[i]->move(width() / 2 - m_lamps[i]->width() / 2, 20 - m_lamps[i]->height() / 2);
    }
    showLamp(0);
}

ChatMicView::~ChatMicView()
{
    if (g_liveMicViews == this)
        g_liveMicViews = nullptr;
}

ChatMicView *ChatMicView::sharedInstance()
{
    return g_liveMicViews;
}

void ChatMicView::showLamp(int index)
{
    for (int i = 0; i < 4; ++i)
        m_lamps[i]->setVisible(i == index);
}

int ChatMicView::shownLamp() const
{
    for (int i = 0; i < 4; ++i) {
        if (!m_lamps[i]->isHidden())
            return i;
    }
    return -1;
}

void ChatMicView::setMicStatus(int status)
{
    if (!m_isGabMic) {
        showLamp(0);
        return;
    }
    // The lamps are kept in status order: grey, yellow, green, red.
    if (status >= 0 && status <= 3)
        showLamp(status);
}

void ChatMicView::touchDown()
{
    m_roundImageView->setPixmap(m_roundHighImage);
    playMicSoundByType(SoundPress);
    m_isGabMic = true;
    setMicStatus(1);
    const std::int64_t now = platform::TimerSource::instance()->nowMs();
    if (m_preHandfreeMs && now - *m_preHandfreeMs < kGrabGuardMs)
        return;
    m_preHandfreeMs = now;
    // The conference engine answers on the GUI thread: asked here, the ask and the give-back reach it
    // in the order the button was pressed and let go (a give-back overtaking its ask left it held).
    confGrabMic(0);
}

void ChatMicView::touchUp()
{
    m_roundImageView->setPixmap(m_roundNormalImage);
    playMicSoundByType(SoundUp);
    m_isGabMic = false;
    setMicStatus(0);
    confReleaseMic();
}

QString ChatMicView::soundNameForType(int type)
{
    static const char *const kNames[]
        = { "talkroom_press", "talkroom_up", "talkroom_begin", "talkroom_sasasa", "talkroom_othersbegin" };
    return type >= 0 && type < int(std::size(kNames)) ? QLatin1String(kNames[type]) : QString();
}

// The app's sound player lives on the GUI thread, so the sounds are played there rather than on a
// queue of the button's own.
void ChatMicView::playMicSoundByType(int type)
{
    const QString name = soundNameForType(type);
    if (name.isEmpty() || !g_liveMicViews)
        return;
    platform::dispatch_main_async([name] {
        if (g_liveMicViews)
            SoundPlay::sharedInstance()->playPreviewSoundWithSoundName(name);
    });
}

void ChatMicView::mousePressEvent(QMouseEvent *)
{
    touchDown();
}

void ChatMicView::mouseReleaseEvent(QMouseEvent *)
{
    touchUp();
}
