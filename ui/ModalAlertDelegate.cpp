/*
 * Stores the field's text and the tapped index before quitting the loop, so the waiting caller
 * finds a complete answer.
 */
#include "ui/ModalAlertDelegate.h"

#include <QEventLoop>
#include <QLineEdit>

void ModalAlertDelegate::alertViewClickedButtonAtIndex(AlertView *alert, int buttonIndex)
{
    if (QLineEdit *field = alert->textFieldAtIndex(0))
        m_text = field->text();
    m_index = buttonIndex;
    m_answered = true;
    if (m_currentLoop)
        m_currentLoop->quit();
}
