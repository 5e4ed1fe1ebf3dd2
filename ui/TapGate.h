#pragma once

#include <QObject>
#include <QPointer>

#include <optional>

class QAbstractItemView;
class QInputEvent;
class QWidget;

// The one rule for every list a user picks from that opens under a tap (pickers, wheels, choosers): a tap
// reaches the rows only once the user has seen them. The rows count as seen kReactionMs after the first
// paint since they were shown or changed reached the screen, as the window system's clock tells it: a
// press whose window-system time (QInputEvent::timestamp()) lies before that does nothing, and nor do its
// moves and its release. The time decides, not the order of events: Qt delivers a call posted after the
// paint before window-system input that was already read, so a press made before the rows showed can
// reach them after it. And a press made as the rows appear answers what was there before: the second
// click of a quick burst (xdotool's comes some 30 ms after the first) follows a list painted 29 ms
// before it, sooner than any hand answers what the eye sees.
//
// Where the window system has no clock to read (platform::WindowSystemClock answers nothing: offscreen,
// Wayland), the rows open once the event loop has gone round after the paint, so that the input already
// queued at the paint goes by first.
//
// The gate watches the widget whose paint shows the rows and keeps mouse input from the widget that takes
// the taps (a list's viewport, a menu, a sheet) and from every widget inside it: its own filter sees the
// events sent to that widget, and the window's click guard (ui/DoubleClickGuard.h) asks refusesPress()
// of each press the window system delivers, before Qt picks the widget (a cell, a button of the menu).
// GUI thread only.
class TapGate : public QObject
{
    Q_OBJECT
public:
    // The quickest a hand answers what the eye sees.
    static constexpr quint64 kReactionMs = 100;

    TapGate(QWidget *shown, QWidget *input);
    ~TapGate() override;

    // The gate of a list view: its rows are painted on its viewport, which takes the taps too; a reset
    // of its model (set now), or rows that come, go or move, show other rows.
    static TapGate *guard(QAbstractItemView *view);
    // Every list of the app is behind a gate for the input the window system delivers: the click guard
    // gives one to a list that shows without a gate of its own. Such a gate leaves alone the events sent
    // straight to the list (as a test sends them to a list it never painted).
    static void guardShownList(QAbstractItemView *view);
    // The gate of a menu or sheet that opens under a tap, over everything in it, for the input the window
    // system delivers.
    static void guardMenu(QWidget *menu);

    // The rows on show are not the ones painted last: taps wait for the next paint.
    void unseen();
    // Whether a press made now, or at the event's time, reaches the rows.
    bool takesTaps() const;
    bool takesTap(const QInputEvent *press) const;

    // Whether a gate over the widget (of the widget itself or of one it lies in) keeps the press from it,
    // or keeps taps from it now.
    static bool refusesPress(const QWidget *target, const QInputEvent *press);
    static bool closedOver(const QWidget *target);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void painted();

    QPointer<QWidget> m_shown;
    QPointer<QWidget> m_input;
    // The input widget as the gate was filed under it.
    const QWidget *m_inputKey = nullptr;
    bool m_painted = false;
    // The window-system time at which the rows were on the screen; unset until then.
    std::optional<quint64> m_seenAt;
    // Without a window-system clock: the event loop went round after the paint.
    bool m_wentRound = false;
    // Counts the changes of rows, so that a paint of rows since replaced does not open them to taps.
    int m_rowsGeneration = 0;
    // A press that was kept from the rows: its moves and release are kept too.
    bool m_keepingPress = false;
    // Only the window's click guard asks this gate (guardShownList()).
    bool m_windowInputOnly = false;
};
