#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class AlertView;
class QObject;

// Questions over the window whose answer comes later, to a callback: the caller returns at once and no
// nested event loop runs, so nothing that asked can be deleted under a caller still waiting on the
// stack. The answer reaches the callback only while the receiver (the screen that asked) lives; a
// receiver deleted while its question is up hears nothing. Each returns the alert on show.
class ModalAlert
{
public:
    // Index of the tapped button: the cancel button (when given) is 0, the others follow in order.
    static AlertView *askWithCancelWithButtons(QObject *receiver, const QString &question,
        const QString &cancelTitle, const QStringList &buttons, std::function<void(int)> answered);
    // Called only for "确定".
    static AlertView *confirm(QObject *receiver, const QString &text, std::function<void()> confirmed);
    // The typed text when "确定" was tapped; nothing is called for "取消".
    static AlertView *askWithTextPrompt(QObject *receiver, const QString &question, const QString &prompt,
        std::function<void(const QString &)> entered);
};
