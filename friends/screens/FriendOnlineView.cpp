/*
 * Builds a fixed-size card over a dimmed host widget, listing the friends it is given with a call
 * button on each row, plus invite and cancel buttons. The constructor moves the friends into a
 * controller, then makes one cell per controller row; clicks carry the row number back to the
 * controller, which looks up the friend and forwards the request through the app's hooks. Row
 * names are worked out by the controller and stored on the friend objects. Construction shows
 * nothing: show() puts the card on a backdrop, and hide() disposes of both.
 */
#include "friends/screens/FriendOnlineView.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QSequentialAnimationGroup>
#include <QVBoxLayout>

#include "friends/FriendContactMapObj.h"
#include "models/ContactInfo.h"
#include "models/UserBaseInfo.h"
#include "platform/NotificationCenter.h"
#include "ui/CustomLabel.h"
#include "ui/ElidingLabel.h"
#include "ui/Image.h"
#include "ui/QvProgressHUD.h"
#include "ui/ThemeConfigManager.h"

namespace {

const QColor kGreen(56, 180, 55);

QString buttonStyle(const QString &normal, const QString &pressed, const QColor &text)
{
    // Callers pass bare picture names; the resource folder and the .svg ending are added here.
    return QStringLiteral("QPushButton { border-image: url(:/images/%1.svg); color: %3; font-size: 17px; }"
                          "QPushButton:pressed { border-image: url(:/images/%2.svg); }")
        .arg(normal, pressed, text.name());
}

} // namespace

FriendOnlineCell::FriendOnlineCell(QWidget *parent)
    : QWidget(parent)
{
    setFixedHeight(kHeight);
    // A plain QWidget subclass does not paint a style sheet background by itself; without this
    // attribute the white fill and the bottom line would be missing.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(
        QStringLiteral("FriendOnlineCell { background: white; border-bottom: 1px solid rgb(216,216,216); }"));
    auto *badge = new QLabel(this);
    badge->setGeometry(20, 16, 27, 21);
    badge->setScaledContents(true);
    badge->setPixmap(Image::imageNamed(QStringLiteral("viconBig.png")));
    m_name = new ElidingLabel(this);
    m_name->setGeometry(52, 18, 130, 19);
    m_name->setStyleSheet(QStringLiteral("color: black; font-size: 16px; background: transparent;"));
    m_call = new QPushButton(QStringLiteral("免费呼叫"), this);
    m_call->setGeometry(193, 11, 66, 31);
    m_call->setStyleSheet(
        QStringLiteral("QPushButton { border-image: url(:/images/dial_call_friendOnline.svg);"
                       " color: %1; font-size: 14px; }")
            .arg(kGreen.name()));
}

void FriendOnlineCell::mouseReleaseEvent(QMouseEvent *event)
{
    // A release outside the cell, after dragging off it, does not count as a click. A left click
    // on the call button is consumed by the button, so it does not also emit this signal.
    if (rect().contains(event->position().toPoint()))
        emit clicked();
}

// Besides returning the name, this writes it to the friend object, so whoever else holds that
// object sees the change.
QString FriendOnlineViewController::displayNameAt(int row) const
{
    const FriendInfoPtr f = friendAt(row);
    if (!f)
        return QString();
    const UserBaseInfoPtr base = f->userBaseInfo();
    const QString phone = base ? base->phoneNum() : QString();
    const auto entry = FriendContactMapObj::instance()->getDataByPhoneNumber(phone);
    const ContactInfoPtr contact = entry ? entry->contact() : nullptr;
    // A non-empty book name that passes the user-set check wins and overwrites the stored name on
    // every call.
    if (contact && !contact->name().isEmpty() && contact->userHaveSetUserName()) {
        f->setShowContactName(contact->name());
    } else if (f->showContactName().isEmpty()) {
        // Reached only while no name is stored. The nickname comes first, then the remark, then
        // the phone number: with no nickname, remark "Li" and phone "138", the row shows "Li". The
        // choice sticks until a book name replaces it.
        const QString nickname = base ? base->nickname() : QString();
        f->setShowContactName(!nickname.isEmpty() ? nickname : !f->remark().isEmpty() ? f->remark() : phone);
    }
    return f->showContactName();
}

void FriendOnlineViewController::onShareBtnClicked()
{
    FriendOnlineHooks::instance().openInvite();
}

void FriendOnlineViewController::onFreeCallingBtnClicked(int row)
{
    const FriendInfoPtr f = friendAt(row);
    if (!f)
        return;
    const UserBaseInfoPtr base = f->userBaseInfo();
    // A friend without base info still starts a call, with its id and an empty number.
    FriendOnlineHooks::instance().startFreeCall(f->voxlinId(), base ? base->phoneNum() : QString());
}

FriendOnlineView::FriendOnlineView(const QString &title, const QString &message, int keyWordLength,
    QList<FriendInfoPtr> online, QWidget *parent)
    : QWidget(parent)
    , m_controller(std::make_unique<FriendOnlineViewController>(std::move(online)))
    , m_keyWord(keyWordOf(message, keyWordLength))
{
    setFixedSize(292, 400);
    // The background label is created first, so the siblings added later are stacked above it.
    auto *bg = new QLabel(this);
    bg->setGeometry(rect());
    bg->setScaledContents(true);
    bg->setPixmap(Image::builtinImageNamed(QStringLiteral("ZuAlertViewBg.png")));
    auto *top = new QLabel(this);
    top->setGeometry(0, 0, 292, 53);
    top->setScaledContents(true);
    top->setPixmap(Image::builtinImageNamed(QStringLiteral("ZuAlertViewTop.png")));
    auto *titleLabel = new QLabel(title, this);
    titleLabel->setGeometry(0, 14, 292, 26);
    titleLabel->setAlignment(Qt::AlignCenter);
    const QColor titleColor = ThemeConfigManager::sharedInstance()
                                  ->getThemeCfgColor(QStringLiteral("header_font_color"))
                                  .value_or(QColor(Qt::white));
    titleLabel->setStyleSheet(
        QStringLiteral("color: %1; font-size: 20px; background: transparent;").arg(titleColor.name()));

    auto *messageLabel = new CustomLabel(this);
    messageLabel->setGeometry(25, 66, 252, 50);
    QFont font = messageLabel->font();
    font.setPixelSize(17);
    messageLabel->cnv_setUIlabelTextColor(QColor(89, 89, 89), kGreen, font);
    messageLabel->cnv_setUILabelText(message, m_keyWord);

    auto *list = new QScrollArea(this);
    list->setGeometry(4, 126, 284, 200);
    list->setFrameShape(QFrame::NoFrame);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *rows = new QWidget;
    rows->setStyleSheet(QStringLiteral("background: white;"));
    auto *layout = new QVBoxLayout(rows);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (int row = 0; row < m_controller->rowCount(); ++row) {
        auto *cell = new FriendOnlineCell(rows);
        cell->nameLabel()->setFullText(m_controller->displayNameAt(row));
        connect(cell->callBtn(), &QPushButton::clicked, this,
            [this, row] { m_controller->onFreeCallingBtnClicked(row); });
        // A click anywhere else on the row starts the same call as its button. The row number is
        // captured by value, so it must keep matching the controller's order.
        connect(cell, &FriendOnlineCell::clicked, this,
            [this, row] { m_controller->onFreeCallingBtnClicked(row); });
        layout->addWidget(cell);
        m_cells.append(cell);
    }
    layout->addStretch();
    // The card may come before the roster has linked its friends to the book: until then a row shows
    // the friend's nickname, and the book's name replaces it once the link is made.
    platform::NotificationCenter::defaultCenter()->addObserver(this, QStringLiteral("nfFriendsLinkedToBook"),
        [this](const platform::Notification &) {
            // Cells were appended in controller order, so a cell's index is also its row.
            for (int row = 0; row < m_cells.size(); ++row)
                m_cells.at(row)->nameLabel()->setFullText(m_controller->displayNameAt(row));
        });
    // The scroll area does not resize its widget by default, so the size is settled here, once
    // every cell is in the layout: the list's width of 284 first, then the height that the rows
    // need.
    rows->setFixedWidth(284);
    rows->adjustSize();
    list->setWidget(rows);
    list->setStyleSheet(QStringLiteral("QScrollArea { background: white; }"));

    m_share = new QPushButton(QStringLiteral("邀请好友"), this);
    m_share->setGeometry(22, 337, 111, 41);
    m_share->setStyleSheet(
        buttonStyle(QStringLiteral("ZuAlertReTry"), QStringLiteral("ZuAlertReTryHL"), Qt::white));
    m_cancel = new QPushButton(QStringLiteral("取消"), this);
    m_cancel->setGeometry(155, 337, 111, 41);
    m_cancel->setStyleSheet(buttonStyle(QStringLiteral("ZuAlertCancelButton_n"),
        QStringLiteral("ZuAlertCancelButton_h"), QColor(58, 58, 58)));
    connect(m_share, &QPushButton::clicked, this, [this] {
        m_controller->onShareBtnClicked();
        hide();
    });
    // QWidget::hide is not virtual; naming this class's version is what gets the backdrop removed
    // too.
    connect(m_cancel, &QPushButton::clicked, this, &FriendOnlineView::hide);
}

FriendOnlineView::~FriendOnlineView() = default;

void FriendOnlineView::show(QWidget *host)
{
    m_background = new QWidget(host);
    m_background->setGeometry(host->rect());
    m_background->setStyleSheet(QStringLiteral("background: rgba(0,0,0,77);"));
    // Reparenting moves the card to (0, 0) and hides it, so the move and the QWidget::show() below
    // must come afterwards. On a 375 by 667 host the card lands at (41, 133), the halves rounded
    // down.
    setParent(m_background);
    move((host->width() - width()) / 2, (host->height() - height()) / 2);
    // The caller's waiting notice ends as the card comes.
    if (QvProgressHUD *hud = QvProgressHUD::existingInstance())
        hud->hideProgress();
    m_background->show();
    QWidget::show();
}

void FriendOnlineView::hide()
{
    QWidget::hide();
    if (m_background) {
        m_background->hide();
        // The card is a child of the backdrop and is destroyed with it, so callers must not keep
        // using it after hiding. Deletion is deferred because this can run inside a click from one
        // of the card's own buttons. Clearing the pointer makes a repeated hide harmless.
        m_background->deleteLater();
        m_background = nullptr;
    }
}
