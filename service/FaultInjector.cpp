#include "service/FaultInjector.h"

void FaultInjector::add(const Rule &rule)
{
    std::lock_guard lock(m_mutex);
    m_rules.push_back(rule);
}

void FaultInjector::clear()
{
    std::lock_guard lock(m_mutex);
    m_rules.clear();
}

std::optional<FaultInjector::Rule> FaultInjector::take(const QString &listener, const QString &path)
{
    std::lock_guard lock(m_mutex);
    for (auto it = m_rules.begin(); it != m_rules.end(); ++it) {
        if ((!it->listener.isEmpty() && it->listener != listener) || (!it->path.isEmpty() && it->path != path))
            continue;
        const Rule rule = *it;
        if (it->count > 0 && --it->count == 0)
            m_rules.erase(it);
        return rule;
    }
    return std::nullopt;
}

std::optional<FaultInjector::Kind> FaultInjector::kindFromName(const QString &name)
{
    if (name == QLatin1String("489"))
        return Kind::TokenExpired;
    if (name == QLatin1String("500"))
        return Kind::ServerError;
    if (name == QLatin1String("malformed"))
        return Kind::MalformedJson;
    if (name == QLatin1String("slow"))
        return Kind::Slow;
    if (name == QLatin1String("late"))
        return Kind::Late;
    if (name == QLatin1String("101"))
        return Kind::UploadTokenExpired;
    if (name == QLatin1String("cut"))
        return Kind::CutDownload;
    if (name == QLatin1String("errno"))
        return Kind::Errno;
    if (name == QLatin1String("oversized"))
        return Kind::Oversized;
    if (name == QLatin1String("nocontent"))
        return Kind::EmptyContent;
    return std::nullopt;
}
