/*
 * Slides a row's content aside to uncover a menu of buttons lying behind it. Mouse events are
 * first judged as sideways or vertical, and sideways ones become pan steps that move the content
 * and keep updating a decision to open or close. The end of the pan hands that decision to a
 * slide, whose completion settles the hidden flag and tells the delegate. Content offset 0 means
 * closed and a negative offset means uncovered; layout reuses the same offset, so a resize does
 * not close an open menu.
 */
#include "ui/LpContextMenuCell.h"

#include <QMouseEvent>
#include <QPushButton>

namespace {

const QColor kDeleteColor(251, 34, 38);
const QColor kMoreColor(Qt::lightGray);
constexpr qreal kFlickSpeed = 100;
constexpr qreal kDragSlop = 6;

} // namespace

// A null content view is replaced by an empty widget, so the rest of the class can use the pointer
// unchecked; setUp() makes the cell its parent.
LpContextMenuCell::LpContextMenuCell(QWidget *actualContentView, QWidget *parent)
    : QWidget(parent)
    , m_actualContentView(actualContentView ? actualContentView : new QWidget)
{
    setUp();
}

void LpContextMenuCell::setUp()
{
    resize(320, 44);
    m_actualContentView->setParent(this);
    m_actualContentView->setAttribute(Qt::WA_TranslucentBackground, false);
    m_actualContentView->setAutoFillBackground(true);

    m_contextMenuView = new QWidget(this);
    m_contextMenuView->setAutoFillBackground(true);
    m_contextMenuView->setGeometry(m_actualContentView->rect());
    m_contextMenuView->hide();
    m_contextMenuView->lower();

    m_contextMenuHidden = true;
    m_shouldDisplayContextMenuView = false;
    m_editable = true;
    setMoreOptionsButtonTitle(QStringLiteral("重呼"));
    setDeleteButtonTitle(QStringLiteral("移除"));
    m_menuOptionButtonTitlePadding = 25;
    m_animationMs = 300;
    m_bounceValue = 30;
    layoutMenu();
}

QPushButton *LpContextMenuCell::moreOptionsButton()
{
    if (!m_moreOptionsButton) {
        m_moreOptionsButton = new QPushButton(m_contextMenuView);
        m_moreOptionsButton->setFocusPolicy(Qt::NoFocus);
        connect(m_moreOptionsButton, &QPushButton::clicked, this, &LpContextMenuCell::moreButtonTapped);
    }
    return m_moreOptionsButton;
}

// Creates the button on first use. Once made it survives the cell becoming non-editable, when
// layoutMenu() hides it, so test this return value and not the member to learn whether deleting is
// offered.
QPushButton *LpContextMenuCell::deleteButton()
{
    if (!m_editable)
        return nullptr;
    if (!m_deleteButton) {
        m_deleteButton = new QPushButton(m_contextMenuView);
        m_deleteButton->setFocusPolicy(Qt::NoFocus);
        connect(m_deleteButton, &QPushButton::clicked, this, &LpContextMenuCell::deleteButtonTapped);
    }
    return m_deleteButton;
}

// An empty title makes the button transparent in both states. The padding is split over the two
// sides and truncated: 25 gives 12 pixels left and right.
void LpContextMenuCell::styleButton(QPushButton *button, const QString &title, const QColor &color)
{
    button->setText(title);
    const QString background = title.isEmpty() ? QStringLiteral("transparent") : color.name();
    button->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: white; border: none; font-size: 16px;"
                       " padding: 0 %2px; } QPushButton:pressed { background: %3; }")
            .arg(background)
            .arg(int(m_menuOptionButtonTitlePadding / 2))
            .arg(title.isEmpty() ? background : color.darker(120).name()));
}

void LpContextMenuCell::setMoreOptionsButtonTitle(const QString &title)
{
    m_moreOptionsButtonTitle = title;
    styleButton(moreOptionsButton(), title, kMoreColor);
    layoutMenu();
}

void LpContextMenuCell::setDeleteButtonTitle(const QString &title)
{
    m_deleteButtonTitle = title;
    if (QPushButton *button = deleteButton())
        styleButton(button, title, kDeleteColor);
    layoutMenu();
}

void LpContextMenuCell::setEditable(bool editable)
{
    if (m_editable == editable)
        return;
    m_editable = editable;
    // m_editable must already be set here, because deleteButton() returns nullptr otherwise.
    // Restyling applies a title that was stored while the cell was not editable.
    if (editable && deleteButton())
        styleButton(m_deleteButton, m_deleteButtonTitle, kDeleteColor);
    layoutMenu();
}

void LpContextMenuCell::setMenuOptionButtonTitlePadding(qreal padding)
{
    if (m_menuOptionButtonTitlePadding == padding)
        return;
    m_menuOptionButtonTitlePadding = padding;
    layoutMenu();
}

// How far the content slides when open: 160 with both buttons, 80 when the cell is not editable or
// the first title is empty, and 0 when both titles are empty.
qreal LpContextMenuCell::contextMenuWidth() const
{
    if (m_moreOptionsButtonTitle.isEmpty() && m_deleteButtonTitle.isEmpty())
        return 0;
    const qreal deleteWidth = m_editable && m_deleteButton ? menuOptionButtonWidth() : 0;
    return deleteWidth + (m_moreOptionsButtonTitle.isEmpty() ? 0 : menuOptionButtonWidth());
}

void LpContextMenuCell::layoutMenu()
{
    if (!m_contextMenuView)
        return;
    m_actualContentView->setGeometry(int(m_contentX), 0, width(), height());
    m_contextMenuView->setGeometry(0, 0, width(), height());
    m_contextMenuView->lower();
    m_actualContentView->raise();
    const int w = width(), h = height(), b = int(menuOptionButtonWidth());
    QPushButton *del = const_cast<LpContextMenuCell *>(this)->deleteButton();
    if (m_deleteButton)
        m_deleteButton->setVisible(del != nullptr);
    if (del)
        del->setGeometry(w - b, 0, b, h);
    // The remaining button takes the right edge when deleting is off. In a row 320 wide, delete
    // sits at 240 and the other button at 160; without delete, the other moves to 240.
    const int d = del ? b : 0;
    if (m_moreOptionsButton)
        m_moreOptionsButton->setGeometry(w - b - d, 0, b, h);
}

void LpContextMenuCell::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutMenu();
}

void LpContextMenuCell::setSelected(bool selected)
{
    if (!m_contextMenuHidden)
        return;
    m_contextMenuView->hide();
    m_selected = selected;
}

void LpContextMenuCell::setHighlighted(bool highlighted)
{
    if (!m_contextMenuHidden)
        return;
    m_contextMenuView->hide();
    m_highlighted = highlighted;
}

void LpContextMenuCell::moveContentTo(qreal x)
{
    m_contentX = x;
    m_actualContentView->setGeometry(int(std::round(x)), 0, width(), height());
}

// Starts from the current offset, so a half-dragged row continues from where it was let go: from
// -60 to -160, the halfway point is -110. The flags change in the completion step, so
// isContextMenuHidden() reports the old state during the slide, and a closing menu stays visible
// until the content covers it. The delegate hears before the caller's completion runs.
void LpContextMenuCell::setMenuOptionsViewHidden(bool hidden, bool animated, std::function<void()> completion)
{
    m_selected = false;
    const qreal target = hidden ? 0 : -contextMenuWidth();
    const qreal from = m_contentX;
    m_slide.start(
        animated ? m_animationMs : 0,
        [this, from, target](double t) { moveContentTo(from + (target - from) * t); },
        [this, hidden, completion = std::move(completion)] {
            m_contextMenuView->setVisible(!hidden);
            m_contextMenuHidden = hidden;
            m_shouldDisplayContextMenuView = !hidden;
            if (m_delegate) {
                if (hidden)
                    m_delegate->contextMenuDidHideInCell(this);
                else
                    m_delegate->contextMenuDidShowInCell(this);
            }
            if (completion)
                completion();
        },
        FrameAnimation::Curve::Linear);
}

void LpContextMenuCell::handlePan(PanState state, qreal fingerX, qreal velocityX)
{
    switch (state) {
    case PanState::Began:
        m_initialTouchPositionX = fingerX;
        // A drag to the right over an open menu is about to close it.
        if (!m_contextMenuHidden && velocityX > 0 && m_delegate)
            m_delegate->contextMenuWillHideInCell(this);
        break;
    case PanState::Changed: {
        // The hidden flag stays true until a slide has opened the menu, so the delegate is asked
        // again on each leftward or still step of an opening drag; without a delegate such steps
        // are dropped.
        if (m_contextMenuHidden && velocityX <= 0
            && (!m_delegate || !m_delegate->shouldShowMenuOptionsViewInCell(this)))
            return;
        // The finger takes over from a slide still in progress, which would otherwise go on moving
        // the content.
        m_slide.cancel();
        m_selected = false;
        m_contextMenuView->show();
        const qreal delta = fingerX - m_initialTouchPositionX;
        m_initialTouchPositionX = fingerX;
        const qreal width = contextMenuWidth();
        // The content never passes its closed position to the right, and may overshoot the open
        // one by the bounce: with a width of 160 and a bounce of 30, x stays within -190 to 0.
        const qreal x = std::max(std::min<qreal>(0, m_contentX + delta), -(width + m_bounceValue));
        // With a width of 160, moving left beyond -80 decides for open and moving right beyond -48
        // for closed; a speed above 100 decides at any offset. Between these limits the earlier
        // decision stands, so a slow leftward drag that stops at -60 on a closed row slides shut
        // again.
        if ((x < -width / 2 && velocityX < 0) || velocityX < -kFlickSpeed)
            m_shouldDisplayContextMenuView = true;
        else if ((x > -0.3 * width && velocityX > 0) || velocityX > kFlickSpeed)
            m_shouldDisplayContextMenuView = false;
        moveContentTo(x);
        break;
    }
    case PanState::Ended:
    case PanState::Cancelled:
        setMenuOptionsViewHidden(!m_shouldDisplayContextMenuView, true);
        break;
    }
}

bool LpContextMenuCell::gestureRecognizerShouldBegin(const QPointF &translation)
{
    return std::abs(translation.x()) > std::abs(translation.y());
}

// Takes the ordinary closing path without animation, so its completion reports a hidden menu to
// the delegate even if the menu was closed already.
void LpContextMenuCell::prepareForReuse()
{
    setMenuOptionsViewHidden(true, false);
}

void LpContextMenuCell::deleteButtonTapped()
{
    if (m_delegate)
        m_delegate->contextMenuCellDidSelectDeleteOption(this);
}

void LpContextMenuCell::moreButtonTapped()
{
    if (m_delegate)
        m_delegate->contextMenuCellDidSelectMoreOption(this);
}

void LpContextMenuCell::mousePressEvent(QMouseEvent *event)
{
    m_drag = Drag::Pending;
    m_pressPos = m_lastPos = event->position();
    m_lastMoveMs = platform::TimerSource::instance()->nowMs();
    m_velocityX = 0;
    event->accept();
}

void LpContextMenuCell::mouseMoveEvent(QMouseEvent *event)
{
    const QPointF pos = event->position();
    const std::int64_t now = platform::TimerSource::instance()->nowMs();
    // Two moves within the same millisecond keep the previous speed, which avoids dividing by
    // zero. Moving 4 points left in 16 ms gives -250, enough for a flick.
    if (now > m_lastMoveMs)
        m_velocityX = (pos.x() - m_lastPos.x()) * 1000.0 / double(now - m_lastMoveMs);
    m_lastMoveMs = now;
    if (m_drag == Drag::Pending) {
        const QPointF translation = pos - m_pressPos;
        // Small movements leave the drag undecided, so a slightly shaky click does not start a
        // pan.
        if (translation.manhattanLength() < kDragSlop) {
            m_lastPos = pos;
            return;
        }
        if (!gestureRecognizerShouldBegin(translation)) {
            // A mainly vertical drag belongs to the list around the row.
            m_drag = Drag::Refused;
            event->ignore();
            return;
        }
        m_drag = Drag::Panning;
        // The pan begins at the press position, so the Changed step below also carries the
        // distance covered while undecided.
        handlePan(PanState::Began, m_pressPos.x(), m_velocityX);
    }
    m_lastPos = pos;
    if (m_drag == Drag::Panning)
        handlePan(PanState::Changed, pos.x(), m_velocityX);
    else
        event->ignore();
}

void LpContextMenuCell::mouseReleaseEvent(QMouseEvent *event)
{
    // A press that never became a pan ends here without touching the menu.
    if (m_drag == Drag::Panning)
        handlePan(PanState::Ended, event->position().x(), m_velocityX);
    m_drag = Drag::None;
}
