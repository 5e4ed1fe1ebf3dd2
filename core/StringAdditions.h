#pragma once

#include <QString>
#include <QStringList>

// Request signatures of the web API: 32 lower-case hexadecimal digits, computed the same way by the app
// and by the service. A missing (null) text is written "(null)", as the request itself writes it.
class StringAdditions
{
public:
    // md5_hex(md5_hex(the items joined) + key). The list ends at its first null item: items after a
    // missing one are not signed.
    static QString md5WithItemArray(const QStringList &items, const QString &key);
    // md5_hex(text + key).
    static QString md5StringWithKey(const QString &text, const QString &key);
    // md5_hex(md5_hex(userName + password) + key).
    static QString md5UsernameAndPassword(const QString &userName, const QString &password, const QString &key);
    // The previous one over the stored user name and password.
    static QString md5UsernameAndPassword(const QString &key);

    // The text a missing value is written as, in signatures and in requests.
    static QString orNull(const QString &text);
};
