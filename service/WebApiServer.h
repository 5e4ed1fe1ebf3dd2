#pragma once

#include <QJsonArray>
#include <QList>
#include <QString>
#include <QTemporaryDir>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "core/WebApiEndpoints.h"
#include "service/ApiRequest.h"
#include "service/FaultInjector.h"
#include "service/GroupStore.h"
#include "service/ServiceDatabase.h"
#include "service/ServiceFiles.h"
#include "service/WebApiRoutes.h"

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

// The service's web side: the web API on a main and a fallback listener (the fallback host the
// configuration document announces), resource downloads with byte ranges ("/resource/<name>") and
// uploaded avatars ("/avatar/<name>") on both, and a control listener for tests and scripts that
// injects faults and reports what the web listeners received. Every listener binds to loopback.
class WebApiServer
{
public:
    struct Options
    {
        QString stateDir; // empty: state in memory, files in a temporary folder
        int httpPort = 0; // 0: an ephemeral port
        int fallbackPort = 0;
        int controlPort = 0;
        QList<WebApiRoutes::SipServer> sipServers; // announced by the server lists
        // Seconds a free call must last before the app shows what it saved ("holdingtime").
        int holdingTime = WebApiRoutes::kDefaultHoldingTime;
        // More test controls on the control listener (the SIP side's).
        std::function<void(httplib::Server &)> extraControlRoutes;
        // Where a sent SMS code is told ("短信验证码 <number>: <code>"): no text message leaves this
        // service, so its output is how a user learns the code.
        std::function<void(const QString &line)> smsLog;
        // Runs once the stores are open and before any request is served: what an earlier run left
        // behind that must never be served (the running calls of rooms that went with it) goes here.
        std::function<void()> storesOpen;
    };

    WebApiServer();
    ~WebApiServer();
    WebApiServer(const WebApiServer &) = delete;
    WebApiServer &operator=(const WebApiServer &) = delete;

    bool start(const Options &options);
    void stop();

    int httpPort() const { return m_ports[0]; }
    int fallbackPort() const { return m_ports[1]; }
    int controlPort() const { return m_ports[2]; }
    QString baseUrl() const;
    QString fallbackUrl() const;
    QString controlUrl() const;

    FaultInjector &faults() { return m_faults; }
    ServiceDatabase &database() { return m_db; }
    GroupStore &groups() { return m_groups; }
    const ServiceFiles &files() const { return m_files; }
    // What the web listeners received, oldest first.
    QList<ApiRequest> received() const;
    void clearReceived();
    // Slow replies being held back go out now (a test releases them once it has done what it needed
    // to do meanwhile, instead of betting on the delay): every one whose request is in received(),
    // including one whose handler has not begun to wait yet.
    void releaseSlowReplies();
    void setSipServers(const QList<WebApiRoutes::SipServer> &servers);
    void setHoldingTime(int seconds);
    void setSipSide(const WebApiRoutes::SipSide &side);
    void setUpgradeOffer(int upgrade, const QString &downloadUrl, const QString &content);
    void setNewResources(int newMusic, int newTheme);
    void setHostilePacksListed(bool listed);
    // Whether a user has a live SIP binding, for the friend lists' "online".
    void setOnlineLookup(std::function<bool(const QString &userId)> lookup);

    static constexpr int kMaxRecorded = 1000;
    // Every request's body, a contact upload's included (the app sends a large book in parts within it).
    static constexpr size_t kMaxBodyBytes = kMaxMatchFriendsBodyBytes;

private:
    void installWebRoutes(httplib::Server &server, const QString &listener);
    void installControlRoutes(httplib::Server &server, const Options &options);
    ApiReply serve(const ApiRequest &request);
    void serveFile(
        const httplib::Request &req, httplib::Response &res, const QString &listener, const QString &path);
    // Records the request; answers the count of releases so far, which its slow reply waits past.
    std::uint64_t record(const ApiRequest &request);
    bool waitUnlessStopping(int ms, std::uint64_t releasesAtArrival);

    ServiceDatabase m_db;
    GroupStore m_groups;
    ServiceFiles m_files;
    std::unique_ptr<QTemporaryDir> m_scratch; // the files' folder when there is no state folder
    WebApiRoutes m_routes;
    FaultInjector m_faults;
    std::mutex m_routesMutex;
    mutable std::mutex m_recordMutex;
    QList<ApiRequest> m_received;
    std::vector<std::unique_ptr<httplib::Server>> m_servers;
    std::vector<std::thread> m_threads;
    int m_ports[3] = { 0, 0, 0 };
    std::atomic<bool> m_stopping { false };
    std::mutex m_stopMutex;
    std::condition_variable m_stopCv;
    std::uint64_t m_releases = 0; // guarded by m_stopMutex
};

QJsonArray requests_to_json(const QList<ApiRequest> &requests);
