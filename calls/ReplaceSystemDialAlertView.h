#pragma once

#include <QPixmap>
#include <QWidget>

#include <functional>

#include "ui/DimmedBackdrop.h"
#include "ui/FrameAnimation.h"

class ImageButton;
class QLabel;

// The suggestion to use this app instead of the phone's own dialler: the whole window it comes over,
// dimmed, with a white card (picture, text, "我知道了" and a "不再提示" check box) in front of everything
// in it. The dim is drawn in that window, so what lies under it shows through on any desktop, with or
// without a compositor (a window of its own with a see-through background is drawn black without one).
// When it has closed it hands the check box's state to its owner's block. "nfHideReplaceSystemDialView"
// (posted on every incoming call) closes it like the button does; Escape and Return answer it as the
// button does.
class ReplaceSystemDialAlertView : public DimmedBackdrop
{
    Q_OBJECT
public:
    static constexpr int kShowGrowMs = 200;
    static constexpr int kShowSettleMs = 100;
    static constexpr int kHideMs = 150;
    static constexpr int kCardWidth = 285;
    static constexpr int kCardHeight = 417;

    static constexpr qreal kDimming = 0.7;

    // frame: the call screen's frame, used when there is no window to cover; the prompt covers the
    // window of screen (the app's main window when none is given).
    explicit ReplaceSystemDialAlertView(const QRect &frame, QWidget *screen = nullptr);
    ~ReplaceSystemDialAlertView() override;

    // Shows the prompt over its window and springs the card in.
    void show();
    // Shrinks and fades the card, then hides the prompt and calls the block with the check box's state.
    // Once: a second hide while it closes or after it has closed does nothing.
    void hide();
    void select();

    void setRepeatBlock(std::function<void(bool)> block) { m_repeatBlock = std::move(block); }
    const std::function<void(bool)> &repeatBlock() const { return m_repeatBlock; }

    QWidget *mainview() const { return m_mainview; }
    ImageButton *selectButton() const { return m_select; }
    ImageButton *knowButton() const { return m_button; }
    QLabel *messageLabel() const { return m_message; }
    qreal cardScale() const { return m_scale; }
    bool isClosing() const { return m_closing; }

    // The call screen's use: shown over screen unless the user asked never to see it again; the choice
    // is stored and the prompt goes when it closes.
    static ReplaceSystemDialAlertView *presentOver(QWidget *screen);

protected:
    void paintEvent(QPaintEvent *event) override;
    void layoutOverView() override;
    bool escapePressed() override;
    bool returnPressed() override;

private:
    void animateCard(qreal from, qreal to, qreal alphaTo, int ms, std::function<void()> done);

    QWidget *m_mainview = nullptr;
    ImageButton *m_select = nullptr;
    ImageButton *m_button = nullptr;
    QLabel *m_message = nullptr;
    std::function<void(bool)> m_repeatBlock;
    FrameAnimation m_animation;
    QPixmap m_cardPicture; // drawn in the card's place while it is scaled
    qreal m_scale = 1.0;
    qreal m_alpha = 1.0;
    bool m_closing = false;
};
