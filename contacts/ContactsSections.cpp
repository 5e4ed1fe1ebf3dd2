#include "contacts/ContactsSections.h"

namespace contacts {

QString membersRowName()
{
    return QStringLiteral("Voxlin好友");
}

SearchKey searchKeyOf(const ContactInfo &contact)
{
    return { contact.name().toLower(), contact.numList() };
}

bool SearchKey::matches(const QString &lowerText) const
{
    if (name.contains(lowerText))
        return true;
    for (const QString &number : numbers) {
        if (number.contains(lowerText, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

} // namespace contacts
