#pragma once

#include <QAbstractButton>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QWidget>

#include "models/ContactInfo.h"
#include "models/UserBaseInfo.h"

class AspectImageView;
class ElidingLabel;

// Receives the header's taps.
class ContactHeadViewDelegate
{
public:
    virtual ~ContactHeadViewDelegate() = default;
    virtual void collectionButtonClick(QAbstractButton *button) = 0;
    virtual void inviteFriendButton(QAbstractButton *button) = 0;
    virtual void headButtonClick(QObject *recognizer) = 0;
};

// The header of the person detail screens: photo, name, group nickname, sex, birthday with star sign,
// birthday cake, the favourite star and, for a contact who is not a friend, the invitation button.
class ContactHeadView : public QWidget
{
    Q_OBJECT
public:
    explicit ContactHeadView(const QRect &frame, QWidget *parent = nullptr);

    // May be called again with newer data; the favourite button is made once.
    void setHeadInfo(const UserBaseInfoPtr &baseInfo, const ContactInfoPtr &contact);
    void setName(const QString &name, const QString &groupName);
    void setInviteBtn();
    void setNamePosition();
    void displayCake();

    // The birthday line of a "yyyy-MM-dd" date: "M月D日   X座"; "" for no date.
    static QString birthdayText(const QString &date);

    AspectImageView *ivHead() const { return m_ivHead; }
    ElidingLabel *nameLabel() const { return m_labName; }
    ElidingLabel *labGroupName() const { return m_labGroupName; }
    QLabel *labBirthday() const { return m_labBirthday; }
    QLabel *birthdayCake() const { return m_birthdayCake; }
    // Null until a profile with a sex made it.
    QLabel *sexicon() const { return m_sexicon; }
    QPushButton *collectionButton() const { return m_collectionButton; }
    QAbstractButton *inviteButton() const { return m_inviteButton; }
    bool cakeAnimating() const;
    void setDelegate(ContactHeadViewDelegate *delegate) { m_delegate = delegate; }

    static constexpr int kNameMaxWidth = 180;

private:
    AspectImageView *m_ivHead;
    ElidingLabel *m_labName;
    ElidingLabel *m_labGroupName;
    QLabel *m_labBirthday;
    QLabel *m_birthdayCake;
    QPointer<QLabel> m_sexicon;
    QPointer<QPushButton> m_collectionButton;
    QPointer<QAbstractButton> m_inviteButton;
    UserBaseInfoPtr m_baseInfo;
    ContactInfoPtr m_contactinfo;
    ContactHeadViewDelegate *m_delegate = nullptr;
};
