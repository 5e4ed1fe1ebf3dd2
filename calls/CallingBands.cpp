/*
 * Draws and runs the bands of the two-party call screen: the name and signal band, the avatar and
 * status band, the row of operation buttons and the hang-up or answer buttons. Taps on the avatar
 * and the foot buttons go to each band's delegate, while the operation buttons act directly on the
 * SIP functions and the screen hooks. initModeWithCallDir() picks the buttons for the call's
 * direction, showCallingUI() brings up those of a running call, and midViewPeerAccept() swaps the
 * pulsing avatar for the talk clock. Positions are fixed coordinates laid out for a width of 320.
 */
#include "calls/CallingBands.h"

#include <QDebug>
#include <QFont>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include "calls/CallControl.h"
#include "calls/CallPeerLookups.h"
#include "calls/CallingView.h"
#include "platform/Dispatch.h"
#include "platform/gui/ImageCache.h"
#include "platform/NotificationCenter.h"
#include "ui/Image.h"
#include "ui/ButtonCaption.h"
#include "ui/ImageButton.h"
#include "ui/StretchableImage.h"
#include "ui/ThemeConfigManager.h"

namespace {

QColor themed(const char *key, const QColor &fallback)
{
    return ThemeConfigManager::sharedInstance()->themeColor(QLatin1String(key), fallback);
}

QFont typeface(int pixelSize, bool bold)
{
    QFont f;
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    return f;
}

// The label belongs to its parent widget, so callers keep a plain pointer and never delete it.
QLabel *centredLabel(
    QWidget *parent, const QRect &frame, int size, bool bold, const QColor &colour, const QString &text)
{
    auto *label = new QLabel(text, parent);
    label->setGeometry(frame);
    label->setFont(typeface(size, bold));
    label->setAlignment(Qt::AlignCenter);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

// An empty result means the code has no text of its own, as with 0 or 11, and setCallStatusTip()
// then leaves the label's text alone. Code 9 gives the clock's zero, which tick() overwrites a
// second later once the timer runs.
QString statusText(int status)
{
    switch (status) {
    case -1:
        return QStringLiteral("连接异常");
    case 1:
        return QStringLiteral("正在呼叫...");
    case 2:
        return QStringLiteral("服务器忙");
    case 3:
        return QStringLiteral("对方不在线");
    case 4:
    case 12:
        return QStringLiteral("对方暂时无法接通");
    case 5:
    case 6:
        return QStringLiteral("对方正忙");
    case 7:
        return QStringLiteral("正在振铃...");
    case 8:
        return QStringLiteral("对方无应答");
    case 9:
        return QStringLiteral("00:00:00");
    case 10:
        return QStringLiteral("通话结束");
    default:
        return QString();
    }
}

// A picture of the ringing head: the one drawn ahead at its shown size when there is one (its breathing
// then scales it by at most a fifth on each frame, not from twice its size), else the picture as named.
QPixmap headPicture(const QString &name, const QSize &points)
{
    const QPixmap sized = CallingView::sizedPicture(name, points, CallingView::screenRatio());
    return sized.isNull() ? Image::imageNamed(name) : sized;
}

} // namespace

// ---------------------------------------------------------------------------------------------------

ScaledPicture::ScaledPicture(QWidget *parent)
    : QWidget(parent)
{
}

void ScaledPicture::setPixmap(const QPixmap &pixmap)
{
    m_pixmap = pixmap;
    forgetFrames();
}

void ScaledPicture::setCornerRadius(int radius)
{
    if (radius == m_radius)
        return;
    m_radius = radius;
    forgetFrames();
}

void ScaledPicture::setShadow(bool shadow)
{
    if (shadow == m_shadow)
        return;
    m_shadow = shadow;
    forgetFrames();
}

// Needed after a change to anything the kept frames were drawn from: picture, corner radius,
// shadow or widget size. The scale is not among them, because each frame is stored under its shown
// size.
void ScaledPicture::forgetFrames()
{
    m_frames.clear();
    update();
}

void ScaledPicture::resizeEvent(QResizeEvent *)
{
    forgetFrames();
}

// The picture's size in device pixels. A widget 100 wide at ratio 2 and scale 0.9 gives 180. At
// ratio 1 the scales 0.951 and 0.949 both round to 95, which is the case setScale() does not
// repaint.
QSize ScaledPicture::shownSize(qreal scale) const
{
    const qreal ratio = devicePixelRatioF();
    return QSize(qRound(width() * ratio * scale), qRound(height() * ratio * scale));
}

void ScaledPicture::setScale(qreal scale)
{
    // A step of the pulse that leaves the picture's pixels as they were repaints nothing.
    const bool same = shownSize(scale) == shownSize(m_scale);
    // Stored even when nothing is repainted, so that the next step is compared with the latest
    // scale.
    m_scale = scale;
    if (!same)
        update();
}

// Returns the picture drawn at the given device size on a transparent canvas as large as the
// widget. Each size is drawn once; later pulses through the same sizes only copy ready frames. The
// reference points into m_frames, so use it before the list changes again.
const QPixmap &ScaledPicture::frame(const QSize &shown)
{
    const qreal ratio = devicePixelRatioF();
    for (const auto &[size, pixmap] : m_frames) {
        // The ratio is compared too, since one pixel size can come from two ratios: width 100
        // gives 100 pixels at ratio 1 and scale 1.0, and also at ratio 1.25 and scale 0.8, but the
        // canvases are 100 and 125 pixels wide.
        if (size == shown && qFuzzyCompare(pixmap.devicePixelRatio(), ratio))
            return pixmap;
    }
    QPixmap out(QSize(qRound(width() * ratio), qRound(height() * ratio)));
    out.setDevicePixelRatio(ratio);
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The painter works in logical units because the canvas carries the ratio, so the device size
    // is divided back. With width 100, ratio 2 and 180 shown pixels, the picture is 90 wide and
    // starts at 5, which keeps it centred.
    const QSizeF size = QSizeF(shown) / ratio;
    const QRectF target(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size);
    // The shadow is a rounded box one unit larger on each side and one unit lower. It has to be
    // drawn before the clip is set, or the clip would cut off the rim that shows.
    if (m_shadow) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 110));
        painter.drawRoundedRect(target.translated(0, 1).adjusted(-1, -1, 1, 1), m_radius + 1, m_radius + 1);
    }
    if (m_radius > 0) {
        QPainterPath clip;
        clip.addRoundedRect(target, m_radius, m_radius);
        painter.setClipPath(clip);
    }
    // The whole source is fitted to the target, so a picture of other proportions is stretched
    // rather than cropped.
    painter.drawPixmap(target, m_pixmap, QRectF(m_pixmap.rect()));
    // Painting must end before the pixmap is copied into the list.
    painter.end();
    m_frames.emplace_back(shown, out);
    return m_frames.back().second;
}

void ScaledPicture::paintEvent(QPaintEvent *)
{
    // Without a picture or an area there is nothing to draw, and a painter cannot open on an empty
    // canvas.
    if (m_pixmap.isNull() || width() <= 0 || height() <= 0)
        return;
    QPainter painter(this);
    painter.drawPixmap(0, 0, frame(shownSize(m_scale)));
}

void ScaledPicture::mouseReleaseEvent(QMouseEvent *event)
{
    // A release outside the widget does not count as a tap, so a press can be abandoned by
    // dragging away.
    if (onTap && rect().contains(event->position().toPoint()))
        onTap();
}

// ---------------------------------------------------------------------------------------------------

CallingHeadView::CallingHeadView(QWidget *parent)
    : CallingBaseView(parent)
{
    const QColor text = themed("make_a_calling_on_line_text_color", Qt::white);
    m_signalImageView = new QLabel(this);
    m_signalImageView->setGeometry(21, 33, 19, 16);
    m_signalImageView->setScaledContents(true);
    // This is the picture that level 0 maps to; the name is kept so that a first report of level 0
    // sets nothing.
    m_signalImageName = QStringLiteral("dial_p2pCall_signal5.png");
    m_signalImageView->setPixmap(Image::imageNamed(m_signalImageName));
    m_contactNameLabel
        = centredLabel(this, QRect(50, 17, 220, 26), 26, true, text, QStringLiteral("陌生号码"));
    m_freeCallLabel = centredLabel(this, QRect(50, 43, 220, 15), 15, false, text, QStringLiteral("免费通话"));
}

void CallingHeadView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    StretchableImage::draw(painter, rect(), Image::imageNamed(QStringLiteral("dial_p2pCall_top.png")));
}

// Shows the address book's name, or the number itself when there is none. The type size starts
// from kNameFontSize on each call, so a short name after a long one is large again.
void CallingHeadView::contactSetting(const QString &number)
{
    const QString name = CallPeerLookups::contactNameByNumber(number);
    const QString shown = name.isEmpty() ? number : name;
    // A long name or number steps its type down to fit the label, to no less than 14; what still does
    // not fit ends in "…" rather than being cut at both ends by the centred label.
    QFont f = typeface(kNameFontSize, true);
    while (f.pixelSize() > kNameMinFontSize
        && QFontMetrics(f).horizontalAdvance(shown) > m_contactNameLabel->width())
        f.setPixelSize(f.pixelSize() - 1);
    m_contactNameLabel->setFont(f);
    m_contactNameLabel->setText(
        QFontMetrics(f).elidedText(shown, Qt::ElideRight, m_contactNameLabel->width()));
}

void CallingHeadView::changeSignalStatusWithLevel(int level)
{
    // Picture numbers run against the levels: level 0 shows signal5 and level 5 shows signal0. A
    // level outside the range would name pictures such as signal-1 or signal6, so it is ignored
    // and the last icon stays.
    if (level < 0 || level > 5)
        return;
    // The stack reports the level about once a second, mostly the same: the same icon is not set again,
    // as setting it repainted the icon and, beside the talk timer's second, most of the band between.
    const QString name = QStringLiteral("dial_p2pCall_signal%1.png").arg(5 - level);
    if (name == m_signalImageName)
        return;
    m_signalImageName = name;
    m_signalImageView->setPixmap(Image::imageNamed(m_signalImageName));
}

// ---------------------------------------------------------------------------------------------------

CallingMidView::CallingMidView(QWidget *parent)
    : CallingBaseView(parent)
{
    m_pulse.setFrameMs(kPulseFrameMs);
    const QRect head(QPoint(105, 25), kHeadSize);
    // Siblings created later lie on top, so the glow has to be made before the avatar it
    // surrounds.
    m_uiImageHeadBackground = new ScaledPicture(this);
    m_uiImageHeadBackground->setGeometry(head.adjusted(-10, -10, 10, 10)); // kHeadGlowSize
    m_uiImageHeadBackground->setPixmap(headPicture(QStringLiteral("group_outer_glow.png"), kHeadGlowSize));
    m_uiImageHeadBackground->hide();
    m_uiImageHead = new ScaledPicture(this);
    m_uiImageHead->setGeometry(head);
    m_uiImageHead->setPixmap(headPicture(QStringLiteral("contact_p2p_user_head.png"), kHeadSize));
    m_uiImageHeadBig = new ScaledPicture(this);
    m_uiImageHeadBig->setGeometry(head);
    m_uiImageHeadBig->hide();

    const QColor text = themed("calling_font_color", Qt::white);
    m_callStatusBtn
        = centredLabel(this, QRect(20, 155, 280, 28), 16, true, text, QStringLiteral("正在呼叫..."));
    m_callStatusBtn->setWordWrap(true);
    m_p2p2GroupChatBtn
        = centredLabel(this, QRect(20, 185, 280, 28), 16, true, text, QStringLiteral("正在转群聊..."));
    m_p2p2GroupChatBtn->setWordWrap(true);
    m_p2p2GroupChatBtn->hide();

    const int parentWidth = parent ? parent->width() : 320;
    // The tip sits below the second text line, which ends at 185 + 28 = 213; with a parent at
    // least 568 high it moves down to 233.
    const int tipY = 185 + 28 + (parent && parent->height() >= 568 ? 20 : 0);
    m_netChangTipLabel = centredLabel(this, QRect(10, tipY, parentWidth - 20, 40), 14, false, Qt::black,
        QStringLiteral("您已切换到3G网络，运营商可能收取流量费"));
    m_netChangTipLabel->setStyleSheet(
        QStringLiteral("background: rgba(255,255,255,153); border-radius: 3px;"));
    m_netChangTipLabel->hide();
}

CallingMidView::~CallingMidView()
{
    // Both running callbacks hold this view, so both are stopped before its members go.
    stopSecondTimer();
    m_pulse.cancel();
}

// Chooses the avatar: a roster friend's web picture when the profile names one, otherwise the
// address book photo, otherwise the default head. Web pictures arrive later, and a failed load
// leaves what is already shown.
void CallingMidView::contactHeadSet(const QString &number)
{
    const FriendInfoPtr rosterFriend = CallPeerLookups::friendByPhoneNum(number);
    const UserBaseInfoPtr profile = rosterFriend ? rosterFriend->userBaseInfo() : nullptr;
    if (profile && !profile->faceUrl().isEmpty()) {
        // The view may be closed before the picture arrives, hence the guarded pointer. The hop to
        // the main thread is needed because pixmaps and widgets may be touched only there.
        QPointer<CallingMidView> self(this);
        platform::ImageCache::sharedInstance()->loadImage(profile->faceUrl(), [self](const QImage &image) {
            platform::dispatch_main_async([self, image] {
                if (self && !image.isNull())
                    self->m_uiImageHead->setPixmap(QPixmap::fromImage(image));
            });
        });
        const QString large = profile->large();
        // Stands in with whatever the small view holds now until the large picture has loaded.
        m_uiImageHeadBig->setPixmap(m_uiImageHead->pixmap());
        if (!large.isEmpty()) {
            platform::ImageCache::sharedInstance()->loadImage(large, [self, large](const QImage &image) {
                platform::dispatch_main_async([self, image, large] {
                    if (!self || image.isNull())
                        return;
                    self->m_uiImageHeadBig->setPixmap(QPixmap::fromImage(image));
                    // Set, and announced, only after the large picture is in place, so whoever
                    // reacts to the notification finds it there.
                    self->m_userBigImageHaveDoownloaded = true;
                    platform::NotificationCenter::defaultCenter()->postNotification(
                        QStringLiteral("nfUserBaseInfo.large"), large);
                });
            });
        }
        m_uiImageHeadBig->setGeometry(m_uiImageHead->geometry());
    } else {
        // The default goes in first, so a number without a photo does not keep an earlier
        // contact's face.
        m_uiImageHead->setPixmap(headPicture(QStringLiteral("contact_p2p_user_head.png"), kHeadSize));
        const QPixmap photo = CallPeerLookups::contactPhotoByNumber(number);
        if (!photo.isNull())
            m_uiImageHead->setPixmap(photo);
    }
    m_uiImageHead->setCornerRadius(4);
    m_uiImageHead->setShadow(true);
    m_uiImageHead->setCursor(Qt::PointingHandCursor);
    // The avatar reacts to taps only from here on; the constructor installs no handler.
    m_uiImageHead->onTap = [this] {
        if (delegate)
            delegate->callingMidTapAction(this, m_uiImageHead);
    };
}

// Also ends the display of the group-chat line, even for a code without text, where the status
// label keeps its previous words.
void CallingMidView::setCallStatusTip(int status)
{
    qDebug().noquote() << QStringLiteral("aStatus = %1").arg(status);
    m_p2p2GroupChatBtn->hide();
    m_callStatusBtn->show();
    const QString text = statusText(status);
    if (!text.isEmpty())
        m_callStatusBtn->setText(text);
}

void CallingMidView::setIncomingCallStatusTip()
{
    m_callStatusBtn->setText(QStringLiteral("正在呼叫您..."));
}

void CallingMidView::setP2P2GroupChatTipMessage(const QString &text)
{
    m_p2p2GroupChatBtn->setText(text);
    // An empty text hides the line.
    m_p2p2GroupChatBtn->setVisible(!text.isEmpty());
}

void CallingMidView::beginHeadAnimating()
{
    m_uiImageHeadBackground->show();
    m_headAnimating = true;
    pulse(true);
}

// The glow breathes between 1.0 and 0.8, the avatar between 1.0 and 0.9, there and back, until stopped.
void CallingMidView::pulse(bool shrinking)
{
    // The finish callback starts the opposite run, so the pulse has no end of its own.
    // stopHeadAnimating() therefore relies on cancel() ending a run without calling it.
    m_pulse.start(
        kPulseMs,
        [this, shrinking](double p) {
            // t is how far the pictures have shrunk. A quarter into a shrinking run t is 0.25,
            // giving the glow 0.95 and the avatar 0.975; a quarter into the way back t is 0.75,
            // giving 0.85 and 0.925.
            const double t = shrinking ? p : 1.0 - p;
            m_uiImageHeadBackground->setScale(1.0 - 0.2 * t);
            m_uiImageHead->setScale(1.0 - 0.1 * t);
        },
        [this, shrinking] { pulse(!shrinking); });
}

void CallingMidView::stopHeadAnimating()
{
    m_headAnimating = false;
    // Cancelled before the scales are reset, or a further frame could shrink the pictures again.
    // Without the reset the avatar would stay at the size the pulse had reached.
    m_pulse.cancel();
    m_uiImageHeadBackground->hide();
    m_uiImageHeadBackground->setScale(1.0);
    m_uiImageHead->setScale(1.0);
}

void CallingMidView::startSecondTimer()
{
    // A second start while the clock runs must not set the talk time back to zero.
    if (m_secondTimer.isActive())
        return;
    m_p2pCallSeconds = 0;
    m_secondTimer.start(1000, [this] { tick(); });
}

// The timer is started anew for each second, and the shown time is the number of ticks so far.
// 3725 seconds read as 01:02:05: 3725 / 3600 is 1, 62 % 60 is 2 and 3725 % 60 is 5.
void CallingMidView::tick()
{
    ++m_p2pCallSeconds;
    const int s = m_p2pCallSeconds;
    m_callStatusBtn->setText(QString::asprintf("%02d:%02d:%02d", s / 3600, s / 60 % 60, s % 60));
    m_secondTimer.start(1000, [this] { tick(); });
}

void CallingMidView::stopSecondTimer()
{
    m_secondTimer.cancel();
}

// The status label changes with the first tick, a second after this call; until then it keeps the
// text it had.
void CallingMidView::midViewPeerAccept()
{
    startSecondTimer();
    stopHeadAnimating();
    m_uiImageHeadBackground->hide();
}

// ---------------------------------------------------------------------------------------------------

OperateCellView::OperateCellView(QWidget *parent)
    : QWidget(parent)
{
    resize(70, 100);
    m_buttonView = new ImageButton(this);
    m_buttonView->setGeometry(0, 0, 70, 70);
    m_titleLabel = centredLabel(this, QRect(0, 70, 70, 20), 14, true,
        themed("dial_call_operate_textColor", QColor(132, 120, 101)), QString());
    // The title names the button and is pressed as it.
    actAsButton(m_titleLabel, m_buttonView);
}

void OperateCellView::setBackgroundImages(const QPixmap &normal, const QPixmap &highlighted)
{
    m_buttonView->setBackgroundImages(normal, highlighted);
}

void OperateCellView::setOperateViewTitle(const QString &title)
{
    m_titleLabel->setText(title);
}

CallingOperateView::CallingOperateView(QWidget *parent)
    : CallingBaseView(parent)
{
    // The cells are 70 wide and 96 apart; the last ends at 291, leaving the same margin of 29 on
    // the right of a 320-wide band as on the left.
    const auto cell = [this](int x, const QString &title) {
        auto *c = new OperateCellView(this);
        c->setGeometry(x, 10, 70, 100);
        c->setOperateViewTitle(title);
        return c;
    };
    m_groupChatButton = cell(29, QStringLiteral("群聊"));
    m_btnHandsfree = cell(125, QStringLiteral("免提"));
    m_btnMute = cell(221, QStringLiteral("静音"));
    setGroupChatButtonEnable(0);
    showHandsfreePictures();
    showMutePictures();
    connect(m_groupChatButton->buttonView(), &QAbstractButton::clicked, this, [this] { groupChatAction(); });
    connect(m_btnHandsfree->buttonView(), &QAbstractButton::clicked, this, [this] { handsfreeAction(); });
    connect(m_btnMute->buttonView(), &QAbstractButton::clicked, this, [this] { muteAction(); });
}

void CallingOperateView::initModeWithCallDir(int dir)
{
    // Other values keep the present mode. Direction 2, the one for which the foot band offers
    // refuse and accept, hides these buttons until showCallingUI().
    if (dir != 1 && dir != 2)
        return;
    m_callDir = dir;
    for (QWidget *c : { m_groupChatButton, m_btnHandsfree, m_btnMute })
        c->setVisible(dir == 1);
}

void CallingOperateView::showCallingUI()
{
    for (QWidget *c : { m_groupChatButton, m_btnHandsfree, m_btnMute })
        c->show();
}

// 1 enables and 0 disables; another value changes nothing. The disabled state uses one picture for
// both looks, so a press shows no reaction.
void CallingOperateView::setGroupChatButtonEnable(int enable)
{
    if (enable == 1) {
        m_groupChatButton->buttonView()->setEnabled(true);
        m_groupChatButton->setBackgroundImages(
            Image::imageNamed(QStringLiteral("dial_p2pCall_groupChat_n.png")),
            Image::imageNamed(QStringLiteral("dial_p2pCall_groupChat_h.png")));
    } else if (enable == 0) {
        m_groupChatButton->buttonView()->setEnabled(false);
        const QPixmap off = Image::imageNamed(QStringLiteral("dial_p2pCall_groupChat_nosup.png"));
        m_groupChatButton->setBackgroundImages(off, off);
    }
}

void CallingOperateView::groupChatAction()
{
    CallScreenHooks::instance().p2pGroupChatAction();
}

void CallingOperateView::showHandsfreePictures()
{
    const QPixmap n = Image::imageNamed(QStringLiteral("dial_p2pCall_silent_n.png"));
    const QPixmap h = Image::imageNamed(QStringLiteral("dial_p2pCall_silent_h.png"));
    // While the button is down the pair is swapped, so pressing it previews the state it will
    // change to.
    m_btnHandsfree->setBackgroundImages(m_btnHandsfreeIsDown ? h : n, m_btnHandsfreeIsDown ? n : h);
}

void CallingOperateView::showMutePictures()
{
    const QPixmap n = Image::imageNamed(QStringLiteral("dial_p2pCall_hand_free_n.png"));
    const QPixmap h = Image::imageNamed(QStringLiteral("dial_p2pCall_hand_free_h.png"));
    m_btnMute->setBackgroundImages(m_btnMuteIsDown ? h : n, m_btnMuteIsDown ? n : h);
}

void CallingOperateView::handsfreeAction()
{
    const std::int64_t now = platform::TimerSource::instance()->nowMs();
    // A click soon after the last accepted one is dropped. Dropped clicks do not renew the time,
    // so steady clicking still gets through once the interval is over. The separate flag lets the
    // very first click pass, when there is no earlier time to compare.
    if (m_hasPreHandfreeDate && now - m_preHandfreeDate < kHandsfreeGuardMs)
        return;
    m_hasPreHandfreeDate = true;
    m_preHandfreeDate = now;
    const auto &hooks = CallScreenHooks::instance();
    // Chosen by the old state, so this must stay ahead of the flip: turning the speaker on stops
    // the proximity monitor, turning it off starts it.
    const auto &proximity = m_btnHandsfreeIsDown ? hooks.proximityMonitorStart : hooks.proximityMonitorStop;
    m_btnHandsfreeIsDown = !m_btnHandsfreeIsDown;
    showHandsfreePictures();
    // The hook may not be installed; the speaker is switched either way.
    if (proximity)
        proximity();
    sipSetSpeakerOn(m_btnHandsfreeIsDown);
}

void CallingOperateView::muteAction()
{
    m_btnMuteIsDown = !m_btnMuteIsDown;
    showMutePictures();
    // Passes the new state rather than a request to toggle, so the button and the call cannot
    // drift apart through a repeated click.
    sipSetMicMute(m_btnMuteIsDown);
}

// ---------------------------------------------------------------------------------------------------

CallingFootView::CallingFootView(QWidget *parent)
    : CallingBaseView(parent)
{
    const auto button = [this](const QRect &frame, const char *normal, const char *highlighted) {
        auto *b = new ImageButton(this);
        b->setGeometry(frame);
        b->setBackgroundImages(
            Image::imageNamed(QLatin1String(normal)), Image::imageNamed(QLatin1String(highlighted)));
        return b;
    };
    // The hang-up button spans 18 to 301 and covers the area of the other two, so the direction or
    // showCallingUI() has to decide which are visible.
    m_btnEnd
        = button(QRect(18, 5, 283, 48), "dial_p2pCall_btn_hangUp_n.png", "dial_p2pCall_btn_hangUp_h.png");
    m_btnRefuse
        = button(QRect(20, 5, 137, 48), "dial_p2pCall_btn_refuse_n.png", "dial_p2pCall_btn_refuse_h.png");
    m_btnAccept
        = button(QRect(163, 5, 137, 48), "dial_p2pCall_btn_aceept_n.png", "dial_p2pCall_btn_aceept_h.png");
    // The first touch-up of each button reaches the delegate; later ones are ignored.
    const auto actOnce = [this](ImageButton *b, bool *flag, FootAction action) {
        // Each button has its own flag, so a used accept button does not block hanging up later.
        // The flag is set before the delegate runs, so a click that arrives during the action is
        // ignored as well.
        connect(b, &QAbstractButton::clicked, this, [this, b, flag, action] {
            if (*flag)
                return;
            *flag = true;
            if (delegate)
                (delegate->*action)(this, b);
        });
    };
    actOnce(m_btnEnd, &m_multiClickFlag1, &CallingFootViewDelegate::callingFootViewEndAction);
    actOnce(m_btnRefuse, &m_multiClickFlag2, &CallingFootViewDelegate::callingFootViewRefuseAction);
    actOnce(m_btnAccept, &m_multiClickFlag3, &CallingFootViewDelegate::callingFootViewAcceptAction);
}

void CallingFootView::initModeWithCallDir(int dir)
{
    // Direction 1 offers only hang-up, direction 2 only refuse and accept; other values leave the
    // buttons as they are.
    if (dir != 1 && dir != 2)
        return;
    m_callDir = dir;
    m_btnEnd->setVisible(dir == 1);
    m_btnRefuse->setVisible(dir == 2);
    m_btnAccept->setVisible(dir == 2);
}

// Switches an incoming call to the hang-up button once it is under way; the stored direction stays
// as it was.
void CallingFootView::showCallingUI()
{
    m_btnEnd->show();
    m_btnRefuse->hide();
    m_btnAccept->hide();
}

void CallingFootView::forbidEndButton()
{
    // Disabled shows the pressed picture.
    const QPixmap h = Image::imageNamed(QStringLiteral("dial_p2pCall_btn_hangUp_h.png"));
    m_btnEnd->setBackgroundImages(h, h);
    // showCallingUI() only makes the button visible, so it stays disabled after a later call to
    // that.
    m_btnEnd->setEnabled(false);
}
