/*
 * Draws the list's collapsed rows straight onto the viewport. paint clips and shifts the painter
 * to the row, so that paintHistory and paintHit work in coordinates starting at the row's top
 * left, and picks between them by whether the model is showing a search. Both use the pictures
 * that themeChanged prepares, so it must run again after a theme change. rightButtonRect answers
 * the hit test with the same frames, so moving a button in the painting means moving it there too.
 */
#include "dialer/DialRowDelegate.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

#include "dialer/CallRecCell.h"
#include "dialer/DialRowsModel.h"
#include "dialer/FastDialCell.h"
#include "ui/AttributedString.h"
#include "ui/CustomLabel.h"
#include "ui/ElidingLabel.h"
#include "ui/Image.h"
#include "ui/StretchableImage.h"
#include "ui/TextFrame.h"

namespace {

constexpr int kRowWidth = CallRecCell::kRowWidth;
constexpr int kRowHeight = dialrows::kRowHeight;
constexpr int kButtonWidth = 47;
constexpr int kButtonHeight = 44;
const QColor kGrey(Qt::gray);
const QColor kKeywordColor(255, 102, 0);
constexpr int kAlignRight = 2; // a label's right alignment

// One line in its frame, elided with "…" where it does not fit (a number in its middle).
void drawLabel(QPainter *painter, const QRect &frame, int pixels, bool bold, const QColor &color,
    const QString &text, Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter)
{
    if (text.isEmpty() || frame.width() <= 0)
        return;
    painter->setFont(systemFont(pixels, bold));
    painter->setPen(color);
    elided::draw(painter, frame, text, align, elided::modeFor(text));
}

// Styled text (a match in its colours) on one line of its frame from the top, as the match labels lay it
// out, shortened with "…" where it does not fit: a number in its middle.
void drawStyled(QPainter *painter, const QRect &frame, const AttributedString &text)
{
    if (text.isEmpty() || frame.width() <= 0)
        return;
    const TextFrame laidOut(elided::fitStyled(text, frame.width(), elided::modeFor(text.string())),
        QRectF(0, 0, frame.width(), frame.height()));
    painter->save();
    // The clip is set before the translation because frame is in the row's coordinates; set
    // afterwards, it would be shifted twice. Intersecting keeps the row's own clip in force.
    painter->setClipRect(frame, Qt::IntersectClip);
    painter->translate(frame.topLeft());
    laidOut.draw(painter, frame.height());
    painter->restore();
}

} // namespace

DialRowDelegate::DialRowDelegate(const DialRowsModel *rows, QAbstractItemView *view)
    : QStyledItemDelegate(view)
    , m_rows(rows)
    , m_view(view)
{
    themeChanged();
}

// The constructor calls this too, so the first paint has its pictures. It asks for no repaint:
// that is left to the caller.
void DialRowDelegate::themeChanged()
{
    // Stretched once for a 320-point row; a row of another width scales it, as the cells' views do.
    m_background = QPixmap();
    if (const QPixmap cellBg = Image::imageNamed(QStringLiteral("public_cell_bg_h46.png")); !cellBg.isNull()) {
        m_background = QPixmap(kRowWidth, kRowHeight);
        m_background.fill(Qt::transparent);
        QPainter painter(&m_background);
        StretchableImage::draw(painter, QRect(0, 0, kRowWidth, kRowHeight), cellBg);
    }
    m_divider = Image::builtinImageNamed(QStringLiteral("dial_call_rec_list_divide.png"));
    // Pictures come at twice the point size.
    m_button = Image::imageNamed(QStringLiteral("button_call_record_accessview.png"));
    // Fitted into 94 by 88 pixels with its proportions kept: a 60 by 60 picture becomes 88 by 88,
    // which at ratio 2 paints as 44 by 44 points.
    if (!m_button.isNull())
        m_button = m_button.scaled(
            QSize(2 * kButtonWidth, 2 * kButtonHeight), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    m_button.setDevicePixelRatio(2);
    m_keyColor = CustomLabel::themedKeyColor(kKeywordColor);
}

// The width has to be the one paint uses, or the touch area drifts from the picture. In a row 375
// wide a search hit's button starts at 375 - 47 = 328. A row outside the model gets an empty
// rectangle, which contains no point.
QRect DialRowDelegate::rightButtonRect(int row, int width) const
{
    if (row < 0 || row >= m_rows->rowCount())
        return {};
    // The button keeps its distance from the row's right edge.
    return m_rows->isShowingSearch() ? QRect(width - kButtonWidth, 0, kButtonWidth, kButtonHeight)
                                     : CallRecCell::kRightButtonFrame.translated(width - kRowWidth, 0);
}

void DialRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const int row = index.row();
    // The expanded row is the screen's own cell, laid over this row.
    if (row == m_rows->expandedRow() || row < 0 || row >= m_rows->rowCount())
        return;
    painter->save();
    painter->setClipRect(option.rect, Qt::IntersectClip);
    painter->translate(option.rect.topLeft());
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    // Never past the viewport: what lies past it would be under the scroll bar.
    const int width = m_view ? std::min(option.rect.width(), m_view->viewport()->width()) : option.rect.width();
    if (m_rows->isShowingSearch())
        paintHit(painter, width, m_rows->hitRow(row));
    else
        paintHistory(painter, width, m_rows->historyRow(row));
    painter->restore();
}

void DialRowDelegate::paintBackground(QPainter *painter, int width) const
{
    // Filled first because the theme's cell picture may be missing or partly transparent.
    painter->fillRect(QRect(0, 0, width, kRowHeight), QApplication::palette().window());
}

void DialRowDelegate::paintHistory(QPainter *painter, int width, const CallRecord &record) const
{
    const CallRecCell::Look look = CallRecCell::lookOf(record);
    paintBackground(painter, width);
    if (!m_background.isNull())
        painter->drawPixmap(QRect(0, 0, width, kRowHeight), m_background);
    // The fixed frames are laid out for kRowWidth, so the direction picture, the divider and the
    // button move by this much. textFramesOf is given the width itself, so its frames are not
    // shifted again.
    const int shift = width - kRowWidth;
    const CallRecCell::TextFrames frames = CallRecCell::textFramesOf(look, width);
    drawLabel(painter, frames.time, 13, false, kGrey, look.time, Qt::AlignRight | Qt::AlignVCenter);
    const QColor nameColor = look.missed ? QColor(QRgb(CallRecCell::kMissedRed)) : QColor(Qt::black);
    drawLabel(painter, frames.name, 16, true, nameColor, look.name);
    drawLabel(painter, frames.count, 15, false, kGrey, look.count);
    drawLabel(painter, frames.tel, 14, false, kGrey, look.tel);
    drawLabel(painter, frames.home, 12, false, kGrey, look.home, Qt::AlignRight | Qt::AlignVCenter);
    if (const QPixmap dir = Image::imageNamed(look.dirImage); !dir.isNull()) {
        // Scaled smoothly to the frame beforehand, as a picture view scales its picture.
        const qreal ratio = painter->device()->devicePixelRatioF();
        // The size is in device pixels: at ratio 2 a 10 by 10 frame takes a 20 by 20 picture, and
        // the ratio set on it brings it back to 10 by 10 points.
        QPixmap scaled = dir.scaled(
            CallRecCell::kCallDirFrame.size() * ratio, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        scaled.setDevicePixelRatio(ratio);
        painter->drawPixmap(CallRecCell::kCallDirFrame.translated(shift, 0), scaled);
    }
    if (!m_divider.isNull())
        painter->drawPixmap(CallRecCell::kDivideFrame.translated(shift, 0), m_divider);
    const QRect button = CallRecCell::kRightButtonFrame.translated(shift, 0);
    if (!m_button.isNull()) {
        // The fitted picture may be smaller than the frame; it starts at the left edge and is
        // centred in height only.
        const QSize size = m_button.deviceIndependentSize().toSize();
        painter->drawPixmap(QRect(button.left(), button.top() + (button.height() - size.height()) / 2,
                                size.width(), size.height()),
            m_button);
    }
}

void DialRowDelegate::paintHit(QPainter *painter, int width, const T9SearchItemWrapper &hit) const
{
    paintBackground(painter, width);
    if (!m_background.isNull())
        painter->drawPixmap(QRect(0, 0, width, kRowHeight), m_background);
    // The right-hand parts keep their distance from the row's right edge.
    const QRect button(width - kButtonWidth, 0, kButtonWidth, kButtonHeight);
    if (!m_button.isNull()) {
        const QSize size = m_button.deviceIndependentSize().toSize();
        painter->drawPixmap(
            QRect(button.left(), (button.height() - size.height()) / 2, size.width(), size.height()), m_button);
    }
    // At a width of 320 the divider stands at 272, the button starts at 273, and the right-hand
    // texts span 138 to 266, which leaves 6 points before the divider.
    if (!m_divider.isNull())
        painter->drawPixmap(QRect(width - 48, 0, 1, kRowHeight), m_divider);
    drawLabel(painter, { 14, 4, 130, 23 }, 16, true, Qt::black, hit.name());

    const QColor &key = m_keyColor;
    const QRect tel(14, 25, 130, 18);
    const QRect pinyin(width - 182, 4, 128, 18);
    // Modes 1 and 3 colour the matched letters of the pinyin and leave the number unmarked. Any
    // other mode colours the matched digits and draws no pinyin, so the upper right stays empty.
    if (hit.matchMode() == 1 || hit.matchMode() == 3) {
        AttributedString shown = CustomLabel::matchText(hit.pinYin(), hit.pinYinPos(), kGrey, key, systemFont(13));
        shown.setTextAlignment(textAlignmentForCoreText(kAlignRight), lineBreakModeForCoreText(4));
        drawStyled(painter, pinyin, shown);
        drawStyled(painter, tel, CustomLabel::matchText(hit.phone(), {}, kGrey, key, systemFont(14)));
    } else {
        drawStyled(painter, tel, CustomLabel::matchText(hit.phone(), hit.phonePos(), kGrey, key, systemFont(14)));
    }
    // Shares the pinyin's left edge, width and right alignment, so both lines end at width - 54.
    drawLabel(painter, { width - 182, 25, 128, 18 }, 13, false, kGrey, FastDialCell::homeFor(hit),
        Qt::AlignRight | Qt::AlignVCenter);
}
