/*
 * Builds a fixed-layout list row out of four labels and reports a click on it. The constructor
 * places the parts by hand in a 320 by 44 frame and loads only the arrow picture; texts and the
 * other picture come from the owner through the accessors.
 */
#include "ui/IpDialNumCell.h"

#include <QLabel>
#include <QMouseEvent>

#include "ui/Image.h"

IpDialNumCell::IpDialNumCell(QWidget *parent)
    : QWidget(parent)
    , m_labelText(new QLabel(this))
    , m_labelTextValue(new QLabel(this))
    , m_imageIcon(new QLabel(this))
    , m_icon(new QLabel(this))
{
    resize(320, 44);
    // A plain QWidget subclass paints its style sheet background and border only with this
    // attribute.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(
        QStringLiteral("IpDialNumCell { background: white; border-bottom: 1px solid rgb(210, 210, 210); }"
                       "QLabel { background: transparent; }"));
    m_labelText->setObjectName(QStringLiteral("labelText"));
    m_labelText->setGeometry(15, 0, 180, 44);
    QFont title;
    title.setPixelSize(17);
    m_labelText->setFont(title);
    m_labelTextValue->setObjectName(QStringLiteral("labelTextValue"));
    m_labelTextValue->setGeometry(180, 0, 100, 44);
    m_labelTextValue->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_labelTextValue->setStyleSheet(QStringLiteral("color: rgb(139, 139, 139); font-size: 15px;"));
    m_imageIcon->setObjectName(QStringLiteral("imageIcon"));
    // Centred in the row: (44 - 18) / 2 = 13, and for the arrow below (44 - 14) / 2 = 15.
    m_imageIcon->setGeometry(280, 13, 18, 18);
    m_imageIcon->setScaledContents(true);
    m_icon->setObjectName(QStringLiteral("icon"));
    m_icon->setGeometry(293, 15, 9, 14);
    m_icon->setScaledContents(true);
    m_icon->setPixmap(Image::imageNamed(QStringLiteral("more_arrow.png")));
}

void IpDialNumCell::mouseReleaseEvent(QMouseEvent *event)
{
    QWidget::mouseReleaseEvent(event);
    // The release goes to the widget that was pressed, even off the row, so dragging away before
    // letting go cancels the click.
    if (rect().contains(event->position().toPoint()))
        emit clicked();
}
