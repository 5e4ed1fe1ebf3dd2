#pragma once

#include <QColor>
#include <QList>
#include <QPointF>
#include <QString>
#include <QWidget>

#include <cstdint>

#include "ui/FrameAnimation.h"

class QPushButton;
class SwipeableCell;

// One button behind a row: its title on its colour.
struct SwipeButton
{
    QString title;
    QColor color;
};

class SwipeableCellDelegate
{
public:
    virtual ~SwipeableCellDelegate() = default;
    // The row moved to a state: 0 closed, 1 left buttons showing, 2 right buttons showing.
    virtual void swipeableCellScrollingToState(SwipeableCell *, int) { }
    virtual void swipeableCellDidTriggerRightUtilityButtonWithIndex(SwipeableCell *, int) { }
    virtual void swipeableCellDidTriggerLeftUtilityButtonWithIndex(SwipeableCell *, int) { }
    // Asked when the user swipes a row while another row's buttons show: true closes those buttons.
    virtual bool swipeableCellShouldHideUtilityButtonsOnSwipe(SwipeableCell *) { return false; }
};

// A list row whose content slides sideways under a horizontal drag and uncovers the buttons behind
// it: the right buttons when dragged left, the left buttons when dragged right. Released past half
// the buttons' width it opens, else it springs back. A click on the closed row is a tap; a click on
// an open row closes it. The delegate (not owned) hears states, button presses and is asked about
// closing other rows on a swipe.
class SwipeableCell : public QWidget
{
    Q_OBJECT
public:
    enum State { Closed = 0, LeftOpen = 1, RightOpen = 2 };

    static constexpr int kButtonWidth = 80;
    static constexpr int kAnimationMs = 200;

    explicit SwipeableCell(QWidget *content, QWidget *parent = nullptr);
    ~SwipeableCell() override;

    QWidget *contentView() const { return m_content; }
    void setRightUtilityButtons(const QList<SwipeButton> &buttons);
    void setLeftUtilityButtons(const QList<SwipeButton> &buttons);
    QList<QPushButton *> rightButtons() const { return m_rightButtons; }
    QList<QPushButton *> leftButtons() const { return m_leftButtons; }
    void setDelegate(SwipeableCellDelegate *delegate) { m_delegate = delegate; }

    State state() const { return m_state; }
    void showRightUtilityButtonsAnimated(bool animated);
    void showLeftUtilityButtonsAnimated(bool animated);
    void hideUtilityButtonsAnimated(bool animated);

    // The row that shows its buttons now, if any.
    static SwipeableCell *openCell();

    // Drag steps in the row's own coordinates, as the mouse handlers feed them.
    void beginDrag(const QPointF &at);
    void dragTo(const QPointF &at);
    void endDrag();

signals:
    // A click on the closed row.
    void tapped();
    void stateChanged(int state);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QList<QPushButton *> makeButtons(const QList<SwipeButton> &buttons, bool right);
    void layoutButtons();
    int rightWidth() const { return int(m_rightButtons.size()) * kButtonWidth; }
    int leftWidth() const { return int(m_leftButtons.size()) * kButtonWidth; }
    void moveContentTo(qreal x);
    void slideTo(State state, bool animated);
    void setState(State state);

    QWidget *m_content;
    QWidget *m_buttonLayer;
    QList<QPushButton *> m_rightButtons;
    QList<QPushButton *> m_leftButtons;
    SwipeableCellDelegate *m_delegate = nullptr;
    State m_state = Closed;
    qreal m_contentX = 0;
    FrameAnimation m_slide;

    enum class Drag { None, Pending, Panning, Refused };
    Drag m_drag = Drag::None;
    QPointF m_pressPos;
    qreal m_pressContentX = 0;
};
