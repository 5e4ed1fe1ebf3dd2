#pragma once

#include <QWidget>

class QLabel;

// A row with one centred white title, drawn over the invitation button picture its list gives it.
class ContactInfoInviteFriendCell : public QWidget
{
    Q_OBJECT
public:
    explicit ContactInfoInviteFriendCell(QWidget *parent = nullptr);

    QLabel *_lblName() const { return m_lblName; }

private:
    QLabel *m_lblName;
};
