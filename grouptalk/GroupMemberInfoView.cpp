/*
 * Shows one group member's profile: a head with picture and names, then rows for region and
 * signature, in a scrolling column. Loading the view builds the rows first and then asks for the
 * profile, which can come from the cache and again from a fetch. Each profile that arrives is
 * stored in m_profile before initHeaderView rebuilds the head and refills the rows from it. Beside
 * the visible picture a hidden view holds the large one, which a tap on the head lifts to full
 * screen.
 */
#include "grouptalk/GroupMemberInfoView.h"

#include <QScrollArea>

#include <cmath>

#include "account/UserBL.h"
#include "contacts/ContactGroupCell.h"
#include "shell/NavigationController.h"
#include "platform/gui/ImageCache.h"
#include "platform/NotificationCenter.h"
#include "ui/AspectImageView.h"
#include "ui/Image.h"
#include "ui/JXFullscreenImageViewController.h"
#include "ui/NavigationStack.h"

namespace {

constexpr int kHeadHeight = 104;

} // namespace

// A null member is replaced by an empty one, so later code reads m_member without checking it.
GroupMemberInfoView::GroupMemberInfoView(const GroupMemberPtr &member, QWidget *parent)
    : ViewController(QStringLiteral("GroupMemberInfoView"), parent)
    , m_member(member ? member : std::make_shared<GroupMember>())
{
}

GroupMemberInfoView::~GroupMemberInfoView() = default;

QString GroupMemberInfoView::regionText(const UserBaseInfoPtr &profile)
{
    const QString province = profile ? profile->province() : QString();
    const QString city = profile ? profile->city() : QString();
    // A city without a province counts as unset; with both, say 广东 and 深圳, the row reads 广东深圳.
    if (!province.isEmpty())
        return province + city;
    return QStringLiteral("未设置");
}

int GroupMemberInfoView::signatureRowHeight(const QString &signature)
{
    // The 25 and 5 are added even without a signature, so an empty row is 30 high; a text 36.5
    // high gives 66.5, rounded up to 67.
    const double text = signature.isEmpty() ? 0 : ContactGroupCell::heightForString(signature, 15, 230);
    return int(std::ceil(text + 25 + 5));
}

void GroupMemberInfoView::viewDidLoad()
{
    NavigationController::setNavigationLeftButton(this, [this] { goBack(); });
    setAutoFillBackground(true);
    setStyleSheet(QStringLiteral("GroupMemberInfoView { background: rgb(252, 252, 252); }"));
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("memberInfoBody"));
    // The selector names this one widget, so the rule does not cascade to the rows inside it.
    body->setStyleSheet(QStringLiteral("#memberInfoBody { background: rgb(252, 252, 252); }"));
    m_layout = new QVBoxLayout(body);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    scroll->setWidget(body);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);

    m_regionRow = new ContactGroupCell;
    m_signatureRow = new ContactGroupCell;
    for (ContactGroupCell *row : { m_regionRow, m_signatureRow }) {
        row->_imageIcon()->hide();
        // The rows merely show text: mouse events pass through to what lies beneath.
        row->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->setAutoFillBackground(true);
        QPalette palette = row->palette();
        palette.setColor(QPalette::Window, Qt::white);
        row->setPalette(palette);
    }
    m_regionRow->_lblName()->setText(QStringLiteral("地区"));
    m_signatureRow->_lblName()->setText(QStringLiteral("签名"));
    m_layout->addSpacing(10);
    m_layout->addWidget(m_regionRow);
    auto *line = new QFrame;
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: rgb(210, 210, 210);"));
    m_layout->addWidget(line);
    m_layout->addWidget(m_signatureRow);
    // Takes the spare height, so the rows stay together at the top.
    m_layout->addStretch();
    // Gives the rows their texts and heights without waiting for a profile.
    fillRows();

    m_userBL = std::make_unique<UserBL>();
    const QString voxlinId = m_member->userBaseInfo() ? m_member->userBaseInfo()->voxlinId() : QString();
    // The answer may come after the screen is gone; the QPointer is null by then.
    QPointer<GroupMemberInfoView> self(this);
    // A cached profile is returned at once, and a fetched one rebuilds the head when it arrives.
    // Without a cached one the head is first built when the fetch succeeds.
    const UserBaseInfoPtr cached = m_userBL->getFriendInfoById(
        voxlinId, [self](const UserBaseInfoPtr &fetched, const ApiError &error) {
            // A failed fetch keeps what is shown.
            if (!self || !fetched || error.code != 0)
                return;
            self->m_profile = fetched;
            self->initHeaderView();
        });
    if (cached) {
        m_profile = cached;
        initHeaderView();
    }
}

void GroupMemberInfoView::fillRows()
{
    m_regionRow->_lblValue()->setFullText(regionText(m_profile));
    m_regionRow->setFixedHeight(ContactGroupCell::kRowHeight);
    const QString signature = m_profile ? m_profile->signature() : QString();
    m_signatureRow->_lblValue()->clear();
    m_signatureRow->setSign(signature);
    m_signatureRow->setNeedsLayout();
    const int height = signatureRowHeight(signature);
    m_signatureRow->setFixedHeight(height);
    // The title stands level with the middle of the row.
    QLabel *title = m_signatureRow->_lblName();
    // A row 67 high with a title 21 high puts the title at y 23.
    title->move(title->x(), (height - title->height()) / 2);
}

void GroupMemberInfoView::initHeaderView()
{
    // This runs again for each new profile, so the former head and hidden picture go first.
    // Deleting them also clears the QPointers their pending image loads hold, so a late answer for
    // them does nothing.
    if (m_headView)
        delete m_headView;
    if (m_userHeadImageView)
        delete m_userHeadImageView;
    // Made without a parent; the layout adopts it on insertion below.
    auto *head = new ContactHeadView(QRect(0, 0, 320, kHeadHeight));
    m_headView = head;
    head->setDelegate(this);
    m_userHeadImageView = new AspectImageView(this);
    m_userHeadImageView->hide();
    m_userBigImageHaveDoownloaded = false;
    head->setHeadInfo(m_profile, nullptr);

    const QPixmap placeholder = Image::imageNamed(QStringLiteral("contact_user_head.png"));
    // Stays in place when the profile has no picture address or the load yields a null image.
    head->ivHead()->setPixmap(placeholder);
    const QString face = m_profile ? m_profile->faceUrl() : QString();
    if (!face.isEmpty()) {
        QPointer<AspectImageView> photo(head->ivHead());
        platform::ImageCache::sharedInstance()->loadImage(face, [photo](const QImage &image) {
            if (photo && !image.isNull())
                photo->setPixmap(QPixmap::fromImage(image));
        });
    }
    const QString large = m_profile ? m_profile->large() : QString();
    // The large picture is preferred; a profile with just a face address uses that one for full
    // screen too.
    const QString bigUrl = !large.isEmpty() ? large : face;
    if (!bigUrl.isEmpty()) {
        // Copies what the head shows at this moment, so a tap before the download ends already has
        // a picture to lift.
        m_userHeadImageView->setPixmap(head->ivHead()->pixmap());
        QPointer<GroupMemberInfoView> self(this);
        QPointer<AspectImageView> target(m_userHeadImageView);
        platform::ImageCache::sharedInstance()->loadImage(
            bigUrl, [self, target, bigUrl](const QImage &image) {
                // The target check also keeps a load begun for a former head from marking the new
                // picture as downloaded.
                if (!self || !target || image.isNull())
                    return;
                target->setPixmap(QPixmap::fromImage(image));
                platform::NotificationCenter::defaultCenter()->postNotification(
                    QStringLiteral("nfUserBaseInfo.large"), bigUrl);
                self->m_userBigImageHaveDoownloaded = true;
            });
    }
    if (head->collectionButton())
        head->collectionButton()->hide();

    const QString nickname = m_profile ? m_profile->nickname() : QString();
    // The nickname leads and the group nickname goes second: "Ann" and "Boss" are passed as that
    // pair, "Boss" alone moves to first place, and with neither the head reads 未知.
    if (!nickname.isEmpty())
        head->setName(nickname, m_member->groupNickName());
    else if (!m_member->groupNickName().isEmpty())
        head->setName(m_member->groupNickName(), QString());
    else
        head->setName(QStringLiteral("未知"), QString());
    head->setFixedHeight(kHeadHeight);
    // Index 0 puts the head above the 10 pixel gap and the rows.
    if (m_layout)
        m_layout->insertWidget(0, head);
    fillRows();
}

void GroupMemberInfoView::onTouchUsrHead()
{
    // Without a picture, neither downloaded nor standing in, there is nothing to lift.
    if (!m_headView || !m_userHeadImageView || m_userHeadImageView->pixmap().isNull())
        return;
    JXFullscreenImageViewController::presentFromPhoto(m_userHeadImageView, m_headView->ivHead(), this,
        m_userBigImageHaveDoownloaded, m_profile ? m_profile->large() : QString());
}

void GroupMemberInfoView::goBack()
{
    // Outside a navigation stack there is nothing to pop, and the button has no effect.
    if (NavigationStack *nav = navigationController())
        nav->popViewController(true);
}
