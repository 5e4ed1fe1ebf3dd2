/*
 * Appends redacted, time-stamped entries to one text file through a shared object that is created
 * on first use. The constructor opens the file, and the first message decides whether the old
 * content is dropped. A global mutex guards the creation and teardown of the object, and a second
 * one inside it guards the writing. A file that can't be opened turns logging off instead of
 * failing the caller.
 */
#include "core/MyLog.h"

#include <QDateTime>
#include <QFileInfo>
#include <QRegularExpression>

#include <memory>

#include "core/CommonHelpers.h"
#include "platform/Paths.h"

namespace {
QMutex g_logInstanceMutex;
std::unique_ptr<MyLog> g_log;
} // namespace

MyLog *MyLog::sharedInstance()
{
    QMutexLocker lock(&g_logInstanceMutex);
    if (!g_log)
        g_log.reset(new MyLog);
    return g_log.get();
}

void MyLog::resetForTesting()
{
    QMutexLocker lock(&g_logInstanceMutex);
    g_log.reset();
}

MyLog::MyLog()
{
    myInit();
}

MyLog::~MyLog()
{
    if (m_file)
        std::fclose(m_file);
}

void MyLog::myInit()
{
    m_path = platform::cachesDir() + QStringLiteral("/MyLog_iOS.txt");
    m_file = std::fopen(QFile::encodeName(m_path).constData(), "ab+");
    if (!m_file)
        fputs("打开文件失败\n", stderr);
}

void MyLog::printLogMsg(const QString &message)
{
    // QMutex is not recursive, so nothing called while this lock is held may log through the same
    // object: it would wait for itself.
    QMutexLocker lock(&m_lock);
    if (!m_file)
        return;
    // Checked once per object, at its first message, so a long run may still grow the file past
    // the limit. 2000001 bytes restart the file, 2000000 do not.
    if (!m_sizeChecked) {
        m_sizeChecked = true;
        const QFileInfo info(m_path);
        if (info.exists() && info.size() > kRestartSize) {
            std::fclose(m_file);
            std::remove(QFile::encodeName(m_path).constData());
            m_file = std::fopen(QFile::encodeName(m_path).constData(), "ab+");
            if (!m_file) {
                fputs("打开文件失败\n", stderr);
                return;
            }
        }
    }
    const QDateTime now = QDateTime::currentDateTime();
    const QDate d = now.date();
    const QTime t = now.time();
    const QString header = QStringLiteral("[%1 %2] ").arg(user_agent_string(),
                                                          is_wifi_up() ? QStringLiteral("WIFI") : QStringLiteral("2G/3G"))
        + QString::asprintf("%02d-%02d-%02d %02d:%02d:%02d\n", d.year(), d.month(), d.day(), t.hour(), t.minute(),
                            t.second());
    const QByteArray separator = QByteArray("\n") + QByteArray(126, '=') + QByteArray("\n");
    const QByteArray entry = separator + (header + redact_secrets(message)).toUtf8();
    std::fwrite(entry.constData(), 1, size_t(entry.size()), m_file);
    std::fflush(m_file);
}

QString redact_secrets(const QString &text)
{
    // key=value in queries and forms, "key":"value" in JSON, and "Header: value" lines.
    static const QRegularExpression pairs(
        QStringLiteral("((?:passwd|password|pwd|newpwd|token|X-API-TOKEN|Authorization|Proxy-Authorization)"
                       "(?:\"?\\s*[:=]\\s*\"?))([^&\"\\r\\n]+)"),
        QRegularExpression::CaseInsensitiveOption);
    QString out = text;
    // Key and separator stay and the value goes: "pwd=abc&x=1" becomes "pwd=***&x=1".
    out.replace(pairs, QStringLiteral("\\1***"));
    return out;
}
