/*
 * Writes time-stamped text or raw bytes to files in the documents folder. Three shared logs are
 * created and opened on first use and then kept, so callers may hold their pointers. Each log's
 * own lock covers opening, closing and writing, and a null file handle turns writes into no-ops. A
 * separate pair of methods saves and loads a map of log information as a property list, without
 * using the log file.
 */
#include "sip/FileLog.h"


#include <atomic>
#include <cstdio>
#include <ctime>
#include <vector>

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

struct SharedLog
{
    const char *fileName;
    bool truncate;
    std::atomic<FileLog *> instance { nullptr };
};

// Only the last file is emptied when it is opened; the first two are appended to.
SharedLog g_sharedLogs[] = {
    { "SuaLog_detail.txt", false },
    { "SuaLog_socketIO.txt", false },
    { "SuaLog_record.snd", true },
};
QMutex g_sharedLogsLock;
// Shared instances a reset let go of, closed: a stack thread may still hold one.
std::vector<FileLog *> g_retiredLogs;

FileLog *sharedLog(SharedLog &shared)
{
    // The usual case takes no lock. The second check, under the lock, keeps two threads that both
    // found null from each creating a log.
    if (FileLog *made = shared.instance.load())
        return made;
    QMutexLocker lock(&g_sharedLogsLock);
    if (!shared.instance.load())
        shared.instance = makeInstance(shared.fileName, shared.truncate);
    return shared.instance.load();
}

} // namespace

// Each instance lives for the process: the stack's threads may log until the very end.
FileLog *FileLog::sharedInstance()
{
    return sharedLog(g_sharedLogs[0]);
}

FileLog *FileLog::sharedInstance1()
{
    return sharedLog(g_sharedLogs[1]);
}

FileLog *FileLog::sharedInstance2()
{
    return sharedLog(g_sharedLogs[2]);
}

void FileLog::resetSharedForTesting()
{
    QMutexLocker lock(&g_sharedLogsLock);
    for (SharedLog &shared : g_sharedLogs) {
        // Emptying the slot makes the next request create and open a new log. The old one is
        // closed but not deleted, so a late write through it does nothing.
        if (FileLog *old = shared.instance.exchange(nullptr)) {
            old->close();
            g_retiredLogs.push_back(old);
        }
    }
}

FileLog::~FileLog()
{
    close();
}

void FileLog::close()
{
    QMutexLocker lock(&m_logLock);
    if (m_messageFile)
        std::fclose(m_messageFile);
    // Null is what the write methods test, and it keeps a second close from closing the file
    // twice.
    m_messageFile = nullptr;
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
    // The handle stays null after a failed open, so later writes are dropped silently.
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
    // The length is in UTF-8 bytes, not characters: "é" counts as 2.
    printLogMsg(bytes.constData(), int(bytes.size()));
}

void FileLog::printLogMsg(const char *text, int len)
{
    QMutexLocker lock(&m_logLock);
    // An empty text passes and writes a bare time stamp, whereas writeBinaryData skips length 0.
    if (!m_messageFile || !text || len < 0)
        return;
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // The line break comes first, so an entry's line ends only when the next entry starts. tm_year
    // counts from 1900 and tm_mon from 0, hence the additions.
    std::fprintf(m_messageFile, "\n%02d-%02d-%02d %02d:%02d:%02d\t", local.tm_year + 1900, local.tm_mon + 1,
                 local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    std::fwrite(text, 1, std::size_t(len), m_messageFile);
    // Hands each entry to the system at once, so it survives a crash of the process.
    std::fflush(m_messageFile);
}

void FileLog::writeBinaryData(const void *bytes, int length)
{
    QMutexLocker lock(&m_logLock);
    if (!m_messageFile || !bytes || length <= 0)
        return;
    // Not flushed here: the bytes may sit in the C library's buffer until it fills or the file is
    // closed.
    std::fwrite(bytes, 1, std::size_t(length), m_messageFile);
}

void FileLog::writeLogInfoToDocument(const QVariantMap &info)
{
    platform::PropertyList::write(documentsPath("demoSuaLog_Info"), info);
}

QVariantMap FileLog::getLogInfoFromDocument()
{
    // An empty map stands for a failed read, so callers cannot tell it from saved but empty
    // information.
    return platform::PropertyList::read(documentsPath("demoSuaLog_Info")).value_or(QVariantMap());
}
