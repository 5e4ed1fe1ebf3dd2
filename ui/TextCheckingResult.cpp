/*
 * Turns a detected link into the URL to open, choosing by its kind.
 */
#include "ui/TextCheckingResult.h"

namespace {
// The map service that address links point at.
constexpr auto kMapHost = "maps.google.com";
} // namespace

QUrl TextCheckingResult::extendedURL() const
{
    switch (kind) {
    case Address:
        // Encoding the joined parts keeps the address one query value: "1 Main St" and "Paris"
        // give q=1%20Main%20St%2CParis.
        return QUrl(QStringLiteral("http://%1/maps?q=%2")
                        .arg(QString::fromLatin1(kMapHost),
                            QString::fromUtf8(QUrl::toPercentEncoding(addressComponents.join(u',')))));
    case PhoneNumber: {
        QString digits = phoneNumber;
        digits.remove(u' ');
        return QUrl(QStringLiteral("tel:") + digits);
    }
    default:
        return url;
    }
}
