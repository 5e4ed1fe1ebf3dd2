/*
 * Collects form fields on the caller's side and encodes them as one multipart body when the
 * request runs. The add methods only append to m_values and m_parts; prepareBody() then loads the
 * files, picks a boundary and writes the text values followed by the data and file parts. Each of
 * the two lists keeps its own order, but a value added after a file still goes out before it.
 */
#include "core/FormDataRequest.h"

#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QRandomGenerator>

namespace {

// A name or file name inside a quoted header parameter: quotes and line breaks would end the
// parameter or the header, so they travel percent-encoded as browsers send them.
QByteArray quotedParameter(const QString &text)
{
    // For example, the name a"b is sent as "a%22b" inside its quotes.
    QByteArray bytes = text.toUtf8();
    bytes.replace('"', "%22").replace('\r', "%0D").replace('\n', "%0A");
    return '"' + bytes + '"';
}

QByteArray randomBoundary()
{
    return "----VoxlinFormBoundary" + QByteArray::number(QRandomGenerator::global()->generate64(), 16);
}

} // namespace

FormDataRequest::FormDataRequest(const QString &url)
    : HttpRequest(url)
{
    setRequestMethod("POST");
}

void FormDataRequest::addPostValue(const QString &value, const QString &key)
{
    m_values.append({ key, value });
}

void FormDataRequest::addData(const QByteArray &data, const QString &key)
{
    addData(data, QStringLiteral("file"), QString(), key);
}

void FormDataRequest::addData(
    const QByteArray &data, const QString &fileName, const QString &contentType, const QString &key)
{
    m_parts.append({ key, data, fileName, contentType, QString() });
}

void FormDataRequest::addFile(const QString &path, const QString &key)
{
    // Matching by extension alone leaves the file unopened, so this stays cheap on the caller's
    // thread. An unknown extension gives "application/octet-stream".
    const QString type = QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchExtension).name();
    m_parts.append({ key, QByteArray(), QFileInfo(path).fileName(), type, path });
}

// Copies setting by setting, so a setting added later has to be added here too or a resend loses
// it. File parts are copied as paths, and the new request reads the files again.
std::shared_ptr<FormDataRequest> FormDataRequest::copyWithoutHeaders() const
{
    auto copy = std::make_shared<FormDataRequest>(url());
    copy->setRequestMethod(requestMethod());
    copy->setUserInfo(userInfo());
    copy->setTag(tag());
    copy->setTimeOutMs(timeOutMs());
    copy->setUserAgentString(userAgentString());
    copy->setDelegate(delegate());
    copy->setDownloadProgressDelegate(downloadProgressDelegate());
    copy->m_values = m_values;
    copy->m_parts = m_parts;
    return copy;
}

bool FormDataRequest::prepareBody(QByteArray *body, QByteArray *contentType)
{
    // Works on a copy so that file contents do not stay in m_parts after the body is built.
    QList<Part> parts = m_parts;
    for (Part &part : parts) {
        if (part.path.isEmpty())
            continue;
        QFile file(part.path);
        // The size is checked before reading, so an oversized file is never loaded; exactly 16 MiB
        // still passes. One unreadable file fails the whole request, and both outputs stay
        // untouched.
        if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxFileBytes)
            return false;
        part.data = file.readAll();
    }
    // The boundary must not occur inside any field.
    QByteArray boundary = randomBoundary();
    // Runs after the files are loaded, since their bytes must be searched as well. A hit draws a
    // new boundary and the search starts over.
    auto occurs = [&] {
        for (const Part &part : parts) {
            if (part.data.contains(boundary))
                return true;
        }
        for (const auto &[key, value] : m_values) {
            if (value.toUtf8().contains(boundary))
                return true;
        }
        return false;
    };
    while (occurs())
        boundary = randomBoundary();

    QByteArray out;
    for (const auto &[key, value] : m_values) {
        out += "--" + boundary + "\r\nContent-Disposition: form-data; name=" + quotedParameter(key)
            + "\r\n\r\n";
        out += value.toUtf8() + "\r\n";
    }
    for (const Part &part : parts) {
        QByteArray type = part.contentType.isEmpty() ? QByteArray("application/octet-stream")
                                                     : part.contentType.toLatin1();
        // Line breaks are removed because one would end this header and start another inside the
        // part.
        type.replace('\r', "").replace('\n', "");
        out += "--" + boundary + "\r\nContent-Disposition: form-data; name=" + quotedParameter(part.key)
            + "; filename=" + quotedParameter(part.fileName) + "\r\nContent-Type: " + type + "\r\n\r\n";
        out += part.data + "\r\n";
    }
    // The two trailing dashes mark the end of the form; without them a receiver would wait for
    // another part.
    out += "--" + boundary + "--\r\n";
    *body = out;
    *contentType = "multipart/form-data; boundary=" + boundary;
    return true;
}
