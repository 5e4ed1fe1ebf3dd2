#pragma once

#include <QPlainTextEdit>
#include <QString>

#include "ui/ViewController.h"

// Where the call-event hub writes the call log, from any thread. The lines go to the group call that is
// up, whose log view shows them; with none up they are dropped. One instance lives for
// the process, in its slot; its own screen is never shown. GUI thread only, but for setLogText.
class GroupLogViewController : public ViewController
{
    Q_OBJECT
public:
    static GroupLogViewController *sharedInstance();

    // Hops to the main thread before touching a view.
    void setLogText(const QString &text);

    void viewDidLoad() override;
    QPlainTextEdit *textField() const { return m_textField; }

private:
    GroupLogViewController();
    QPlainTextEdit *m_textField = nullptr;
};
