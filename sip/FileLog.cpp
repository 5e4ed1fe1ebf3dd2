#include "sip/FileLog.h"


#include <cstdio>
#include <ctime>

#include "platform/Paths.h"
#include "platform/PropertyList.h"

namespace {

QString documentsPath(const char *fileName)
{
    return platform::documentsDir() + u'/' + QString::fromUtf8(fileName);
}

FileLog *makeInstance(const char *fileName, bool truncate)
{
    auto *log = new FileLog;
    if (truncate)
        log->myInitForWb(fileName);
    else
        log->myInit(fileName);
    return log;
}

} // namespace

// Each instance lives for the process: the stack's threads may log until the very end.
FileLog *FileLog::sharedInstance()
{
    static FileLog *instance = makeInstance("SuaLog_detail.txt", false);
    return instance;
}

FileLog *FileLog::sharedInstance1()
{
    static FileLog *instance = makeInstance("SuaLog_socketIO.txt", false);
    return instance;
}

FileLog *FileLog::sharedInstance2()
{
    static FileLog *instance = makeInstance("SuaLog_record.snd", true);
    return instance;
}

FileLog::~FileLog()
{
    if (m_messageFile)
        std::fclose(m_messageFile);
}

void FileLog::open(const char *fileName, const char *mode)
{
    QMutexLocker lock(&m_logLock);
    if (m_messageFile) {
        std::fclose(m_messageFile);
        m_messageFile = nullptr;
    }
    const QByteArray path = documentsPath(fileName).toLocal8Bit();
    m_messageFile = std::fopen(path.constData(), mode);
    if (!m_messageFile)
        std::printf("打开文件失败\n");
}

void FileLog::myInit(const char *fileName)
{
    open(fileName, "ab+");
}

void FileLog::myInitForWb(const char *fileName)
{
    open(fileName, "wb");
}

void FileLog::printLogMsg(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    printLogMsg(bytes.constData(), int(bytes.size()));
}

void FileLog::printLogMsg(const char *text, int len)
{
    QMutexLocker lock(&m_logLock);
    if (!m_messageFile || !text || len < 0)
        return;
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::fprintf(m_messageFile, "\n%02d-%02d-%02d %02d:%02d:%02d\t", local.tm_year + 1900, local.tm_mon + 1,
                 local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    std::fwrite(text, 1, std::size_t(len), m_messageFile);
    std::fflush(m_messageFile);
}

void FileLog::writeBinaryData(const void *bytes, int length)
{
    QMutexLocker lock(&m_logLock);
    if (!m_messageFile || !bytes || length <= 0)
        return;
    std::fwrite(bytes, 1, std::size_t(length), m_messageFile);
}

void FileLog::writeLogInfoToDocument(const QVariantMap &info)
{
    platform::PropertyList::write(documentsPath("demoSuaLog_Info"), info);
}

QVariantMap FileLog::getLogInfoFromDocument()
{
    return platform::PropertyList::read(documentsPath("demoSuaLog_Info")).value_or(QVariantMap());
}
