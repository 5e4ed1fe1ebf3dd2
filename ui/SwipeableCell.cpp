/*
 * A row whose content slides sideways over a layer of buttons and uncovers those on one side. A
 * press starts undecided and becomes a tap, a pan or a refused gesture as the pointer moves, and a
 * released pan settles open or closed. The content's offset decides which buttons are visible. The
 * state and the shared record of the open row follow only once a slide has finished, or at once
 * when it is not animated.
 */
#include "ui/SwipeableCell.h"

#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>

#include <algorithm>
#include <cmath>

namespace {

// Movement under this on both axes still counts as a tap: (5, 3) stays undecided, while (6, 2)
// starts a sideways drag.
constexpr qreal kSwipeDragSlop = 6;

// One row shows its buttons at a time across the whole interface.
QPointer<SwipeableCell> &openRow()
{
    static QPointer<SwipeableCell> row;
    return row;
}

} // namespace

SwipeableCell::SwipeableCell(QWidget *content, QWidget *parent)
    : QWidget(parent)
    , m_content(content ? content : new QWidget)
    , m_buttonLayer(new QWidget(this))
{
    // The row becomes the content's parent and so owns it. The content is kept above the button
    // layer, since moving it aside is what uncovers the buttons.
    m_content->setParent(this);
    m_content->setAutoFillBackground(true);
    m_content->move(0, 0);
    m_content->raise();
    m_buttonLayer->lower();
}

SwipeableCell::~SwipeableCell()
{
    // Cleared here because a QPointer empties only later, in the base class destructors. Another
    // row's entry is left alone.
    if (openRow() == this)
        openRow() = nullptr;
}

SwipeableCell *SwipeableCell::openCell()
{
    return openRow();
}

// A button already there with the same title and colour is kept: a list refilled on every report of a
// hundred members would otherwise make its buttons, each with a style sheet of its own, again and again.
QList<QPushButton *> SwipeableCell::makeButtons(const QList<SwipeButton> &buttons, bool right)
{
    static const char *const kColour = "voxlinSwipeColour";
    QList<QPushButton *> old = right ? m_rightButtons : m_leftButtons;
    QList<QPushButton *> made;
    for (const SwipeButton &wanted : buttons) {
        const auto kept = std::find_if(old.begin(), old.end(), [&](const QPushButton *b) {
            return b->text() == wanted.title && b->property(kColour).toUInt() == wanted.color.rgba();
        });
        if (kept != old.end()) {
            made.append(*kept);
            // Taken out of the old list so that a second entry with the same title and colour
            // cannot claim the same button, and so that the deletion at the end spares it.
            old.erase(kept);
            continue;
        }
        auto *button = new QPushButton(wanted.title, m_buttonLayer);
        button->setProperty(kColour, wanted.color.rgba());
        button->setFocusPolicy(Qt::NoFocus);
        button->setStyleSheet(
            QStringLiteral("QPushButton { background: %1; color: white; border: none; font-size: 15px; }"
                           "QPushButton:pressed { background: %2; }")
                .arg(wanted.color.name(), wanted.color.darker(120).name()));
        connect(button, &QPushButton::clicked, this, [this, button, right] {
            if (!m_delegate)
                return;
            // The index the button has now: a kept button may have moved.
            const int i = int((right ? m_rightButtons : m_leftButtons).indexOf(button));
            if (i < 0)
                return;
            if (right)
                m_delegate->swipeableCellDidTriggerRightUtilityButtonWithIndex(this, i);
            else
                m_delegate->swipeableCellDidTriggerLeftUtilityButtonWithIndex(this, i);
        });
        button->show();
        made.append(button);
    }
    // What remains matched no wanted entry. The member list still names these deleted buttons
    // until the caller stores the returned one, so that must happen before anything else reads it.
    qDeleteAll(old);
    return made;
}

void SwipeableCell::setRightUtilityButtons(const QList<SwipeButton> &buttons)
{
    m_rightButtons = makeButtons(buttons, true);
    layoutButtons();
}

void SwipeableCell::setLeftUtilityButtons(const QList<SwipeButton> &buttons)
{
    m_leftButtons = makeButtons(buttons, false);
    layoutButtons();
}

void SwipeableCell::layoutButtons()
{
    m_buttonLayer->setGeometry(rect());
    for (int i = 0; i < m_rightButtons.size(); ++i)
        m_rightButtons[i]->setGeometry(width() - rightWidth() + i * kButtonWidth, 0, kButtonWidth, height());
    for (int i = 0; i < m_leftButtons.size(); ++i)
        m_leftButtons[i]->setGeometry(i * kButtonWidth, 0, kButtonWidth, height());
    m_content->resize(width(), height());
    // Applying the offset again keeps an open row open through a resize and sets the visibility of
    // newly made buttons.
    moveContentTo(m_contentX);
}

void SwipeableCell::resizeEvent(QResizeEvent *event)
{
    layoutButtons();
    QWidget::resizeEvent(event);
}

// A negative offset uncovers the right buttons and a positive one the left. At 0 both sides are
// hidden.
void SwipeableCell::moveContentTo(qreal x)
{
    m_contentX = x;
    m_content->move(qRound(x), 0);
    // Only the side being uncovered shows, so a half-open row never shows the other side's buttons.
    for (QPushButton *b : m_rightButtons)
        b->setVisible(x < 0);
    for (QPushButton *b : m_leftButtons)
        b->setVisible(x > 0);
}

void SwipeableCell::setState(State state)
{
    // The shared record is updated before the check for an unchanged state, so it is right even
    // when nobody needs to be told.
    if (state == Closed && openRow() == this)
        openRow() = nullptr;
    if (state != Closed)
        openRow() = this;
    if (m_state == state)
        return;
    // Stored before the delegate and the signal, so both find the new state in place.
    m_state = state;
    if (m_delegate)
        m_delegate->swipeableCellScrollingToState(this, int(state));
    emit stateChanged(int(state));
}

void SwipeableCell::slideTo(State state, bool animated)
{
    const qreal target = state == RightOpen ? -rightWidth() : state == LeftOpen ? leftWidth() : 0;
    // Stops a slide still under way, which would otherwise keep moving the content towards its old
    // target. The new slide starts from wherever the content stands.
    m_slide.cancel();
    if (!animated) {
        moveContentTo(target);
        setState(state);
        return;
    }
    const qreal from = m_contentX;
    // The callbacks check this pointer, so a step that arrives after the row is gone does nothing.
    QPointer<SwipeableCell> self(this);
    m_slide.start(
        kAnimationMs,
        [self, from, target](double t) {
            if (self)
                self->moveContentTo(from + (target - from) * t);
        },
        [self, state] {
            if (self)
                self->setState(state);
        });
}

void SwipeableCell::showRightUtilityButtonsAnimated(bool animated)
{
    // A side without buttons has nothing to uncover, so the row stays as it is.
    if (!m_rightButtons.isEmpty())
        slideTo(RightOpen, animated);
}

void SwipeableCell::showLeftUtilityButtonsAnimated(bool animated)
{
    if (!m_leftButtons.isEmpty())
        slideTo(LeftOpen, animated);
}

void SwipeableCell::hideUtilityButtonsAnimated(bool animated)
{
    slideTo(Closed, animated);
}

void SwipeableCell::beginDrag(const QPointF &at)
{
    m_drag = Drag::Pending;
    m_pressPos = at;
    // Movement is added to this offset, so dragging an open row continues from its open position
    // instead of jumping to the pointer.
    m_pressContentX = m_contentX;
}

void SwipeableCell::dragTo(const QPointF &at)
{
    const QPointF moved = at - m_pressPos;
    if (m_drag == Drag::Pending) {
        if (std::abs(moved.x()) < kSwipeDragSlop && std::abs(moved.y()) < kSwipeDragSlop)
            return;
        // A mainly vertical movement refuses the gesture until the next press, even if it turns
        // sideways later. An exact diagonal counts as sideways.
        if (std::abs(moved.y()) > std::abs(moved.x())) {
            m_drag = Drag::Refused;
            return;
        }
        SwipeableCell *other = openRow();
        if (other && other != this) {
            // A swipe elsewhere while a row is open: the delegate decides whether it closes that row;
            // this row stays put either way.
            if (m_delegate && m_delegate->swipeableCellShouldHideUtilityButtonsOnSwipe(this))
                other->hideUtilityButtonsAnimated(true);
            m_drag = Drag::Refused;
            return;
        }
        m_slide.cancel();
        m_drag = Drag::Panning;
    }
    if (m_drag != Drag::Panning)
        return;
    // The content stops at the full width of the buttons. With 160 of right buttons, a drag of
    // -200 from closed ends at -160.
    const qreal x = std::clamp(m_pressContentX + moved.x(), qreal(-rightWidth()), qreal(leftWidth()));
    moveContentTo(x);
}

void SwipeableCell::endDrag()
{
    const Drag drag = m_drag;
    // Reset before anything is emitted or started, so a handler of the tap finds no drag in
    // progress.
    m_drag = Drag::None;
    // The pointer never left the slop, so this is a tap. On an open row it only closes the row and
    // is not reported.
    if (drag == Drag::Pending) {
        if (m_state == Closed)
            emit tapped();
        else
            hideUtilityButtonsAnimated(true);
        return;
    }
    if (drag != Drag::Panning)
        return;
    // More than half uncovered opens, anything less closes, whatever the state was before. With
    // 160 of right buttons, -81 opens and -80 closes, so an open row dragged back to -70 closes.
    if (m_contentX < 0 && -m_contentX > rightWidth() / 2.0)
        slideTo(RightOpen, true);
    else if (m_contentX > 0 && m_contentX > leftWidth() / 2.0)
        slideTo(LeftOpen, true);
    else
        slideTo(Closed, true);
}

void SwipeableCell::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    beginDrag(event->position());
}

void SwipeableCell::mouseMoveEvent(QMouseEvent *event)
{
    if (m_drag != Drag::None)
        dragTo(event->position());
}

void SwipeableCell::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || m_drag == Drag::None)
        return QWidget::mouseReleaseEvent(event);
    // A press that slips off the row's edge within the slop is dropped without a tap, and an open
    // row stays open. A pan released outside still goes on to settle.
    if (!rect().contains(event->position().toPoint()) && m_drag == Drag::Pending) {
        m_drag = Drag::None;
        return;
    }
    endDrag();
}
