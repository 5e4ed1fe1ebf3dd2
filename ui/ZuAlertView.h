#pragma once

#include <QPointer>
#include <QWidget>

#include "ui/FrameAnimation.h"

class ImageButton;
class QLabel;
class ZuAlertView;

class ZuAlertViewDelegate
{
public:
    virtual ~ZuAlertViewDelegate() = default;
    // isSure: 1 for the sure button, 0 for the cancel button.
    virtual void hideZuAlertViewIsChecked(ZuAlertView *alert, bool isChecked, int isSure) = 0;
    // The retry or picture button; optional.
    virtual void ZuAlertViewRetry() { }
};

// The themed alert: a panel with a themed top strip, a title, a message and two or three buttons (or a
// "不再提示" check box), over a dimmed window, brought in with a bounce. After a tap, or when its owner
// calls hide(), it leaves the window and deletes itself; owners keep a QPointer if they keep it at all.
class ZuAlertView : public QWidget
{
    Q_OBJECT
public:
    enum class Form { CheckBox, TwoButton, ThreeButton, PictureButton };

    static ZuAlertView *createWithSureButton(
        const QString &title, const QString &message, const QString &sure, bool isDefaultCheck);
    static ZuAlertView *createWithCancelButton(
        const QString &title, const QString &message, const QString &cancel, const QString &sure);
    static ZuAlertView *createWithRetryButton(const QString &title, const QString &message,
        const QString &cancel, const QString &sure, const QString &retry);
    static ZuAlertView *createWithTryButton(
        const QString &title, const QString &message, const QString &cancel, const QString &sure);

    ZuAlertViewDelegate *delegate() const { return m_delegate; }
    void setDelegate(ZuAlertViewDelegate *delegate) { m_delegate = delegate; }
    QString title() const { return m_title; }
    QString message() const { return m_message; }
    Form form() const { return m_form; }
    bool isChecked() const { return m_isChecked; }

    // Lays the alert over the key window (the first window when none is key) and bounces it in. A
    // second show while it is up changes nothing.
    void show();
    // Takes the alert away without telling the delegate.
    void hide();

    // Parts of the panel, for owners and tests; nullptr when the form has no such button.
    ImageButton *cancelButton() const { return m_cancel; }
    ImageButton *sureButton() const { return m_sure; }
    ImageButton *retryButton() const { return m_retry; }
    ImageButton *checkButton() const { return m_check; }
    QLabel *titleLabel() const { return m_titleLabel; }
    QLabel *messageLabel() const { return m_messageLabel; }
    QWidget *backgroundView() const { return m_backgroundView; }
    qreal bounceScale() const { return m_scale; }

    static constexpr int kBounceMs[] = { 200, 150, 150 };

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ZuAlertView(Form form, const QString &title, const QString &message);
    void buildCommon(QColor defaultTitleColor);
    ImageButton *makeButton(const QRect &frame, const QString &text, const QString &normal,
        const QString &highlighted, bool stretch, int fontSize, const QColor &titleColor);
    void btnCheckAction();
    void btnCancelAction();
    void btnOkAction();
    void btnRetryAction();
    void bounceTo(qreal target, int step);
    void bounceAnimationStoppedFristStep();
    void bounceAnimationStoppedSecondStep();

    Form m_form;
    QString m_title;
    QString m_message;
    bool m_isChecked = false;
    ZuAlertViewDelegate *m_delegate = nullptr;
    quint64 m_session = 0;
    QPointer<QWidget> m_backgroundView;
    QPixmap m_panelBackground;
    QRect m_panelBackgroundRect;
    QRect m_topStripRect;
    ImageButton *m_cancel = nullptr;
    ImageButton *m_sure = nullptr;
    ImageButton *m_retry = nullptr;
    ImageButton *m_check = nullptr;
    QLabel *m_titleLabel = nullptr;
    QLabel *m_messageLabel = nullptr;
    qreal m_scale = 1.0;
    FrameAnimation m_bounce;
};
