#pragma once

#include <QPushButton>

// A push button whose click does not repaint it on the spot. Qt's click paints and flushes the
// button's part of the window before the clicked signal, and then whatever the click changes is painted
// in a second pass: on the dial pad, where a tap searches and redraws the hits, that first pass was
// half a millisecond to two of every key. Here the released button is painted with the rest, in the
// pass that shows what the tap did. Its signals, their order and everything else are a push button's.
class TapButton : public QPushButton
{
    Q_OBJECT
public:
    using QPushButton::QPushButton;

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
};
