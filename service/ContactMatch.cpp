#include "service/ContactMatch.h"

#include <QJsonDocument>
#include <QJsonObject>

#include "core/CommonHelpers.h"
#include "core/StringCipher.h"

namespace {

// A number the service keys a user by: as the app sends it, of a length a phone number has.
bool isNumberText(const QString &text)
{
    const qsizetype digits = text.size() - (text.startsWith(u'+') ? 1 : 0);
    return digits >= 3 && digits <= 20 && is_upload_number(text);
}

// The number of one entry; nothing when the entry cannot be read.
std::optional<QString> numberOf(const QString &key, const QJsonValue &name)
{
    if (!name.isString())
        return std::nullopt;
    const QString plain = cipher_decrypt_string(key);
    // The cipher answers its input unchanged when it cannot decipher it.
    if (plain.isNull() || plain == key)
        return std::nullopt;
    const QString mobile = service_number_key(plain);
    if (!isNumberText(mobile))
        return std::nullopt;
    return mobile;
}

} // namespace

QString service_number_key(const QString &number)
{
    return without_china_prefix(clean_phone_number(number));
}

QString mobile_format1(const QString &mobile)
{
    return QStringLiteral("+86") + mobile;
}

QString mobile_format2(const QString &mobile)
{
    return QStringLiteral("0086") + mobile;
}

std::optional<DecodedUpload> decode_contacts_upload(const QString &formValue)
{
    QString base64 = formValue;
    base64.replace(u' ', u'+');
    const auto bytes
        = QByteArray::fromBase64Encoding(base64.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (base64.isEmpty() || !bytes)
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(*bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject map = doc.object();
    if (map.size() > kMaxUploadedContacts)
        return std::nullopt;
    DecodedUpload upload;
    upload.contacts.reserve(map.size());
    for (auto it = map.begin(); it != map.end(); ++it) {
        if (const auto mobile = numberOf(it.key(), it.value()))
            upload.contacts.append({ *mobile, it.value().toString().left(kMaxUploadedNameChars) });
        else
            ++upload.skipped;
    }
    return upload;
}
