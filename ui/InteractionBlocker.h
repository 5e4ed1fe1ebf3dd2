#pragma once

#include <QObject>

// Stops the whole application from taking user input while at least one holder blocks it.
class InteractionBlocker : public QObject
{
    Q_OBJECT

public:
    static void beginIgnoringInteractionEvents();
    static void endIgnoringInteractionEvents();
    static bool isIgnoringInteractionEvents();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    InteractionBlocker() = default;
    static InteractionBlocker *instance();
    int m_count = 0;
};
