#pragma once

#include <QWidget>

class QLabel;

// The two-line person row of the contacts list, the contact picker and the friend lists: photo,
// name, a tip line with an optional cake, a "new" mark and the arrow. The lists place, fill, show or
// hide the parts themselves.
class ContactFriendCell : public QWidget
{
    Q_OBJECT
public:
    explicit ContactFriendCell(QWidget *parent = nullptr);

    QLabel *birthdayImage() const { return m_birthdayImage; }
    QLabel *friendHeadImage() const { return m_friendHeadImage; }
    QLabel *friendNewIcon() const { return m_friendNewIcon; }
    QLabel *moreIcon() const { return m_moreIcon; }
    QLabel *nameLabel() const { return m_nameLabel; }
    QLabel *tipsLabel() const { return m_tipsLabel; }

    static constexpr int kRowHeight = 54;

private:
    QLabel *m_birthdayImage;
    QLabel *m_friendHeadImage;
    QLabel *m_friendNewIcon;
    QLabel *m_moreIcon;
    QLabel *m_nameLabel;
    QLabel *m_tipsLabel;
};
