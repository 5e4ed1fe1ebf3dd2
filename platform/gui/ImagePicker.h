#pragma once

#include <QByteArray>
#include <QImage>
#include <QPointer>

#include <functional>

class QWidget;

namespace platform {

// Choosing a picture: from the photo album (on the desktop, a file dialog over the user's pictures)
// or the camera (the desktop has none). The picture comes back once; a null image means cancelled.
class ImagePicker
{
public:
    enum class Source { PhotoLibrary, Camera };
    using Picked = std::function<void(const QImage &image)>;

    virtual ~ImagePicker() = default;

    virtual bool isSourceTypeAvailable(Source source) const = 0;
    // Shows the picker over host's window; picked runs once, on the GUI thread. With editing allowed the
    // picture comes back cut to the middle square, at most kEditedSide pixels on a side.
    virtual void present(QWidget *host, Source source, bool allowsEditing, Picked picked) = 0;

    static ImagePicker *instance();
    // Installs a picker for the process (tests); nullptr restores the desktop one.
    static void setInstance(ImagePicker *picker);

    // The middle square of the picture, scaled down to kEditedSide when larger.
    static QImage editedImage(const QImage &image);
    // JPEG bytes at a quality from 0 to 1; empty for a null image.
    static QByteArray jpegData(const QImage &image, double quality);

    static constexpr int kEditedSide = 640;
    // Picture files larger than this are not read.
    static constexpr qint64 kMaxFileBytes = 32 * 1024 * 1024;
};

} // namespace platform
