#pragma once

#include <QMutex>
#include <QPixmap>
#include <QString>

// The signed-in user's avatar, account and nickname as the profile screens last showed them, held for
// the whole process.
class UserinfoEntity
{
public:
    static UserinfoEntity *sharedInstance();

    QPixmap headImage() const;
    void setHeadImage(const QPixmap &image);
    QString account() const;
    void setAccount(const QString &account);
    QString nickName() const;
    void setNickName(const QString &nickName);

private:
    UserinfoEntity() = default;

    mutable QMutex m_mutex;
    QPixmap m_headImage;
    QString m_account;
    QString m_nickName;
};
