#pragma once

#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>

#include "calls/SIPServerNode.h"

// The ordered list of SIP servers the session manager logs in to, one at a time: which is in use,
// which comes next after a failed registration, and where a new list comes from (the server list
// endpoint and every successful web login). The list survives restarts in a cache file and falls back
// to built-in servers. Any thread: the list and its index are kept under one lock.
class SIPServerListManager
{
public:
    // Codes handed to the completion of getSipServerList.
    enum FetchCode { kFetchFailed = -1, kNoList = 0, kListTaken = 1 };

    static SIPServerListManager *sharedInstance();
    // Drops the instance (application end); the next sharedInstance() starts afresh.
    static void releaseInstance();
    // Routes the server list of every successful web login to this manager.
    static void installWebLoginHook();

    // next false: the server in use; true: advance to the next one. Null when there is none.
    QString getSIPServer(bool next);
    void setServerIndexToDefault();
    // Fetches the list anew on a worker thread; the completion runs on the main thread.
    void getSipServerList(const std::function<void(int code)> &completion);
    // Takes the "server" array of a reply. True only when the reply held at least one usable server;
    // otherwise the list in use, its index and its cache file stay as they were.
    bool parseJsonFromDic(const QVariantMap &reply);
    bool parserJsonStr(const QString &text);
    void addImServerToList(const QString &host, int port, bool needDecode);
    void removeAllImServer();

    QList<SIPServerNode> serverList() const;
    int currentServerIndex() const;
    QStringList remainingBuiltinHosts() const;

    static QString sipServerDir();
    static QList<SIPServerNode> readSipServerFromFile();
    static bool writeSipServerToFile(const QList<SIPServerNode> &servers);

    static const QStringList &builtinHosts();
    static const QStringList &builtinAddresses();
    static constexpr int kDefaultPort = 5066;
    // Most servers one reply may bring; the rest are ignored.
    static constexpr int kMaxServers = 64;

private:
    SIPServerListManager();
    void addDefaultSIPServer();

    mutable QMutex m_lock;
    QStringList m_sipHostList;
    QList<SIPServerNode> m_sipServerList;
    int m_currentServerIndex = 0;
};
