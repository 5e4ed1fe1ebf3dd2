/*
 * Shows a read-only text that grows at its end, under a button that hides the view; hiding keeps
 * the text.
 */
#include "grouptalk/GroupChatLogView.h"

#include <QDateTime>
#include <QScrollBar>
#include <QTextCursor>

GroupChatLogView::GroupChatLogView(QWidget *parent)
    : QWidget(parent)
{
    m_textView = new QPlainTextEdit(this);
    m_textView->setReadOnly(true);
    m_textView->setStyleSheet(QStringLiteral("QPlainTextEdit { background: #ff8c00; color: black; }"));
    m_hideButton = new QPushButton(this);
    m_hideButton->setGeometry(0, 0, 100, 60);
    connect(m_hideButton, &QPushButton::clicked, this, &QWidget::hide);
}

void GroupChatLogView::resizeEvent(QResizeEvent *)
{
    m_textView->setGeometry(rect());
    // The text fills the whole view, so the button must stay above it to be seen and clicked.
    m_hideButton->raise();
}

void GroupChatLogView::settext(const QString &text)
{
    if (text.isEmpty())
        return;
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // Appended, not the whole log set again: a large call logs a line per report.
    QTextCursor end(m_textView->document());
    end.movePosition(QTextCursor::End);
    // Both values go in with one arg call, so a "%1" inside the text stays as it is.
    end.insertText(QStringLiteral("日期:%1 %2\n\n\n\n").arg(stamp, text));
    QScrollBar *bar = m_textView->verticalScrollBar();
    bar->setValue(bar->maximum());
}
