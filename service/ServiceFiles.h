#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QString>

// The files the service hands out: resource files (theme packs, keytones, backgrounds) served with
// byte ranges, and the avatars users upload. Every name that reaches a path is validated first, so
// no request can name a file outside these folders.
class ServiceFiles
{
public:
    // The largest avatar accepted.
    static constexpr qint64 kMaxAvatarBytes = 512 * 1024;

    // root/resources and root/avatars; seeds the resource files that are missing.
    bool open(const QString &root);

    // The path of a resource file, or an empty text for a bad name or a missing file.
    QString resourcePath(const QString &name) const;
    // The skin offers (theme packs, keypad backgrounds) as made at build time: manifest entries with
    // "type", "id", "name", "file", "thumb" and optional overrides such as a wrong "file_md5".
    QJsonArray skinEntries() const;
    // Serves the changed file of a theme pack from now on (its md5 changes); false when it has none.
    bool switchSkinVariant(const QString &id);
    QString avatarPath(const QString &name) const;
    // Stores the avatar as "<userId>_<fileName>"; the stored name, or an empty text when the name or
    // size is not acceptable or the write failed.
    QString storeAvatar(const QString &userId, const QString &fileName, const QByteArray &data) const;

    // Letters, digits, "_" and "-", then optionally one extension of letters and digits.
    static bool isSafeName(const QString &name);
    // The deterministic content of a seeded resource of this size (the same on every run).
    static QByteArray seededBytes(qint64 size);
    // Seeded resources: "sample-1000.bin" (1,000 bytes), "sample-64k.bin", "sample-1m.bin".
    static QString seededName(qint64 size);

private:
    QString existing(const QString &folder, const QString &name) const;

    QString m_resources;
    QString m_avatars;
};
