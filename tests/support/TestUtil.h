#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

namespace testutil {

// Runs the event loop until pred() holds or timeoutMs passes; true when it held. Tests wait on the
// event they expect this way, never by sleeping.
bool waitUntil(const std::function<bool()> &pred, int timeoutMs = 5000);

QString homeDir();
QByteArray readFile(const QString &path);
bool writeFile(const QString &path, const QByteArray &bytes);

} // namespace testutil
