#pragma once

#include <QLabel>
#include <QWidget>

#include "ui/ElidingLabel.h"

// The strip over the top of the member list that shows a short tip (a join, a quit, a removal).
class GroupChatTipView : public QWidget
{
    Q_OBJECT
public:
    explicit GroupChatTipView(const QRect &frame, QWidget *parent = nullptr);
    void showMessage(const QString &text);
    // Shows the tip, ended in "…" where a long name makes it wider than the strip.
    ElidingLabel *tipLabel() const { return m_tipLabel; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QRect labelFrame() const;

    ElidingLabel *m_tipLabel = nullptr;
};
