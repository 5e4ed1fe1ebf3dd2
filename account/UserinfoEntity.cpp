/*
 * Holds one process-wide avatar, account and nickname behind a single mutex. Each getter copies
 * its field while the lock is held, so the caller's value stays as it was when a later setter
 * runs; two calls in a row are not one atomic step.
 */
#include "account/UserinfoEntity.h"

#include <QMutexLocker>

UserinfoEntity *UserinfoEntity::sharedInstance()
{
    // A function-local static is made once, under the compiler's own lock.
    static UserinfoEntity *instance = new UserinfoEntity;
    return instance;
}

QPixmap UserinfoEntity::headImage() const
{
    QMutexLocker lock(&m_mutex);
    return m_headImage;
}

void UserinfoEntity::setHeadImage(const QPixmap &image)
{
    QMutexLocker lock(&m_mutex);
    m_headImage = image;
}

QString UserinfoEntity::account() const
{
    QMutexLocker lock(&m_mutex);
    return m_account;
}

void UserinfoEntity::setAccount(const QString &account)
{
    QMutexLocker lock(&m_mutex);
    m_account = account;
}

QString UserinfoEntity::nickName() const
{
    QMutexLocker lock(&m_mutex);
    return m_nickName;
}

void UserinfoEntity::setNickName(const QString &nickName)
{
    QMutexLocker lock(&m_mutex);
    m_nickName = nickName;
}
