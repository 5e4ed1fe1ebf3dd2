#include "sip/SuaLogWriters.h"

#include <atomic>
#include <cstdio>

#include "sip/FileLog.h"

namespace {

std::atomic<bool> g_logToFile{false};
std::atomic<int> g_level{4};

} // namespace

void sua_log_set_options(bool logToFile, int stackLogLevel)
{
    g_logToFile = logToFile;
    g_level = stackLogLevel;
}

bool sua_log_to_file()
{
    return g_logToFile;
}

void sua_log_cb(int level, const char *data, int len)
{
    if (level > g_level || !data || len < 0)
        return;
    std::printf("%.*s", len, data);
    if (g_logToFile)
        FileLog::sharedInstance()->printLogMsg(data, len);
}

void sua_socket_log_writer(const char *text, int len)
{
    if (!g_logToFile || !text || len < 0)
        return;
    FileLog::sharedInstance1()->printLogMsg(text, len);
}

void sua_socket_activity()
{
}
