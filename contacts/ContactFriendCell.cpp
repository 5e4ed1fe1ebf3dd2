/*
 * Builds a row out of six fixed-position image and text parts, all children of the cell, so Qt
 * deletes them with it. The constructor does all the work here.
 */
#include "contacts/ContactFriendCell.h"

#include <QLabel>

#include "ui/Image.h"
#include "ui/RowParts.h"

ContactFriendCell::ContactFriendCell(QWidget *parent)
    : QWidget(parent)
{
    resize(320, kRowHeight);
    // Added in this order, so later parts draw over earlier ones as the lists expect.
    m_birthdayImage = rowparts::imageView(this, QStringLiteral("birthdayImage"), { 52, 30, 12, 15 },
        Image::builtinImageNamed(QStringLiteral("contact_smallCake")));
    m_friendHeadImage = new rowparts::RoundedImageView(4, this);
    m_friendHeadImage->setObjectName(QStringLiteral("friendHeadImage"));
    m_friendHeadImage->setGeometry(10, 9, 36, 36);
    m_friendHeadImage->setPixmap(Image::imageNamed(QStringLiteral("contact_friend_head")));
    m_friendNewIcon = rowparts::imageView(this, QStringLiteral("friendNewIcon"), { 243, 17, 38, 21 },
        Image::builtinImageNamed(QStringLiteral("public_cell_new_icon.png")));
    m_friendNewIcon->hide();
    m_moreIcon = rowparts::imageView(this, QStringLiteral("moreIcon"), { 290, 21, 8, 14 },
        Image::builtinImageNamed(QStringLiteral("contact_user_arrow_icon.png")));
    // The name may run from x 51 to 281, the right edge of the "new" mark. While that mark shows,
    // 192 pixels (243 - 51) are clear for the name.
    m_nameLabel = rowparts::label(this, QStringLiteral("nameLabel"), { 51, 7, 230, 21 }, 16, true, Qt::black);
    m_nameLabel->setText(QStringLiteral("Voxlin好友"));
    // Starts 3 pixels right of the cake, which ends at 52 + 12 = 64.
    m_tipsLabel = rowparts::label(
        this, QStringLiteral("tipsLabel"), { 67, 28, 250, 21 }, 13, false, rowparts::grey(0.4863));
}
