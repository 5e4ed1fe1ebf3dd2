#pragma once

#include <QString>
#include <QVariantMap>

#include <optional>

// One SIP server: host name or address and TCP port.
class SIPServerNode
{
public:
    SIPServerNode() = default;
    SIPServerNode(const QString &host, int port) : _host(host), _port(port) {}

    QString host() const { return _host; }
    void setHost(const QString &host) { _host = host; }
    int port() const { return _port; }
    void setPort(int port) { _port = port; }
    // "host:port", the form handed to the session manager.
    QString text() const { return QStringLiteral("%1:%2").arg(_host).arg(_port); }

    // The cache file's form: {"host": text, "port": integer}.
    QVariantMap encode() const;
    static std::optional<SIPServerNode> decode(const QVariant &value);

    bool operator==(const SIPServerNode &other) const = default;

private:
    QString _host{QLatin1String("")};
    int _port = 0;
};
