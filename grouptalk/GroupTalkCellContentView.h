#pragma once

#include <QDateTime>
#include <QLabel>
#include <QList>
#include <QPixmap>
#include <QString>
#include <QWidget>

#include <utility>

#include "grouptalk/GroupObject.h"

class ElidingLabel;
class ImageFrameAnimation;

// The content of one row of the group list: icon, name, talking count with its animation, time of the
// last group call, mute mark, red dot and the tip line that stands in for the talking count.
class GroupTalkCellContentView : public QWidget
{
    Q_OBJECT
public:
    explicit GroupTalkCellContentView(QWidget *parent = nullptr);

    void loadData(const GroupObjectPtr &group);

    // A tip is "who~~~~what happened"; anything else removes the tip line.
    void setGroupChatTipMessage(const QString &tip);
    // The tip's who and what; both empty unless the tip has both.
    static std::pair<QString, QString> splitTip(const QString &tip);
    // The tip's who is cut to this width; what follows it.
    static constexpr int kTipMaxWidth = 72;
    // What a row shows of its group: the name (a default when unnamed), the count of those talking
    // (empty with nobody in a call), and the frames of the calling animation.
    static QString shownName(const GroupObject &group);
    static QString talkingCount(const GroupObject &group);
    static QList<QPixmap> callingFrames();

    // The last-call label of a "yyyy-MM-dd HH:mm:ss" text read in UTC+8: the time of day today,
    // 昨天, 前天, else y-m-d (two-digit year unless asked for the full one). `now` is the device's time.
    static QString timeProsess(const QString &text, bool displayFullYear, const QDateTime &now);
    static QString timeProsess(const QString &text, bool displayFullYear);

    QLabel *iconHead() const { return m_iconHead; }
    QLabel *redDotImageView() const { return m_redDot; }
    ElidingLabel *labelName() const { return m_labelName; }
    QLabel *labelCallCount() const { return m_labelCallCount; }
    QLabel *callingAnima() const { return m_callingAnima; }
    QLabel *muteView() const { return m_muteView; }
    QLabel *labelMeetCall() const { return m_labelMeetCall; }
    QLabel *groupTipLabel() const { return m_groupTipLabel; }
    QLabel *labelInviteDes() const { return m_labelInviteDes; }
    bool callingAnimating() const;
    GroupObjectPtr groupObj() const { return m_groupObj; }

private:
    void initAppearance();
    void setIcon(const QString &url);

    QLabel *m_iconHead = nullptr;
    QLabel *m_redDot = nullptr;
    ElidingLabel *m_labelName = nullptr;
    QLabel *m_labelCallCount = nullptr;
    QLabel *m_callingAnima = nullptr;
    ImageFrameAnimation *m_animation = nullptr;
    QLabel *m_muteView = nullptr;
    QLabel *m_labelMeetCall = nullptr;
    QLabel *m_groupTipLabel = nullptr;
    QLabel *m_labelInviteDes = nullptr;
    GroupObjectPtr m_groupObj;
    // Bumped for every shown group, so a late icon of an earlier group is dropped.
    quint64 m_iconGeneration = 0;
};
