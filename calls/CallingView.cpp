#include "calls/CallingView.h"

#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>

#include <memory>
#include <vector>

#include "calls/VibratePlayManager.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"
#include "ui/Image.h"
#include "ui/MainScreen.h"

namespace {

// The first call's screen drew its pictures on the GUI thread: a dozen drawings, and on every paint the
// background's drawing at twice its size scaled down smoothly. At the first call that came to 50-120 ms
// of the GUI thread, and several times that while the media library loads (Qt's painter hands large
// fills and scalings to pool threads, and a thread made during that load waits for its end). So the
// pictures are drawn on workers before the first call, and the background once at the window's own size.
const char *const kPictures[] = { "dial_p2pCall_top.png", "group_outer_glow.png", "contact_p2p_user_head.png",
    "dial_p2pCall_btn_hangUp_n.png", "dial_p2pCall_btn_hangUp_h.png", "dial_p2pCall_btn_refuse_n.png",
    "dial_p2pCall_btn_refuse_h.png", "dial_p2pCall_btn_aceept_n.png", "dial_p2pCall_btn_aceept_h.png",
    "dial_p2pCall_groupChat_n.png", "dial_p2pCall_groupChat_h.png", "dial_p2pCall_groupChat_nosup.png",
    "dial_p2pCall_silent_n.png", "dial_p2pCall_silent_h.png", "dial_p2pCall_hand_free_n.png",
    "dial_p2pCall_hand_free_h.png", "dial_p2pCall_signal5.png" };
// Drawn once at the size they are shown at: the tall background (the window) and the ringing avatar
// with its glow, which breathe by a tenth and a fifth of that size on every animation frame.
struct SizedDrawing
{
    QString stem;
    QSize points;
};
const SizedDrawing kSizedDrawings[] = { { QStringLiteral("dial_p2pCall_ip5_bg"), QSize(MainScreen::kWidth, MainScreen::kHeight) },
    { QStringLiteral("contact_p2p_user_head"), CallingMidView::kHeadSize },
    { QStringLiteral("group_outer_glow"), CallingMidView::kHeadGlowSize } };

// What a call screen shows where its background picture shows nothing.
constexpr QColor kBackgroundFill(40, 44, 52);

// A drawing at one size in device pixels, painted without scaling where it fits. GUI thread.
struct SizedPicture
{
    QString stem;
    QPixmap pixmap;
};

std::vector<SizedPicture> &sizedPictures()
{
    static std::vector<SizedPicture> kept;
    return kept;
}

// Counts the changes of the drawings made ahead, which a background found before its drawing arrived
// looks at.
unsigned &sizedPicturesVersion()
{
    static unsigned version = 0;
    return version;
}

QSize screenSizeFor(const QWidget *parent, const QSize &screen)
{
    if (screen.isValid())
        return screen;
    return parent ? parent->size() : QSize(MainScreen::kWidth, MainScreen::kHeight);
}

} // namespace

CallBackground::CallBackground(QWidget *owner, QString imageName)
    : m_name(std::move(imageName))
{
    platform::NotificationCenter::defaultCenter()->addObserver(
        owner, QStringLiteral("nfThemePackChange004"), [this, owner](const platform::Notification &) {
            m_found = false;
            owner->update();
        });
}

void CallBackground::draw(QPainter &painter, const QRect &rect)
{
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatio() : 1.0;
    if (!m_found || m_size != rect.size() || !qFuzzyCompare(m_ratio, ratio)
        || (!m_sized && m_aheadVersion != sizedPicturesVersion())) {
        m_found = true;
        m_size = rect.size();
        m_ratio = ratio;
        m_aheadVersion = sizedPicturesVersion();
        m_picture = CallingView::sizedPicture(m_name, rect.size(), ratio);
        m_sized = !m_picture.isNull();
        if (!m_sized)
            m_picture = Image::imageNamed(m_name);
    }
    if (m_sized) {
        painter.drawPixmap(rect.topLeft(), m_picture);
        return;
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (m_picture.isNull())
        painter.fillRect(rect, kBackgroundFill);
    else
        painter.drawPixmap(rect, m_picture);
}

CallingView::CallingView(QWidget *parent, const QSize &screen)
    : CallingBaseView(parent)
    // The tall phone screen; shorter windows take the compact layout.
    , m_background(this,
          screenSizeFor(parent, screen).height() >= MainScreen::kHeight
              ? QStringLiteral("dial_p2pCall_ip5_bg")
              : QStringLiteral("dial_p2pCall_ip4_bg"))
{
    const QSize size = screenSizeFor(parent, screen);
    resize(size);
    const int w = size.width();
    const int hs = size.height();
    const bool tall = hs >= MainScreen::kHeight;
    // The view paints every pixel of its rect (a dark fill under a picture with see-through parts), so
    // nothing under it is painted first for a frame of the pulse or a talk second.
    setAttribute(Qt::WA_OpaquePaintEvent);

    m_callingHeadView = new CallingHeadView(this);
    m_callingHeadView->setGeometry(0, 0, w, 85);
    m_callingMidView = new CallingMidView(this);
    m_callingMidView->setGeometry(0, 80, w, 271);
    m_callingMidView->delegate = this;
    m_callingOperateView = new CallingOperateView(this);
    m_callingOperateView->setGeometry(0, tall ? 374 : 286, w, 100);
    m_callingFootView = new CallingFootView(this);
    m_callingFootView->setGeometry(0, tall ? hs - 86 : 394, w, 76);
    m_callingFootView->delegate = this;
}

QPixmap CallingView::sizedPicture(const QString &name, const QSize &points, qreal ratio)
{
    // A theme's own pictures come first; the sized ones are the built-in drawings.
    if (Image::themePackInUse())
        return QPixmap();
    const QString stem = name.section(u'.', 0, 0);
    for (const SizedPicture &sized : sizedPictures()) {
        if (sized.stem == stem && sized.pixmap.deviceIndependentSize() == QSizeF(points)
            && qFuzzyCompare(sized.pixmap.devicePixelRatio(), ratio))
            return sized.pixmap;
    }
    return QPixmap();
}

qreal CallingView::screenRatio()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->devicePixelRatio() : 1.0;
}

void CallingView::prefetchPictures()
{
    // On a thread of its own that ends once they are drawn: the buttons' captions load the bold Chinese
    // face into the drawing thread's own font cache (some 6 MiB of font files read), which a pool worker
    // would hold until it expires, half a minute later; an ended thread gives it back at once.
    auto queue = std::make_unique<platform::SerialQueue>(QStringLiteral("voxlin.callpictures"));
    QStringList names;
    for (const char *name : kPictures)
        names << QString::fromLatin1(name);
    Image::prefetchBuiltinImages(names, *queue);
    const qreal ratio = screenRatio();
    for (const SizedDrawing &drawing : kSizedDrawings) {
        const QSize pixels = (QSizeF(drawing.points) * ratio).toSize();
        queue->async([stem = drawing.stem, pixels, ratio] {
            QImage image = Image::builtinImageScaled(stem + QStringLiteral(".svg"), pixels);
            if (image.size() != pixels)
                return; // a drawing of another shape is scaled at paint, as before
            image.setDevicePixelRatio(ratio);
            platform::dispatch_main_async([stem, image] {
                std::erase_if(sizedPictures(), [&](const SizedPicture &p) { return p.stem == stem; });
                sizedPictures().push_back({ stem, QPixmap::fromImage(image) });
                ++sizedPicturesVersion();
            });
        });
    }
    platform::SerialQueue::retire(std::move(queue));
}

void CallingView::resetForTesting()
{
    sizedPictures().clear();
    ++sizedPicturesVersion();
}

void CallingView::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    // Under a background picture with see-through parts, the dark of a missing one rather than what the
    // window held there before.
    painter.fillRect(event->rect(), kBackgroundFill);
    m_background.draw(painter, rect());
}

void CallingView::initModeUIWithCallDir(int dir)
{
    m_callDir = dir;
    m_callingOperateView->initModeWithCallDir(dir);
    m_callingFootView->initModeWithCallDir(dir);
    if (dir == 2)
        m_callingMidView->beginHeadAnimating();
}

void CallingView::contactSetWithCallNumber(const QString &number)
{
    m_callNumber = number;
    m_callingHeadView->contactSetting(number);
    m_callingMidView->contactHeadSet(number);
}

void CallingView::showCallingUI()
{
    m_callingFootView->showCallingUI();
    m_callingOperateView->showCallingUI();
}

void CallingView::peerAccept()
{
    m_callingMidView->midViewPeerAccept();
    m_callingOperateView->operateViewPeerAccept();
}

void CallingView::peerStop()
{
    m_callingMidView->stopSecondTimer();
    m_callingFootView->forbidEndButton();
    VibratePlayManager::sharedInstance()->stopVibrate();
}

void CallingView::callingFootViewEndAction(CallingFootView *, QWidget *control)
{
    if (delegate)
        delegate->callingViewEndAction(this, control);
}

void CallingView::callingFootViewRefuseAction(CallingFootView *, QWidget *control)
{
    if (delegate)
        delegate->callingViewRefuseAction(this, control);
}

void CallingView::callingFootViewAcceptAction(CallingFootView *, QWidget *control)
{
    if (delegate)
        delegate->callingViewAcceptAction(this, control);
}

void CallingView::callingMidTapAction(CallingMidView *, QWidget *control)
{
    if (delegate)
        delegate->callingViewTapHeadAction(this, control);
}
