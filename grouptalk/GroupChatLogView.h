#pragma once

#include <QPlainTextEdit>
#include <QPushButton>
#include <QString>
#include <QWidget>

// The in-call screen's hidden call log: the conference actions' lines, each stamped with the local
// time. A button in its corner hides it again.
class GroupChatLogView : public QWidget
{
    Q_OBJECT
public:
    explicit GroupChatLogView(QWidget *parent = nullptr);

    // Appends "日期:<local time> <text>" and three blank lines, and scrolls to the end.
    void settext(const QString &text);
    QString text() const { return m_textView->toPlainText(); }
    QPlainTextEdit *textView() const { return m_textView; }
    QPushButton *hideButton() const { return m_hideButton; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QPlainTextEdit *m_textView = nullptr;
    QPushButton *m_hideButton = nullptr;
};
