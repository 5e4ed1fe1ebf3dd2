/*
 * Builds an alert panel in one of four layouts and carries it from its entrance to the user's
 * answer. A create function sizes the panel, places its labels and buttons and wires the buttons,
 * but nothing appears until show() parents the alert to a dimming layer over the key window. That
 * layer plays three scaling steps on a snapshot of the panel, after which the live widget takes
 * its place. An answering button, or a key standing in for one, informs the delegate if the
 * session tied in show() is still open, and hide() then disposes of layer and alert together.
 */
#include "ui/ZuAlertView.h"

#include <QLabel>
#include <QPainter>

#include <functional>

#include "ui/AttributedString.h"
#include "platform/SessionScope.h"
#include "ui/DimmedBackdrop.h"
#include "ui/Image.h"
#include "ui/ImageButton.h"
#include "ui/MainScreen.h"
#include "ui/PlainTextLabels.h"
#include "ui/StretchableImage.h"
#include "ui/ThemeConfigManager.h"

namespace {

const QColor kGrey89(89, 89, 89);
const QColor kGrey58(58, 58, 58);
const QColor kGrey137(137, 137, 137);

// The window's dimmed backdrop. While the alert bounces in, the layer draws the alert's picture at the
// present scale (a widget tree cannot be scaled itself) and the alert stays hidden until it ends.
class DimLayer : public DimmedBackdrop
{
public:
    explicit DimLayer(QWidget *window)
        : DimmedBackdrop(0.35)
    {
        cover(window);
    }
    QPixmap snapshot;
    QRect snapshotRect;
    qreal scale = 1.0;
    // What Escape and Return do while the alert is up; false when the key means nothing to it.
    std::function<bool()> onEscape;
    std::function<bool()> onReturn;
    void takeKeys() { holdKeyboard(); }

protected:
    // The callbacks are tested first because calling an empty std::function throws; until show()
    // fills them in, both keys count as unhandled.
    bool escapePressed() override { return onEscape && onEscape(); }
    bool returnPressed() override { return onReturn && onReturn(); }
    void layoutOverView() override
    {
        // The alert stays centred in a window that changes its size.
        for (QWidget *alert : findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            alert->move((width() - alert->width()) / 2, (height() - alert->height()) / 2);
    }
    void paintEvent(QPaintEvent *event) override
    {
        DimmedBackdrop::paintEvent(event);
        if (snapshot.isNull())
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // Translating to the centre and back makes the picture grow from its middle, not from the
        // layer's corner. QRectF gives the exact centre: for a 292 x 188 panel at the origin it is
        // (146, 94), while QRect's integer centre would be (145, 93).
        const QPointF c = QRectF(snapshotRect).center();
        painter.translate(c);
        painter.scale(scale, scale);
        painter.translate(-c);
        painter.drawPixmap(snapshotRect, snapshot);
    }
};

// An empty sure text falls back to a default caption, so the sure button is present in every form.
// An empty cancel text instead leaves that button out, in the forms that take one.
QString sureTitle(const QString &sure)
{
    return sure.isEmpty() ? QStringLiteral("确定") : sure;
}

} // namespace

ZuAlertView::ZuAlertView(Form form, const QString &title, const QString &message)
    : m_form(form)
    , m_title(title)
    , m_message(message)
{
    setAttribute(Qt::WA_TranslucentBackground);
}

// Needs the panel's final size, as the title spans width(); each create function therefore calls
// resize() first. The default colour applies when the theme has no header_font_color: white for
// the forms that set a top strip rectangle, black for the others.
void ZuAlertView::buildCommon(QColor defaultTitleColor)
{
    m_titleLabel = new QLabel(m_title, this);
    PlainTextLabels::apply(m_titleLabel);
    m_titleLabel->setGeometry(0, 16, width(), 20);
    m_titleLabel->setFont(systemFont(20));
    m_titleLabel->setAlignment(Qt::AlignCenter);
    const QColor color = ThemeConfigManager::sharedInstance()->themeColor(
        QStringLiteral("header_font_color"), defaultTitleColor);
    m_titleLabel->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(color.name()));
    m_messageLabel = new QLabel(m_message, this);
    PlainTextLabels::apply(m_messageLabel);
    m_messageLabel->setWordWrap(true);
    // Setting a style sheet replaces the previous one whole, so the create functions repeat the
    // transparent background when they add the message colour.
    m_messageLabel->setStyleSheet(QStringLiteral("background: transparent;"));
}

ImageButton *ZuAlertView::makeButton(const QRect &frame, const QString &text, const QString &normal,
    const QString &highlighted, bool stretch, int fontSize, const QColor &titleColor)
{
    auto *button = new ImageButton(this);
    button->setGeometry(frame);
    button->setText(text);
    button->setBackgroundImages(Image::imageNamed(normal), Image::imageNamed(highlighted), stretch);
    button->setFont(systemFont(fontSize));
    button->setTitleColor(titleColor);
    return button;
}

// The alert is returned without a parent and invisible. The caller sets the delegate and calls
// show(); an alert that is never shown can still be disposed of through hide().
ZuAlertView *ZuAlertView::createWithSureButton(
    const QString &title, const QString &message, const QString &sure, bool isDefaultCheck)
{
    auto *alert = new ZuAlertView(Form::CheckBox, title, message);
    alert->resize(278, 186);
    alert->m_panelBackground = Image::imageNamed(QStringLiteral("ZuAlertViewBg.png"));
    alert->m_panelBackgroundRect = alert->rect();
    alert->buildCommon(Qt::black);
    alert->m_messageLabel->setGeometry((278 - 238) / 2, 45, 238, 50);
    alert->m_messageLabel->setAlignment(Qt::AlignCenter);
    alert->m_messageLabel->setFont(systemFont(15));
    alert->m_messageLabel->setStyleSheet(QStringLiteral("color: black; background: transparent;"));

    alert->m_check = alert->makeButton(
        QRect(5, 95, 101, 25), QStringLiteral("不再提示"), QString(), QString(), false, 13, kGrey137);
    alert->m_check->setImages(Image::imageNamed(QStringLiteral("ZuAlertUnChecked.png")),
        Image::imageNamed(QStringLiteral("ZuAlertChecked.png")));
    alert->m_check->setTitleLeftInset(10);
    // Must come before setChecked(), which a button that is not checkable ignores.
    alert->m_check->setCheckable(true);
    alert->m_check->setChecked(isDefaultCheck);
    // Copied by hand because setChecked() does not emit clicked, so btnCheckAction() does not run
    // for the initial value.
    alert->m_isChecked = isDefaultCheck;
    connect(alert->m_check, &QAbstractButton::clicked, alert, [alert] { alert->btnCheckAction(); });

    alert->m_cancel = alert->makeButton(QRect(19, 135, 111, 41), QStringLiteral("取消"),
        QStringLiteral("ZuAlertCancelButton_n.png"), QStringLiteral("ZuAlertCancelButton_h.png"), false, 17,
        kGrey58);
    alert->m_sure = alert->makeButton(QRect(148, 135, 111, 41), sureTitle(sure),
        QStringLiteral("ZuAlertReTry.png"), QStringLiteral("ZuAlertReTryHL.png"), false, 17, Qt::white);
    connect(alert->m_cancel, &QAbstractButton::clicked, alert, [alert] { alert->btnCancelAction(); });
    connect(alert->m_sure, &QAbstractButton::clicked, alert, [alert] { alert->btnOkAction(); });
    return alert;
}

ZuAlertView *ZuAlertView::createWithCancelButton(
    const QString &title, const QString &message, const QString &cancel, const QString &sure)
{
    auto *alert = new ZuAlertView(Form::TwoButton, title, message);
    alert->resize(292, 188);
    alert->m_panelBackground = Image::imageNamed(QStringLiteral("ZuAlertViewBg"));
    alert->m_panelBackgroundRect = QRect(0, 3, 292, 185);
    alert->m_topStripRect = QRect(0, 0, 292, 53);
    alert->buildCommon(Qt::white);
    alert->m_messageLabel->setGeometry((292 - 257) / 2, 55, 257, 60);
    alert->m_messageLabel->setFont(systemFont(17));
    alert->m_messageLabel->setStyleSheet(
        QStringLiteral("color: %1; background: transparent;").arg(kGrey89.name()));
    // Up to 13 UTF-16 units are centred; from 14 on the text is left-aligned, still centred
    // vertically, so that wrapped lines share a left edge.
    alert->m_messageLabel->setAlignment(
        message.size() < 14 ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignVCenter);

    const bool hasCancel = !cancel.isEmpty();
    if (hasCancel) {
        alert->m_cancel
            = alert->makeButton(QRect(25, 125, 111, 41), cancel, QStringLiteral("ZuAlertCancelButton_n.png"),
                QStringLiteral("ZuAlertCancelButton_h.png"), false, 17, kGrey89);
        connect(alert->m_cancel, &QAbstractButton::clicked, alert, [alert] { alert->btnCancelAction(); });
    }
    // Beside a cancel button the sure button takes the right half, x 155 to 266. Alone it fills
    // the row from 25 to 265.
    const QRect sureFrame = hasCancel ? QRect(155, 125, 111, 41) : QRect(25, 125, 240, 41);
    alert->m_sure = alert->makeButton(sureFrame, sureTitle(sure), QStringLiteral("ZuAlertReTry.png"),
        QStringLiteral("ZuAlertReTryHL.png"), true, 17, Qt::white);
    connect(alert->m_sure, &QAbstractButton::clicked, alert, [alert] { alert->btnOkAction(); });
    return alert;
}

// The retry button takes a full row, with sure at the left and cancel at the right below it, the
// reverse of the two-button form. Without a cancel text the sure button keeps its left position
// and width.
ZuAlertView *ZuAlertView::createWithRetryButton(const QString &title, const QString &message,
    const QString &cancel, const QString &sure, const QString &retry)
{
    auto *alert = new ZuAlertView(Form::ThreeButton, title, message);
    alert->resize(278, 225);
    alert->m_panelBackground = Image::builtinImageNamed(QStringLiteral("ZuAlertViewBg.png"));
    alert->m_panelBackgroundRect = alert->rect();
    alert->buildCommon(Qt::black);
    alert->m_messageLabel->setGeometry((278 - 238) / 2, 45, 238, 60);
    alert->m_messageLabel->setAlignment(Qt::AlignCenter);
    alert->m_messageLabel->setFont(systemFont(15));
    alert->m_messageLabel->setStyleSheet(QStringLiteral("color: black; background: transparent;"));

    alert->m_retry = alert->makeButton(QRect(19, 102, 240, 41), retry, QStringLiteral("ZuAlertReTry.png"),
        QStringLiteral("ZuAlertReTryHL.png"), true, 18, Qt::white);
    alert->m_sure = alert->makeButton(QRect(19, 160, 111, 41), sureTitle(sure),
        QStringLiteral("ZuAlertCancelButton_n.png"), QStringLiteral("ZuAlertCancelButton_h.png"), true, 17,
        kGrey58);
    if (!cancel.isEmpty()) {
        alert->m_cancel
            = alert->makeButton(QRect(148, 160, 111, 41), cancel, QStringLiteral("ZuAlertCancelButton_n.png"),
                QStringLiteral("ZuAlertCancelButton_h.png"), true, 18, kGrey58);
        connect(alert->m_cancel, &QAbstractButton::clicked, alert, [alert] { alert->btnCancelAction(); });
    }
    connect(alert->m_retry, &QAbstractButton::clicked, alert, [alert] { alert->btnRetryAction(); });
    connect(alert->m_sure, &QAbstractButton::clicked, alert, [alert] { alert->btnOkAction(); });
    return alert;
}

ZuAlertView *ZuAlertView::createWithTryButton(
    const QString &title, const QString &message, const QString &cancel, const QString &sure)
{
    auto *alert = new ZuAlertView(Form::PictureButton, title, message);
    alert->resize(292, 330);
    alert->m_panelBackground = Image::imageNamed(QStringLiteral("ZuAlertViewBg.png"));
    alert->m_panelBackgroundRect = alert->rect();
    alert->m_topStripRect = QRect(0, 0, 292, 53);
    alert->buildCommon(Qt::white);
    alert->m_messageLabel->setGeometry((292 - 252) / 2, 73, 252, 45);
    alert->m_messageLabel->setAlignment(Qt::AlignCenter);
    alert->m_messageLabel->setFont(systemFont(17));
    alert->m_messageLabel->setStyleSheet(
        QStringLiteral("color: %1; background: transparent;").arg(kGrey89.name()));

    // The button has no caption; its picture is the whole 140 x 140 face, centred at x 76. It ends
    // at y 263, ten points above the row of sure and cancel.
    alert->m_retry = alert->makeButton(QRect((292 - 140) / 2, 123, 140, 140), QString(),
        QStringLiteral("ZuAlertReTry2.png"), QStringLiteral("ZuAlertReTryHL2.png"), false, 16, Qt::white);
    alert->m_sure = alert->makeButton(QRect(25, 273, 111, 41), sureTitle(sure),
        QStringLiteral("ZuAlertCancelButton_n.png"), QStringLiteral("ZuAlertCancelButton_h.png"), false, 16,
        kGrey89);
    if (!cancel.isEmpty()) {
        alert->m_cancel
            = alert->makeButton(QRect(155, 273, 111, 41), cancel, QStringLiteral("ZuAlertCancelButton_n.png"),
                QStringLiteral("ZuAlertCancelButton_h.png"), false, 16, kGrey89);
        connect(alert->m_cancel, &QAbstractButton::clicked, alert, [alert] { alert->btnCancelAction(); });
    }
    connect(alert->m_retry, &QAbstractButton::clicked, alert, [alert] { alert->btnRetryAction(); });
    connect(alert->m_sure, &QAbstractButton::clicked, alert, [alert] { alert->btnOkAction(); });
    return alert;
}

void ZuAlertView::btnCheckAction()
{
    // Qt has already toggled the button when clicked arrives, so this reads the new value. The
    // alert stays up; the value reaches the delegate with the sure or cancel answer.
    m_isChecked = m_check->isChecked();
}

void ZuAlertView::btnCancelAction()
{
    // The delegate is told before hide(), while the alert is still in place, and is skipped once
    // the session noted in show() has ended. The alert closes in either case.
    if (m_delegate && platform::SessionScope::stillOpen(m_session))
        m_delegate->hideZuAlertViewIsChecked(this, m_isChecked, 0);
    hide();
}

void ZuAlertView::btnOkAction()
{
    if (m_delegate && platform::SessionScope::stillOpen(m_session))
        m_delegate->hideZuAlertViewIsChecked(this, m_isChecked, 1);
    hide();
}

void ZuAlertView::btnRetryAction()
{
    // The retry call carries neither the alert nor the check state, and its default implementation
    // does nothing, so a delegate without it just sees the alert close.
    if (m_delegate && platform::SessionScope::stillOpen(m_session))
        m_delegate->ZuAlertViewRetry();
    hide();
}

void ZuAlertView::show()
{
    if (m_backgroundView)
        return;
    QWidget *window = MainScreen::keyWindow();
    if (!window)
        return;
    auto *layer = new DimLayer(window);
    m_backgroundView = layer;
    // Makes the layer the owner, so deleting the layer deletes the alert as well.
    setParent(layer);
    // Hidden until the bounce ends; the layer draws its picture meanwhile.
    QWidget::hide();
    // The position must be set before geometry() is read below, since the layer draws the snapshot
    // at exactly that rectangle and the live panel later appears there.
    move((layer->width() - width()) / 2, (layer->height() - height()) / 2);
    layer->snapshot = grab();
    layer->snapshotRect = geometry();
    layer->show();
    layer->raise();
    // Escape as the cancel button; an alert whose one button is the sure button (a notice) is answered
    // by it at Escape and Return.
    const bool notice = !m_cancel && !m_retry && !m_check;
    layer->onEscape = [this, notice] {
        if (m_cancel)
            btnCancelAction();
        else if (notice)
            btnOkAction();
        // Members can still be read after the button action because hide() only schedules the
        // deletion for a later turn of the event loop.
        return m_cancel || notice;
    };
    layer->onReturn = [this, notice] {
        if (notice)
            btnOkAction();
        return notice;
    };
    layer->takeKeys();
    // Its session's end puts it away untold, as no button was tapped.
    m_session = platform::SessionScope::tie(this, [this] {
        // Cleared before hide(), so no button action can reach the delegate after the session's
        // end.
        m_delegate = nullptr;
        hide();
    });
    // Scale 0.05 -> 1.1 -> 0.9 -> 1.0, then the live panel takes over from its picture.
    m_scale = 0.05;
    // Step numbers index kBounceMs, so the three moves last 200, 150 and 150 ms, half a second in
    // all.
    bounceTo(1.1, 0);
}

// Each step starts from the scale the previous one left and interpolates linearly: in the first, t
// = 0.5 gives 0.05 + 1.05 * 0.5 = 0.575. The end callback picks the next step by number, and step
// must stay within 0 to 2.
void ZuAlertView::bounceTo(qreal target, int step)
{
    const qreal from = m_scale;
    m_bounce.start(
        kBounceMs[step],
        [this, from, target](double t) {
            m_scale = from + (target - from) * t;
            // The cast holds because show() alone sets m_backgroundView, and to a DimLayer. The
            // QPointer reads null once the layer is destroyed, in which case the frame only
            // updates m_scale.
            if (auto *layer = static_cast<DimLayer *>(m_backgroundView.data())) {
                layer->scale = m_scale;
                layer->update();
            }
        },
        [this, step] {
            if (step == 0)
                bounceAnimationStoppedFristStep();
            else if (step == 1)
                bounceAnimationStoppedSecondStep();
            else if (auto *layer = static_cast<DimLayer *>(m_backgroundView.data())) {
                // A null snapshot stops the layer from drawing the picture beneath the live panel.
                layer->snapshot = QPixmap();
                layer->update();
                // The qualified call is needed: the class's own show() returns at once while
                // m_backgroundView is set.
                QWidget::show();
            }
        },
        FrameAnimation::Curve::Linear);
}

void ZuAlertView::bounceAnimationStoppedFristStep()
{
    bounceTo(0.9, 1);
}

void ZuAlertView::bounceAnimationStoppedSecondStep()
{
    bounceTo(1.0, 2);
}

void ZuAlertView::hide()
{
    // Stops the bounce first; otherwise its last step could show the panel again before the
    // deferred deletion runs.
    m_bounce.cancel();
    QWidget::hide();
    // The alert goes with its layer; a layer already gone (window closed) took the alert with it.
    if (m_backgroundView) {
        m_backgroundView->hide();
        // Deferred because this is usually reached from a click handler of a button inside the
        // layer, which must return before its objects go.
        m_backgroundView->deleteLater();
    } else {
        deleteLater();
    }
}

void ZuAlertView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    StretchableImage::draw(painter, m_panelBackgroundRect, m_panelBackground);
    const QPixmap top = Image::imageNamed(QStringLiteral("ZuAlertViewTop.png"));
    if (top.isNull())
        return;
    // Forms that set a strip rectangle get the picture stretched to 292 x 53. The others draw it
    // at the top left in its logical size, cut down to the panel's size: 556 x 100 pixels at a
    // device pixel ratio of 2 cover 278 x 50.
    if (m_topStripRect.isValid())
        StretchableImage::draw(painter, m_topStripRect, top);
    else
        painter.drawPixmap(QRect(QPoint(0, 0), top.deviceIndependentSize().toSize().boundedTo(size())), top);
}
