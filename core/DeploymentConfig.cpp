#include "core/DeploymentConfig.h"

#include <QHash>
#include <QMutex>

#include "platform/Paths.h"
#include "platform/PropertyList.h"

namespace DeploymentConfig {

namespace {

const QHash<QString, QString> &defaults()
{
    static const QHash<QString, QString> values {
        { QStringLiteral("cipherKey"), QStringLiteral("qmvoxlinkeyrtwzb") },
        { QStringLiteral("webUrl"), QStringLiteral("http://127.0.0.1:18080") },
        { QStringLiteral("sipScrambleByte"), QStringLiteral("0x6B") },
        { QStringLiteral("serviceSipUser"), QStringLiteral("voxlin") },
    };
    return values;
}

QVariantMap loadOverrides()
{
    QString path = QString::fromLocal8Bit(qgetenv("VOXLIN_DEPLOYMENT_FILE"));
    if (path.isEmpty())
        path = platform::homeDir() + QStringLiteral("/deployment.json");
    return platform::PropertyList::read(path).value_or(QVariantMap());
}

} // namespace

QString value(const QString &name)
{
    // Read once per process: these values do not change while the app runs.
    static const QVariantMap overrides = loadOverrides();
    const QVariant v = overrides.value(name);
    if (v.isValid() && !v.toString().isEmpty())
        return v.toString();
    return defaults().value(name);
}

QString cipherKey()
{
    return value(QStringLiteral("cipherKey"));
}

QString defaultWebUrl()
{
    return value(QStringLiteral("webUrl"));
}

std::uint8_t sipScrambleByte()
{
    static const std::uint8_t byte = [] {
        bool ok = false;
        const uint parsed = value(QStringLiteral("sipScrambleByte")).toUInt(&ok, 0);
        return std::uint8_t(ok && parsed <= 0xFF ? parsed : 0x6B);
    }();
    return byte;
}

QString serviceSipUser()
{
    return value(QStringLiteral("serviceSipUser"));
}

} // namespace DeploymentConfig
