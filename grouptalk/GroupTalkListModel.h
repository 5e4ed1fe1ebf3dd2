#pragma once

#include <QAbstractListModel>
#include <QHash>
#include <QList>

#include "grouptalk/GroupObject.h"

// The group tab's rows: the groups in display order and the tips that mark some of them. The only data
// of the list; the row delegate paints from it.
class GroupTalkListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    void setGroups(const QList<GroupObjectPtr> &groups);
    void setTips(const QHash<QString, QString> &tips);
    GroupObjectPtr group(int row) const;
    // The tip of a group ("who~~~~what"), empty when it has none; a tip also means a red dot.
    QString tip(const QString &groupId) const { return m_tips.value(groupId); }
    bool hasTip(const QString &groupId) const { return m_tips.contains(groupId); }
    int rowOf(const QString &groupId) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    QList<GroupObjectPtr> m_groups;
    QHash<QString, QString> m_tips;
};
