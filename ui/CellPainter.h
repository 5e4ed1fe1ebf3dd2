#pragma once

class QPainter;
class QRect;

namespace cellpainter {

// The footer under every list of persons (contacts, friends, picker): the "邀请好友" button centred in
// a white row. A tap in inviteButtonRect() of the row is the invitation.
QRect inviteButtonRect(const QRect &row);
void paintInviteFooter(QPainter *painter, const QRect &row);

} // namespace cellpainter
