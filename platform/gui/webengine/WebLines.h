// The line protocol between the app and its page helper (voxlin-web): one JSON object per line, both ways,
// each line bounded. Header-only and Qt Core only, since both the app and the helper use it and the
// helper links no project library.
#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <functional>
#include <utility>

namespace platform::weblines {

// The longest line either side sends or takes, newline excluded. A page's text is the largest thing that
// travels; a longer one is cut to fit (see fitText).
inline constexpr qsizetype kMaxLineBytes = 4 * 1024 * 1024;

// The line of a message, newline included; empty when it would exceed the bound (the caller says why).
inline QByteArray encode(const QJsonObject &message)
{
    QByteArray line = QJsonDocument(message).toJson(QJsonDocument::Compact);
    if (line.size() > kMaxLineBytes)
        return {};
    line.append('\n');
    return line;
}

// A page's text cut so that its message fits in a line: the text is the only field of any size, and no
// character takes more than six bytes escaped.
inline QString fitText(const QString &text)
{
    constexpr qsizetype kRoom = kMaxLineBytes / 6 - 1024;
    return text.size() <= kRoom ? text : text.left(kRoom);
}

// Splits what arrives into lines and hands on each that holds a JSON object. A line past the bound is
// dropped whole, as is one that is not a JSON object; `dropped` hears why, once per line.
class LineReader
{
public:
    using Handler = std::function<void(const QJsonObject &message)>;
    using Dropped = std::function<void(const QString &why)>;

    LineReader(Handler handler, Dropped dropped)
        : m_handler(std::move(handler))
        , m_dropped(std::move(dropped))
    {
    }

    void feed(const QByteArray &data)
    {
        qsizetype from = 0;
        while (from < data.size()) {
            const qsizetype newline = data.indexOf('\n', from);
            const qsizetype end = newline < 0 ? data.size() : newline;
            append(data.constData() + from, end - from);
            if (newline < 0)
                return;
            endLine();
            from = newline + 1;
        }
    }

    // Bytes held of a line not yet ended (never more than the bound).
    qsizetype pending() const { return m_line.size(); }

private:
    void append(const char *bytes, qsizetype size)
    {
        if (m_overlong)
            return;
        if (m_line.size() + size > kMaxLineBytes) {
            m_overlong = true;
            m_line.clear();
            m_line.squeeze();
            return;
        }
        m_line.append(bytes, size);
    }

    void endLine()
    {
        if (m_overlong) {
            m_overlong = false;
            m_dropped(QStringLiteral("a line longer than %1 bytes").arg(kMaxLineBytes));
            return;
        }
        const QByteArray line = std::exchange(m_line, QByteArray());
        if (line.trimmed().isEmpty())
            return;
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(line, &error);
        if (error.error != QJsonParseError::NoError || !document.isObject()) {
            m_dropped(QStringLiteral("a line that is not a JSON object (%1 bytes)").arg(line.size()));
            return;
        }
        m_handler(document.object());
    }

    Handler m_handler;
    Dropped m_dropped;
    QByteArray m_line;
    bool m_overlong = false;
};

} // namespace platform::weblines
