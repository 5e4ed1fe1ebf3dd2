#include "contacts/ContactTelCell.h"

#include <QFontMetrics>
#include <QLabel>
#include <QMouseEvent>
#include <QPalette>
#include <QTimerEvent>

#include "ui/ElidingLabel.h"
#include "ui/Image.h"
#include "ui/ImageButton.h"
#include "ui/RowParts.h"

namespace {

constexpr int kLongPressMs = 500;
constexpr int kHomeRightMargin = 22;

} // namespace

ContactTelCell::ContactTelCell(QWidget *parent)
    : QWidget(parent)
{
    resize(320, kRowHeight);
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);

    m_uiButton = new ImageButton(this);
    m_uiButton->setObjectName(QStringLiteral("_uiButton"));
    m_uiButton->setGeometry(20, 15, 18, 18);
    setIcon(Image::imageNamed(QStringLiteral("contact_user_phone_icon.png")));
    // The icon is a picture, not a target: the row takes the taps.
    m_uiButton->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_lblValueMask = rowparts::elidingLabel(
        this, QStringLiteral("_lblValue_mask"), { 59, 13, 140, 24 }, 15, true, Qt::black);
    m_lblValue
        = rowparts::label(this, QStringLiteral("_lblValue"), { 91, 11, 130, 24 }, 15, false, Qt::black);
    m_lblValue->hide();
    // Right-aligned, elided at its end: a long home shows its start, never a cut first glyph.
    m_lblHome = rowparts::elidingLabel(
        this, QStringLiteral("_lblHome"), { 165, 13, 133, 25 }, 15, false, rowparts::grey(158.0 / 255));
    m_lblHome->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
}

void ContactTelCell::setIcon(const QPixmap &picture)
{
    // Pictures come at twice the point size; shown in the box at the window's density.
    QPixmap fitted = picture.isNull()
        ? picture
        : picture.scaled(QSize(36, 36), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    fitted.setDevicePixelRatio(2);
    m_uiButton->setImages(fitted, fitted);
}

void ContactTelCell::setLblFrame(const QString &shown, const QString &home)
{
    m_lblValueMask->setFullText(shown);
    m_lblHome->setFullText(home);
    layoutLabels();
}

void ContactTelCell::layoutLabels()
{
    const QFontMetrics metrics(m_lblValueMask->font());
    // A number longer than seventeen digits is elided at that width, so the home location keeps its
    // room; a shorter one takes its own width (and a pixel for its last glyph).
    const int bound = metrics.horizontalAdvance(QString(17, QLatin1Char('7')));
    const int width = std::min(metrics.horizontalAdvance(m_lblValueMask->fullText()) + 1, bound);
    m_lblValueMask->resize(width, 24);
    const int homeX = m_lblValueMask->x() + width + 2;
    m_lblHome->setGeometry(homeX, m_lblHome->y(), std::max(0, this->width() - kHomeRightMargin - homeX), 25);
}

void ContactTelCell::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutLabels();
}

void ContactTelCell::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_longPressFired = false;
    m_pressTimer = startTimer(kLongPressMs);
}

void ContactTelCell::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_pressTimer) {
        killTimer(m_pressTimer);
        m_pressTimer = 0;
    }
    if (event->button() == Qt::LeftButton && !m_longPressFired
        && rect().contains(event->position().toPoint()))
        emit clicked();
}

void ContactTelCell::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_pressTimer)
        return;
    killTimer(m_pressTimer);
    m_pressTimer = 0;
    m_longPressFired = true;
    emit longPressed();
}
