#pragma once

#include <QLabel>
#include <QWidget>

// The strip over the top of the member list that shows a short tip (a join, a quit, a removal).
class GroupChatTipView : public QWidget
{
    Q_OBJECT
public:
    explicit GroupChatTipView(const QRect &frame, QWidget *parent = nullptr);
    void showMessage(const QString &text);
    QLabel *tipLabel() const { return m_tipLabel; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QRect labelFrame() const;

    QLabel *m_tipLabel = nullptr;
};
