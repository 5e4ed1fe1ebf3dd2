#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>

namespace platform {

// Property-list files kept as JSON. Strings, numbers, booleans, lists and maps map directly; dates and
// byte arrays are tagged objects ({"$date": ISO text}, {"$data": Base64}) so they read back as such.
namespace PropertyList {

QByteArray encode(const QVariantMap &map);
std::optional<QVariantMap> decode(const QByteArray &bytes);

// Reads a whole dictionary; nothing when the file is missing, unreadable or not a dictionary.
std::optional<QVariantMap> read(const QString &path);
// Writes the whole dictionary atomically (temporary file, then rename), so a crash mid-write leaves
// the previous file in place. Creates the parent folder. False when the write failed.
bool write(const QString &path, const QVariantMap &map);

} // namespace PropertyList
} // namespace platform
