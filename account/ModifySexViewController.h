#pragma once

#include <QList>
#include <QStringList>

#include <memory>

#include "account/UserinfoPassValueDelegate.h"
#include "ui/ViewController.h"

class IpDialNumCell;
class UserBL;

// Chooses the own sex, "男" (1) or "女" (2). A tap saves (also the value already set) and leaves.
// GUI thread only, like every screen.
class ModifySexViewController : public ViewController
{
    Q_OBJECT
public:
    ModifySexViewController();
    ~ModifySexViewController() override;

    void viewDidLoad() override;

    void setDelegate(UserinfoPassValueDelegate *delegate) { m_delegate = UserinfoDelegateRef(delegate); }
    int friendSex() const { return m_friendSex; }
    void setFriendSex(int sex) { m_friendSex = sex; }
    void setUserBL(std::shared_ptr<UserBL> bl) { m_userBL = std::move(bl); }

    const QList<IpDialNumCell *> &rows() const { return m_rows; }
    void didSelectRow(int row);

private:
    void reloadData();
    void commit();

    UserinfoDelegateRef m_delegate;
    int m_friendSex = 0;
    std::shared_ptr<UserBL> m_userBL;
    const QStringList m_sectionList { QStringLiteral("男"), QStringLiteral("女") };
    QList<IpDialNumCell *> m_rows;
};
