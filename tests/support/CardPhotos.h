#pragma once

// Cards with photos of every size, as phones and cameras write them, for the address-book tests.
#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QSize>

// A picture as a camera or a phone stores it: `size` pixels in `format`, padded after its end to `bytes`
// (a reader stops at the picture's end, as it does for the notes phones append there).
inline QByteArray pictureBytes(QSize size, const char *format, qsizetype bytes)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            line[x] = qRgb(x * 255 / size.width(), y * 255 / size.height(), (x ^ y) & 0xff);
    }
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    if (out.size() < bytes)
        out.append(QByteArray(bytes - out.size(), '\0'));
    return out;
}

// The card of a person with a photo, as each version writes it: the Base64 folded into lines of 76.
inline QByteArray cardWithPhoto(const QByteArray &version, const QByteArray &picture, const QByteArray &type)
{
    const QByteArray base64 = picture.toBase64();
    QByteArray header;
    if (version == "2.1")
        header = "PHOTO;" + type.toUpper() + ";ENCODING=BASE64:";
    else if (version == "3.0")
        header = "PHOTO;ENCODING=b;TYPE=" + type.toUpper() + ':';
    else
        header = "PHOTO:data:image/" + type + ";base64,";
    QByteArray text = "BEGIN:VCARD\r\nVERSION:" + version + "\r\nN:吴;十一;;;\r\nTEL;TYPE=CELL:13800000011\r\n";
    text += header + "\r\n";
    text.reserve(text.size() + base64.size() / 75 * 78 + 256);
    for (qsizetype at = 0; at < base64.size(); at += 75) {
        text += ' ';
        text += QByteArrayView(base64).sliced(at, qMin<qsizetype>(75, base64.size() - at));
        text += "\r\n";
    }
    if (version == "2.1")
        text += "\r\n"; // version 2.1 ends a Base64 value with an empty line
    return text + "NOTE:after the photo\r\nEND:VCARD\r\n";
}
