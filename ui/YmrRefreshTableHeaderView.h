#pragma once

#include <QDateTime>
#include <QWidget>

#include <optional>

#include "platform/TimerSource.h"
#include "ui/FrameAnimation.h"
#include "ui/RefreshScrollView.h"

class AspectImageView;
class LoadingSpinner;
class QLabel;
class YmrRefreshTableHeaderView;

// The owner of a pull-to-refresh header.
class YmrRefreshTableHeaderDelegate
{
public:
    virtual ~YmrRefreshTableHeaderDelegate() = default;
    virtual void ymrRefreshTableHeaderDidTriggerRefresh(YmrRefreshTableHeaderView *header) = 0;
    // The date of the last update; nullopt: not answered (the last-update line then holds no text).
    virtual std::optional<QDateTime> ymrRefreshTableHeaderDataSourceLastUpdated(
        YmrRefreshTableHeaderView *header);
};

// The pull-to-refresh header above a list's content. The owner forwards its scroll events; pulled
// 65 points down and released, the header asks the owner to refresh and holds itself in view until
// the owner reports the end, then shows success for half a second with input blocked.
class YmrRefreshTableHeaderView : public QWidget
{
    Q_OBJECT

public:
    enum RefreshHeaderState { StatePulling = 0, StateNormal = 1, StateLoading = 2, StateSucceeded = 3 };

    static constexpr qreal kPullThreshold = 65;
    static constexpr qreal kLoadingInset = 60;

    explicit YmrRefreshTableHeaderView(const QRect &frame, QWidget *parent = nullptr);
    ~YmrRefreshTableHeaderView() override;

    void onThemePackChange();
    void refreshLastUpdatedDate();
    void setState(int state);
    int state() const { return m_state; }
    void setBackgroundColor(const std::optional<QColor> &background, const std::optional<QColor> &textColor,
        const std::optional<QPixmap> &arrowImage);

    void ymrRefreshScrollViewDidScroll(RefreshScrollView *scrollView);
    void startAnimatingWithScrollView(RefreshScrollView *scrollView);
    void ymrRefreshScrollViewDidEndDragging(RefreshScrollView *scrollView);
    void ymrRefreshScrollViewDataSourceDidFinishedLoading(RefreshScrollView *scrollView);
    void setYmrOpullNormal();
    void setYmrOpullNormalStatus();
    void ymrRefreshScrollViewWillBeginDragging(RefreshScrollView *scrollView);

    YmrRefreshTableHeaderDelegate *delegate() const { return m_delegate; }
    void setDelegate(YmrRefreshTableHeaderDelegate *delegate) { m_delegate = delegate; }
    bool isLoading() const { return m_isLoading; }

    // For the owner's tests and screens: the parts as shown.
    QLabel *statusLabel() const { return m_statusLabel; }
    QLabel *lastUpdatedLabel() const { return m_lastUpdatedLabel; }
    bool lastUpdatedHasText() const { return m_lastUpdatedHasText; }
    AspectImageView *arrowImage() const { return m_arrowImage; }
    LoadingSpinner *activityView() const { return m_activityView; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void setArrow(const QString &name, bool visible, qreal degrees, int animationMs);
    void setTopInset(RefreshScrollView *scrollView, qreal top, int animationMs);
    void holdInteractionBlock(bool hold);

    YmrRefreshTableHeaderDelegate *m_delegate = nullptr;
    int m_state = -1;
    QLabel *m_lastUpdatedLabel = nullptr;
    QLabel *m_statusLabel = nullptr;
    AspectImageView *m_arrowImage = nullptr;
    LoadingSpinner *m_activityView = nullptr;
    GuardedRefreshScrollView m_myUiScrollView;
    bool m_isLoading = false;
    int m_count = 0;
    bool m_lastUpdatedHasText = false;
    bool m_blockingInput = false;
    QBrush m_background;
    QPixmap m_arrowPicture;
    qreal m_statusY = 0;
    FrameAnimation m_arrowAnimation;
    FrameAnimation m_insetAnimation;
    platform::CancellableTimer m_closeTimer;
};
