/*
 * Fills and arranges the head of a person screen from a profile, a contact or both. setHeadInfo
 * stores the two records and makes the star button and the sex mark when first needed, while
 * setName fills the two name lines. Both end in setNamePosition, which places the parts by which
 * texts are filled and then lets displayCake choose the cake's look, so the two may be called in
 * either order and again. Taps go to the delegate, a plain pointer the view does not own: it must
 * stay valid or be reset to null.
 */
#include "contacts/ContactHeadView.h"

#include <QDate>
#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

#include "contacts/ContactsList.h"
#include "core/CommonHelpers.h"
#include "ui/AspectImageView.h"
#include "ui/AttributedString.h"
#include "ui/ElidingLabel.h"
#include "ui/Image.h"
#include "ui/ImageButton.h"
#include "ui/ImageFrameAnimation.h"
#include "ui/RowParts.h"

namespace {

constexpr int kLabelX = 87;
// Birthday text beside the cake: the cake takes 87 to 102, which leaves a gap of 3.
constexpr int kCakeTextX = 105;
// A raised name, 22 high, ends at 14 + 22 = 36, where the next line begins. A group nickname takes
// 36 to 56 and pushes the birthday down to 56.
constexpr int kNameYRaised = 14;
constexpr int kNameYCentred = 34;
constexpr int kBirthdayY = 36;
constexpr int kBirthdayYUnderGroup = 56;
constexpr double kNextDaysAlpha = 0.5;

QLabel *greyLine(QWidget *parent, const QString &name, int y)
{
    return rowparts::label(parent, name, { kLabelX, y, 220, 20 }, 14, false, rowparts::grey(136.0 / 255));
}

} // namespace

ContactHeadView::ContactHeadView(const QRect &frame, QWidget *parent)
    : QWidget(parent)
{
    setGeometry(frame);
    setAttribute(Qt::WA_TranslucentBackground);
    m_ivHead = new AspectImageView(this);
    m_ivHead->setObjectName(QStringLiteral("_ivHead"));
    m_ivHead->setGeometry(9, 15, 64, 64);
    m_ivHead->setCornerRadius(4);
    m_ivHead->setContentMode(AspectImageView::ScaleAspectFill);
    m_ivHead->setTapEnabled(true);
    connect(m_ivHead, &AspectImageView::tapped, this, [this] {
        if (m_delegate)
            m_delegate->headButtonClick(m_ivHead);
    });
    m_labName = rowparts::elidingLabel(
        this, QStringLiteral("labName"), { kLabelX, kNameYCentred, kNameMaxWidth, 22 }, 17, true, Qt::black);
    // The name a member gave himself in a group: of any length.
    m_labGroupName = rowparts::elidingLabel(
        this, QStringLiteral("labGroupName"), { kLabelX, 36, 220, 20 }, 14, false, rowparts::grey(136.0 / 255));
    m_labBirthday = greyLine(this, QStringLiteral("labBirthday"), kBirthdayY);
    m_birthdayCake = rowparts::imageView(this, QStringLiteral("birthdayCake"),
        { kLabelX, kBirthdayY + 2, 15, 15 }, Image::imageNamed(QStringLiteral("user_smallCake")));
    m_birthdayCake->hide();
}

QString ContactHeadView::birthdayText(const QString &date)
{
    // The month and day as written: reading the date at midnight GMT and showing it in local time would
    // move it a day back west of GMT.
    const QDate day = QDate::fromString(date, QStringLiteral("yyyy-MM-dd"));
    // An empty text or "0000-00-00" gives no valid date, and setHeadInfo takes the empty result as
    // nothing to show. "1990-03-08" reads 3月8日, without leading zeros, because numbers are
    // formatted here and not the text.
    if (!day.isValid())
        return QString();
    return QStringLiteral("%1月%2日   %3座")
        .arg(day.month())
        .arg(day.day())
        .arg(star_sign_name(day.month(), day.day()));
}

void ContactHeadView::setHeadInfo(const UserBaseInfoPtr &baseInfo, const ContactInfoPtr &contact)
{
    m_baseInfo = baseInfo;
    m_contactinfo = contact;
    QString source = baseInfo ? baseInfo->birthday() : QString();
    // The profile's birthday goes first; all zeros count as unset, just like an empty text, and
    // let the contact's birthday step in.
    if (source.isEmpty() || source == QLatin1String("0000-00-00"))
        source = contact ? contact->birthday() : QString();
    const QString text = birthdayText(source);

    if (!m_collectionButton) {
        auto *button = new QPushButton(this);
        button->setObjectName(QStringLiteral("_collectionButton"));
        // Checkable, so that the icon switches between its Off and On pixmaps with the checked
        // state.
        button->setCheckable(true);
        button->setFlat(true);
        button->setGeometry(278, 31, 33, 33);
        QIcon star;
        star.addPixmap(
            Image::imageNamed(QStringLiteral("contact_user_collect_icon_n.png")), QIcon::Normal, QIcon::Off);
        star.addPixmap(
            Image::imageNamed(QStringLiteral("contact_user_collect_icon_h.png")), QIcon::Normal, QIcon::On);
        button->setIcon(star);
        button->setIconSize(QSize(33, 33));
        button->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
        // setChecked emits toggled but not clicked, so undoing the toggle inside this handler does
        // not run it again.
        connect(button, &QPushButton::clicked, this, [this] {
            // The screen flips the state itself: undo the button's own toggle first.
            m_collectionButton->setChecked(!m_collectionButton->isChecked());
            if (m_delegate)
                m_delegate->collectionButtonClick(m_collectionButton);
        });
        button->show();
        m_collectionButton = button;
    }
    m_labName->show();
    // The sex mark and the birthday text are touched only when a profile is given; with a contact
    // alone both stay as they were.
    if (baseInfo) {
        const int sex = baseInfo->friendSex();
        if (!m_sexicon && (sex == 1 || sex == 2)) {
            m_sexicon = rowparts::imageView(this, QStringLiteral("sexicon"), { 0, 0, 14, 14 },
                Image::imageNamed(
                    sex == 2 ? QStringLiteral("friendSexFemale") : QStringLiteral("friendSexMale")));
            // Nothing in this class shows the mark: setNamePosition only moves it, and showing it
            // is up to the code that holds sexicon().
            m_sexicon->hide();
        }
        if (!text.isEmpty())
            m_labBirthday->setText(text);
    }
    setNamePosition();
}

void ContactHeadView::setName(const QString &name, const QString &groupName)
{
    m_labName->setFullText(name);
    m_labGroupName->setFullText(groupName.isEmpty() ? QString() : QStringLiteral("群昵称:  %1").arg(groupName));
    // A long name ends in "…" at the widest the header gives it; the sex mark follows the name.
    const int width = std::min(QFontMetrics(m_labName->font()).horizontalAdvance(name) + 1, kNameMaxWidth);
    // The label is cut to the text because the sex mark is placed from its width, so the resize
    // must come before setNamePosition. A name measuring 95 gives a label of 96 and a mark at 87 +
    // 96 + 5 = 188; one measuring 300 is capped at 180.
    m_labName->resize(width, m_labName->height());
    setNamePosition();
}

void ContactHeadView::setNamePosition()
{
    // The label texts themselves are the state the layout is derived from, so set them before
    // calling this.
    const bool raised = !m_labBirthday->text().isEmpty() || !m_labGroupName->text().isEmpty();
    m_labName->move(kLabelX, raised ? kNameYRaised : kNameYCentred);
    if (m_sexicon) {
        // For a raised name this is 14 + 11 - 1 = 24, which puts the 14-high mark at y 17.
        const int centreY = m_labName->y() + m_labName->height() / 2 - 1;
        m_sexicon->move(m_labName->x() + m_labName->width() + 5, centreY - m_sexicon->height() / 2);
    }
    const int birthdayY = m_labGroupName->text().isEmpty() ? kBirthdayY : kBirthdayYUnderGroup;
    m_labBirthday->move(kLabelX, birthdayY);
    m_birthdayCake->move(kLabelX, birthdayY + 2);
    // Has to come last: it shifts the birthday line sideways and keeps the y set just above.
    displayCake();
}

void ContactHeadView::displayCake()
{
    // 0 plays the animation on the full cake, 1 shows it faded, and other values, such as this
    // starting 2, hide it.
    int result = 2;
    if (m_baseInfo && !m_baseInfo->birthday().isEmpty()) {
        result = ContactsList::isBirthday(m_baseInfo->birthday());
    } else if (m_contactinfo && m_contactinfo->isFriend()) {
        // Used only for a friend whose profile gives no birthday. The text is converted to a date
        // and back first; if that comes out empty, result stays 2 and no cake shows.
        const QString date
            = ContactsList::dateToString(ContactsList::stringToDate(m_contactinfo->birthday()));
        if (!date.isEmpty())
            result = ContactsList::isBirthday(date);
    }
    // An animation started by an earlier call must end before the picture is replaced, or it could
    // go on over a faded or hidden cake.
    ImageFrameAnimation::stop(m_birthdayCake);
    const QPixmap cake = Image::imageNamed(QStringLiteral("user_smallCake"));
    if (result == 0 || result == 1) {
        if (result == 0) {
            m_birthdayCake->setPixmap(cake);
            ContactsList::playAnimationForSelf(m_birthdayCake);
        } else {
            m_birthdayCake->setPixmap(rowparts::faded(cake, kNextDaysAlpha));
        }
        m_birthdayCake->show();
        m_labBirthday->move(kCakeTextX, m_labBirthday->y());
    } else {
        m_birthdayCake->hide();
        m_labBirthday->move(kLabelX, m_labBirthday->y());
    }
}

bool ContactHeadView::cakeAnimating() const
{
    return ImageFrameAnimation::of(m_birthdayCake) != nullptr;
}

void ContactHeadView::setInviteBtn()
{
    // A second call keeps the button already made, along with its connection.
    if (m_inviteButton)
        return;
    auto *button = new ImageButton(this);
    button->setObjectName(QStringLiteral("inviteButton"));
    // QRect::bottom() is top + height - 1, so the 1 is added back: the photo ends at 15 + 64 = 79
    // and the button starts 20 lower, at 99.
    button->setGeometry(10, m_ivHead->geometry().bottom() + 1 + 20, 300, 42);
    button->setBackgroundImages(Image::imageNamed(QStringLiteral("contact_invite_cell_n.png")),
        Image::imageNamed(QStringLiteral("contact_invite_cell_h.png")), true);
    button->setText(QStringLiteral("加为Voxlin好友"));
    button->setFont(systemFont(18));
    // The mark stands just before the centred title.
    const int titleWidth = QFontMetrics(button->font()).horizontalAdvance(button->text());
    // With a title 140 wide, the text starts at (300 - 140) / 2 = 80; the mark then takes 54 to
    // 76, 4 pixels short of it.
    QLabel *mark = rowparts::imageView(button, QStringLiteral("inviteMark"),
        { (300 - titleWidth) / 2 - 26, 10, 22, 22 }, Image::imageNamed(QStringLiteral("v_icon.png")));
    // Lets a tap on the mark reach the button beneath it.
    mark->setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(button, &QAbstractButton::clicked, this, [this] {
        if (m_delegate)
            m_delegate->inviteFriendButton(m_inviteButton);
    });
    button->show();
    m_inviteButton = button;
}
