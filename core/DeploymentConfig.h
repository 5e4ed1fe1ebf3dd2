#pragma once

#include <QString>

#include <cstdint>

// Values that the app and the service's servers must agree on (the cipher key, request-signing keys,
// the default web host …). Built-in defaults, each overridable per deployment by an entry in the JSON
// file named by $VOXLIN_DEPLOYMENT_FILE, else $VOXLIN_HOME/deployment.json.
namespace DeploymentConfig {

QString value(const QString &name);

// The 16 lower-case letters behind the string cipher and the login password digest.
QString cipherKey();
// Sets a value for this process only, ahead of the file and the built-in default (tests, command line).
// A null value removes the override.
void setValue(const QString &name, const QString &value);

// The built-in fallback web host, used until the server configuration names one ("secondip").
QString defaultWebUrl();
// The one byte XOR-ed over every framed SIP package and every media datagram, the same on the app and
// on the service's servers ("sipScrambleByte", decimal or 0x-prefixed). Read once per process.
std::uint8_t sipScrambleByte();
// The one byte XOR-ed over the usage-counter upload, the same on the app and the service
// ("growUpScrambleByte", decimal or 0x-prefixed).
std::uint8_t growUpScrambleByte();
// Scheme and host (no trailing "/") of the service's web API and of its configuration host. An
// "https://" base makes every request on it verify the server's certificate.
QString webBaseUrl();
QString configBaseUrl();

// Request-signing keys, one per signed endpoint; the service checks with the same texts.
QString loginSignKey();
QString regSendCodeKey();
QString verifyCodeKey();
QString registerKey();
QString loginSendCodeKey();
QString setPasswordKey();
// The SIP user the service sends its own MESSAGE commands from ("serviceSipUser").
QString serviceSipUser();

} // namespace DeploymentConfig
