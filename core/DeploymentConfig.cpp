/*
 * Looks up named settings in three layers: values set in this process, then the overrides file,
 * then the built-in table. The named getters all go through value(), so a new setting needs a
 * table entry and a getter. Text settings are looked up again on each call, while the two scramble
 * bytes are kept from their first use, so an override of those must be set before that.
 */
#include "core/DeploymentConfig.h"

#include <QHash>
#include <QMutex>

#include "platform/Paths.h"
#include "platform/PropertyList.h"

namespace DeploymentConfig {

namespace {

const QHash<QString, QString> &defaults()
{
    static const QHash<QString, QString> values{
        {QStringLiteral("cipherKey"), QStringLiteral("qmvoxlinkeyrtwzb")},
        {QStringLiteral("sipScrambleByte"), QStringLiteral("0x6B")},
        {QStringLiteral("growUpScrambleByte"), QStringLiteral("0x5C")},
        {QStringLiteral("webUrl"), QStringLiteral("http://127.0.0.1:18081")},
        {QStringLiteral("webBaseUrl"), QStringLiteral("http://127.0.0.1:18080")},
        {QStringLiteral("configBaseUrl"), QStringLiteral("http://127.0.0.1:18080")},
        {QStringLiteral("loginSignKey"), QStringLiteral("vxLgn7Kq2mWz")},
        {QStringLiteral("regSendCodeKey"), QStringLiteral("rSc4nQe")},
        {QStringLiteral("verifyCodeKey"), QStringLiteral("vRf8pLmx")},
        {QStringLiteral("registerKey"), QStringLiteral("rEg3tYuW9")},
        {QStringLiteral("loginSendCodeKey"), QStringLiteral("lSc6hJkd")},
        {QStringLiteral("setPasswordKey"), QStringLiteral("sPw2dFgHj5N")},
        {QStringLiteral("serviceSipUser"), QStringLiteral("voxlin")},
    };
    return values;
}

// A file that yields no property list counts as an empty map, so the built-in values apply.
QVariantMap loadOverrides()
{
    QString path = QString::fromLocal8Bit(qgetenv("VOXLIN_DEPLOYMENT_FILE"));
    if (path.isEmpty())
        path = platform::homeDir() + QStringLiteral("/deployment.json");
    return platform::PropertyList::read(path).value_or(QVariantMap());
}

// Guards g_runtime, which setValue() may change while another thread is in value().
QMutex g_runtimeMutex;
QHash<QString, QString> g_runtime;

} // namespace

void setValue(const QString &name, const QString &value)
{
    QMutexLocker lock(&g_runtimeMutex);
    // Null and empty differ here: null removes the entry, while an empty text is stored and then
    // returned by value() as the setting.
    if (value.isNull())
        g_runtime.remove(name);
    else
        g_runtime.insert(name, value);
}

QString value(const QString &name)
{
    {
        // The inner scope releases the lock before the overrides file is read, so a slow read does
        // not hold up other callers.
        QMutexLocker lock(&g_runtimeMutex);
        const auto it = g_runtime.constFind(name);
        if (it != g_runtime.constEnd())
            return it.value();
    }
    // Read once per process: these values do not change while the app runs.
    static const QVariantMap overrides = loadOverrides();
    const QVariant v = overrides.value(name);
    // An empty entry in the file counts as absent and falls through to the built-in value, unlike
    // an empty value from setValue().
    if (v.isValid() && !v.toString().isEmpty())
        return v.toString();
    // A name found in no layer gives a null QString.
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

namespace {

std::uint8_t byteValue(const QString &name, std::uint8_t fallback)
{
    bool ok = false;
    // Base 0 takes the base from the prefix: "0x10" gives 16, "16" gives 16, and "010" is octal
    // and gives 8. Text that is no number, or a value above 255 such as "0x1FF" (511), gives the
    // fallback.
    const uint parsed = value(name).toUInt(&ok, 0);
    return std::uint8_t(ok && parsed <= 0xFF ? parsed : fallback);
}

} // namespace

std::uint8_t sipScrambleByte()
{
    static const std::uint8_t byte = byteValue(QStringLiteral("sipScrambleByte"), 0x6B);
    return byte;
}

std::uint8_t growUpScrambleByte()
{
    static const std::uint8_t byte = byteValue(QStringLiteral("growUpScrambleByte"), 0x5C);
    return byte;
}
QString webBaseUrl() { return value(QStringLiteral("webBaseUrl")); }
QString configBaseUrl() { return value(QStringLiteral("configBaseUrl")); }
QString loginSignKey() { return value(QStringLiteral("loginSignKey")); }
QString regSendCodeKey() { return value(QStringLiteral("regSendCodeKey")); }
QString verifyCodeKey() { return value(QStringLiteral("verifyCodeKey")); }
QString registerKey() { return value(QStringLiteral("registerKey")); }
QString loginSendCodeKey() { return value(QStringLiteral("loginSendCodeKey")); }
QString setPasswordKey() { return value(QStringLiteral("setPasswordKey")); }

QString serviceSipUser()
{
    return value(QStringLiteral("serviceSipUser"));
}

} // namespace DeploymentConfig
