/*
 * Lays out a fixed-size card on a dimmed backdrop and animates it in and out. At rest the card is
 * a live widget; while it is scaled it is hidden, and paintEvent() draws a snapshot of it with the
 * scale and opacity that animateCard() changes step by step. The button, the notification, Escape
 * and Return all end in hide(), which closes once and then hands the check box's state to the
 * repeat block. presentOver() ties that block to the stored user setting and to the prompt's
 * deletion.
 */
#include "calls/ReplaceSystemDialAlertView.h"

#include <QFont>
#include <QLabel>
#include <QPainter>

#include "core/UserInfoManager.h"
#include "platform/NotificationCenter.h"
#include "ui/Image.h"
#include "ui/ImageButton.h"
#include "ui/MainScreen.h"
#include "ui/ThemeConfigManager.h"

namespace {

QFont systemFont(int pixelSize)
{
    QFont f;
    f.setPixelSize(pixelSize);
    return f;
}

// The header strip draws its picture a few points beyond the card's corner, as the card clips it.
class CardHeader : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // The picture spans x from -5 to 290 on a strip 285 wide and y from -5 to 48 on one 48
        // high, so 5 pixels are cut off at the left, right and top while the bottom edge sits
        // flush.
        painter.drawPixmap(QRect(-5, -5, 295, 53), Image::imageNamed(QStringLiteral("ZuAlertViewTop.png")));
    }
};

class Card : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        painter.drawRoundedRect(rect(), 4, 4);
    }
};

} // namespace

ReplaceSystemDialAlertView::ReplaceSystemDialAlertView(const QRect &frame, QWidget *screen)
    : DimmedBackdrop(kDimming)
{
    if (!screen)
        screen = MainScreen::keyWindow();
    QWidget *window = screen ? screen->window() : nullptr;

    m_mainview = new Card(this);
    m_mainview->resize(kCardWidth, kCardHeight);
    auto *header = new CardHeader(m_mainview);
    header->setGeometry(0, 0, kCardWidth, 48);
    auto *title = new QLabel(QStringLiteral("Voxlin提示您"), m_mainview);
    title->setGeometry(0, 2, kCardWidth, 53);
    title->setAlignment(Qt::AlignCenter);
    title->setFont(systemFont(22));
    QPalette titlePalette = title->palette();
    titlePalette.setColor(QPalette::WindowText,
        ThemeConfigManager::sharedInstance()->themeColor(QStringLiteral("header_font_color"), Qt::white));
    title->setPalette(titlePalette);

    const QPixmap picture = Image::builtinImageNamed(QStringLiteral("dial_alert_replace.png"));
    // A picture that fails to load still leaves a 244 x 180 space; the message below takes its
    // width from here too, so it keeps its line length.
    const QSize pictureSize = picture.isNull() ? QSize(244, 180) : picture.deviceIndependentSize().toSize();
    auto *pictureView = new QLabel(m_mainview);
    pictureView->setGeometry(QRect(QPoint(20, 63), pictureSize));
    pictureView->setScaledContents(true);
    pictureView->setPixmap(picture);

    m_message = new QLabel(
        QStringLiteral("用Voxlin替代手机电话，拨号更快更方便。它能和好友免费通话或给联系人打普通电话。"),
        m_mainview);
    m_message->setGeometry(20, 250, pictureSize.width(), 70);
    m_message->setFont(systemFont(17));
    m_message->setWordWrap(true);
    m_message->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QPalette grey = m_message->palette();
    grey.setColor(QPalette::WindowText, Qt::gray);
    m_message->setPalette(grey);

    m_button = new ImageButton(m_mainview);
    // 142.5 is half the card's width of 285, so the 111 wide button starts at 142.5 - 55.5 = 87
    // and is centred.
    m_button->setGeometry(qRound(142.5 - 111 / 2.0), 361, 111, 40);
    m_button->setText(QStringLiteral("我知道了"));
    m_button->setTitleColor(Qt::gray);
    m_button->setHighlightedTitleColor(Qt::lightGray);
    m_button->setBackgroundImages(Image::imageNamed(QStringLiteral("ZuAlertCancelButton_n")),
        Image::imageNamed(QStringLiteral("ZuAlertCancelButton_h")), true);
    connect(m_button, &QAbstractButton::clicked, this, [this] { hide(); });

    m_select = new ImageButton(m_mainview);
    m_select->setGeometry(10, 329, 100, 14);
    m_select->setCheckable(true);
    m_select->setText(QStringLiteral("不再提示"));
    m_select->setFont(systemFont(14));
    m_select->setTitleColor(Qt::lightGray);
    m_select->setTitleLeftInset(7);
    m_select->setImages(Image::builtinImageNamed(QStringLiteral("ZuAlertUnChecked.png")),
        Image::builtinImageNamed(QStringLiteral("ZuAlertChecked.png")));

    platform::NotificationCenter::defaultCenter()->addObserver(this,
        QStringLiteral("nfHideReplaceSystemDialView"), [this](const platform::Notification &) { hide(); });
    if (window) {
        cover(window);
    } else {
        setGeometry(frame);
        QWidget::show();
    }
    // Centring needs the final width and height, so it follows the placement above; a 1000 x 800
    // window puts the card at (357, 191).
    layoutOverView();
    holdKeyboard();
}

void ReplaceSystemDialAlertView::layoutOverView()
{
    if (m_mainview)
        m_mainview->move((width() - kCardWidth) / 2, (height() - kCardHeight) / 2);
}

bool ReplaceSystemDialAlertView::escapePressed()
{
    hide();
    return true;
}

bool ReplaceSystemDialAlertView::returnPressed()
{
    hide();
    return true;
}

ReplaceSystemDialAlertView::~ReplaceSystemDialAlertView()
{
    platform::NotificationCenter::defaultCenter()->removeObserver(this);
}

// A tap on the box flips it through the button's own toggling; this is the same flip.
void ReplaceSystemDialAlertView::select()
{
    m_select->toggle();
}

void ReplaceSystemDialAlertView::paintEvent(QPaintEvent *event)
{
    DimmedBackdrop::paintEvent(event);
    // The snapshot is drawn only while the live card is hidden, so the two never overlap. It
    // shrinks about the card's centre: at scale 0.5 the 285 x 417 card takes 142.5 x 208.5.
    if (m_mainview->isVisible() || m_cardPicture.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setOpacity(m_alpha);
    const QRectF card = m_mainview->geometry();
    const QSizeF size = card.size() * m_scale;
    painter.drawPixmap(QRectF(card.center() - QPointF(size.width() / 2, size.height() / 2), size),
        m_cardPicture, QRectF(m_cardPicture.rect()));
}

void ReplaceSystemDialAlertView::animateCard(
    qreal from, qreal to, qreal alphaTo, int ms, std::function<void()> done)
{
    if (m_cardPicture.isNull() || m_mainview->isVisible())
        m_cardPicture = m_mainview->grab();
    m_mainview->hide();
    // Copied because each step below overwrites m_alpha, and blending from the changing member
    // would compound. Halfway through closing, 1.0 to 0.5 gives 0.75.
    const qreal alphaFrom = m_alpha;
    m_animation.start(
        ms,
        [this, from, to, alphaFrom, alphaTo](double p) {
            m_scale = from + (to - from) * p;
            m_alpha = alphaFrom + (alphaTo - alphaFrom) * p;
            update();
        },
        std::move(done), FrameAnimation::Curve::Linear);
}

void ReplaceSystemDialAlertView::show()
{
    if (m_closing)
        return;
    QWidget::show();
    raise();
    m_alpha = 1.0;
    // The second stage starts from the first one's completion, at the 1.2 where that ended, and
    // reuses its snapshot. Dropping the picture at the end makes paintEvent() leave the drawing to
    // the live card.
    animateCard(0.5, 1.2, 1.0, kShowGrowMs, [this] {
        animateCard(1.2, 1.0, 1.0, kShowSettleMs, [this] {
            m_cardPicture = QPixmap();
            m_mainview->show();
            update();
        });
    });
}

void ReplaceSystemDialAlertView::hide()
{
    if (m_closing)
        return;
    m_closing = true;
    // The prompt may be closed while it is still springing in, so that run is stopped and the card
    // returns to full size. Clearing the picture forces a new grab, which shows the check box as
    // it is now.
    m_animation.cancel();
    m_cardPicture = QPixmap();
    m_scale = 1.0;
    m_mainview->show();
    animateCard(1.0, 0.5, 0.5, kHideMs, [this] {
        QWidget::hide();
        if (m_repeatBlock)
            m_repeatBlock(m_select->isChecked());
    });
}

ReplaceSystemDialAlertView *ReplaceSystemDialAlertView::presentOver(QWidget *screen)
{
    auto *user = UserInfoManager::sharedInstance();
    if (user->hideInComingAndOutGoingDialog())
        return nullptr;
    auto *prompt = new ReplaceSystemDialAlertView(screen ? screen->geometry() : QRect(), screen);
    prompt->setRepeatBlock([prompt](bool neverAgain) {
        UserInfoManager::sharedInstance()->setHideInComingAndOutGoingDialog(neverAgain);
        // Deletion is deferred because this block is stored in the prompt and runs inside hide()'s
        // completion. The pointer presentOver() returned must therefore not be used once the
        // prompt has closed.
        prompt->deleteLater();
    });
    prompt->show();
    return prompt;
}
