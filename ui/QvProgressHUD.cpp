#include "ui/QvProgressHUD.h"

#include <QEvent>
#include <QPainter>
#include <QtMath>

#include "platform/Dispatch.h"
#include "platform/SessionScope.h"
#include "ui/AlertView.h"
#include "ui/Image.h"
#include "ui/LoadingSpinner.h"
#include "ui/Localizable.h"
#include "ui/MainScreen.h"

namespace {

constexpr int kIndicatorSize = 37;
constexpr int kMargin = 20;
constexpr int kPadding = 4;

QPointer<QvProgressHUD> g_shared;

QFont labelFont()
{
    QFont font;
    font.setPixelSize(16);
    font.setBold(true);
    return font;
}

} // namespace

QvProgressHUD *QvProgressHUD::shareInstance()
{
    // The panel lives inside whatever view showed it last; when that view is destroyed it takes the
    // panel with it, and the next request makes a new one.
    if (!g_shared)
        g_shared = new QvProgressHUD;
    return g_shared;
}

QvProgressHUD *QvProgressHUD::existingInstance()
{
    return g_shared;
}

QString QvProgressHUD::promptTitle()
{
    return localizedString("Voxl Prompts you");
}

QvProgressHUD::QvProgressHUD()
    : m_frame((MainScreen::kWidth - 200) / 2, 0, 200, 100)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setGeometry(m_frame);
    m_spinner = new LoadingSpinner(Qt::white, this);
}

QvProgressHUD::~QvProgressHUD()
{
    for (const ScheduledHide &hide : m_scheduledHides)
        platform::TimerSource::cancel(hide.source, hide.id);
}

bool QvProgressHUD::placeIn(QWidget *view, QWidget *host)
{
    if (!view || !host || !g_shared)
        return false;
    if (parentWidget() != host)
        setParent(host);
    if (m_placingView != view) {
        if (m_placingView)
            m_placingView->removeEventFilter(this);
        m_placingView = view;
        view->installEventFilter(this);
    }
    m_frame.moveTop((view->height() - m_frame.height()) / 2);
    return true;
}

bool QvProgressHUD::eventFilter(QObject *watched, QEvent *event)
{
    // A screen that asked for a notice before it had its size in the window gets it centred again.
    if (watched == m_placingView && event->type() == QEvent::Resize) {
        m_frame.moveTop((m_placingView->height() - m_frame.height()) / 2);
        relayout();
    }
    return QWidget::eventFilter(watched, event);
}

void QvProgressHUD::setLabelText(const QString &text)
{
    // The panel's size follows its text: laid out again for every new text, whatever showed before.
    m_labelText = text;
    relayout();
    update();
}

void QvProgressHUD::setCustomImage(const QPixmap &image)
{
    m_customImage = image;
    m_mode = CustomView;
}

void QvProgressHUD::showSucessMsgWithView(QWidget *view, const QString &message)
{
    QvProgressHUD *hud = existingInstance();
    if (!hud || !hud->placeIn(view, view))
        return;
    hud->setCustomImage(Image::imageNamed(QStringLiteral("mbhud_1.png")));
    hud->setLabelText(message);
    hud->showAnimated();
    hud->hideAfter(1200);
}

void QvProgressHUD::showAutoHideWaitingInView(QWidget *view, const QString &message)
{
    QvProgressHUD *hud = existingInstance();
    if (!hud || !hud->placeIn(view, view))
        return;
    hud->m_mode = Indeterminate;
    hud->setLabelText(message);
    hud->showAnimated();
}

void QvProgressHUD::showWating(QWidget *view, const QString &message)
{
    QvProgressHUD *hud = existingInstance();
    if (!hud || !hud->placeIn(view, view))
        return;
    hud->m_customImage = QPixmap();
    hud->m_mode = Indeterminate;
    hud->setLabelText(message);
    hud->showAnimated();
}

void QvProgressHUD::showCenterWating(QWidget *view, const QString &message)
{
    QvProgressHUD *hud = existingInstance();
    if (!hud || !view || !hud->placeIn(view, view->window()))
        return;
    hud->m_customImage = QPixmap();
    hud->m_mode = Indeterminate;
    hud->setLabelText(message);
    hud->showAnimated();
}

void QvProgressHUD::showFailInView(QWidget *view, const QString &message)
{
    QvProgressHUD *hud = existingInstance();
    if (!hud || !hud->placeIn(view, view))
        return;
    // The failure picture here never changes with the theme.
    hud->setCustomImage(Image::builtinImageNamed(QStringLiteral("mbhud_2.png")));
    hud->setLabelText(message);
    hud->showAnimated();
    hud->hideAfter(1200);
}

void QvProgressHUD::showTextInView(QWidget *view, const QString &message, int ms)
{
    if (!placeIn(view, view))
        return;
    setCustomImage(QPixmap());
    setLabelText(message);
    showAnimated();
    hideAfter(ms);
}

void QvProgressHUD::showSucceedWithMessage(const QString &message)
{
    setCustomImage(Image::imageNamed(QStringLiteral("mbhud_1.png")));
    setLabelText(message);
    hideAfter(1000);
}

void QvProgressHUD::showFailWithMessage(const QString &message)
{
    setCustomImage(Image::imageNamed(QStringLiteral("mbhud_2.png")));
    setLabelText(message);
    hideAfter(2000);
}

void QvProgressHUD::ShowMessage(const QString &message)
{
    auto *alert = new AlertView(promptTitle(), message, nullptr, QStringLiteral("确定"));
    alert->show();
}

void QvProgressHUD::hideProgressWithInterVal(double seconds)
{
    platform::dispatch_main_sync([this, seconds] { hideAfter(int(qRound(seconds * 1000))); });
}

void QvProgressHUD::hideProgress()
{
    hideAnimated();
}

void QvProgressHUD::hideAfter(int ms)
{
    auto *source = platform::TimerSource::instance();
    const std::weak_ptr<bool> alive = m_alive;
    auto id = std::make_shared<platform::TimerSource::TimerId>(0);
    *id = source->start(ms, [this, alive, id] {
        if (alive.expired())
            return;
        std::erase_if(m_scheduledHides, [&](const ScheduledHide &h) { return h.id == *id; });
        hideProgress();
    });
    m_scheduledHides.push_back({ source->handle(), *id });
}

void QvProgressHUD::showAnimated()
{
    // A hide that waited for the minimum show time belonged to the notice before; one scheduled with a
    // delay stays, as scheduled hides are never withdrawn.
    m_minShowTimer.cancel();
    m_shownAtMs = platform::TimerSource::instance()->nowMs();
    m_showing = true;
    relayout();
    QWidget::show();
    raise();
    // A waiting notice left up when its session ends would spin on over the login form.
    platform::SessionScope::tie(this, [this] { hideAtOnce(); });
    const qreal from = m_opacity;
    m_fade.start(
        int(kFadeMs * (1 - from)), [this, from](double t) { setOpacity(from + (1 - from) * t); }, {},
        FrameAnimation::Curve::Linear);
}

void QvProgressHUD::setOpacity(qreal opacity)
{
    m_opacity = opacity;
    m_spinner->setOpacity(opacity);
    update();
}

void QvProgressHUD::hideAnimated()
{
    if (!m_showing)
        return;
    const std::int64_t shownFor = platform::TimerSource::instance()->nowMs() - m_shownAtMs;
    if (shownFor < kMinShowMs) {
        m_minShowTimer.start(kMinShowMs - shownFor, [this] { hideAnimated(); });
        return;
    }
    m_showing = false;
    const qreal from = m_opacity;
    m_fade.start(
        int(kFadeMs * from), [this, from](double t) { setOpacity(from * (1 - t)); },
        [this] {
            m_spinner->stopAnimating();
            QWidget::hide();
        },
        FrameAnimation::Curve::Linear);
}

void QvProgressHUD::hideAtOnce()
{
    m_minShowTimer.cancel();
    m_fade.cancel();
    m_showing = false;
    m_spinner->stopAnimating();
    setOpacity(0);
    QWidget::hide();
}

QSize QvProgressHUD::panelSize() const
{
    const QFontMetricsF metrics(labelFont());
    // A view not yet laid out in its window may still be narrow; a notice never gets narrower than
    // the window allows, so a short text is never cut.
    const int hostWidth = parentWidget() ? std::max(parentWidget()->width(), int(MainScreen::kWidth))
                                         : int(MainScreen::kWidth);
    const int maxText = hostWidth - 4 * kMargin;
    // Rounded up: digits and Latin letters are not whole pixels wide, and a width rounded down has the
    // text elided at its last characters.
    const int textWidth = m_labelText.isEmpty()
        ? 0
        : std::min(int(std::ceil(metrics.horizontalAdvance(m_labelText))), maxText);
    const int textHeight = m_labelText.isEmpty() ? 0 : kPadding + int(std::ceil(metrics.height()));
    return QSize(
        std::max(kIndicatorSize, textWidth) + 2 * kMargin, kIndicatorSize + textHeight + 2 * kMargin);
}

void QvProgressHUD::relayout()
{
    // A wide text may make the panel larger than the overlay's frame; it then grows around the
    // frame's centre rather than being cut.
    const QSize panel = panelSize();
    const QSize size(std::max(m_frame.width(), panel.width()), std::max(m_frame.height(), panel.height()));
    QRect geometry(QPoint(0, 0), size);
    geometry.moveCenter(m_frame.center());
    setGeometry(geometry);
    // The spinner is the indicator of a waiting notice only.
    m_spinner->setGeometry(indicatorRect());
    if (m_mode == Indeterminate && m_showing)
        m_spinner->startAnimating();
    else
        m_spinner->stopAnimating();
}

QRect QvProgressHUD::panelRect() const
{
    QRect panel(QPoint(0, 0), panelSize());
    panel.moveCenter(rect().center());
    return panel;
}

QRect QvProgressHUD::indicatorRect() const
{
    const QRect panel = panelRect();
    return QRect(
        panel.center().x() - kIndicatorSize / 2, panel.top() + kMargin, kIndicatorSize, kIndicatorSize);
}

QRect QvProgressHUD::labelRect() const
{
    const QRect panel = panelRect();
    return QRect(panel.left() + kMargin, indicatorRect().bottom() + 1 + kPadding, panel.width() - 2 * kMargin,
        int(std::ceil(QFontMetricsF(labelFont()).height())));
}

void QvProgressHUD::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(m_opacity);
    const QRect panel = panelRect();
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 204));
    painter.drawRoundedRect(panel, 10, 10);

    const QRect indicator = indicatorRect();
    if (m_mode == CustomView && !m_customImage.isNull()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawPixmap(indicator, m_customImage);
    }
    if (!m_labelText.isEmpty()) {
        painter.setFont(labelFont());
        painter.setPen(Qt::white);
        const QRect text = labelRect();
        painter.drawText(text, Qt::AlignCenter,
            QFontMetrics(labelFont()).elidedText(m_labelText, Qt::ElideRight, text.width()));
    }
}
