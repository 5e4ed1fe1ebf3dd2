/*
 * Builds one group row out of child labels at fixed places on a 320 by 64 widget and fills them
 * from a group object. The labels are made once at construction, then loadData fills them and
 * setGroupChatTipMessage chooses between the talking count and the tip line. That order matters,
 * because the tip step reads the count text left by loadData to place the name. The static helpers
 * hold the text rules, and GroupTalkCellDelegate calls them too, so a painted row and this widget
 * word a group alike.
 */
#include "grouptalk/GroupTalkCellContentView.h"

#include <QFont>
#include <QFontMetrics>
#include <QPointer>

#include <limits>

#include "core/ServiceTime.h"
#include "platform/gui/ImageCache.h"
#include "platform/TimerSource.h"
#include "ui/ElidingLabel.h"
#include "ui/Image.h"
#include "ui/ImageFrameAnimation.h"

namespace {

const QString kTipSeparator = QStringLiteral("~~~~");
// setStyleSheet replaces the sheet set by label(), so the transparent background is repeated here.
const char *kGrey = "color: rgb(136, 136, 136); background: transparent;";

template<typename Label = QLabel>
Label *label(QWidget *parent, const QRect &frame, int pointSize, bool bold = false)
{
    auto *l = new Label(parent);
    // Group names and tips carry what users typed: never read as markup.
    l->setTextFormat(Qt::PlainText);
    l->setGeometry(frame);
    QFont font = l->font();
    // The size is applied in pixels, so 14 means 14 pixels whatever the font's point size.
    font.setPixelSize(pointSize);
    font.setBold(bold);
    l->setFont(font);
    l->setStyleSheet(QStringLiteral("background: transparent;"));
    return l;
}

} // namespace

// GroupTalkCellDelegate takes its frame counter modulo this list's size, so the list must not
// become empty.
QList<QPixmap> GroupTalkCellContentView::callingFrames()
{
    QList<QPixmap> frames;
    for (int i = 1; i <= 4; ++i)
        frames.append(Image::builtinImageNamed(QStringLiteral("group_calling%1.png").arg(i)));
    return frames;
}

QString GroupTalkCellContentView::shownName(const GroupObject &group)
{
    return group.name().isEmpty() ? QStringLiteral("Voxlin群") : group.name();
}

// The delegate's Shown::calling() treats an empty text as no running call, so a count below 1 must
// give no text at all.
QString GroupTalkCellContentView::talkingCount(const GroupObject &group)
{
    return group.currentCallCount() >= 1 ? QStringLiteral("当前有%1人在聊天").arg(group.currentCallCount()) : QString();
}

GroupTalkCellContentView::GroupTalkCellContentView(QWidget *parent)
    : QWidget(parent)
{
    resize(320, 64);
    initAppearance();
}

void GroupTalkCellContentView::initAppearance()
{
    m_iconHead = new QLabel(this);
    m_iconHead->setGeometry(10, 9, 46, 46);
    m_iconHead->setScaledContents(true);
    m_iconHead->setObjectName(QStringLiteral("iconHead"));

    const QPixmap dot = Image::imageNamed(QStringLiteral("more_dot.png"));
    // Created after the icon, the dot stacks above it where the two overlap.
    m_redDot = new QLabel(this);
    m_redDot->setPixmap(dot);
    // The dot's right edge stays at x 58 for any picture width, 2 past the icon's edge at 56: a
    // dot 10 wide starts at 48.
    m_redDot->setGeometry(58 - dot.width(), 6, dot.width(), dot.height());
    m_redDot->hide();

    // A group's name is any length (its members' names when it has none of its own): it ends in "…"
    // before the time, as on the painted row.
    m_labelName = label<ElidingLabel>(this, QRect(66, 8, 188, 20), 17, true);
    m_labelCallCount = label(this, QRect(66, 39, 200, 15), 14);
    m_labelCallCount->setStyleSheet(QLatin1String(kGrey));

    m_callingAnima = new QLabel(this);
    m_callingAnima->setGeometry(294, 39, 17, 17);
    m_callingAnima->setScaledContents(true);
    m_callingAnima->setPixmap(Image::builtinImageNamed(QStringLiteral("group_calling1.png")));
    m_callingAnima->hide();

    const QPixmap mute = Image::builtinImageNamed(QStringLiteral("group_mute.png"));
    m_muteView = new QLabel(this);
    m_muteView->setPixmap(mute);
    m_muteView->resize(mute.size());
    m_muteView->hide();

    m_labelMeetCall = label(this, QRect(257, 8, 57, 20), 12);
    m_labelMeetCall->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_labelMeetCall->setStyleSheet(QLatin1String(kGrey));

    // The tip shares the count's frame, so setGroupChatTipMessage shows one and hides the other.
    m_groupTipLabel = label(this, m_labelCallCount->geometry(), 14);
    m_groupTipLabel->setStyleSheet(QLatin1String(kGrey));
    m_groupTipLabel->hide();

    m_labelInviteDes = label(this, QRect(66, 39, 200, 15), 14);
    m_labelInviteDes->setStyleSheet(QLatin1String(kGrey));
    m_labelInviteDes->setText(QStringLiteral("邀请您加入群聊"));
    m_labelInviteDes->hide();
}

void GroupTalkCellContentView::setIcon(const QString &url)
{
    // Raised before the empty check, so a group without a picture also outdates a load still under
    // way for the previous one.
    const quint64 generation = ++m_iconGeneration;
    m_iconHead->setPixmap(Image::imageNamed(QStringLiteral("group_icon.png")));
    if (url.isEmpty())
        return;
    // The image may arrive after this widget is gone; the guarded pointer is then null and the
    // callback does nothing.
    QPointer<GroupTalkCellContentView> self(this);
    platform::ImageCache::sharedInstance()->loadImage(url, [self, generation](const QImage &image) {
        if (self && self->m_iconGeneration == generation && !image.isNull())
            self->m_iconHead->setPixmap(QPixmap::fromImage(image));
    });
}

void GroupTalkCellContentView::loadData(const GroupObjectPtr &group)
{
    m_groupObj = group;
    if (!group)
        return;
    setIcon(group->icon());
    m_labelName->setFullText(shownName(*group));
    // The mark goes back to x 294 on each load, which undoes the shift to 274 that makes room for
    // the animation during a call.
    m_muteView->move(294, 40);
    if (group->currentCallCount() < 1) {
        m_labelCallCount->clear();
        ImageFrameAnimation::stop(m_callingAnima);
        m_callingAnima->hide();
    } else {
        ImageFrameAnimation::start(m_callingAnima, callingFrames(), 2000, std::numeric_limits<qint64>::max());
        m_callingAnima->show();
        m_muteView->move(274, 40);
        m_labelCallCount->setText(talkingCount(*group));
    }
    const QString last = group->lastMeetCallTime();
    m_labelMeetCall->setText(last.isEmpty() ? QString() : timeProsess(last, false));
    m_muteView->setVisible(!group->receiveMsg());
}

bool GroupTalkCellContentView::callingAnimating() const
{
    return ImageFrameAnimation::of(m_callingAnima) != nullptr;
}

std::pair<QString, QString> GroupTalkCellContentView::splitTip(const QString &tip)
{
    // The first separator splits the tip and later ones stay in the second part: "A~~~~b~~~~c"
    // gives "A" and "b~~~~c", while "~~~~b" gives two empty strings.
    const int at = tip.indexOf(kTipSeparator);
    const QString who = at < 0 ? QString() : tip.left(at);
    const QString what = at < 0 ? QString() : tip.mid(at + kTipSeparator.size());
    if (who.isEmpty() || what.isEmpty())
        return {};
    return { who, what };
}

void GroupTalkCellContentView::setGroupChatTipMessage(const QString &tip)
{
    const auto [who, what] = splitTip(tip);
    const QRect name = m_labelName->geometry();
    if (!who.isEmpty() && !what.isEmpty()) {
        m_groupTipLabel->setText(who);
        m_groupTipLabel->show();
        m_labelCallCount->hide();
        m_labelInviteDes->setText(what);
        m_labelInviteDes->show();
        const QFontMetrics metrics(m_groupTipLabel->font());
        // A name 50 wide puts the second part at 66 + 50 = 116; one 120 wide is cut to 72 and puts
        // it at 138.
        const int width = std::min(kTipMaxWidth, metrics.horizontalAdvance(who));
        QRect tipFrame = m_groupTipLabel->geometry();
        tipFrame.setWidth(width);
        m_groupTipLabel->setGeometry(tipFrame);
        m_groupTipLabel->setText(metrics.elidedText(who, Qt::ElideRight, width));
        const QRect invite = m_labelInviteDes->geometry();
        m_labelInviteDes->setGeometry(tipFrame.x() + width, invite.y(), 98, invite.height());
        m_labelName->setGeometry(name.x(), 8, name.width(), 20);
        return;
    }
    m_groupTipLabel->hide();
    m_labelInviteDes->hide();
    m_labelCallCount->show();
    // With neither tip nor count there is no second line, so the name takes the icon's full
    // height.
    if (!m_labelCallCount->text().isEmpty())
        m_labelName->setGeometry(name.x(), 8, name.width(), 20);
    else
        m_labelName->setGeometry(name.x(), m_iconHead->y(), name.width(), m_iconHead->height());
}

QString GroupTalkCellContentView::timeProsess(const QString &text, bool displayFullYear)
{
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(platform::TimerSource::instance()->nowMs());
    return timeProsess(text, displayFullYear, now);
}

// Calendar days are compared in local time, not elapsed hours: a call at 23:50 seen at 00:10
// already reads 昨天. Unreadable text gives an empty label, and a date after today falls through to
// the numeric form.
QString GroupTalkCellContentView::timeProsess(const QString &text, bool displayFullYear, const QDateTime &now)
{
    const QDateTime when = parse_service_time(text);
    if (!when.isValid())
        return QString();
    const QDateTime local = when.toLocalTime();
    const QDate day = local.date();
    const QDateTime nowLocal = now.toLocalTime();
    if (day == nowLocal.date())
        return local.toString(QStringLiteral("HH:mm"));
    if (day == nowLocal.addSecs(-86400).date())
        return QStringLiteral("昨天");
    if (day == nowLocal.addSecs(-172800).date())
        return QStringLiteral("前天");
    // Numbers are not zero-padded: 7 March 2024 becomes "24-3-7", or "2024-3-7" with the full
    // year.
    const int year = displayFullYear ? day.year() : day.year() % 100;
    return QStringLiteral("%1-%2-%3").arg(year).arg(day.month()).arg(day.day());
}
