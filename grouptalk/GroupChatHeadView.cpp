/*
 * Paints the call screen's top bar and turns its touches into delegate calls. Inviting and opening
 * the group go straight to the delegate, while leaving first shows an alert whose answer comes
 * back through alertViewClickedButtonAtIndex. The open alert is held in m_alertView, and an answer
 * counts only if it comes from that one. A file-wide pointer gives access to the bar built last.
 */
#include "grouptalk/GroupChatHeadView.h"

#include <QFont>
#include <QPainter>

#include "ui/ElidingLabel.h"
#include "grouptalk/GroupChatDelegate.h"
#include "ui/Image.h"
#include "ui/ImageButton.h"

namespace {
// A guarded pointer that does not own the bar; it turns null by itself when the bar is destroyed.
QPointer<GroupChatHeadView> g_liveHeadViews;
} // namespace

GroupChatHeadView::GroupChatHeadView(const QRect &frame, GroupChatDelegate *delegate, QWidget *parent)
    : GroupChatBaseView(parent)
    , m_delegate(delegate)
{
    g_liveHeadViews = this;
    setGeometry(frame);
    // The bar's own buttons are the platform's pictures, not the theme's.
    m_leaveButton = new ImageButton(this);
    m_leaveButton->setGeometry(0, 2, 53, 44);
    m_leaveButton->setBackgroundImages(Image::builtinImageNamed(QStringLiteral("public_nav_back_bg_n.png")),
        Image::builtinImageNamed(QStringLiteral("public_nav_back_bg_h.png")));
    connect(m_leaveButton, &QAbstractButton::clicked, this, &GroupChatHeadView::leaveAction);
    m_inviteButton = new ImageButton(this);
    m_inviteButton->setBackgroundImages(Image::builtinImageNamed(QStringLiteral("public_nav_add_n.png")),
        Image::builtinImageNamed(QStringLiteral("public_nav_add_h.png")));
    connect(m_inviteButton, &QAbstractButton::clicked, this, [this] {
        if (m_delegate)
            m_delegate->groupChatInviteUser();
    });
    m_groupNameLabel = new ElidingLabel(this);
    m_groupNameLabel->setAlignment(Qt::AlignCenter);
    m_groupNameLabel->setElideMode(Qt::ElideMiddle);
    m_groupNameLabel->setStyleSheet(QStringLiteral("background: transparent; color: white;"));
    QFont font = m_groupNameLabel->font();
    font.setPixelSize(20);
    font.setBold(true);
    m_groupNameLabel->setFont(font);
    // Touches on the title belong to the bar.
    m_groupNameLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Without a delegate the title starts empty; later changes come through setHeadTitle.
    m_groupNameLabel->setFullText(m_delegate ? m_delegate->getGroupTitle() : QString());
    layoutChildren();
}

// The screen gets its final width only once it is presented over the window.
void GroupChatHeadView::resizeEvent(QResizeEvent *)
{
    layoutChildren();
}

void GroupChatHeadView::layoutChildren()
{
    const int w = width();
    m_inviteButton->setGeometry(w - 52, 2, 52, 44);
    // Equal margins of 50 keep the text centred in the bar: at width 320 the label spans 220.
    m_groupNameLabel->setGeometry(50, 0, w - 100, height());
}

GroupChatHeadView::~GroupChatHeadView()
{
    // A newer bar may have taken the slot already, and its entry must survive this one's end.
    if (g_liveHeadViews == this)
        g_liveHeadViews = nullptr;
    hideAlertView();
}

GroupChatHeadView *GroupChatHeadView::sharedInstance()
{
    return g_liveHeadViews;
}

void GroupChatHeadView::setHeadTitle(const QString &title)
{
    m_groupNameLabel->setFullText(title);
}

void GroupChatHeadView::leaveAction()
{
    // Any earlier question is closed first, so at most one leave alert is current.
    hideAlertView();
    auto *alert = new AlertView(groupCallAlertTitle(), QStringLiteral("是否确定离开群聊"), this,
        QStringLiteral("取消"), { QStringLiteral("确定") });
    // Stored before show, since an answer is matched against this pointer.
    m_alertView = alert;
    alert->show();
}

void GroupChatHeadView::alertViewClickedButtonAtIndex(AlertView *alert, int buttonIndex)
{
    // An answer from an alert that is no longer current is ignored.
    if (alert != m_alertView)
        return;
    m_alertView = nullptr;
    // Index 1 is the confirm button; 0 is the cancel index, which hideAlertView also uses to
    // dismiss.
    if (buttonIndex == 1 && m_delegate)
        m_delegate->levalGroupChat();
}

void GroupChatHeadView::hideAlertView()
{
    // The slot is emptied and the delegate removed before the dismissal, so closing the alert from
    // here cannot come back as an answer.
    if (AlertView *alert = m_alertView) {
        m_alertView = nullptr;
        alert->setDelegate(nullptr);
        alert->dismissWithClickedButtonIndex(0);
    }
}

void GroupChatHeadView::mousePressEvent(QMouseEvent *)
{
    // An ad-hoc call has no group to show.
    const QString groupId = m_delegate ? m_delegate->getCurrentGroupID() : QString();
    // The id is also empty when there is no delegate, so this one check covers the call below too.
    if (!groupId.isEmpty())
        m_delegate->showGroupInfoByGroupID(groupId);
}

void GroupChatHeadView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The picture is stretched to the bar's whole rectangle, whatever its width.
    painter.drawPixmap(rect(), Image::imageNamed(QStringLiteral("group_call_top.png")));
}
