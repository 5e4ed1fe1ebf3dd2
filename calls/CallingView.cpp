#include "calls/CallingView.h"

#include <QPainter>

#include "calls/VibratePlayManager.h"
#include "ui/Image.h"
#include "ui/MainScreen.h"

CallingView::CallingView(QWidget *parent, const QSize &screen)
    : CallingBaseView(parent)
{
    QSize size = screen;
    if (!size.isValid())
        size = parent ? parent->size() : QSize(MainScreen::kWidth, MainScreen::kHeight);
    resize(size);
    const int w = size.width();
    const int hs = size.height();
    // The tall phone screen; shorter windows take the compact layout.
    const bool tall = hs >= MainScreen::kHeight;
    m_backgroundName = tall ? QStringLiteral("dial_p2pCall_ip5_bg") : QStringLiteral("dial_p2pCall_ip4_bg");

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

void CallingView::drawBackground(QPainter &painter, const QRect &rect, const QString &imageName)
{
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QPixmap background = Image::imageNamed(imageName);
    if (background.isNull())
        painter.fillRect(rect, QColor(40, 44, 52));
    else
        painter.drawPixmap(rect, background);
}

void CallingView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    drawBackground(painter, rect(), m_backgroundName);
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
