/*
 * Routes the SIP stack's log text to the console and the shared file loggers, gated by two atomics
 * that sua_log_set_options stores and the writers read on each call.
 */
#include "sip/SuaLogWriters.h"

#include <atomic>
#include <cstdio>

#include "sip/FileLog.h"

namespace {

std::atomic<bool> g_writersLogToFile{false};
std::atomic<int> g_writerLevel{4};

} // namespace

void sua_log_set_options(bool logToFile, int stackLogLevel)
{
    g_writersLogToFile = logToFile;
    g_writerLevel = stackLogLevel;
}

bool sua_log_to_file()
{
    return g_writersLogToFile;
}

void sua_log_cb(int level, const char *data, int len)
{
    if (level > g_writerLevel || !data || len < 0)
        return;
    // The precision caps the output at len bytes, so data needs no terminating zero.
    std::printf("%.*s", len, data);
    if (g_writersLogToFile)
        FileLog::sharedInstance()->printLogMsg(data, len);
}

void sua_socket_log_writer(const char *text, int len)
{
    if (!g_writersLogToFile || !text || len < 0)
        return;
    FileLog::sharedInstance1()->printLogMsg(text, len);
}

void sua_socket_activity()
{
}
