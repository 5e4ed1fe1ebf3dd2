/*
 * Draws a closable tip bar over a tiled background and places its icon, text and close button by
 * the bar's current size. Closing it hands its height back to the owner's list, removes the bar
 * and records the closing in the user defaults.
 */
#include "contacts/ContactTipsView.h"

#include <QLabel>
#include <QPainter>

#include "platform/UserDefaults.h"
#include "ui/Image.h"
#include "ui/ImageButton.h"
#include "ui/RowParts.h"

namespace {

constexpr QSize kIconSize(15, 19);
constexpr QSize kCloseSize(13, 12);
constexpr int kTextWidth = 280;

} // namespace

ContactTipsView::ContactTipsView(const QRect &frame, QWidget *parent)
    : QWidget(parent)
    , m_pattern(Image::imageNamed(QStringLiteral("contact_tips_bg.png")))
{
    setGeometry(frame);
    m_icon = rowparts::imageView(
        this, QStringLiteral("tipsIcon"), {}, Image::imageNamed(QStringLiteral("contact_tips_icon.png")));
    m_text = rowparts::label(this, QStringLiteral("tipsText"), {}, 14, false, rowparts::grey(0.1569));
    m_text->setText(QStringLiteral("通过手机卡发短信邀请好友加入Voxlin"));
    m_close = new ImageButton(this);
    m_close->setObjectName(QStringLiteral("tipsClose"));
    const QPixmap closeImage = Image::imageNamed(QStringLiteral("contact_tips_close.png"));
    m_close->setBackgroundImages(closeImage, closeImage, true);
    connect(m_close, &QAbstractButton::clicked, this, &ContactTipsView::removeSelfFromSuperView);
    // Qt holds back the resize event of a widget not yet shown, so the parts are placed here once;
    // all three must exist by now.
    layoutParts();
}

void ContactTipsView::layoutParts()
{
    const int h = height();
    const QRect icon(QPoint((h - kIconSize.width()) / 2, (h - kIconSize.height()) / 2), kIconSize);
    m_icon->setGeometry(icon);
    // The icon's left gap is repeated on its right: at height 40 the icon starts at 12 and the
    // text at 12 + 15 + 12 = 39.
    m_text->setGeometry(2 * icon.x() + icon.width(), 0, kTextWidth, h);
    m_close->setGeometry(QRect(QPoint(width() - 19, (h - kCloseSize.height()) / 2), kCloseSize));
}

void ContactTipsView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutParts();
}

void ContactTipsView::paintEvent(QPaintEvent *)
{
    if (m_pattern.isNull())
        return;
    QPainter painter(this);
    painter.drawTiledPixmap(rect(), m_pattern);
}

void ContactTipsView::removeSelfFromSuperView()
{
    // A cross-cast, since QWidget and ContactTipsOwner are unrelated types; a missing or destroyed
    // controller gives null and the list is left alone.
    if (auto *owner = dynamic_cast<ContactTipsOwner *>(m_delegateController.data())) {
        if (QWidget *list = owner->tipsTableView())
            list->setGeometry(list->x(), list->y(), list->width(), list->height() + height());
    }
    hide();
    setParent(nullptr);
    // Deletion waits for the event loop because the close button, a child of this bar, may still
    // be emitting the click that led here.
    deleteLater();
    auto *defaults = platform::UserDefaults::standard();
    defaults->setValue(closedKey(), QStringLiteral("1"));
    defaults->synchronize();
}
