#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The wrapping of the usage-counter upload, shared by the app and the service: every byte of the JSON
// text is XOR-ed with DeploymentConfig::growUpScrambleByte(), then the bytes are written in Base64.

// XOR with the shared byte; applying it twice gives the bytes back.
QByteArray growup_scramble(const QByteArray &bytes);
QString growup_encode(const QByteArray &json);
// Nothing when the text is not Base64.
std::optional<QByteArray> growup_decode(const QString &base64);
