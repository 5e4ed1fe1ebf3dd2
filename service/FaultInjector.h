#pragma once

#include <QString>

#include <list>
#include <mutex>
#include <optional>

// Faults a test asks the service's web listeners to show: a status (489 token expired, 500), a reply
// that is not JSON, a slow reply, a late reply (answered when the request arrives, sent after the delay:
// what a client reads then may be older than a change it made meanwhile), an upload reply with "errno" 101 (token expired), or a resource
// download whose connection is cut after part of the body, a route's own reply with its "content"
// emptied, a reply refusing with a chosen "errno", or a well-formed reply too large for a client to
// read. Each rule applies to the next `count` matching requests.
class FaultInjector
{
public:
    enum class Kind {
        TokenExpired,
        ServerError,
        MalformedJson,
        Slow,
        Late,
        UploadTokenExpired,
        CutDownload,
        EmptyContent,
        Errno,
        Oversized,
    };

    struct Rule
    {
        Kind kind = Kind::ServerError;
        QString listener; // "main", "fallback", or empty for both
        QString path;     // empty for every path
        int count = 1;    // -1: every matching request
        int delayMs = 0;  // for Slow and Late; for TokenExpired, ServerError and Errno, how long the
                          // refusal is held (POST /control/release lets every held reply go)
        qint64 bytes = 0; // for CutDownload: body bytes sent before the cut; 0: half the body
                          // for Oversized: the reply's size (0: 2 MiB)
        int errnoCode = 0; // for Errno
        QString content = QStringLiteral("fault"); // for Errno: the refusal's text, empty for none
    };

    void add(const Rule &rule);
    void clear();
    // The fault for this request, consuming one use of its rule.
    std::optional<Rule> take(const QString &listener, const QString &path);

    static std::optional<Kind> kindFromName(const QString &name);

private:
    std::mutex m_mutex;
    std::list<Rule> m_rules;
};
