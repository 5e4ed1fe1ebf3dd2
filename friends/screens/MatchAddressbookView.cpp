/*
 * Lets the user turn address-book matching on or off and shows the present state with a picture, a
 * text and a button. The stored setting in UserInfoManager decides all three: setElementState()
 * reads it and refreshes the widgets. A tap sends the opposite value from a background thread, and
 * the result is handled back on the main thread. Only after success is the setting stored, the
 * screen refreshed and the contact service told. A timed guard and an in-flight flag together keep
 * taps from overlapping.
 */
#include "friends/screens/MatchAddressbookView.h"

#include <QFont>
#include <QFontMetrics>
#include <QPixmap>

#include "core/UserInfoManager.h"
#include "core/WebApiEndpoints.h"
#include "shell/NavigationController.h"
#include "friends/screens/FriendContactServices.h"
#include "platform/Dispatch.h"
#include "ui/Image.h"
#include "ui/QvProgressHUD.h"

namespace {

const char *const kOffText = "Voxlin将使用您的通讯录来自动找到您的通讯录里已经注册Voxlin的好友。"
                             "在线好友间可免费通话，匹配过程中可确保安全加密。";
const char *const kOnText = "停用后将不能为您找到通讯录好友，无法与对方在线免费通话，您的相关数据将被删除。";

} // namespace

MatchAddressbookView::MatchAddressbookView(QWidget *parent)
    : ViewController(QStringLiteral("MatchAddressbookView"), parent)
{
}

MatchAddressbookView::~MatchAddressbookView() = default;

void MatchAddressbookView::viewDidLoad()
{
    setTitle(QStringLiteral("匹配通讯录好友"));
    NavigationController::setNavigationLeftButton(this, [this] {
        if (navigationController())
            navigationController()->popViewController(true);
    });
    // The button refuses taps while this is false, so it has to be true before the first one.
    m_flag = true;
    setElementState();
    NavigationController::setUIViewControllerBg(this);
}

void MatchAddressbookView::setElementState()
{
    m_userUpdateFlag = UserInfoManager::sharedInstance()->getUploadAddressBookStatus();
    // Widgets are created on the first call only. Later calls, made after a successful change,
    // reuse them and leave a single clicked connection.
    if (!m_imageView) {
        m_imageView = new QLabel(this);
        m_label = new QLabel(this);
        m_label->setWordWrap(true);
        m_label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        QFont font = m_label->font();
        font.setPixelSize(13);
        m_label->setFont(font);
        m_label->setStyleSheet(QStringLiteral("color: rgb(158,158,158); background: transparent;"));
        m_button = new QPushButton(this);
        m_button->setGeometry(67, 260, 187, 37);
        m_button->setStyleSheet(QStringLiteral(
            "QPushButton { border-image: url(:/images/more_about_checkupdate_btn_n.svg); color: "
            "rgb(153,153,153);"
            " font-weight: bold; font-size: 16px; }"
            "QPushButton:pressed { border-image: url(:/images/more_about_checkupdate_btn_h.svg); }"));
        connect(m_button, &QPushButton::clicked, this, &MatchAddressbookView::chageUpdateFlag);
    }
    // The picture is the app's own, whatever the theme.
    const QPixmap picture
        = Image::builtinImageNamed(m_userUpdateFlag ? QStringLiteral("more_matchadress_h.png")
                                                    : QStringLiteral("more_matchadress_n.png"));
    m_imageView->setPixmap(picture);
    // The size is in layout points, not pixels: a picture 200 pixels wide at ratio 2 counts as 100
    // and is centred at x = (320 - 100) / 2 = 110.
    const QSize size = picture.deviceIndependentSize().toSize();
    m_imageView->setScaledContents(true);
    m_imageView->setGeometry((320 - size.width()) / 2, 60, size.width(), size.height());
    m_label->setText(QString::fromUtf8(m_userUpdateFlag ? kOnText : kOffText));
    const QRect text
        = QFontMetrics(m_label->font())
              .boundingRect(QRect(0, 0, 280, 2000), Qt::TextWordWrap | Qt::AlignHCenter, m_label->text());
    // The text is measured at the label's own width of 280, so the wrapped lines match. The 2000
    // above is just a generous limit, and only the resulting height is used.
    m_label->setGeometry(20, 150, 280, text.height());
    m_button->setText(m_userUpdateFlag ? QStringLiteral("停用") : QStringLiteral("启用"));
}

void MatchAddressbookView::chageUpdateFlag()
{
    // Refused while the guard runs and while an answer is awaited: a second request would send the same
    // value again and leave nothing new to show.
    if (!m_flag || m_inFlight) {
        QvProgressHUD::shareInstance()->showFailInView(this, QStringLiteral("请5秒后再点击"));
        return;
    }
    m_flag = false;
    // The guard limits how soon the next tap counts, while m_inFlight covers an answer that takes
    // longer than the guard. Both must be clear before another request starts.
    m_guard.start(kGuardMs, [this] { setFlat(); });
    QvProgressHUD::shareInstance()->showWating(this, QStringLiteral("正在修改，请稍候..."));
    // The value sent is the opposite of the stored setting; on success that value becomes the setting.
    const bool allow = !UserInfoManager::sharedInstance()->getUploadAddressBookStatus();
    m_inFlight = true;
    const QPointer<QObject> self = this;
    // The request runs away from the GUI thread so the window stays responsive. The flag, the
    // progress display and the widgets are touched only in the inner block, posted back to the
    // main thread.
    platform::dispatch_global_async([this, self, allow] {
        const bool ok = setMatchAllowed(allow, nullptr);
        platform::dispatch_main_async(self, [this, allow, ok] {
            // Cleared before the result is checked, so a failed request does not block the button
            // for good.
            m_inFlight = false;
            QvProgressHUD::shareInstance()->hideProgress();
            // On failure the stored setting and the screen stay as they were, so the next accepted
            // tap sends the same value again.
            if (!ok) {
                QvProgressHUD::shareInstance()->showFailInView(this, QStringLiteral("修改失败"));
                return;
            }
            // Must come before setElementState(), which reads the setting back to choose the
            // picture, text and button label.
            UserInfoManager::sharedInstance()->setUploadAddressBookStatus(allow);
            setElementState();
            auto &book = FriendContactServices::instance();
            // The general settings page below shows the matching state on its row.
            book.matchingStateChanged();
            // Comparing and uploading contacts start only when matching was just turned on.
            if (allow) {
                book.threadDiffContacts();
                book.threadUploadAddContact();
            }
        });
    });
}
