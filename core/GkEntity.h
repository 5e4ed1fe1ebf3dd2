/*
 * Carries the upgrade notice and the WeiXin display switches from the configuration parser to its
 * readers. It is a plain value type: the setters store what they are given without checks, and the
 * meaning of special numbers such as 500 comes from the parser that fills it.
 */
#pragma once

#include <QString>

// The upgrade information of the server configuration, as the upgrade check reads it. `_upgrade` 1 or 2
// means a newer version exists; 500 means the upgrade object came without its flag.
class GkEntity
{
public:
    int _errno() const { return m_errno; }
    void set_errno(int v) { m_errno = v; }
    int _uplog() const { return m_uplog; }
    void set_uplog(int v) { m_uplog = v; }
    QString _content() const { return m_content; }
    void set_content(const QString &v) { m_content = v; }
    QString _upgrateContent() const { return m_upgrateContent; }
    void set_upgrateContent(const QString &v) { m_upgrateContent = v; }
    QString _downloadurl() const { return m_downloadurl; }
    void set_downloadurl(const QString &v) { m_downloadurl = v; }
    int _upgrade() const { return m_upgrade; }
    void set_upgrade(int v) { m_upgrade = v; }
    int showWeiXinFriends() const { return m_showWeiXinFriends; }
    void setShowWeiXinFriends(int v) { m_showWeiXinFriends = v; }
    int showWeiXinFriendsCircle() const { return m_showWeiXinFriendsCircle; }
    void setShowWeiXinFriendsCircle(int v) { m_showWeiXinFriendsCircle = v; }
    int showWeiXinFriendsCircleTop() const { return m_showWeiXinFriendsCircleTop; }
    void setShowWeiXinFriendsCircleTop(int v) { m_showWeiXinFriendsCircleTop = v; }
    QString shareWeiXinId() const { return m_shareWeiXinId; }

private:
    // Zero is only the starting value: the parser stores 500 here and in m_uplog when the reply
    // lacks the member.
    int m_errno = 0;
    int m_uplog = 0;
    QString m_content{QLatin1String("")};
    QString m_upgrateContent{QLatin1String("")};
    QString m_downloadurl{QLatin1String("")};
    int m_upgrade = 0;
    // These starting values hold for an entity that was never filled; the parser overwrites all
    // three switches and uses 0 for one the reply leaves out.
    int m_showWeiXinFriends = 1;
    int m_showWeiXinFriendsCircle = 1;
    int m_showWeiXinFriendsCircleTop = 0;
    QString m_shareWeiXinId;
};
