#pragma once

#include <QWidget>

#include "models/ContactInfo.h"
#include "models/FriendInfo.h"

class QLabel;

// The one row that shows a person or a friend in the lists (contacts tab, friend list, picker). It only
// builds and lays out its parts; each list decides which parts show and what they say, every time it
// fills a reused row.
class ContactCell : public QWidget
{
    Q_OBJECT
public:
    explicit ContactCell(
        const QString &reuseIdentifier = QStringLiteral("_ContactCell_"), QWidget *parent = nullptr);

    QString reuseIdentifier() const { return m_reuseIdentifier; }
    QLabel *labelName() const { return m_labelName; }
    QLabel *searchLabelName() const { return m_searchLabelName; }
    QLabel *labelMobile() const { return m_labelMobile; }
    QLabel *friendIconImage() const { return m_friendIconImage; }
    QLabel *birthdayImage() const { return m_birthdayImage; }
    QLabel *friendHeadImage() const { return m_friendHeadImage; }
    QLabel *labelSignature() const { return m_labelSignature; }
    QLabel *searchLabelSignature() const { return m_searchLabelSignature; }
    QLabel *labTel() const { return m_labTel; }
    ContactInfoPtr contactInfo() const { return m_contactInfo; }
    void setContactInfo(const ContactInfoPtr &contact) { m_contactInfo = contact; }
    FriendInfoPtr friendInfo() const { return m_friendInfo; }
    void setFriendInfo(const FriendInfoPtr &info) { m_friendInfo = info; }

    // Before a list fills a reused row: no member mark, no signature, no cake, the name centred. The list
    // then shows what its person has.
    void prepareForReuse();

    // The cake still at half opacity, or (today) opaque and animated; hidden() stops it.
    void showCake(bool today);
    void hideCake();

    // The member mark's top in points, centred in the row's height.
    qreal memberMarkTop() const;

    static constexpr int kListRowHeight = 56;
    static constexpr int kPickerRowHeight = 46;
    static constexpr int kMemberMarkTag = 20001;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QString m_reuseIdentifier;
    QLabel *m_labTel;
    QLabel *m_labelName;
    QLabel *m_labelSignature;
    QLabel *m_searchLabelName;
    QLabel *m_searchLabelSignature;
    QLabel *m_labelMobile;
    QLabel *m_friendIconImage;
    QLabel *m_birthdayImage;
    QLabel *m_friendHeadImage;
    ContactInfoPtr m_contactInfo;
    FriendInfoPtr m_friendInfo;
};
