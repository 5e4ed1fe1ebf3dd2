/*
 * Lets the user choose a picture through a file dialog, reads it within size limits and hands it
 * to the callback, cut to a square when editing is allowed. A flag shared by the dialog's handlers
 * and the session hook keeps the callback from running twice. The static helpers crop a picture
 * and encode it as JPEG.
 */
#include "platform/gui/ImagePicker.h"

#include <QBuffer>
#include <QFileDialog>
#include <QFileInfo>
#include <QImageReader>
#include <QStandardPaths>
#include <QWidget>

#include "platform/SessionScope.h"

namespace platform {

namespace {

ImagePicker *g_imagePickerOverride = nullptr;

// The desktop's picker: the album is a file dialog; there is no camera.
class DesktopImagePicker : public ImagePicker
{
public:
    bool isSourceTypeAvailable(Source source) const override { return source == Source::PhotoLibrary; }

    void present(QWidget *host, Source source, bool allowsEditing, Picked picked) override
    {
        // Answered before present() returns, with the null image that also stands for a cancel.
        if (source != Source::PhotoLibrary) {
            picked(QImage());
            return;
        }
        auto *dialog = new QFileDialog(host ? host->window() : nullptr, QStringLiteral("从手机相册选择"),
            QStandardPaths::writableLocation(QStandardPaths::PicturesLocation),
            QStringLiteral("图片 (*.jpg *.jpeg *.png *.bmp *.gif *.webp)"));
        dialog->setFileMode(QFileDialog::ExistingFile);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        // Lets the finished handler tell a choice already reported from a cancel; each lambda
        // holds a share of the flag.
        auto done = std::make_shared<bool>(false);
        QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [=](const QString &path) {
            *done = true;
            const QImage image = readPicture(path);
            // An unreadable or oversized file arrives as a null image, which editedImage passes
            // through.
            picked(allowsEditing ? editedImage(image) : image);
        });
        QObject::connect(dialog, &QFileDialog::finished, dialog, [=](int) {
            if (!*done) {
                *done = true;
                picked(QImage());
            }
        });
        // A picture chosen for the signed-in account (a profile photo) is not asked for the next one.
        SessionScope::tie(dialog, [dialog, done] {
            *done = true;
            // reject() emits finished, but with the flag set picked is not called.
            dialog->reject();
        });
        dialog->open();
    }

private:
    // A bounded read: the file's size and the decoded size are capped, so a hostile file cannot take the
    // memory.
    static QImage readPicture(const QString &path)
    {
        if (QFileInfo(path).size() > kMaxFileBytes)
            return QImage();
        QImageReader reader(path);
        // Applies the orientation stored in the file, so a photo taken sideways comes out upright.
        reader.setAutoTransform(true);
        // In megabytes: at 4 bytes a pixel, about 8192 x 8192. A larger picture fails to read and
        // comes back null.
        reader.setAllocationLimit(256);
        return reader.read();
    }
};

} // namespace

ImagePicker *ImagePicker::instance()
{
    static DesktopImagePicker desktop;
    return g_imagePickerOverride ? g_imagePickerOverride : &desktop;
}

void ImagePicker::setInstance(ImagePicker *picker)
{
    g_imagePickerOverride = picker;
}

QImage ImagePicker::editedImage(const QImage &image)
{
    if (image.isNull())
        return image;
    const int side = qMin(image.width(), image.height());
    // A 1000 x 800 picture gives side 800, cut from x = 100, y = 0, and is then scaled to 640. A
    // 500 x 300 one stays at 300, as nothing is enlarged.
    QImage square = image.copy((image.width() - side) / 2, (image.height() - side) / 2, side, side);
    if (side > kEditedSide)
        square = square.scaled(kEditedSide, kEditedSide, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return square;
}

QByteArray ImagePicker::jpegData(const QImage &image, double quality)
{
    if (image.isNull())
        return QByteArray();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // JPEG has no alpha channel, hence RGB32. Quality 0.8 becomes 80, and 1.5 is capped at 100.
    image.convertToFormat(QImage::Format_RGB32)
        .save(&buffer, "JPEG", qBound(0, int(quality * 100 + 0.5), 100));
    return bytes;
}

} // namespace platform
