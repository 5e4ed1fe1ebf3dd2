/*
 * Draws a pull-to-refresh header and moves it through its states as the owner forwards the list's
 * scroll events. A drag past the threshold switches Normal to Pulling; letting go there tells the
 * delegate, enters Loading and opens the list's top inset. When the owner reports the end of
 * loading, the header shows success with input blocked, then a timer closes the inset and a second
 * one returns to Normal and lifts the block. m_state selects what is shown, while m_isLoading
 * keeps a new pull from starting during a refresh.
 */
#include "ui/YmrRefreshTableHeaderView.h"

#include "core/UserInfoManager.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPainter>

#include "core/CommonHelpers.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "ui/AspectImageView.h"
#include "ui/AttributedString.h"
#include "ui/Image.h"
#include "ui/InteractionBlocker.h"
#include "ui/LoadingSpinner.h"

namespace {

constexpr int kArrowAnimationMs = 180;
constexpr int kInsetOpenMs = 200;
// The end of a refresh runs in two timed stages: success shows for 500 ms, then the inset starts
// to close. The state returns to Normal 200 ms later, at 700 ms, while the 300 ms inset animation
// runs on until about 800 ms.
constexpr int kSuccessShownMs = 500;
constexpr int kInsetCloseMs = 300;
constexpr int kAfterCloseMs = 200;
const QColor kDefaultTextColor(124, 124, 124);

QString statusText(const char *key)
{
    // Looked up in the "PullTableViewLan" table; without a translation the key itself shows.
    return QCoreApplication::translate("PullTableViewLan", key);
}

} // namespace

// With no date the header leaves its date line blank and places the status text lower.
std::optional<QDateTime> YmrRefreshTableHeaderDelegate::ymrRefreshTableHeaderDataSourceLastUpdated(
    YmrRefreshTableHeaderView *)
{
    return std::nullopt;
}

YmrRefreshTableHeaderView::YmrRefreshTableHeaderView(const QRect &frame, QWidget *parent)
    : QWidget(parent)
{
    setGeometry(frame);
    m_isLoading = false;
    platform::NotificationCenter::defaultCenter()->addObserver(this, QStringLiteral("nfThemePackChange004"),
        [this](const platform::Notification &) { onThemePackChange(); });

    const int w = frame.width();
    const int h = frame.height();
    m_lastUpdatedLabel = new QLabel(this);
    m_lastUpdatedLabel->setFont(systemFont(10));
    m_lastUpdatedLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_lastUpdatedLabel->setGeometry(144, h - 30, w, 20);

    m_statusLabel = new QLabel(this);
    m_statusLabel->setFont(systemFont(12));
    m_statusLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_statusY = h - 43;
    m_statusLabel->setGeometry(144, int(m_statusY), w, 20);

    m_arrowImage = new AspectImageView(this);
    m_arrowImage->setContentMode(AspectImageView::ScaleAspectFit);
    m_arrowImage->setGeometry(118, h - 45, 18, 18);

    m_activityView = new LoadingSpinner(QColor(128, 128, 128), this);
    m_activityView->setGeometry(118, h - 33, 10, 10);

    // The labels, arrow and spinner must exist before these two calls. m_arrowPicture is still
    // empty during the first; the second loads it and puts it in the arrow view.
    setState(StateNormal);
    setBackgroundColor(std::nullopt, std::nullopt, std::nullopt);
}

YmrRefreshTableHeaderView::~YmrRefreshTableHeaderView()
{
    m_delegate = nullptr;
    // A header that goes away during its success display must not leave the application deaf.
    holdInteractionBlock(false);
}

// The flag pairs each begin with one end: entering the success state twice blocks once, and
// releasing without a block does nothing.
void YmrRefreshTableHeaderView::holdInteractionBlock(bool hold)
{
    if (hold == m_blockingInput)
        return;
    m_blockingInput = hold;
    if (hold)
        InteractionBlocker::beginIgnoringInteractionEvents();
    else
        InteractionBlocker::endIgnoringInteractionEvents();
}

// Goes back to the default look, so colours or an arrow passed to setBackgroundColor() earlier are
// replaced.
void YmrRefreshTableHeaderView::onThemePackChange()
{
    setBackgroundColor(std::nullopt, std::nullopt, std::nullopt);
}

// Each argument left out falls back by itself to the default background picture, grey text or blue
// arrow. The arrow is also kept in m_arrowPicture, because setArrow() swaps the success picture in
// and later needs this one back.
void YmrRefreshTableHeaderView::setBackgroundColor(const std::optional<QColor> &background,
    const std::optional<QColor> &textColor, const std::optional<QPixmap> &arrowImage)
{
    m_background
        = background ? QBrush(*background) : QBrush(Image::imageNamed(QStringLiteral("public_bg.jpg")));
    const QColor text = textColor.value_or(kDefaultTextColor);
    for (QLabel *label : { m_lastUpdatedLabel, m_statusLabel }) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, text);
        label->setPalette(palette);
    }
    m_arrowPicture = arrowImage.value_or(Image::builtinImageNamed(QStringLiteral("blueArrow.png")));
    m_arrowImage->setPixmap(m_arrowPicture);
    update();
}

void YmrRefreshTableHeaderView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // A brush without a style would paint nothing, so white is used in its place.
    painter.fillRect(rect(), m_background.style() == Qt::NoBrush ? QBrush(Qt::white) : m_background);
}

void YmrRefreshTableHeaderView::resizeEvent(QResizeEvent *)
{
    // The two labels stretch with the header's width.
    for (QLabel *label : { m_lastUpdatedLabel, m_statusLabel })
        label->resize(width(), label->height());
}

// Turns the arrow from its present angle to the given one. The old turn is cancelled before the
// angle is read, so a turn stopped at 90 degrees on its way to 180 goes back to 0 from 90 without
// a jump. A duration of zero or less applies the final angle at once.
void YmrRefreshTableHeaderView::setArrow(const QString &name, bool visible, qreal degrees, int animationMs)
{
    m_arrowImage->setPixmap(
        name == QLatin1String("blueArrow.png") ? m_arrowPicture : Image::builtinImageNamed(name));
    m_arrowImage->setVisible(visible);
    m_arrowAnimation.cancel();
    const QRect frame = m_arrowImage->geometry();
    const QPointF centre = QRectF(frame).center();
    const qreal from = m_arrowImage->rotation();
    const auto turn = [this, centre, frame, from, degrees](double t) {
        m_arrowImage->setLayer(centre, frame.size(), from + (degrees - from) * t);
    };
    if (animationMs <= 0)
        turn(1.0);
    else
        m_arrowAnimation.start(animationMs, turn);
}

// Sets the texts, arrow, spinner and input block for a state, then records it. A value outside the
// four cases changes no widget but is still stored.
void YmrRefreshTableHeaderView::setState(int state)
{
    const int h = height();
    const int previous = m_state;
    switch (state) {
    case StatePulling:
        m_statusLabel->setText(statusText("释放更新"));
        setArrow(QStringLiteral("blueArrow.png"), !m_arrowImage->isHidden(), 180, kArrowAnimationMs);
        break;
    case StateNormal:
        // A turn still running would put back the centre and size it captured, so it is stopped
        // before the arrow is moved.
        m_arrowAnimation.cancel();
        m_arrowImage->setGeometry(118, h - 45, 18, 18);
        if (previous == StatePulling)
            setArrow(QStringLiteral("blueArrow.png"), true, 0, kArrowAnimationMs);
        // The counter rises on each change to Normal. Once it is above 1, a header of at most 460
        // pixels gets its arrow 9 pixels lower: at 460 the top is 424, not 415.
        if (++m_count > 1 && h <= 460)
            m_arrowImage->setGeometry(118, h - 36, 18, 18);
        m_statusLabel->setText(statusText("下拉刷新"));
        m_activityView->stopAnimating();
        setArrow(QStringLiteral("blueArrow.png"), true, 0, 0);
        break;
    case StateLoading:
        m_arrowAnimation.cancel();
        m_arrowImage->setGeometry(118, h - 45, 18, 18);
        m_state = StateLoading; // the last-update refresh below reads it
        m_statusLabel->setText(statusText("加载中..."));
        m_activityView->startAnimating();
        // The arrow is hidden while the spinner runs, as both sit at the same left edge.
        setArrow(QStringLiteral("loadSuccess.png"), false, 0, 0);
        refreshLastUpdatedDate();
        break;
    case StateSucceeded:
        m_arrowAnimation.cancel();
        m_lastUpdatedLabel->setText(QString());
        // Held until setYmrOpullNormalStatus() runs or the header is destroyed.
        holdInteractionBlock(true);
        m_statusY = h - 38;
        m_statusLabel->setGeometry(144, int(m_statusY), width(), 20);
        // The first argument is the centre of an 18-pixel box whose top is h - 36.5. With h = 100
        // the top is 63.5 and the centre is (127, 72.5).
        m_arrowImage->setLayer(QPointF(118 + 9, h - 36.5 + 9), QSizeF(18, 18), 0);
        setArrow(QStringLiteral("loadSuccess.png"), true, 0, 0);
        m_statusLabel->setText(statusText("刷新成功"));
        m_activityView->stopAnimating();
        break;
    default:
        break;
    }
    m_state = state;
}

// Asks the delegate for a date and sets both the date line and the height of the status text from
// the answer. The line has words only in Loading; in other states it is emptied even when a date
// exists.
void YmrRefreshTableHeaderView::refreshLastUpdatedDate()
{
    const int h = height();
    const std::optional<QDateTime> date
        = m_delegate ? m_delegate->ymrRefreshTableHeaderDataSourceLastUpdated(this) : std::nullopt;
    if (date) {
        // The stored last modification (a "yyyy-MM-dd HH:mm:ss" text) wins over the owner's date.
        QDateTime when
            = parse_datetime_string(UserInfoManager::sharedInstance()->getLastmodified().toString());
        if (!when.isValid())
            when = parse_datetime_string(datetime_string(*date));
        const QString label = relative_day_label(when.toSecsSinceEpoch());
        QString line;
        if (m_state == StateLoading) {
            // A colon is taken as a time of day, so a label of 14:05 gets the word for today in
            // front; a label without a colon follows the prefix directly.
            const bool today = label.contains(u':');
            line = today ? QStringLiteral("最后更新: 今天 %1").arg(label)
                         : QStringLiteral("最后更新: %1").arg(label);
        }
        m_lastUpdatedLabel->setText(line);
        // Records that a date was given, not that the line has words.
        m_lastUpdatedHasText = true;
        platform::UserDefaults::standard()->setValue(QStringLiteral("YmrRefreshTableView_LastRefresh"), line);
        platform::UserDefaults::standard()->synchronize();
    } else {
        m_lastUpdatedLabel->setText(QString());
        m_lastUpdatedHasText = false;
    }
    // With h = 100 the status text sits at 54 when there is a date and at 62 when there is none.
    m_statusY = m_lastUpdatedHasText ? h - 46 : h - 38;
    m_statusLabel->setGeometry(144, int(m_statusY), width(), 20);
}

// Moves only the top inset and holds the other three sides at their starting values. From 0 to 60,
// a quarter of the way gives 15. The running animation is cancelled before the inset is read, so a
// new move starts where the last one stopped. The list must not be null.
void YmrRefreshTableHeaderView::setTopInset(RefreshScrollView *scrollView, qreal top, int animationMs)
{
    m_insetAnimation.cancel();
    const QMarginsF start = scrollView->contentInset();
    const auto insetAt = [start, top](double t) {
        QMarginsF inset = start;
        inset.setTop(start.top() + (top - start.top()) * t);
        return inset;
    };
    if (animationMs <= 0) {
        scrollView->setContentInset(insetAt(1.0));
        return;
    }
    // The list may go away while the inset moves: later frames reach it only while it lives.
    m_insetAnimation.start(animationMs, [list = GuardedRefreshScrollView(scrollView), insetAt](double t) {
        if (RefreshScrollView *alive = list.get())
            alive->setContentInset(insetAt(t));
    });
}

void YmrRefreshTableHeaderView::ymrRefreshScrollViewDidScroll(RefreshScrollView *scrollView)
{
    const qreal y = scrollView->contentOffset().y();
    if (m_state == StateLoading) {
        // While loading, the inset follows the pulled distance up to kLoadingInset and is 0 once
        // the list is at or below its top, so the header can scroll away. This also stops an
        // opening animation still in progress.
        setTopInset(scrollView, qMin(kLoadingInset, y < 0 ? -y : 0), 0);
        return;
    }
    // Outside Loading, only a finger drag changes the state; scrolling by code or momentum does
    // not.
    if (!scrollView->isDragging())
        return;
    // Both comparisons with the threshold are strict, so at exactly -kPullThreshold the state
    // stays as it is, although letting go there does start a refresh.
    if (m_state == StatePulling && y > -kPullThreshold && y < 0 && !m_isLoading)
        setState(StateNormal);
    else if (m_state == StateNormal && y < -kPullThreshold && !m_isLoading)
        setState(StatePulling);
    if (scrollView->contentInset().top() != 0)
        setTopInset(scrollView, 0, 0);
}

void YmrRefreshTableHeaderView::ymrRefreshScrollViewDidEndDragging(RefreshScrollView *scrollView)
{
    if (scrollView->contentOffset().y() <= -kPullThreshold && !m_isLoading) {
        // The delegate is told first, while m_isLoading is still false and the state is not yet
        // Loading.
        if (m_delegate)
            m_delegate->ymrRefreshTableHeaderDidTriggerRefresh(this);
        startAnimatingWithScrollView(scrollView);
    }
}

void YmrRefreshTableHeaderView::startAnimatingWithScrollView(RefreshScrollView *scrollView)
{
    m_isLoading = true;
    setState(StateLoading);
    setTopInset(scrollView, kLoadingInset, kInsetOpenMs);
    const QPointF offset = scrollView->contentOffset();
    // A list resting at its top is scrolled to bring the header into view; after a pull the offset
    // is already negative and is left alone.
    if (offset.y() == 0)
        scrollView->setContentOffset(QPointF(offset.x(), -kPullThreshold), true);
}

void YmrRefreshTableHeaderView::ymrRefreshScrollViewDataSourceDidFinishedLoading(
    RefreshScrollView *scrollView)
{
    setState(StateSucceeded);
    // Kept guarded because the list may be destroyed before the timer fires.
    m_myUiScrollView = GuardedRefreshScrollView(scrollView);
    m_closeTimer.start(kSuccessShownMs, [this] { setYmrOpullNormal(); });
}

void YmrRefreshTableHeaderView::setYmrOpullNormal()
{
    // The state is still Succeeded until the next stage, so the scroll handler switches neither to
    // Pulling nor to Normal in between.
    m_isLoading = false;
    if (RefreshScrollView *list = m_myUiScrollView.get())
        setTopInset(list, 0, kInsetCloseMs);
    // Started even when the list is gone, since this second stage is what lifts the input block.
    m_closeTimer.start(kAfterCloseMs, [this] { setYmrOpullNormalStatus(); });
}

void YmrRefreshTableHeaderView::setYmrOpullNormalStatus()
{
    setState(StateNormal);
    holdInteractionBlock(false);
}

// Asks again as each drag starts, so the status text has its right height before the header is
// pulled into view.
void YmrRefreshTableHeaderView::ymrRefreshScrollViewWillBeginDragging(RefreshScrollView *)
{
    refreshLastUpdatedDate();
}
