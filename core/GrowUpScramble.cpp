/*
 * Packs the usage-counter JSON for upload by scrambling and then Base64, and unpacks it in the
 * reverse order.
 */
#include "core/GrowUpScramble.h"

#include "core/DeploymentConfig.h"

QByteArray growup_scramble(const QByteArray &bytes)
{
    const char key = char(DeploymentConfig::growUpScrambleByte());
    QByteArray out = bytes;
    for (char &c : out)
        c = char(c ^ key);
    return out;
}

QString growup_encode(const QByteArray &json)
{
    return QString::fromLatin1(growup_scramble(json).toBase64());
}

std::optional<QByteArray> growup_decode(const QString &base64)
{
    // Abort mode refuses a stray character instead of skipping it, so damaged text yields nothing.
    const auto decoded
        = QByteArray::fromBase64Encoding(base64.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return growup_scramble(*decoded);
}
