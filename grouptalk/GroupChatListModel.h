#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QStringList>

#include "grouptalk/GroupCallSession.h"

// The rows of a running group call's member list, in the order shown; the only data of the list, which
// the row delegate paints from. The call hands its whole row list over on every change of any member:
// rows that show the same as before are left alone, so one member's change repaints his row only.
class GroupChatListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    // The row's call state as shown (the status text, or the entry time of a member in the call).
    static constexpr int StatusRole = Qt::UserRole;

    // What a row shows, as far as a repaint or its buttons depend on it.
    struct Seen
    {
        QString name;
        QString status;
        QString faceUrl;
        bool creator = false;
        QStringList buttons;
        bool operator==(const Seen &) const = default;
    };

    using QAbstractListModel::QAbstractListModel;

    // Takes the call's rows; userIsCreater decides the rows' buttons. Answers whether the list was
    // laid out again (rows came, went or moved) rather than only repainted where a row changed.
    bool setRows(const QList<ChatCellObjectPtr> &rows, bool userIsCreater);
    ChatCellObjectPtr row(int row) const;
    const QList<ChatCellObjectPtr> &rows() const { return m_rows; }
    Seen seen(int row) const { return m_seen.value(row); }
    int rowOf(const QString &userId) const;

    static Seen seenOf(const ChatCellObject &row, bool userIsCreater);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    QList<ChatCellObjectPtr> m_rows;
    QList<Seen> m_seen;
};
