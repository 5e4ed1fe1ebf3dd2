/*
 * Converts a server entry to and from the cache file's map; decoding refuses the whole entry
 * unless the host is a non-empty string and the port converts to an integer.
 */
#include "calls/SIPServerNode.h"

QVariantMap SIPServerNode::encode() const
{
    return {{QStringLiteral("host"), _host}, {QStringLiteral("port"), _port}};
}

std::optional<SIPServerNode> SIPServerNode::decode(const QVariant &value)
{
    const QVariantMap map = value.toMap();
    const QVariant host = map.value(QStringLiteral("host"));
    bool portOk = false;
    const int port = map.value(QStringLiteral("port")).toInt(&portOk);
    if (host.typeId() != QMetaType::QString || host.toString().isEmpty() || !portOk)
        return std::nullopt;
    return SIPServerNode(host.toString(), port);
}
