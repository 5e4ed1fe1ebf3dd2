/*
 * Draws the invitation footer and gives the rectangle its button takes, so painting and tap tests
 * share one geometry. In a row 320 wide the button starts 29 from the left.
 */
#include "ui/CellPainter.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QRect>

#include "ui/Image.h"

namespace cellpainter {

QRect inviteButtonRect(const QRect &row)
{
    return { row.left() + (row.width() - 262) / 2, row.top() + 16, 262, 42 };
}

void paintInviteFooter(QPainter *painter, const QRect &rect)
{
    painter->fillRect(rect, Qt::white);
    const QRect button = inviteButtonRect(rect);
    painter->setRenderHint(QPainter::Antialiasing);
    QPainterPath frame;
    // The half-pixel inset puts the one-pixel outline on pixel centres, so antialiasing does not
    // blur the straight edges.
    frame.addRoundedRect(QRectF(button).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    painter->fillPath(frame, QColor(0xf7, 0xf7, 0xf7));
    painter->setPen(QColor(0xc8, 0xc8, 0xc8));
    painter->drawPath(frame);
    QFont font = painter->font();
    font.setPixelSize(18);
    painter->setFont(font);
    const QString text = QStringLiteral("邀请好友");
    const QPixmap icon = Image::imageNamed(QStringLiteral("v_icon.png"));
    const int iconSide = icon.isNull() ? 0 : 16;
    const int textWidth = QFontMetrics(font).horizontalAdvance(text);
    // Icon, gap and text are centred as one block: a text 72 wide with the icon starts at (262 -
    // 72 - 16 - 4) / 2 = 85 inside the button; without the icon its gap goes too.
    const int left = button.left() + (button.width() - textWidth - iconSide - (iconSide ? 4 : 0)) / 2;
    if (iconSide)
        painter->drawPixmap(QRect(left, button.center().y() - iconSide / 2, iconSide, iconSide), icon);
    painter->setPen(Qt::black);
    painter->drawText(QRect(left + iconSide + (iconSide ? 4 : 0), button.top(), textWidth + 2, button.height()),
        Qt::AlignLeft | Qt::AlignVCenter, text);
}

} // namespace cellpainter
