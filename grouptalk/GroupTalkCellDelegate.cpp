#include "grouptalk/GroupTalkCellDelegate.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <tuple>

#include "grouptalk/GroupTalkCellContentView.h"
#include "grouptalk/GroupTalkListModel.h"
#include "ui/AttributedString.h"
#include "ui/ElidingLabel.h"
#include "ui/Image.h"

namespace {

const QColor kPinned(236, 248, 242);
const QColor kSeparator(224, 224, 224);
const QColor kLineGrey(136, 136, 136);

// One line of text in its frame, elided with "…" where it does not fit, never cut mid-glyph.
void drawLine(QPainter *painter, const QRect &frame, const QFont &font, const QColor &color,
    const QString &text, Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter)
{
    if (text.isEmpty() || frame.width() <= 0)
        return;
    painter->setFont(font);
    painter->setPen(color);
    elided::draw(painter, frame, text, align);
}

// A picture as a label of that frame shows it: at its own size, at the left, centred in the height. The
// dot's and the mute mark's frames are sized in the picture's pixels, as the row's labels have them.
void drawInFrame(QPainter *painter, const QRect &frame, const QPixmap &picture)
{
    const QSize size = picture.deviceIndependentSize().toSize();
    painter->drawPixmap(
        QRect(QPoint(frame.left(), frame.top() + (frame.height() - size.height()) / 2), size), picture);
}

} // namespace

GroupTalkCellDelegate::GroupTalkCellDelegate(const GroupTalkListModel *model, QAbstractItemView *view)
    : QStyledItemDelegate(view)
    , m_model(model)
    , m_icons(view)
{
    m_callingFrames = GroupTalkCellContentView::callingFrames();
}

GroupTalkCellDelegate::~GroupTalkCellDelegate() = default;

QSize GroupTalkCellDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    // The row and its one-pixel separator.
    return QSize(option.rect.width() > 0 ? option.rect.width() : 320, kRowHeight + 1);
}

GroupTalkCellDelegate::Shown GroupTalkCellDelegate::shown(int row) const
{
    Shown shown;
    shown.group = m_model->group(row);
    const GroupObjectPtr &group = shown.group;
    if (!group)
        return shown;
    shown.icon = m_icons.face(group->icon(), QPixmap());
    if (shown.icon.isNull())
        shown.icon = Image::imageNamed(QStringLiteral("group_icon.png"));
    shown.name = GroupTalkCellContentView::shownName(*group);
    shown.count = GroupTalkCellContentView::talkingCount(*group);
    const QString last = group->lastMeetCallTime();
    shown.when = last.isEmpty() ? QString() : GroupTalkCellContentView::timeProsess(last, false);
    std::tie(shown.tipWho, shown.tipWhat)
        = GroupTalkCellContentView::splitTip(m_model->tip(group->groupId()));
    shown.redDot = m_model->hasTip(group->groupId());
    shown.muted = !group->receiveMsg();
    shown.pinned = group->favoritCount() == 1;
    return shown;
}

void GroupTalkCellDelegate::load(GroupTalkCellContentView *content, int row) const
{
    const GroupObjectPtr group = m_model->group(row);
    content->loadData(group);
    if (!group)
        return;
    content->redDotImageView()->setVisible(m_model->hasTip(group->groupId()));
    content->setGroupChatTipMessage(m_model->tip(group->groupId()));
    QPalette palette = content->palette();
    palette.setColor(QPalette::Window, group->favoritCount() == 1 ? kPinned : QColor(Qt::white));
    content->setPalette(palette);
    content->setAutoFillBackground(true);
}

void GroupTalkCellDelegate::paint(
    QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    painter->save();
    const QRect row(option.rect.topLeft(), QSize(option.rect.width(), kRowHeight));
    // Nothing of a row reaches past its own slot.
    painter->setClipRect(row, Qt::IntersectClip);
    paintRow(painter, row, shown(index.row()));
    painter->restore();
    painter->fillRect(QRect(option.rect.left(), option.rect.top() + kRowHeight, option.rect.width(), 1),
        kSeparator);
}

void GroupTalkCellDelegate::paintRow(QPainter *painter, const QRect &rect, const Shown &row) const
{
    painter->fillRect(rect, row.pinned ? kPinned : QColor(Qt::white));
    if (!row.group)
        return;
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    const QPoint at = rect.topLeft();
    // The right-hand parts keep their distance from the row's right edge, so that a row narrowed by the
    // list's scroll bar keeps them in sight; the texts take what is left between, elided.
    const int width = rect.width();
    const QRect icon(10, 9, 46, 46);
    painter->drawPixmap(icon.translated(at), row.icon);
    if (row.redDot) {
        const QPixmap dot = Image::imageNamed(QStringLiteral("more_dot.png"));
        drawInFrame(painter, QRect(58 - dot.width(), 6, dot.width(), dot.height()).translated(at), dot);
    }
    const int textLeft = 66;
    const QFont timeFont = systemFont(12);
    // The time's frame is 57 wide; a longer time takes more room from the name rather than being cut.
    const int timeRight = width - kTimeRightMargin;
    const int timeWidth = row.when.isEmpty()
        ? 0
        : std::clamp(QFontMetrics(timeFont).horizontalAdvance(row.when) + 1, kTimeWidth, kMaxTimeWidth);
    const int nameWidth = std::min(kNameWidth, timeRight - timeWidth - kGap - textLeft);
    const bool tip = !row.tipWho.isEmpty();
    // Alone, the name stands in the middle of the icon's height; over a second line, at the top.
    const QRect name = tip || row.calling() ? QRect(textLeft, 8, nameWidth, 20)
                                            : QRect(textLeft, icon.y(), nameWidth, icon.height());
    const QColor text = QApplication::palette().color(QPalette::WindowText);
    drawLine(painter, name.translated(at), systemFont(17, true), text, row.name);
    drawLine(painter, QRect(timeRight - timeWidth, 8, timeWidth, 20).translated(at), timeFont, kLineGrey, row.when,
        Qt::AlignRight | Qt::AlignVCenter);

    // The second line's marks, from the right: the talking animation, then the mute mark left of it.
    const int marksRight = width - kMarksRightMargin;
    int marksLeft = marksRight;
    if (row.calling()) {
        marksLeft = marksRight - kCallingSide;
        painter->drawPixmap(QRect(marksLeft, 39, kCallingSide, kCallingSide).translated(at),
            m_callingFrames.at(m_callingFrame % m_callingFrames.size()));
    }
    if (row.muted) {
        const QPixmap mute = Image::builtinImageNamed(QStringLiteral("group_mute.png"));
        const int left = row.calling() ? marksRight - kCallingSide - kMuteStep : marksRight - kCallingSide;
        drawInFrame(painter, QRect(QPoint(left, 40), mute.deviceIndependentSize().toSize()).translated(at), mute);
        marksLeft = left;
    }
    const int lineWidth = std::min(kLineWidth, marksLeft - kGap - textLeft);
    const QFont small = systemFont(14);
    if (tip) {
        const QFontMetrics metrics(small);
        const int whoWidth = std::min({ GroupTalkCellContentView::kTipMaxWidth,
            metrics.horizontalAdvance(row.tipWho) + 1, std::max(lineWidth, 0) });
        drawLine(painter, QRect(textLeft, 39, whoWidth, 15).translated(at), small, kLineGrey, row.tipWho);
        drawLine(painter, QRect(textLeft + whoWidth, 39, lineWidth - whoWidth, 15).translated(at), small, kLineGrey,
            row.tipWhat);
    } else {
        drawLine(painter, QRect(textLeft, 39, lineWidth, 15).translated(at), small, kLineGrey, row.count);
    }
}
