#include "service/ContactMatch.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include "core/CommonHelpers.h"
#include "core/StringCipher.h"

namespace {

bool isNumberText(const QString &text)
{
    static const QRegularExpression number(QStringLiteral("^\\+?[0-9]{3,20}$"));
    return number.match(text).hasMatch();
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

std::optional<QList<UploadedContact>> decode_contacts_upload(const QString &formValue)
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
    QList<UploadedContact> contacts;
    contacts.reserve(map.size());
    for (auto it = map.begin(); it != map.end(); ++it) {
        if (!it.value().isString())
            return std::nullopt;
        const QString plain = cipher_decrypt_string(it.key());
        // The cipher answers its input unchanged when it cannot decipher it.
        if (plain.isNull() || plain == it.key())
            return std::nullopt;
        const QString mobile = service_number_key(plain);
        if (!isNumberText(mobile))
            return std::nullopt;
        contacts.append({ mobile, it.value().toString().left(kMaxUploadedNameChars) });
    }
    return contacts;
}
