/*
 * Shows a profile as six rows built from a shared UserBaseInfo object and writes edits back into
 * it. reloadData drops the row widgets, fills new ones through fillCell and stacks them in
 * layoutTable; a tap goes through didSelectRow to an editor, picker or sheet, and the new value
 * returns through the modify methods, which change the profile and reload. The avatar has its own
 * path: a picked image goes into a hidden overlay, is uploaded through UserBL, and is kept or
 * rolled back by the answer. Late answers reach the page through a QPointer, so they leave a
 * deleted page alone.
 */
#include "account/UserinfoViewController.h"

#include <QDir>
#include <QEvent>
#include <QFile>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTextEdit>
#include <QUrl>

#include <cmath>

#include "account/CountryListViewController.h"
#include "account/ModifyNicknameViewController.h"
#include "account/ModifySexViewController.h"
#include "account/ModifySignatureViewController.h"
#include "account/ProfileEditing.h"
#include "account/ProfileHooks.h"
#include "account/UserBL.h"
#include "contacts/ContactsList.h"
#include "core/UserInfoManager.h"
#include "shell/NavigationController.h"
#include "platform/Dispatch.h"
#include "platform/gui/ImageCache.h"
#include "platform/gui/ImagePicker.h"
#include "platform/NotificationCenter.h"
#include "platform/Paths.h"
#include "ui/AspectImageView.h"
#include "ui/ElidingLabel.h"
#include "ui/Image.h"
#include "ui/JXFullscreenImageViewController.h"
#include "ui/MoreCell.h"
#include "ui/NavigationStack.h"
#include "ui/ParentFrame.h"
#include "ui/QvProgressHUD.h"

// One fixed key for the avatar upload, so that imagePicked can cancel the upload still running
// under it before it starts the next.
const QString UserinfoViewController::kUploadKey = QStringLiteral("uploadImage");

namespace {

constexpr int kWidth = 320;
constexpr int kAvatarRowHeight = 82;
constexpr int kInfoRowHeight = 44;
constexpr int kSection0Header = 15;
constexpr int kSection1Header = 10;
constexpr int kFooter = 10;
constexpr int kSignatureFontSize = 16;
const QString kUnset = QStringLiteral("未设置");

bool isEmptyText(const QString &text)
{
    return text.isEmpty();
}

// Taps on a row or on the avatar, as the list's selection would report them.
class TapFilter : public QObject
{
public:
    TapFilter(QObject *parent, std::function<void()> onTap)
        : QObject(parent)
        , m_onTap(std::move(onTap))
    {
    }

protected:
    // Acts on the release and not on the press, so a user can still slide off a row to call the
    // tap off. Returning true ends the event at this widget: a tap on the avatar does not go on to
    // the row that contains it, which has a filter of its own.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonRelease) {
            auto *widget = qobject_cast<QWidget *>(watched);
            const auto *mouse = static_cast<QMouseEvent *>(event);
            // Qt sends the release to the widget that took the press even when the pointer has
            // left it, so the position has to be tested against the widget's own rectangle.
            if (widget && widget->rect().contains(mouse->position().toPoint())) {
                m_onTap();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_onTap;
};

void onTap(QWidget *widget, std::function<void()> action)
{
    // The filter is a child of the widget it watches, so it is deleted with it and needs no
    // removal when the rows are rebuilt.
    widget->installEventFilter(new TapFilter(widget, std::move(action)));
}

} // namespace

UserinfoView::UserinfoView(QWidget *parent)
    : QWidget(parent)
    , m_table(new QScrollArea(this))
    , m_content(new QWidget)
    , m_background(addPageBackground(this))
{
    m_table->setFrameShape(QFrame::NoFrame);
    m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_table->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    m_table->viewport()->setAutoFillBackground(false);
    m_content->setAutoFillBackground(false);
    // The scroll area takes ownership of the content, which was made without a parent. It does not
    // resize it to fit, so layoutTable has to set the content's size after each rebuild or the
    // scroll range would be wrong.
    m_table->setWidget(m_content);
}

void UserinfoView::refreshBackground()
{
    refreshPageBackground(m_background);
}

void UserinfoView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_background->setGeometry(rect());
    m_table->setGeometry(rect());
}

UserinfoViewController::UserinfoViewController()
    : ViewController(QStringLiteral("UserinfoViewController"))
    , m_userBL(std::make_shared<UserBL>())
{
}

UserinfoViewController::~UserinfoViewController()
{
    // Unhooks the picker while the page is still whole; the member itself is destroyed only after
    // this body, when there must be no page left for it to call.
    m_pickerBind.setDelegete(nullptr);
}

// The pointer is shared, not copied, so edits made on this page are seen by the other holders of
// the profile. Before viewDidLoad it is only stored, and the rows are built from it later.
void UserinfoViewController::setUserinfo(const UserBaseInfoPtr &userinfo)
{
    m_userinfo = userinfo;
    if (m_userinfoView)
        reloadData();
}

void UserinfoViewController::viewDidLoad()
{
    setStyleSheet(QStringLiteral("UserinfoViewController { background: rgb(240, 240, 240); }"));
    setAttribute(Qt::WA_StyledBackground);
    setTitle(QStringLiteral("个人资料"));
    NavigationController::setNavigationLeftButton(this, [this] { goBack(); });
    m_userinfoView = new UserinfoView(this);
    m_userinfoView->setGeometry(0, 0, kWidth, height());
    m_userinfoView->refreshBackground();
    platform::NotificationCenter::defaultCenter()->addObserver(
        this, QStringLiteral("nfThemePackChange004"), [this](const platform::Notification &) {
            m_userinfoView->refreshBackground();
            reloadData();
        });
    m_pickerBind.setDelegete(this);
    m_head = Image::imageNamed(QStringLiteral("contact_user_head"));
    // This overlay stays hidden on the page and holds the picture that onClickImage hands to the
    // full-screen viewer. Its null or non-null pixmap also decides what a tap on the avatar does.
    m_userHeadImageView = new AspectImageView(this);
    m_userHeadImageView->hide();
    // Must come last: reloadData returns early without m_userinfoView, and loadLargeImage writes
    // to m_userHeadImageView and may read m_head.
    buildTable();
}

void UserinfoViewController::resizeEvent(QResizeEvent *event)
{
    ViewController::resizeEvent(event);
    // A resize can arrive before viewDidLoad has made the view. The width stays at 320 whatever
    // the page's width; only the height follows.
    if (m_userinfoView)
        m_userinfoView->setGeometry(0, 0, kWidth, height());
}

void UserinfoViewController::goBack()
{
    if (NavigationStack *nav = navigationController())
        nav->popViewController(true);
}

void UserinfoViewController::buildTable()
{
    reloadData();
    loadLargeImage();
}

// Both fillCell and layoutTable take the height from here, so that the contents of a row and its
// frame agree. Only a non-empty signature makes a row grow: a measured text height of 38.2 is
// rounded up to 39 and gives 39 + 25 = 64.
int UserinfoViewController::rowHeight(Row row) const
{
    if (row == AvatarRow)
        return kAvatarRowHeight;
    if (row == SignatureRow && m_userinfo && !isEmptyText(m_userinfo->signature()))
        return int(std::ceil(
                   MoreCell::heightForString(m_userinfo->signature(), kSignatureFontSize, MoreCell::kSignatureWidth)))
            + 25;
    return kInfoRowHeight;
}

void UserinfoViewController::reloadData()
{
    if (!m_userinfoView)
        return;
    // A tap handler may be what asked for the reload: its row goes only after the handler returned.
    for (MoreCell *old : std::as_const(m_cells)) {
        // deleteLater leaves the old rows alive until control is back in the event loop; hiding
        // them keeps them from showing among the new ones until then.
        old->hide();
        old->deleteLater();
    }
    // The list must not keep pointers to rows that are about to be deleted, since cell() hands
    // them out.
    m_cells.clear();
    for (int row = 0; row < RowCount; ++row) {
        auto *cell = new MoreCell(m_userinfoView->content());
        cell->setObjectName(QStringLiteral("userinfoCell"));
        cell->setAttribute(Qt::WA_StyledBackground);
        cell->setStyleSheet(QStringLiteral("MoreCell#userinfoCell { background: white; }"));
        fillCell(Row(row), cell);
        // The handler captures the row number and not the widget, so it reads the profile as it is
        // at the time of the tap.
        onTap(cell, [this, row] { didSelectRow(Row(row)); });
        m_cells.append(cell);
    }
    layoutTable();
}

// Stacks the rows from top to bottom. With no signature the avatar row starts at 15, the name at
// 15 + 83 = 98, and the sex row at 143 + 20 = 163, where the footer of the first group and the
// header of the second are added. The last row ends at 343, so the content is 353 high.
void UserinfoViewController::layoutTable()
{
    int y = kSection0Header;
    for (int row = 0; row < RowCount; ++row) {
        if (row == SexRow)
            y += kFooter + kSection1Header;
        // Needs one cell for each row in enum order, which the loop in reloadData has just
        // appended.
        MoreCell *cell = m_cells.at(row);
        const int height = rowHeight(Row(row));
        cell->setGeometry(0, y, kWidth, height);
        // A child added to a parent that is already visible stays hidden until it is shown, so
        // rows made by a later reload need this call.
        cell->show();
        y += height + 1; // a one-point separator between rows
    }
    m_userinfoView->content()->resize(kWidth, y + kFooter);
}

// Expects a freshly made cell: each case sets only what its row needs and relies on the common
// part above it for the rest. A missing profile is allowed and gives the unset texts and the
// default avatar.
void UserinfoViewController::fillCell(Row row, MoreCell *cell)
{
    const int height = rowHeight(row);
    cell->resize(kWidth, height);
    QFont bold;
    bold.setPixelSize(17);
    bold.setBold(true);
    cell->labelText()->setFont(bold);
    cell->labelText()->setGeometry(15, 0, 40, height);
    // The titles lie in two lists, one for each group, so the index starts again at SexRow:
    // SignatureRow is 5 and reads entry 5 - 2 = 3.
    cell->labelText()->setFullText(row <= NameRow ? m_section0List.at(row) : m_section1List.at(row - SexRow));
    ElidingLabel *value = cell->labelAdded();
    value->setGeometry(60, 0, 220, height);
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    value->setStyleSheet(
        QStringLiteral("background: transparent; color: rgb(139, 139, 139); font-size: 15px;"));
    // The 64-point picture has 9 points above and below it in the 82-point avatar row.
    cell->headImage()->setGeometry(222, 9, 64, 64);
    cell->imageIcon()->setPixmap(Image::imageNamed(QStringLiteral("more_arrow.png")));
    cell->imageIcon()->setGeometry(297, (height - 14) / 2, 9, 14);
    cell->labelAccount()->hide();
    cell->birthdayCakeImageView()->hide();
    const UserBaseInfoPtr &info = m_userinfo;

    if (row <= NameRow) {
        cell->headImage()->hide();
        value->show();
        value->setFullText(!info || isEmptyText(info->nickname()) ? kUnset : info->nickname());
        fillAvatar(cell);
        if (row == AvatarRow) {
            value->hide();
            cell->headImage()->show();
            // The avatar gets its own handler on top of the row's: the picture opens the viewer,
            // while the rest of the row opens the sheet for a new one.
            onTap(cell->headImage(), [this] { onClickImage(); });
        }
        return;
    }
    cell->headImage()->hide();
    switch (row) {
    case SexRow: {
        // The profile stores sex as a number: 1 and 2 have a text, and 0 means not set. Another
        // number matches no branch and writes nothing into the label.
        const int sex = info ? info->friendSex() : 0;
        if (sex == 1)
            value->setFullText(QStringLiteral("男"));
        else if (sex == 2)
            value->setFullText(QStringLiteral("女"));
        else if (sex == 0)
            value->setFullText(kUnset);
        break;
    }
    case BirthdayRow: {
        if (!info || isEmptyText(info->birthday())) {
            value->setFullText(QStringLiteral("年龄对外保密，仅公开生日"));
            cell->birthdayCakeImageView()->hide();
            break;
        }
        int cakeX = 0;
        value->setFullText(birthdayText(info->birthday(), &cakeX));
        const int kind = ContactsList::isBirthday(info->birthday());
        QLabel *cake = cell->birthdayCakeImageView();
        if (kind == 0 || kind == 1) {
            // Today at full strength, within the next days at half.
            const double opacity = kind == 0 ? 1.0 : 0.5;
            const QPixmap picture = Image::imageNamed(QStringLiteral("user_smallCake"));
            // The label has no opacity setting of its own, so the picture is painted faded into a
            // transparent pixmap of the same size. The pixel ratio has to be copied too: without
            // it a picture at ratio 2 would be drawn at half its width and height, in one corner.
            QPixmap faded(picture.size());
            faded.setDevicePixelRatio(picture.devicePixelRatio());
            faded.fill(Qt::transparent);
            QPainter painter(&faded);
            painter.setOpacity(opacity);
            painter.drawPixmap(0, 0, picture);
            // The painter has to let go of the pixmap before it is handed to the label.
            painter.end();
            cake->setPixmap(faded);
            cake->setProperty("opacity", opacity);
            cake->setGeometry(cakeX, 12, 15, 15);
            cake->show();
        }
        break;
    }
    case RegionRow: {
        if (!info || isEmptyText(info->province())) {
            // Without a province the row falls back to the location found for the signed-in user's
            // number. This is display only; the profile is not changed.
            const QString home = regionFallback(UserInfoManager::sharedInstance()->getUserName());
            value->setFullText(home.isEmpty() ? kUnset : home);
        } else {
            // The two-argument arg() fills both places in one pass, so a "%2" inside the province
            // text would not be replaced by the city.
            value->setFullText(QStringLiteral("%1 %2").arg(info->province(), info->city()));
        }
        break;
    }
    case SignatureRow: {
        if (info && !isEmptyText(info->signature())) {
            // The signature is drawn by setSign, so the right-aligned value label is emptied to
            // keep the two texts from overlapping.
            value->setFullText(QString());
            cell->setSign(info->signature());
            cell->setFixedHeight(height);
            // The title and the arrow stand in the middle of the taller row.
            QLabel *title = cell->labelText();
            // The title was given the full row height above; it goes back to 44 and is then moved.
            // In a row 64 high the title lands at 32 - 22 = 10 and the 14-point arrow at 32 - 7 =
            // 25.
            title->setGeometry(title->x(), 0, title->width(), kInfoRowHeight);
            title->move(title->x(), height / 2 - kInfoRowHeight / 2);
            cell->imageIcon()->move(cell->imageIcon()->x(), height / 2 - cell->imageIcon()->height() / 2);
        } else {
            value->setFullText(kUnset);
        }
        break;
    }
    default:
        break;
    }
}

void UserinfoViewController::fillAvatar(MoreCell *cell)
{
    QLabel *avatar = cell->headImage();
    if (!m_userinfo || isEmptyText(m_userinfo->faceUrl())) {
        avatar->setPixmap(Image::imageNamed(QStringLiteral("contact_user_head.png")));
        // The badge is a child of the avatar label and goes away with its row, so a reload after
        // an avatar was set has no old badge to remove.
        auto *badge = new QLabel(QStringLiteral("求真相"), avatar);
        badge->setProperty("tag", kBadgeTag);
        badge->setObjectName(QStringLiteral("badge"));
        badge->setGeometry(0, 47, 64, 18);
        badge->setAlignment(Qt::AlignCenter);
        badge->setStyleSheet(QStringLiteral("background: rgba(0, 0, 0, 77); color: white; font-size: 13px;"));
        badge->show();
        return;
    }
    cell->downLoadHeadImage(m_userinfo->faceUrl());
}

// Drops one leading zero from the month and the day and picks the cake's x from how many were
// dropped. "1990-05-08" gives "1990年5月8日" and 172, "1990-12-08" gives 164 and "1990-12-25" gives
// 156. The text is right-aligned, so each lost digit moves its start, and with it the cake, 8
// points to the right.
QString UserinfoViewController::birthdayText(const QString &birthday, int *cakeX)
{
    const QStringList parts = birthday.split(u'-');
    if (parts.size() != 3) {
        if (cakeX)
            *cakeX = 156;
        return birthday;
    }
    QString month = parts.at(1);
    QString day = parts.at(2);
    int zeros = 0;
    for (QString *part : { &month, &day }) {
        if (part->startsWith(u'0')) {
            part->remove(0, 1);
            ++zeros;
        }
    }
    if (cakeX)
        *cakeX = zeros == 2 ? 172 : zeros == 1 ? 164 : 156;
    return QStringLiteral("%1年%2月%3日").arg(parts.at(0), month, day);
}

// Cuts the last two characters of the location, so one of five characters keeps its first three. A
// result of two characters or fewer would leave nothing and gives the empty string, which the
// caller shows as unset.
QString UserinfoViewController::regionFallback(const QString &number)
{
    if (number.isEmpty())
        return QString();
    const QString home = ProfileHooks::instance().phoneNumberAttributionTo(number);
    return home.size() > 2 ? home.left(home.size() - 2) : QString();
}

// Each editor starts from the profile's current value, or from empty text or 0 when there is no
// profile. The page makes itself their delegate, so their results come back through the modify
// methods and not through a return value.
void UserinfoViewController::didSelectRow(Row row)
{
    NavigationStack *nav = navigationController();
    const UserBaseInfoPtr &info = m_userinfo;
    switch (row) {
    case AvatarRow:
        showAvatarSheet();
        break;
    case NameRow: {
        auto *editor = new ModifyNicknameViewController;
        editor->setDelegate(this);
        editor->setNickName(info ? info->nickname() : QString());
        if (nav)
            nav->pushViewController(withBottomBarHidden(editor), true);
        break;
    }
    case SexRow: {
        auto *editor = new ModifySexViewController;
        editor->setDelegate(this);
        editor->setFriendSex(info ? info->friendSex() : 0);
        if (nav)
            nav->pushViewController(editor, true);
        break;
    }
    case BirthdayRow:
        // The birthday has no page of its own. The picker calls back twice:
        // pickerBindshowActionSheet receives the sheet to show, and pickerBindReturnModifyString
        // the chosen text.
        m_pickerBind.playActionSheet(PickerBind::Birthday, info ? info->birthday() : QString(), {}, 1);
        break;
    case RegionRow: {
        auto *picker = new CountryListViewController;
        picker->setDelegate(this);
        if (nav)
            nav->pushViewController(withBottomBarHidden(picker), true);
        picker->refreshTableViewWithCallHome(info ? info->province() : QString());
        break;
    }
    case SignatureRow: {
        auto *editor = new ModifySignatureViewController;
        editor->setDelegate(this);
        editor->setSignatureString(info ? info->signature() : QString());
        if (nav)
            nav->pushViewController(editor, true);
        break;
    }
    default:
        break;
    }
}

void UserinfoViewController::pickerBindshowActionSheet(ActionSheet *sheet)
{
    sheet->showInView(this);
}

void UserinfoViewController::pickerBindReturnModifyString(const QString &text)
{
    commitBirthday(text);
}

// On this path the row keeps the old date until the block given to answerTo runs; picking a date
// alone changes nothing on the page. The block carries its own copy of the date, as the argument
// may be gone by then.
void UserinfoViewController::commitBirthday(const QString &birthday)
{
    const QPointer<UserinfoViewController> self(this);
    const QPointer<QWidget> host = window();
    m_userBL->updateBirthday(birthday, ProfileEditing::answerTo(host, [self, birthday] {
        if (self)
            self->modifyBirthday(birthday);
    }));
}

void UserinfoViewController::showAvatarSheet()
{
    // The QPointer becomes null by itself when the sheet is deleted, so a second tap while a sheet
    // still exists opens no other.
    if (m_avatarSheet)
        return;
    // The order of these two titles fixes the indexes that actionSheetDidDismissWithButtonIndex
    // tests: 0 for the camera, 1 for the album. Change both places together.
    m_avatarSheet = new ActionSheet(QStringLiteral("请选择"), this, QStringLiteral("取消"),
        { QStringLiteral("拍照"), QStringLiteral("从手机相册选择") });
    m_avatarSheet->showInView(this);
}

void UserinfoViewController::actionSheetDidDismissWithButtonIndex(ActionSheet *, int buttonIndex)
{
    // An index other than 0 and 1 falls through and does nothing.
    if (buttonIndex == 0)
        takePicture();
    else if (buttonIndex == 1)
        selectPictureFromPhoto();
}

void UserinfoViewController::takePicture()
{
    auto *picker = platform::ImagePicker::instance();
    // Tested before presenting, so that a device without a camera gets a message and no picker.
    if (!picker->isSourceTypeAvailable(platform::ImagePicker::Source::Camera)) {
        QvProgressHUD::shareInstance()->ShowMessage(QStringLiteral("照相机不可用"));
        return;
    }
    const QPointer<UserinfoViewController> self(this);
    picker->present(this, platform::ImagePicker::Source::Camera, true, [self](const QImage &image) {
        if (self)
            self->imagePicked(image);
    });
}

void UserinfoViewController::selectPictureFromPhoto()
{
    auto *picker = platform::ImagePicker::instance();
    if (!picker->isSourceTypeAvailable(platform::ImagePicker::Source::PhotoLibrary)) {
        QvProgressHUD::shareInstance()->ShowMessage(QStringLiteral("连接到图片库错误"));
        return;
    }
    const QPointer<UserinfoViewController> self(this);
    // The picture comes back later through the block, and the page may have been closed by then;
    // the QPointer turns that case into no action.
    picker->present(this, platform::ImagePicker::Source::PhotoLibrary, true, [self](const QImage &image) {
        if (self)
            self->imagePicked(image);
    });
}

// Only m_head and the overlay take the new picture here. The avatar row still shows the old one
// until the reload that follows a successful upload.
void UserinfoViewController::imagePicked(const QImage &image)
{
    if (image.isNull())
        return; // cancelled
    // Both earlier pictures are kept by value for the failure branch. QPixmap shares its data, so
    // these copies are cheap.
    const QPixmap previousHead = m_head;
    const QPixmap previousLifted = m_userHeadImageView->pixmap();
    m_head = QPixmap::fromImage(image);
    m_userHeadImageView->setPixmap(m_head);
    const QByteArray data = platform::ImagePicker::jpegData(image, 0.7);
    // The cancel has to come before the new upload, since both use the same key.
    m_userBL->cancelUploadAvatarImageDataByUniqueKey(kUploadKey);
    QvProgressHUD *hud = QvProgressHUD::shareInstance();
    hud->showWating(this, QStringLiteral("正在上传头像..."));
    const QPointer<UserinfoViewController> self(this);
    m_userBL->uploadAvatarImageData(data, kUploadKey,
        [self, previousHead, previousLifted](
            const QString &small, const QString &large, const ApiError &error) {
            // The progress display is shared by the process and still shows the waiting text, so
            // it is answered even when the page has gone.
            QvProgressHUD *hud = QvProgressHUD::shareInstance();
            // Code 0 alone is not enough: without both URLs the profile would lose a picture
            // address, so such a reply is handled as a failure.
            if (error.code == 0 && !small.isEmpty() && !large.isEmpty()) {
                hud->showSucceedWithMessage(error.description);
                if (self && self->m_userinfo) {
                    self->m_userinfo->setFaceUrl(small);
                    self->m_userinfo->setLarge(large);
                }
                if (self)
                    self->reloadData();
                return;
            }
            hud->hideProgress();
            hud->ShowMessage(error.description);
            // The picture that failed to go up is not the user's picture: the previous one comes back.
            if (self) {
                self->m_head = previousHead;
                self->m_userHeadImageView->setPixmap(previousLifted);
            }
        });
}

// Fills the overlay in steps, from what is at hand to the best picture: the small one from disk,
// else from the network, else m_head, and later the large one over it. If the large one cannot be
// loaded, the earlier picture stays and the flag remains false.
void UserinfoViewController::loadLargeImage()
{
    const QString faceUrl = m_userinfo ? m_userinfo->faceUrl() : QString();
    const QString large = m_userinfo ? m_userinfo->large() : QString();
    if (large.isEmpty()) {
        // Nothing large to lift: a tap on the avatar offers a new picture instead.
        m_userHeadImageView->setPixmap(QPixmap());
        m_bigImageHaveDownloaded = true;
        return;
    }
    const QPixmap cachedSmall = getImageFromLocalCacheWithUrl(faceUrl);
    if (!cachedSmall.isNull())
        m_userHeadImageView->setPixmap(cachedSmall);
    else if (!faceUrl.isEmpty())
        downLoadHeadImage(faceUrl);
    else
        m_userHeadImageView->setPixmap(m_head);
    const QPointer<UserinfoViewController> self(this);
    platform::ImageCache::sharedInstance()->loadImage(large, [self, large](const QImage &image) {
        if (!self || image.isNull())
            return;
        self->m_userHeadImageView->setPixmap(QPixmap::fromImage(image));
        platform::NotificationCenter::defaultCenter()->postNotification(
            QStringLiteral("nfUserBaseInfo.large"), large);
        // From here on a small picture that arrives late is dropped by downLoadHeadImage, so it
        // cannot replace the large one.
        self->m_bigImageHaveDownloaded = true;
    });
}

// Shows the placeholder, then loads on a worker thread so that the page does not wait. The worker
// handles only a QImage, because QPixmap belongs to the GUI thread; the conversion, and each use
// of the page, happens back on the main queue.
void UserinfoViewController::downLoadHeadImage(const QString &url)
{
    m_userHeadImageView->setPixmap(Image::imageNamed(QStringLiteral("contact_user_head.png")));
    const QPointer<UserinfoViewController> self(this);
    platform::dispatch_global_async([self, url] {
        const QImage image = platform::ImageCache::sharedInstance()->loadImageSync(url);
        if (image.isNull())
            return;
        const QString name = getimageNameFromUrl(url);
        // Saved under the same name that getImageFromLocalCacheWithUrl looks up, so the next visit
        // finds it on disk. A URL without a plain file name is shown but not stored.
        if (!name.isEmpty() && QDir().mkpath(themeIconDir()))
            image.save(themeIconDir() + u'/' + name);
        platform::dispatch_main_async([self, image] {
            if (self && !self->m_bigImageHaveDownloaded)
                self->m_userHeadImageView->setPixmap(QPixmap::fromImage(image));
        });
    });
}

void UserinfoViewController::onClickImage()
{
    // No picture in the overlay means that loadLargeImage found no large URL, so there is nothing
    // to enlarge and the tap offers a new picture.
    if (m_userHeadImageView->pixmap().isNull()) {
        showAvatarSheet();
        return;
    }
    MoreCell *avatarCell = cell(AvatarRow);
    if (avatarCell) {
        QLabel *avatar = avatarCell->headImage();
        // The overlay is a child of the page, while the avatar sits deep inside the scrolled
        // content. Mapping the corner into page coordinates takes the scroll position into account
        // and lays the overlay exactly over the avatar.
        m_userHeadImageView->setGeometry(QRect(avatar->mapTo(this, QPoint(0, 0)), avatar->size()));
    }
    m_userHeadImageView->setContentMode(AspectImageView::ScaleAspectFit);
    auto *viewer = new JXFullscreenImageViewController;
    viewer->setBigImageHaveDownloaded(m_bigImageHaveDownloaded);
    viewer->setLarge(m_userinfo ? m_userinfo->large() : QString());
    // The viewer may finish after the page and its overlay are gone, so the block follows the
    // overlay without keeping it.
    const QPointer<AspectImageView> lifted = m_userHeadImageView;
    viewer->setFinishBlock([lifted] {
        if (lifted)
            lifted->hide();
    });
    viewer->presentOver(m_userHeadImageView);
}

// Takes the part after the last "/" of the path, without the query. "/a/b/face_12.jpg" gives
// "face_12.jpg", while "/a/..%2Fx.jpg" gives the empty string, since the pattern allows no "%" and
// only one dot, before the extension.
QString UserinfoViewController::getimageNameFromUrl(const QString &url)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_-]{1,64}\\.(jpg|jpeg|png|gif)$"),
        QRegularExpression::CaseInsensitiveOption);
    // The encoded path: an escaped "/" must not pass for a folder separator or vanish into a name.
    const QString name = QUrl(url).path(QUrl::FullyEncoded).section(u'/', -1);
    return plain.match(name).hasMatch() ? name : QString();
}

QString UserinfoViewController::themeIconDir()
{
    return platform::documentsDir() + QStringLiteral("/ThemeIcon");
}

// Returns a null pixmap both for a name that was refused and for a file that is absent or
// unreadable; loadLargeImage treats these alike and goes on to the network.
QPixmap UserinfoViewController::getImageFromLocalCacheWithUrl(const QString &url)
{
    const QString name = getimageNameFromUrl(url);
    if (name.isEmpty())
        return QPixmap();
    QPixmap pixmap;
    pixmap.load(themeIconDir() + u'/' + name);
    return pixmap;
}

int UserinfoViewController::convertToInt(const QString &text)
{
    return ProfileEditing::convertToInt(text);
}

// Writes into the shared profile first and then rebuilds the rows from it. With no profile the
// value is dropped and the rows are only redrawn.
void UserinfoViewController::modifyNickname(const QString &nickname)
{
    if (m_userinfo)
        m_userinfo->setNickname(nickname);
    reloadData();
}

void UserinfoViewController::modifySex(int sex)
{
    if (m_userinfo)
        m_userinfo->setFriendSex(sex);
    reloadData();
}

void UserinfoViewController::modifyBirthday(const QString &birthday)
{
    if (m_userinfo)
        m_userinfo->setBirthday(birthday);
    reloadData();
}

// Province and city come in separate calls, though one row shows both, so each call rebuilds it
// from whatever the profile holds at that point.
void UserinfoViewController::modifyProvince(const QString &province)
{
    if (m_userinfo)
        m_userinfo->setProvince(province);
    reloadData();
}

void UserinfoViewController::modifyCity(const QString &city)
{
    if (m_userinfo)
        m_userinfo->setCity(city);
    reloadData();
}

void UserinfoViewController::modifySignature(const QString &signature)
{
    if (m_userinfo)
        m_userinfo->setSignature(signature);
    // A full reload and not just a new text, because the signature's length decides the row's
    // height and the height of the whole content.
    reloadData();
}
