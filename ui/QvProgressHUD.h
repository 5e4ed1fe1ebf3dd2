#pragma once

#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <vector>

#include "platform/TimerSource.h"
#include "ui/FrameAnimation.h"

class LoadingSpinner;

// The one shared notice panel (waiting with a spinner, success, failure): a dark rounded panel with an
// indicator and a line of text, laid over the view that asks for it.
class QvProgressHUD : public QWidget
{
    Q_OBJECT
public:
    enum Mode { Indeterminate = 0, Determinate = 1, CustomView = 2 };

    static QvProgressHUD *shareInstance();
    // The shared panel when it exists, without creating it.
    static QvProgressHUD *existingInstance();

    void showSucessMsgWithView(QWidget *view, const QString &message);
    void showAutoHideWaitingInView(QWidget *view, const QString &message);
    void ShowMessage(const QString &message);
    void showWating(QWidget *view, const QString &message);
    void showCenterWating(QWidget *view, const QString &message);
    void showSucceedWithMessage(const QString &message);
    void showFailWithMessage(const QString &message);
    void showFailInView(QWidget *view, const QString &message);
    // A notice of text alone over the view, gone after ms.
    void showTextInView(QWidget *view, const QString &message, int ms);
    void hideProgressWithInterVal(double seconds);
    void hideProgress();
    // Gone now, without the fade or the minimum show time.
    void hideAtOnce();

    // The overlay's own frame (before it grows to fit a wide text) and what it shows, for its owners.
    QRect hudFrame() const { return m_frame; }
    Mode mode() const { return m_mode; }
    QString labelText() const { return m_labelText; }
    QPixmap customImage() const { return m_customImage; }
    bool isShowing() const { return m_showing; }
    qreal panelOpacity() const { return m_opacity; }
    // Where the text line is drawn, in the overlay.
    QRect labelRect() const;
    // The waiting notice's indicator.
    LoadingSpinner *spinner() const { return m_spinner; }

    static constexpr int kMinShowMs = 500;
    static constexpr int kFadeMs = 300;
    // The title of the one-button alert.
    static QString promptTitle();

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QvProgressHUD();
    ~QvProgressHUD() override;
    bool placeIn(QWidget *view, QWidget *host);
    void setCustomImage(const QPixmap &image);
    void showAnimated();
    void hideAnimated();
    void hideAfter(int ms);
    void relayout();
    void setLabelText(const QString &text);
    QSize panelSize() const;
    QRect panelRect() const;
    QRect indicatorRect() const;
    void setOpacity(qreal opacity);

    QRect m_frame;
    Mode m_mode = Indeterminate;
    QString m_labelText;
    QPixmap m_customImage;
    bool m_showing = false;
    qreal m_opacity = 0;
    LoadingSpinner *m_spinner = nullptr;
    std::int64_t m_shownAtMs = 0;
    // Every delayed hide asked for runs, whatever notice is up by then: a later notice does not
    // withdraw an earlier one's.
    struct ScheduledHide
    {
        platform::TimerSource::Handle source;
        platform::TimerSource::TimerId id;
    };
    std::vector<ScheduledHide> m_scheduledHides;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    // The view whose height places the panel; it is placed again when that view changes size.
    QPointer<QWidget> m_placingView;
    platform::CancellableTimer m_minShowTimer;
    FrameAnimation m_fade;
};
