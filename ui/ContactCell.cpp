/*
 * Builds a list row from labels and image views at fixed positions, all children of the cell, and
 * resets some of them between uses. The constructor creates the parts once; a list then calls
 * prepareForReuse, fills the row and may call showCake. resizeEvent centres the member mark again
 * at each new height, but the name is centred only when prepareForReuse runs, so the row needs its
 * height by then.
 */
#include "ui/ContactCell.h"

#include <QLabel>
#include <QPainter>
#include <QPalette>

#include <limits>

#include "ui/Image.h"
#include "ui/ImageFrameAnimation.h"
#include "ui/RowParts.h"

namespace {

constexpr double kCakeAlpha = 0.5;

} // namespace

ContactCell::ContactCell(const QString &reuseIdentifier, QWidget *parent)
    : QWidget(parent)
    , m_reuseIdentifier(reuseIdentifier)
{
    resize(320, kListRowHeight);
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);

    const QColor signatureGrey = rowparts::grey(124.0 / 255);
    m_labTel = rowparts::label(this, QStringLiteral("labTel"), { 90, 25, 230, 21 }, 12, false, Qt::gray);
    m_labelName = rowparts::label(this, QStringLiteral("labelName"), { 51, 4, 230, 21 }, 16, true, Qt::black);
    m_labelSignature = rowparts::label(
        this, QStringLiteral("labelSignature"), { 51, 28, 250, 21 }, 13, false, signatureGrey);
    m_searchLabelName
        = rowparts::label(this, QStringLiteral("searchLabelName"), { 51, 6, 230, 21 }, 15, true, Qt::black);
    // The search labels overlap the ordinary name and signature, so they start hidden.
    m_searchLabelName->hide();
    m_searchLabelSignature = rowparts::label(
        this, QStringLiteral("searchLabelSignature"), { 51, 28, 250, 21 }, 13, false, signatureGrey);
    m_searchLabelSignature->hide();
    m_labelMobile
        = rowparts::label(this, QStringLiteral("labelMobile"), { 165, 18, 100, 21 }, 16, false, Qt::black);
    m_labelMobile->setAlignment(Qt::AlignCenter);
    m_labelMobile->hide();
    m_friendIconImage = rowparts::imageView(this, QStringLiteral("friendIconImage"), { 270, 0, 27, 21 },
        Image::builtinImageNamed(QStringLiteral("viconBig.png")));
    m_friendIconImage->setProperty("tag", kMemberMarkTag);
    m_birthdayImage = rowparts::imageView(this, QStringLiteral("birthdayImage"), { 240, 13, 15, 18 });
    m_birthdayImage->hide();
    auto *head = new rowparts::RoundedImageView(4, this);
    head->setObjectName(QStringLiteral("friendHeadImage"));
    head->setGeometry(10, 9, 36, 36);
    head->setPixmap(Image::imageNamed(QStringLiteral("contact_user_head.png")));
    m_friendHeadImage = head;
}

// Resets only some parts: labTel, the mobile label, the head picture, the search name and the
// stored contact and friend keep their old values until they are set again.
void ContactCell::prepareForReuse()
{
    m_friendIconImage->hide();
    m_labelSignature->clear();
    m_labelSignature->hide();
    m_searchLabelSignature->clear();
    hideCake();
    // Integer division: a row 56 high and a label 21 high give y 17, where the constructor had y 4
    // to leave room for the signature.
    m_labelName->move(m_labelName->x(), (height() - m_labelName->height()) / 2);
}

void ContactCell::showCake(bool today)
{
    // A reused row may still be animating, so the old run ends before either picture is set.
    ImageFrameAnimation::stop(m_birthdayImage);
    const QPixmap still = Image::builtinImageNamed(QStringLiteral("contact_friend_cake"));
    if (today) {
        m_birthdayImage->setPixmap(still);
        ImageFrameAnimation::start(m_birthdayImage,
            { Image::builtinImageNamed(QStringLiteral("contact_friend_animation_cake")), still }, 300,
            std::numeric_limits<qint64>::max());
    } else {
        m_birthdayImage->setPixmap(rowparts::faded(still, kCakeAlpha));
    }
    m_birthdayImage->show();
}

void ContactCell::hideCake()
{
    ImageFrameAnimation::stop(m_birthdayImage);
    m_birthdayImage->hide();
}

void ContactCell::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The member mark keeps its x and size and is centred in whatever height the list gives the row.
    // Widgets sit on whole pixels at 1x; the logical top keeps the half point (drawn exactly at 2x).
    m_friendIconImage->move(m_friendIconImage->x(), int(memberMarkTop()));
}

// Dividing by 2.0 keeps the half: (56 - 21) / 2.0 is 17.5, which resizeEvent cuts to 17.
qreal ContactCell::memberMarkTop() const
{
    return (height() - m_friendIconImage->height()) / 2.0;
}
