/*
 * Builds MD5 signatures by chaining md5_hex() over joined texts and a key. Null texts go through
 * orNull() first, except list items, where a null ends the list; an empty text adds nothing and
 * ends nothing.
 */
#include "core/StringAdditions.h"

#include "core/CommonHelpers.h"
#include "core/UserInfoManager.h"

QString StringAdditions::orNull(const QString &text)
{
    return text.isNull() ? QStringLiteral("(null)") : text;
}

QString StringAdditions::md5WithItemArray(const QStringList &items, const QString &key)
{
    QString joined;
    for (const QString &item : items) {
        // The items "a", null, "b" therefore sign the same as "a" alone.
        if (item.isNull())
            break;
        joined += item;
    }
    return md5_hex(md5_hex(joined) + orNull(key));
}

QString StringAdditions::md5StringWithKey(const QString &text, const QString &key)
{
    return md5_hex(orNull(text) + orNull(key));
}

QString StringAdditions::md5UsernameAndPassword(const QString &userName, const QString &password,
                                                const QString &key)
{
    return md5_hex(md5_hex(orNull(userName) + orNull(password)) + orNull(key));
}

QString StringAdditions::md5UsernameAndPassword(const QString &key)
{
    const auto *store = UserInfoManager::sharedInstance();
    // The password read here is the stored_password_form() result that saveName() wrote.
    return md5UsernameAndPassword(store->getUserName(), store->getPassword(), key);
}
