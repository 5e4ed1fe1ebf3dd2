/*
 * Words the members row and compares persons with a search text: searchKeyOf() lower-cases the
 * name once, and matches() expects its text lower-cased likewise.
 */
#include "contacts/ContactsSections.h"

#include "contacts/ContactUpload.h"
#include "friends/FriendList.h"

namespace contacts {

QString membersRowName()
{
    return QStringLiteral("Voxlin好友");
}

MembersTip membersRowTip()
{
    if (ContactUpload::keepsFailing())
        return { QStringLiteral("好友匹配未完成，稍后自动重试"), false };
    if (const auto birthdays = FriendList::sharedInstance()->allBirthdayFriendListArray().size();
        birthdays > 0)
        return { QStringLiteral("最近%1个好友过生日").arg(birthdays), true };
    return {};
}

SearchKey searchKeyOf(const ContactInfo &contact)
{
    return { contact.name().toLower(), contact.numList() };
}

bool SearchKey::matches(const QString &lowerText) const
{
    if (name.contains(lowerText))
        return true;
    // Numbers are kept unchanged in the key, so case is ignored here; an empty text has already
    // matched by name.
    for (const QString &number : numbers) {
        if (number.contains(lowerText, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

} // namespace contacts
