#pragma once

#include <QMutex>
#include <QString>
#include <QVariantMap>

#include <cstdio>

// A small locked file logger in the documents folder, behind the SIP stack's log files:
// "SuaLog_detail.txt" (the stack's log), "SuaLog_socketIO.txt" (the socket log) and
// "SuaLog_record.snd" (raw bytes). Nothing is opened until an instance is first used.
class FileLog
{
public:
    static FileLog *sharedInstance();
    static FileLog *sharedInstance1();
    static FileLog *sharedInstance2();
    // Lets go of the shared instances (tests, where each test has its own documents folder): each opens
    // again in the then current folder when next asked for.
    static void resetSharedForTesting();

    FileLog() = default;
    ~FileLog();
    FileLog(const FileLog &) = delete;
    FileLog &operator=(const FileLog &) = delete;

    // Opens documents/fileName for appending; a file that cannot be opened leaves the logger silent.
    void myInit(const char *fileName);
    // The same, emptying the file first.
    void myInitForWb(const char *fileName);

    // One entry: a line break, the local time stamp "YYYY-MM-DD HH:MM:SS", a tab, the text.
    void printLogMsg(const QString &text);
    void printLogMsg(const char *text, int len);
    void writeBinaryData(const void *bytes, int length);

    void writeLogInfoToDocument(const QVariantMap &info);
    QVariantMap getLogInfoFromDocument();

    bool isOpen() const { return m_messageFile != nullptr; }

private:
    void open(const char *fileName, const char *mode);
    void close();

    QMutex m_logLock;
    std::FILE *m_messageFile = nullptr;
};
