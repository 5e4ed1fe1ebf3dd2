/*
 * Builds one member row from child labels and refills it in place. setChatCellObject takes name,
 * picture and creator mark from the row's member and asks shownStatus for the right-hand text,
 * which is a status phrase or an entry time. Frames that depend on the width are set only in
 * layoutRightEdge, which runs at the end of construction and again on each resize event.
 */
#include "grouptalk/GroupChatCell.h"

#include <QDateTime>
#include <QFont>
#include <QHash>
#include <QPalette>
#include <QResizeEvent>

#include "core/CommonHelpers.h"
#include "core/ServiceTime.h"
#include "ui/ElidingLabel.h"
#include "grouptalk/GroupCallPicture.h"
#include "ui/AspectImageView.h"
#include "ui/Image.h"

namespace {

// Changes one role on a copy of the label's palette and sets the copy back. Without a colour
// group, setColor covers active, inactive and disabled alike, so the text looks the same in each
// state.
void setTextColor(QWidget *label, const QColor &color)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

} // namespace

GroupChatCell::GroupChatCell(QWidget *parent)
    : QWidget(parent)
{
    resize(kWidth, kHeight);
    m_cellHeadImageView = new AspectImageView(this);
    m_cellHeadImageView->setGeometry(10, 7, 36, 36);
    m_cellHeadImageView->setCornerRadius(3);

    m_createIcon = new QLabel(this);
    m_createIcon->setPixmap(Image::imageNamed(QStringLiteral("group_creatorIcon.png")));
    m_createIcon->setScaledContents(true);
    // 17 x 17 about (41, 38): five points in from the avatar's lower right corner.
    m_createIcon->setGeometry(33, 30, 17, 17);
    m_createIcon->hide();

    m_cellNickLabel = new ElidingLabel(this);
    m_cellNickLabel->setGeometry(56, 7, 163, 36);
    m_cellNickLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Colours through palettes: a style sheet per label made each of a hundred rows cost a style of its own.
    setTextColor(m_cellNickLabel, Qt::black);
    QFont nickFont = m_cellNickLabel->font();
    nickFont.setPixelSize(16);
    nickFont.setBold(true);
    m_cellNickLabel->setFont(nickFont);

    m_callingStatus = new QLabel(this);
    m_callingStatus->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setTextColor(m_callingStatus, QColor(180, 180, 180));
    QFont statusFont = m_callingStatus->font();
    statusFont.setPixelSize(14);
    m_callingStatus->setFont(statusFont);

    // The speaking microphone: kept for the rows, never shown.
    m_micImageView = new QLabel(this);
    m_micImageView->setPixmap(Image::imageNamed(QStringLiteral("group_call_foot_mic_1.png")));
    m_micImageView->hide();
    m_isCallingMic = new QLabel(this);
    m_isCallingMic->setPixmap(Image::imageNamed(QStringLiteral("group_call_foot_mic_1.png")));
    m_isCallingMic->hide();
    // The state label and both microphones get their first frames here. At the width of 320 the
    // label ends at 310 and the microphones start at 290.
    layoutRightEdge();
}

void GroupChatCell::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutRightEdge();
}

void GroupChatCell::layoutRightEdge()
{
    // The state and the microphone keep to the row's right edge, which a list's scroll bar moves in.
    m_callingStatus->setGeometry(0, 7, width() - 10, 36);
    const QRect mic(width() - 30, 18, 23, 28);
    m_micImageView->setGeometry(mic);
    m_isCallingMic->setGeometry(mic);
}

void GroupChatCell::setChatCellObject(const ChatCellObjectPtr &row)
{
    if (!row)
        return;
    m_cellObject = row;
    // A row that is not null must carry a member, since it is used at once; only the profile may
    // be absent.
    const GroupMemberPtr &member = row->groupMember;
    const QString name = member->showName();
    // Set on each refill, because the cell may have shown the other kind of name before.
    m_cellNickLabel->setElideMode(is_china_mobile_number(name) ? Qt::ElideMiddle : Qt::ElideRight);
    m_cellNickLabel->setFullText(name);
    const UserBaseInfoPtr profile = member->userBaseInfo();
    // Every member's report refills every row: the picture is looked up again only when it changes.
    const QString url = profile ? profile->faceUrl() : QString();
    // An unset m_pictureUrl differs from any string, even an empty one, so the first fill of a
    // member without a picture still gets through and asks for the placeholder.
    if (m_pictureUrl != url) {
        m_pictureUrl = url;
        showGroupCallPicture(m_cellHeadImageView, url, QStringLiteral("contact_p2p_user_head.png"));
    }
    m_createIcon->setVisible(row->isCreateor);
    m_micImageView->hide();
    m_callingStatus->setText(shownStatus(*member));
}

QString GroupChatCell::shownStatus(const GroupMember &member)
{
    // The entry time matters only for kInCall. If it cannot be read, the row shows no text at all
    // rather than a status phrase.
    const QString status = member.callStatus();
    return status == GroupMemberCallStatus::kInCall ? enterGroupChatTimeByString(member.enterTime())
                                                     : callStatusText(status);
}

QString GroupChatCell::callStatusText(const QString &status)
{
    // Built once, on the first call, and matched by the exact string. Several codes share a
    // phrase: "402", "404", "604" and "2" read the same, as do "403", "601" and "off".
    static const QHash<QString, QString> texts = {
        { QStringLiteral("180"), QStringLiteral("呼叫中...") },
        { QStringLiteral("183"), QStringLiteral("正在振铃...") },
        { QStringLiteral("401"), QStringLiteral("无人接听") },
        { QStringLiteral("402"), QStringLiteral("用户正忙") },
        { QStringLiteral("403"), QStringLiteral("用户离线") },
        { QStringLiteral("404"), QStringLiteral("用户正忙") },
        { QStringLiteral("405"), QStringLiteral("用户无法接通") },
        { QStringLiteral("2"), QStringLiteral("用户正忙") },
        { QStringLiteral("off"), QStringLiteral("用户离线") },
        { QStringLiteral("601"), QStringLiteral("用户离线") },
        { QStringLiteral("605"), QStringLiteral("版本过低") },
        { QStringLiteral("604"), QStringLiteral("用户正忙") },
    };
    // "160", "170", "200", "600" and every other code show nothing.
    return texts.value(status);
}

QString GroupChatCell::enterGroupChatTimeByString(const QString &time)
{
    // An entry at 10:05 service time reads "02:05" on a device set to UTC; the date is dropped.
    const QDateTime at = parse_service_time(time);
    return at.isValid() ? at.toLocalTime().toString(QStringLiteral("HH:mm")) : QString();
}
