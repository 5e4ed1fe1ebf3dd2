/*
 * Sets up a 320 by 44 row whose white title is centred within its own label, 133 wide.
 */
#include "contacts/ContactInfoInviteFriendCell.h"

#include <QLabel>

#include "ui/RowParts.h"

ContactInfoInviteFriendCell::ContactInfoInviteFriendCell(QWidget *parent)
    : QWidget(parent)
{
    resize(320, 44);
    m_lblName = rowparts::label(this, QStringLiteral("_lblName"), { 87, 6, 133, 25 }, 17, true, Qt::white);
    m_lblName->setAlignment(Qt::AlignCenter);
}
