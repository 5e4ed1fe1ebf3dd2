#pragma once

// The writers that put the SIP stack's logs into files when the user agent is configured to log to
// file: the stack's log callback and the socket-log writer the socket layer's hook calls.

// Set by the user agent's configuration; logging to file is off by default.
void sua_log_set_options(bool logToFile, int stackLogLevel);
bool sua_log_to_file();

// The stack's log callback: lines up to the configured level go to the console and to
// "SuaLog_detail.txt".
void sua_log_cb(int level, const char *data, int len);
// The socket layer's log hook: appends the text to "SuaLog_socketIO.txt" while logging to file is on.
void sua_socket_log_writer(const char *text, int len);
// The socket layer's activity hook: nothing to do.
void sua_socket_activity();
