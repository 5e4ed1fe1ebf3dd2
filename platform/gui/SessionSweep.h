#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

#include <functional>

class QWidget;

namespace platform {

// The end of a session closes whatever the session put on show, found by looking at the screen rather
// than by a list of kinds: a card, a menu, a prompt on a dimmed layer or a dialog of any class, left open
// at a sign-out or a kick-off, would otherwise lie over the next account's tabs and act for it.
//
// What the session put on show is, of what is visible when it ends and was shown while it was open:
// - every window of its own but the app's frame (dialogs, pop-ups, prompt windows);
// - every layer put over a window or a screen already on show (a child given to a visible parent) that
//   spreads over most of it: cards with their shade, menus over the window, prompts on a dimmed
//   backdrop. A part a screen builds late inside itself (a banner, a list) is not such a layer.
// A screen of a navigation stack is not such a layer: the stacks go back to their roots on their own.
//
// GUI thread only.
class SessionSweep
{
public:
    // Watches what is shown (an application-wide event filter) and has the session's end sweep the
    // screen. `isFrame` names the windows that outlive sessions (the main window). Once per process;
    // a second call only replaces `isFrame`.
    static void install(std::function<bool(const QWidget *window)> isFrame);
    // What the session of `token` has on show now, as the end would find it.
    static QList<QWidget *> onShow(quint64 token);
    // Closes what onShow(token) finds: windows are closed; layers are hidden and disabled (enabled again
    // when their owner shows them again). Answers their descriptions.
    static QStringList sweep(quint64 token);
    // "Class(objectName)" of a widget, for logs and tests.
    static QString describe(const QWidget *widget);
    // Called with the descriptions of what each end swept (the app's log).
    static void setReport(std::function<void(const QStringList &swept)> report);
};

} // namespace platform
