#pragma once

#include <QImage>
#include <QPixmap>
#include <QString>
#include <QStringList>

namespace platform {
class SerialQueue;
}

// Every picture of the interface is asked for here: the theme pack in use first, then the built-in
// images. A missing picture is a null pixmap, which views draw as nothing.
class Image
{
public:
    // The folders of the theme and keytone packs in use; empty when the stored id is not a valid pack id.
    static QString themePackWorkDir();
    static QString keytoneWorkDir();
    static QString keypadBgDir();
    static void deleteThemePackByID(int packId);
    static QPixmap imageNamed(const QString &name);
    // Whether a theme pack is in use: its pictures come before the built-in ones.
    static bool themePackInUse();
    static QPixmap kpdBgImageNamed(const QString &name);
    // The built-in image alone, for pictures that never change with the theme.
    static QPixmap builtinImageNamed(const QString &name);
    // Any thread: draws the named built-in pictures on the worker pool and puts them in the picture cache
    // on the GUI thread, for a screen that is about to be built (its drawings take tens of ms on the GUI
    // thread). A picture asked for before it has arrived is drawn by the asker, as without this.
    static void prefetchBuiltinImages(const QStringList &names);
    // The same on the given queue's thread instead of the pool: for a caller that ends the thread once
    // the drawings are done, and with it what the thread loaded to draw them (its own fonts, for one).
    static void prefetchBuiltinImages(const QStringList &names, platform::SerialQueue &queue);
    // A built-in picture file (with its extension) decoded for one use to fit `pixels`, the size it is
    // shown at on this screen (a photograph is never enlarged), and not kept in the picture cache: for
    // large pictures (megabytes each when decoded at twice their point size), which their screen holds
    // only while it shows them.
    static QPixmap builtinImageUncached(const QString &name, const QSize &pixels);
    // The same picture as an image: any thread, for a worker that draws pictures ahead of their screen.
    static QImage builtinImageScaled(const QString &name, const QSize &pixels);
    // A pack id may name a folder only when it is made of ASCII letters, digits, "_" and "-": an id
    // read from the settings or a server can never reach outside the user's caches folder.
    static bool isValidPackId(const QString &packId);
};

// The platform's text-to-integer reading: optional sign and leading digits, 0 otherwise.
int leading_int_value(const QString &text);
