#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Questions that return only once the user has answered: each runs a nested event loop while its
// alert is up, so timers, other screens and the network keep working meanwhile.
class ModalAlert
{
public:
    // Index of the tapped button: the cancel button (when given) is 0, the others follow in order;
    // -1 when the alert went away unanswered.
    static int askWithCancelWithButtons(
        const QString &question, const QString &cancelTitle, const QStringList &buttons);
    static void say(const QString &text);
    // True only for "Yes".
    static bool ask(const QString &text);
    // True only for "确定".
    static bool confirm(const QString &text);
    // The typed text when the other button was tapped; nothing for the cancel button.
    static std::optional<QString> textQueryWith(const QString &question, const QString &prompt,
        const QString &cancelTitle, const QString &otherTitle);
    static std::optional<QString> askWithTextPrompt(const QString &question, const QString &prompt);
};
