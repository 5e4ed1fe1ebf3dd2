#pragma once

#include <QPointer>
#include <QString>

#include "ui/AlertView.h"

class QEventLoop;

// Records the answer of a blocking alert and ends the caller's nested event loop.
class ModalAlertDelegate : public AlertViewDelegate
{
public:
    explicit ModalAlertDelegate(QEventLoop *loop)
        : m_currentLoop(loop)
    {
    }

    void alertViewClickedButtonAtIndex(AlertView *alert, int buttonIndex) override;

    int index() const { return m_index; }
    QString text() const { return m_text; }
    bool answered() const { return m_answered; }

private:
    QPointer<QEventLoop> m_currentLoop;
    QString m_text;
    int m_index = -1;
    bool m_answered = false;
};
