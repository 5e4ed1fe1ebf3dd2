/*
 * Builds and paints the invitation to a group call from three stacked parts: a head with the
 * inviter's name, a centre with the group's picture and title, and a foot with the two buttons.
 * The outer view reads texts and picture path from the delegate while it is built and hands them
 * down; later changes come through the setters of head and centre. Clicks run the other way, from
 * the foot to the delegate. Positions are fixed pixel offsets, so a change to one part's height
 * has to fit the others.
 */
#include "grouptalk/GroupDialingView.h"

#include <QFont>
#include <QPainter>

#include "calls/CallingView.h"
#include "grouptalk/GroupCallPicture.h"
#include "grouptalk/GroupChatDelegate.h"
#include "ui/AspectImageView.h"
#include "ui/Image.h"
#include "ui/ImageButton.h"
#include "ui/MainScreen.h"
#include "ui/StretchableImage.h"
#include "ui/ThemeConfigManager.h"

namespace {

// The parts hold what they lay out: the name under the picture ends at 160, the buttons, 5 below the
// foot's top, at 53. A shorter part clipped the name's lower lines and the buttons' bottom edge.
constexpr int kCenterHeight = 160;
constexpr int kFootHeight = 53;

// The inviter's and the group's names are what users typed: never read as markup, and shortened with
// "…" where they are wider than the screen's column.
ElidingLabel *centredLabel(QWidget *parent, const QRect &frame, int size, bool bold, const QColor &color)
{
    // The parent owns the label, so callers keep a plain pointer and delete nothing.
    auto *label = new ElidingLabel(parent);
    label->setGeometry(frame);
    label->setAlignment(Qt::AlignCenter);
    QFont font = label->font();
    font.setPixelSize(size);
    font.setBold(bold);
    label->setFont(font);
    // HexArgb writes the colour as #AARRGGBB, so a translucent theme colour keeps its alpha.
    label->setStyleSheet(
        QStringLiteral("background: transparent; color: %1;").arg(color.name(QColor::HexArgb)));
    return label;
}

const QString kGroupIcon = QStringLiteral("group_icon.png");

} // namespace

GroupDialingHeadView::GroupDialingHeadView(const QRect &frame, const QString &inviterName, QWidget *parent)
    : GroupChatBaseView(parent)
{
    setGeometry(frame);
    const QColor color = ThemeConfigManager::sharedInstance()
                             ->getThemeCfgColor(QStringLiteral("make_a_calling_on_line_text_color"))
                             .value_or(Qt::white);
    // The column runs from 50 to 270, which centres it in a head 320 wide; the name ends at y 43,
    // exactly where the line under it starts.
    m_contactNameLabel = centredLabel(this, QRect(50, 17, 220, 26), 26, true, color);
    m_contactNameLabel->setFullText(inviterName);
    m_styleLabel = centredLabel(this, QRect(50, 43, 220, 15), 15, false, color);
    m_styleLabel->setFullText(QStringLiteral("邀请你加入群聊"));
}

void GroupDialingHeadView::setContactName(const QString &name)
{
    m_contactNameLabel->setFullText(name);
}

void GroupDialingHeadView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    StretchableImage::draw(painter, rect(), Image::imageNamed(QStringLiteral("dial_p2pCall_top.png")));
}

GroupDialingCenterView::GroupDialingCenterView(
    const QRect &frame, const QString &picturePath, const QString &title, QWidget *parent)
    : GroupChatBaseView(parent)
{
    setGeometry(frame);
    m_groupChatHeadView = new AspectImageView(this);
    // A centre 320 wide puts the picture at x 110 and the name from 20 to 300. The name starts at
    // y 120, where the picture ends.
    m_groupChatHeadView->setGeometry((width() - 100) / 2, 20, 100, 100);
    m_groupChatHeadView->setCornerRadius(3);
    showGroupCallPicture(m_groupChatHeadView, picturePath, kGroupIcon);
    m_groupNameLabel = centredLabel(this, QRect(20, 120, width() - 40, 40), 20, true, Qt::white);
    m_groupNameLabel->setFullText(title);
}

// Both children depend on the width, so they are placed again with the constructor's numbers; a
// change to one set of offsets belongs in the other too.
void GroupDialingCenterView::resizeEvent(QResizeEvent *)
{
    m_groupChatHeadView->setGeometry((width() - 100) / 2, 20, 100, 100);
    m_groupNameLabel->setGeometry(20, 120, width() - 40, 40);
}

void GroupDialingCenterView::setGroupHeadImageAndName(const GroupObjectPtr &group)
{
    if (!group)
        return;
    showGroupCallPicture(m_groupChatHeadView, group->icon(), kGroupIcon);
    m_groupNameLabel->setFullText(group->name());
}

GroupDialingFootView::GroupDialingFootView(const QRect &frame, GroupChatDelegate *delegate, QWidget *parent)
    : GroupChatBaseView(parent)
    , m_delegate(delegate)
{
    setGeometry(frame);
    m_btnRefuse = new ImageButton(this);
    // The buttons cover 20 to 157 and 163 to 300, which leaves 6 between them and equal margins in
    // a foot 320 wide.
    m_btnRefuse->setGeometry(20, 5, 137, 48);
    m_btnRefuse->setBackgroundImages(Image::imageNamed(QStringLiteral("dial_p2pCall_btn_refuse_n.png")),
        Image::imageNamed(QStringLiteral("dial_p2pCall_btn_refuse_h.png")));
    connect(m_btnRefuse, &QAbstractButton::clicked, this, &GroupDialingFootView::refuse);
    m_btnAccept = new ImageButton(this);
    m_btnAccept->setGeometry(163, 5, 137, 48);
    m_btnAccept->setBackgroundImages(Image::imageNamed(QStringLiteral("dial_p2pCall_btn_aceept_n.png")),
        Image::imageNamed(QStringLiteral("dial_p2pCall_btn_aceept_h.png")));
    connect(m_btnAccept, &QAbstractButton::clicked, this, &GroupDialingFootView::accept);
}

void GroupDialingFootView::refuse()
{
    if (m_multiClickFlag2)
        return;
    // Set before the delegate is called, so a second click that arrives while the refusal is still
    // running is dropped. Accept has a flag of its own, so one button does not block the other.
    m_multiClickFlag2 = true;
    if (m_delegate)
        m_delegate->refuseGroupChat();
}

void GroupDialingFootView::accept()
{
    if (m_multiClickFlag3)
        return;
    m_multiClickFlag3 = true;
    if (m_delegate)
        m_delegate->acceptGroupChat();
}

namespace {

// The picture follows the screen the main window stands for, not this view's own height.
QString backgroundNameForScreen()
{
    // Without a key window the default height counts, which selects the ip5 picture. The name is
    // worked out once, in the constructor's initialiser list, so a later resize draws the same
    // picture into the new rectangle.
    const QWidget *screen = MainScreen::keyWindow();
    const int screenHeight = screen ? screen->height() : MainScreen::kHeight;
    return screenHeight >= MainScreen::kHeight ? QStringLiteral("dial_p2pCall_ip5_bg.jpg")
                                               : QStringLiteral("dial_p2pCall_ip4_bg.jpg");
}

} // namespace

GroupDialingView::GroupDialingView(const QRect &frame, GroupChatDelegate *delegate, QWidget *parent)
    : GroupChatBaseView(parent)
    , m_background(this, backgroundNameForScreen())
{
    setGeometry(frame);
    const int w = width();
    const int h = height();
    // With no delegate the parts are still built, with fixed texts and an empty picture path.
    m_headView = new GroupDialingHeadView(QRect(0, 0, w, 88),
        delegate ? delegate->getGroupChatInvitedName() : QStringLiteral("您的好友"), this);
    m_centerView = new GroupDialingCenterView(QRect(0, 88, w, kCenterHeight),
        delegate ? delegate->getGroupImagePath() : QString(),
        delegate ? delegate->getGroupTitle() : QStringLiteral("Voxlin群"), this);
    // In a view 568 high the foot starts at 468 and ends at 521, so 47 pixels stay free under it.
    m_footView = new GroupDialingFootView(QRect(0, h - 100, w, kFootHeight), delegate, this);
}

// The screen is sized by its controller after it is built: the parts follow.
void GroupDialingView::resizeEvent(QResizeEvent *)
{
    const int w = width();
    m_headView->setGeometry(0, 0, w, 88);
    m_centerView->setGeometry(0, 88, w, kCenterHeight);
    m_footView->setGeometry(0, height() - 100, w, kFootHeight);
}

void GroupDialingView::setDelegate(GroupChatDelegate *delegate)
{
    // Of the three parts the foot alone keeps the delegate; the texts of head and centre are not
    // read anew here.
    m_footView->setDelegate(delegate);
}

void GroupDialingView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    m_background.draw(painter, rect());
}
