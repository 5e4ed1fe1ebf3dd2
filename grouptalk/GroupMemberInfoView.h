#pragma once

#include <QPointer>
#include <QVBoxLayout>

#include <memory>

#include "contacts/ContactHeadView.h"
#include "grouptalk/GroupMember.h"
#include "ui/AspectImageView.h"
#include "ui/ViewController.h"

class ContactGroupCell;
class UserBL;

// What the service knows of a group member who is not a friend: photo, name and group nickname,
// region and signature. No call or friend actions; a tap on the photo opens the large picture.
// GUI thread only, like every screen.
class GroupMemberInfoView : public ViewController, public ContactHeadViewDelegate
{
    Q_OBJECT
public:
    explicit GroupMemberInfoView(const GroupMemberPtr &member, QWidget *parent = nullptr);
    ~GroupMemberInfoView() override;

    // "地区": province and city joined, the province alone, else "未设置".
    static QString regionText(const UserBaseInfoPtr &profile);
    // The signature row: the text's height in 15 pt wrapped at 230, plus 30.
    static int signatureRowHeight(const QString &signature);

    UserBaseInfoPtr profile() const { return m_profile; }
    ContactHeadView *headView() const { return m_headView; }
    ContactGroupCell *regionRow() const { return m_regionRow; }
    ContactGroupCell *signatureRow() const { return m_signatureRow; }
    AspectImageView *userHeadImageView() const { return m_userHeadImageView; }
    bool bigImageDownloaded() const { return m_userBigImageHaveDoownloaded; }

    void initHeaderView();
    void onTouchUsrHead();
    void goBack();

    void collectionButtonClick(QAbstractButton *) override { }
    void inviteFriendButton(QAbstractButton *) override { }
    void headButtonClick(QObject *) override { onTouchUsrHead(); }

    void viewDidLoad() override;

private:
    void fillRows();

    GroupMemberPtr m_member;
    UserBaseInfoPtr m_profile;
    std::unique_ptr<UserBL> m_userBL;
    QVBoxLayout *m_layout = nullptr;
    QPointer<ContactHeadView> m_headView;
    QPointer<AspectImageView> m_userHeadImageView;
    ContactGroupCell *m_regionRow = nullptr;
    ContactGroupCell *m_signatureRow = nullptr;
    bool m_userBigImageHaveDoownloaded = false;
};
