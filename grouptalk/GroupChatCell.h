#pragma once

#include <optional>

#include <QLabel>
#include <QString>
#include <QWidget>

#include "grouptalk/GroupCallSession.h"

class AspectImageView;
class ElidingLabel;

// The content of one member row of a running group call: avatar, creator mark, name and the
// member's call state (the entry time "HH:mm" once he is in the call). The list paints its rows
// (GroupChatCellDelegate); only a row being swiped shows one of these, inside its swipeable cell.
class GroupChatCell : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kWidth = 320;
    static constexpr int kHeight = 50;

    explicit GroupChatCell(QWidget *parent = nullptr);

    // Shows the row; no row changes nothing.
    void setChatCellObject(const ChatCellObjectPtr &row);
    ChatCellObjectPtr cellObject() const { return m_cellObject; }

    // The text shown for a member call status code.
    static QString callStatusText(const QString &status);
    // What a member's row says of his call: the status text, or the entry time once he is in the call.
    static QString shownStatus(const GroupMember &member);
    // The service's entry time (UTC+8) as "HH:mm" on the device's clock; empty for an unreadable time.
    static QString enterGroupChatTimeByString(const QString &time);

    AspectImageView *cellHeadImageView() const { return m_cellHeadImageView; }
    QLabel *createIcon() const { return m_createIcon; }
    ElidingLabel *cellNickLabel() const { return m_cellNickLabel; }
    QLabel *callingStatus() const { return m_callingStatus; }
    QLabel *micImageView() const { return m_micImageView; }
    QLabel *isCallingMic() const { return m_isCallingMic; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void layoutRightEdge();

    ChatCellObjectPtr m_cellObject;
    // The picture shown: a row refilled with the same member keeps it rather than reading it again.
    std::optional<QString> m_pictureUrl;
    AspectImageView *m_cellHeadImageView = nullptr;
    QLabel *m_createIcon = nullptr;
    ElidingLabel *m_cellNickLabel = nullptr;
    QLabel *m_callingStatus = nullptr;
    QLabel *m_micImageView = nullptr;
    QLabel *m_isCallingMic = nullptr;
};
