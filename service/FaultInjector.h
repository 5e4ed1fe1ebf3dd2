#pragma once

#include <QString>

#include <list>
#include <mutex>
#include <optional>

// Faults a test asks the service's web listeners to show: a status (489 token expired, 500), a reply
// that is not JSON, or a slow reply. Each rule applies to the next `count` matching requests.
class FaultInjector
{
public:
    enum class Kind { TokenExpired, ServerError, MalformedJson, Slow };

    struct Rule
    {
        Kind kind = Kind::ServerError;
        QString listener; // "main", "fallback", or empty for both
        QString path;     // empty for every path
        int count = 1;    // -1: every matching request
        int delayMs = 0;  // for Slow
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
