/*
 * Runs three HTTP servers on loopback: two answer the web API and file downloads alike, the third
 * steers them for tests. A web request becomes an ApiRequest, is recorded, may draw a fault, and
 * then goes to m_routes or to a file on disk. start() opens the stores, binds the ports, tells the
 * routes their URLs and then launches one thread per server; stop() wakes held replies before it
 * joins those threads. Handlers run on the HTTP library's own threads, so m_routesMutex guards the
 * routes, m_recordMutex the recorded requests, and m_stopMutex with m_stopCv the held replies.
 */
#include "service/WebApiServer.h"

#include "core/WebApiEndpoints.h"
#include "service/GroupRoutes.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeDatabase>

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace {

const char *const kLoopback = "127.0.0.1";
const char *const kJson = "application/json; charset=utf-8";

// Passes the length along, so a NUL byte inside the data doesn't end the text early. Bytes that
// are not valid UTF-8 come out as replacement characters.
QString qs(const std::string &s)
{
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

// Copies what the routes need out of the library's request, so nothing behind serve() depends on
// httplib. The listener name is stored too, because fault rules and the recorded requests tell the
// two web listeners apart by it.
ApiRequest toApiRequest(const httplib::Request &req, const QString &listener)
{
    ApiRequest r;
    r.listener = listener;
    r.method = qs(req.method);
    r.path = qs(req.path);
    for (const auto &[name, value] : req.params)
        r.params.insert(qs(name), qs(value));
    // A multipart form: text parts are form values like any other, file parts travel as files.
    for (const auto &[name, part] : req.files) {
        if (part.filename.empty())
            r.params.insert(qs(name), qs(part.content));
        else
            r.files.append({ qs(name), qs(part.filename), qs(part.content_type),
                QByteArray(part.content.data(), qsizetype(part.content.size())) });
    }
    r.range = qs(req.get_header_value("Range"));
    r.cookie = qs(req.get_header_value("Cookie"));
    r.host = qs(req.get_header_value("Host"));
    r.body = QByteArray(req.body.data(), qsizetype(req.body.size()));
    r.userAgent = qs(req.get_header_value("User-Agent"));
    r.apiToken = qs(req.get_header_value("X-API-TOKEN"));
    r.apiUserId = qs(req.get_header_value("X-API-USERID"));
    // The query is taken from the target because that still holds it as sent, with its percent
    // escapes: "/a?x=%20" gives "x=%20". With no '?' the query stays a null string.
    const auto mark = req.target.find('?');
    r.rawQuery = mark == std::string::npos ? QString() : qs(req.target.substr(mark + 1));
    return r;
}

// "a=b&c=d" as the HTTP library reads a form: "+" is a blank, then percent escapes.
std::vector<std::pair<std::string, std::string>> parseUrlEncodedForm(const std::string &body)
{
    // The order matters: blanks first, escapes second. "a%2Bb+c" becomes "a%2Bb c" and then "a+b
    // c"; the other way round the escaped plus would turn into a blank as well.
    auto decode = [](std::string text) {
        std::replace(text.begin(), text.end(), '+', ' ');
        return QByteArray::fromPercentEncoding(QByteArray::fromStdString(text)).toStdString();
    };
    std::vector<std::pair<std::string, std::string>> fields;
    size_t start = 0;
    // Splits before decoding, so an escaped '&' or '=' stays part of its value. For "a=b&c=d" (7
    // bytes) the fields run from 0 to 3 and from 4 to 7; start then becomes 8 and the loop ends.
    // Empty fields, as after a trailing '&', are skipped.
    while (start <= body.size()) {
        const size_t end = std::min(body.find('&', start), body.size());
        const std::string field = body.substr(start, end - start);
        if (!field.empty()) {
            // The first '=' divides the field, so "k=a=b" gives "k" and "a=b". Without one the
            // whole field is the name: substr(0, npos) takes all of it, and the value is empty.
            const size_t eq = field.find('=');
            fields.emplace_back(decode(field.substr(0, eq)),
                eq == std::string::npos ? std::string() : decode(field.substr(eq + 1)));
        }
        start = end + 1;
    }
    return fields;
}

// Copies status, headers and body into the library's response. A reply that names no content type
// goes out as JSON, so the brief { status, body } replies below need not give one.
void sendReply(httplib::Response &res, const ApiReply &reply)
{
    res.status = reply.status;
    for (const auto &[name, value] : reply.headers)
        res.set_header(name.toStdString(), value.toStdString());
    res.set_content(reply.body.toStdString(), reply.contentType.isEmpty() ? kJson : reply.contentType.constData());
}

// A body past the bound (413, with the "errno" the app reads) or cut short by its sender (400): never
// served.
void refuseBody(httplib::Response &res, bool tooLarge)
{
    if (tooLarge)
        sendReply(res, { 413, api_reply_json(kErrnoBodyTooLarge, QStringLiteral("上传的数据过大")) });
    else
        sendReply(res, { 400, api_reply_json(400, QStringLiteral("数据不完整")) });
}

} // namespace

// The token itself is left out and shown as "hasToken" alone, so a dump of the requests doesn't
// carry it. Uploaded files, cookie, host and range are not listed either, and body bytes that
// aren't UTF-8 show as replacement characters.
QJsonArray requests_to_json(const QList<ApiRequest> &requests)
{
    QJsonArray list;
    for (const ApiRequest &r : requests) {
        QJsonObject params;
        for (auto it = r.params.begin(); it != r.params.end(); ++it)
            params.insert(it.key(), it.value());
        list.append(
            QJsonObject { { QStringLiteral("listener"), r.listener }, { QStringLiteral("method"), r.method },
                { QStringLiteral("path"), r.path }, { QStringLiteral("query"), r.rawQuery },
                { QStringLiteral("params"), params }, { QStringLiteral("body"), QString::fromUtf8(r.body) },
                { QStringLiteral("userAgent"), r.userAgent }, { QStringLiteral("userId"), r.apiUserId },
                { QStringLiteral("hasToken"), !r.apiToken.isEmpty() } });
    }
    return list;
}

// m_routes is built on m_db, so m_db must stay declared before it in the class: members are
// constructed in order of declaration and destroyed in reverse.
WebApiServer::WebApiServer()
    : m_routes(m_db)
{
}

// The threads must be joined before the members go: destroying a joinable std::thread ends the
// program, and handlers still running use the stores and the routes.
WebApiServer::~WebApiServer()
{
    stop();
}

// Meaningful once start() has bound the listeners; until then the port in it is 0. The same holds
// for the two URLs below.
QString WebApiServer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(httpPort());
}

QString WebApiServer::fallbackUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(fallbackPort());
}

QString WebApiServer::controlUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(controlPort());
}

// Each step relies on the ones before: the stores open first, then storesOpen tidies them, then
// the ports are bound, and the threads that serve requests start last. False means that a folder,
// a store, a port or a listener loop failed.
bool WebApiServer::start(const Options &options)
{
    QString dbPath = QStringLiteral(":memory:");
    if (!options.stateDir.isEmpty()) {
        if (!QDir().mkpath(options.stateDir))
            return false;
        dbPath = options.stateDir + QStringLiteral("/service.sqlite");
    }
    if (!m_db.open(dbPath))
        return false;
    if (!m_groups.open(options.stateDir.isEmpty() ? QStringLiteral(":memory:")
                                                  : options.stateDir + QStringLiteral("/groups.sqlite")))
        return false;
    {
        std::lock_guard lock(m_routesMutex);
        GroupRoutes::install(m_routes, m_db, m_groups);
    }
    // Without a state folder this first value is replaced by the temporary folder's path.
    // m_scratch is a member because QTemporaryDir by default deletes its folder when destroyed,
    // and the files are needed as long as the server runs.
    QString filesRoot = options.stateDir + QStringLiteral("/files");
    if (options.stateDir.isEmpty()) {
        m_scratch = std::make_unique<QTemporaryDir>();
        filesRoot = m_scratch->path();
    }
    if (!m_files.open(filesRoot))
        return false;
    // No thread serves requests yet, so the callback can change the stores without a handler
    // seeing them half tidied.
    if (options.storesOpen)
        options.storesOpen();

    // The index carries meaning throughout: 0 is main, 1 fallback, 2 control. m_ports uses the
    // same order, and the port getters read it by these positions.
    const int wanted[3] = { options.httpPort, options.fallbackPort, options.controlPort };
    for (int i = 0; i < 3; ++i) {
        auto server = std::make_unique<httplib::Server>();
        server->set_payload_max_length(kMaxBodyBytes);
        // The library answers a body over the bound by itself, with no text: the app reads the web API's
        // "errno" in every answer.
        server->set_error_handler([](const httplib::Request &, httplib::Response &res) {
            // Fills in a 413 that has no text yet. The contact uploads refuse a large body through
            // refuseBody() themselves, and the check for an empty body leaves their answer as it
            // is.
            if (res.status == 413 && res.body.empty())
                refuseBody(res, true);
        });
        if (i < 2)
            installWebRoutes(*server, i == 0 ? QStringLiteral("main") : QStringLiteral("fallback"));
        else
            installControlRoutes(*server, options);
        // Binding is split from listening so that the real port is known before any request is
        // served. A wanted 0 lets the system choose, and m_ports then holds its choice; a given
        // port is either obtained as it stands or becomes -1 and fails the start.
        const int port = wanted[i] == 0 ? server->bind_to_any_port(kLoopback)
                                        : (server->bind_to_port(kLoopback, wanted[i]) ? wanted[i] : -1);
        if (port <= 0) {
            stop();
            return false;
        }
        m_ports[i] = port;
        m_servers.push_back(std::move(server));
    }
    {
        // This has to wait until all three ports are bound: with ephemeral ports, fallbackUrl()
        // and baseUrl() would otherwise still hold port 0. It must also come before the threads
        // start, so that the first request already finds the routes set up.
        std::lock_guard lock(m_routesMutex);
        m_routes.setFallbackUrl(fallbackUrl());
        m_routes.setFiles(&m_files, baseUrl());
        m_routes.setSipServers(options.sipServers);
        m_routes.setHoldingTime(options.holdingTime);
        m_routes.setSmsLog(options.smsLog);
    }
    // The thread gets a plain pointer while m_servers keeps ownership, so m_servers may be cleared
    // only after the threads are joined, as stop() does.
    for (auto &server : m_servers)
        m_threads.emplace_back([s = server.get()] { s->listen_after_bind(); });
    // A stop() that comes before a listener's loop has started would not reach it, and joining its
    // thread would then wait forever; so start() returns only once every loop runs.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The ten seconds are one limit for all the listeners together, not for each.
    for (auto &server : m_servers) {
        while (!server->is_running()) {
            if (std::chrono::steady_clock::now() > deadline) {
                stop();
                return false;
            }
            std::this_thread::yield();
        }
    }
    return true;
}

// A second call finds both vectors empty and has nothing left to stop, so the destructor may
// follow an explicit stop(). It must not be called from a request handler, since the join would
// then wait for the handler itself.
void WebApiServer::stop()
{
    {
        // The flag is atomic, yet it is set under the mutex: a waiter that has just checked it and
        // is about to sleep would otherwise miss the notification and sleep out its delay.
        std::lock_guard lock(m_stopMutex);
        m_stopping = true;
    }
    // Held replies are woken before the join. A listener's thread ends only after its running
    // handlers do, so a reply held for two minutes would hold up stop() just as long.
    m_stopCv.notify_all();
    for (auto &server : m_servers)
        server->stop();
    for (auto &thread : m_threads)
        thread.join();
    m_threads.clear();
    m_servers.clear();
}

// Takes the lock because requests may be running through the routes at the same time. The mutex is
// not recursive, so code that runs inside m_routes.handle() must not call this or the other
// setters below.
void WebApiServer::setOnlineLookup(std::function<bool(const QString &userId)> lookup)
{
    std::lock_guard lock(m_routesMutex);
    m_routes.setOnlineLookup(std::move(lookup));
}

void WebApiServer::setSipServers(const QList<WebApiRoutes::SipServer> &servers)
{
    std::lock_guard lock(m_routesMutex);
    m_routes.setSipServers(servers);
}

void WebApiServer::setHoldingTime(int seconds)
{
    std::lock_guard lock(m_routesMutex);
    m_routes.setHoldingTime(seconds);
}

void WebApiServer::setSipSide(const WebApiRoutes::SipSide &side)
{
    std::lock_guard lock(m_routesMutex);
    m_routes.setSipSide(side);
}

void WebApiServer::setUpgradeOffer(int upgrade, const QString &downloadUrl, const QString &content)
{
    std::lock_guard lock(m_routesMutex);
    m_routes.setUpgradeOffer(upgrade, downloadUrl, content);
}

void WebApiServer::setNewResources(int newMusic, int newTheme)
{
    std::lock_guard lock(m_routesMutex);
    m_routes.setNewResources(newMusic, newTheme);
}

void WebApiServer::setHostilePacksListed(bool listed)
{
    std::lock_guard lock(m_routesMutex);
    m_routes.setHostilePacksListed(listed);
}

// Holds the calling handler for at most ms milliseconds. True means that the delay passed or a
// release came, and the caller goes on; false means that the server is stopping, and the callers
// answer 503.
bool WebApiServer::waitUnlessStopping(int ms, std::uint64_t releasesAtArrival)
{
    // A release counts from the request's arrival, not from the start of this wait: a test that saw
    // the request recorded and released it at once must not find its reply held the whole delay.
    std::unique_lock lock(m_stopMutex);
    // The predicate is checked before the first sleep. If a request arrived at count 4 and a
    // release has since made it 5, the wait ends at once; spurious wake-ups change neither value
    // and go back to sleep.
    m_stopCv.wait_for(lock, std::chrono::milliseconds(ms),
        [&] { return m_stopping.load() || m_releases != releasesAtArrival; });
    return !m_stopping.load();
}

// Raises a counter instead of setting a flag, so nothing has to be reset: requests recorded from
// now on start with the new count and are held again, while those recorded earlier see a
// difference.
void WebApiServer::releaseSlowReplies()
{
    {
        std::lock_guard lock(m_stopMutex);
        ++m_releases;
    }
    m_stopCv.notify_all();
}

std::uint64_t WebApiServer::record(const ApiRequest &request)
{
    std::uint64_t releases = 0;
    {
        // The count must be read before the request is added to the list. In the other order a
        // test could see the request and release it before the count was read; the handler would
        // then take the new count as its start and wait out the full delay. The two locks are
        // taken one after the other, not nested.
        std::lock_guard lock(m_stopMutex);
        releases = m_releases;
    }
    std::lock_guard lock(m_recordMutex);
    // At the limit the oldest entry makes room, so the list keeps the latest 1000 requests and
    // memory stays bounded.
    if (m_received.size() >= kMaxRecorded)
        m_received.removeFirst();
    m_received.append(request);
    return releases;
}

// Returns a copy made under the lock, so the caller can go through it while new requests arrive.
QList<ApiRequest> WebApiServer::received() const
{
    std::lock_guard lock(m_recordMutex);
    return m_received;
}

void WebApiServer::clearReceived()
{
    std::lock_guard lock(m_recordMutex);
    m_received.clear();
}

// The path of each web request that isn't a file download. It is recorded first, so a request that
// a fault refuses shows in received() too; then a fault may answer in place of the routes, delay
// them or change their reply.
ApiReply WebApiServer::serve(const ApiRequest &request)
{
    const std::uint64_t releases = record(request);
    const auto fault = m_faults.take(request.listener, request.path);
    if (fault) {
        // A refusal may come late as well (the client's own time-out or a sign-out meanwhile): held
        // back as a slow reply is, and released the same way.
        const bool refusal = fault->kind == FaultInjector::Kind::TokenExpired
            || fault->kind == FaultInjector::Kind::ServerError || fault->kind == FaultInjector::Kind::Errno;
        if (refusal && fault->delayMs > 0 && !waitUnlessStopping(fault->delayMs, releases))
            return { 503, QByteArray() };
        switch (fault->kind) {
        case FaultInjector::Kind::TokenExpired:
            return { 489, api_reply_json(489, QStringLiteral("token expired")) };
        case FaultInjector::Kind::ServerError:
            return { 500, QByteArrayLiteral("internal error") };
        // The status is a plain 200 and the string inside the JSON is never closed, so the failure
        // shows when the client parses the body.
        case FaultInjector::Kind::MalformedJson:
            return { 200, QByteArrayLiteral("{\"errno\":0,\"content\":\"broken") };
        // Held before the routes see the request, so its effects come after the delay, and a stop
        // meanwhile means it is not carried out. Late is the reverse: carried out at once, with
        // just the answer held back.
        case FaultInjector::Kind::Slow:
            if (!waitUnlessStopping(fault->delayMs, releases))
                return { 503, QByteArray() };
            break;
        case FaultInjector::Kind::Late:
            break; // answered below, held back after
        case FaultInjector::Kind::UploadTokenExpired:
            return { 200, api_reply_json(101, QStringLiteral("登录已过期")) };
        case FaultInjector::Kind::CutDownload:
        case FaultInjector::Kind::EmptyContent:
            break; // only file downloads are cut; the content is emptied below
        case FaultInjector::Kind::Errno:
            return { 200, api_reply_json(fault->errnoCode, fault->content) };
        // Answers bytes times 'x' as content, wrapped in the usual JSON, so the body is slightly
        // longer than asked. With bytes at 0 the size is 2 << 20 = 2097152; larger wishes are
        // capped at 64 << 20 = 67108864.
        case FaultInjector::Kind::Oversized: {
            const qint64 size = fault->bytes > 0 ? qMin<qint64>(fault->bytes, 64 << 20) : (2 << 20);
            return { 200, api_reply_json(0, QString(size, u'x')) };
        }
        }
    }
    ApiReply reply;
    {
        // One request at a time passes through the routes, whichever listener it came from. A wait
        // under this lock would block both web listeners and the setters.
        std::lock_guard lock(m_routesMutex);
        reply = m_routes.handle(request);
    }
    // Held outside the routes' lock: the requests that overtake this reply are served meanwhile.
    if (fault && fault->kind == FaultInjector::Kind::Late && !waitUnlessStopping(fault->delayMs, releases))
        return { 503, QByteArray() };
    // Blanks "content" and keeps the other fields and the status. A body that is not a JSON
    // object, or has no "content", goes out unchanged.
    if (fault && fault->kind == FaultInjector::Kind::EmptyContent) {
        QJsonObject o = QJsonDocument::fromJson(reply.body).object();
        if (o.contains(QStringLiteral("content"))) {
            o.insert(QStringLiteral("content"), QString());
            reply.body = QJsonDocument(o).toJson(QJsonDocument::Compact);
        }
    }
    return reply;
}

void WebApiServer::installWebRoutes(httplib::Server &server, const QString &listener)
{
    // Captured by value, because the handlers live on in the server after this function has
    // returned and its reference to the name is gone.
    auto handler = [this, listener](const httplib::Request &req, httplib::Response &res) {
        sendReply(res, serve(toApiRequest(req, listener)));
    };
    // The file patterns come before the catch-all below, since the library takes the first pattern
    // that matches in order of registration. The name is a single path segment: "/resource/a/b"
    // does not match here and goes to the API routes.
    server.Get(R"(/resource/([^/]+))", [this, listener](const httplib::Request &req, httplib::Response &res) {
        serveFile(req, res, listener, m_files.resourcePath(qs(req.matches[1])));
    });
    server.Get(R"(/avatar/([^/]+))", [this, listener](const httplib::Request &req, httplib::Response &res) {
        serveFile(req, res, listener, m_files.avatarPath(qs(req.matches[1])));
    });
    server.Get(R"(/.*)", handler);
    // The contact uploads are url-encoded forms of part of an address book; the HTTP library parses such
    // forms itself only up to 8 KiB (about 30 persons) and answers 413 beyond. These paths read their
    // body here instead, as it arrives, bounded like every other request. A body over the bound is
    // refused whole: a cut of it may still be a valid form, and serving that would report success for
    // an upload the service never read.
    server.Post(R"(/contacts/.*)",
        [this, listener](
            const httplib::Request &req, httplib::Response &res, const httplib::ContentReader &reader) {
            // The library's request is const, so body and form fields are gathered in a copy,
            // which then goes the same way as an ordinary request.
            httplib::Request full = req;
            if (req.is_multipart_form_data()) {
                res.status = 415;
                return;
            }
            bool over = false;
            // Called for each piece that arrives. The size is checked before the piece is
            // appended, so the copy never grows past kMaxBodyBytes; a body of exactly that size
            // still passes. Returning false ends the reading.
            const bool whole = reader([&full, &over](const char *data, size_t length) {
                over = full.body.size() + length > kMaxBodyBytes;
                if (!over)
                    full.body.append(data, length);
                return !over;
            });
            if (over || !whole) {
                // The library refuses a declared length over the bound before reading any of it.
                const unsigned long long declared
                    = std::strtoull(req.get_header_value("Content-Length").c_str(), nullptr, 10);
                refuseBody(res, over || declared > kMaxBodyBytes);
                return;
            }
            // Compares the beginning alone, so a type followed by "; charset=UTF-8" is accepted
            // too. The fields are added to those of the query, and a repeated name keeps all its
            // values in the library's multimap.
            if (full.get_header_value("Content-Type").rfind("application/x-www-form-urlencoded", 0) == 0) {
                for (const auto &[name, value] : parseUrlEncodedForm(full.body))
                    full.params.emplace(name, value);
            }
            sendReply(res, serve(toApiRequest(full, listener)));
        });
    server.Post(R"(/.*)", handler);
}

// These handlers don't go through serve(), so control requests are neither recorded nor hit by
// faults: polling the recorded requests does not add to them.
void WebApiServer::installControlRoutes(httplib::Server &server, const Options &options)
{
    // Installed first, so where one of these routes has the same method and pattern as one below,
    // the extra one answers. The options are used during this call alone and need not outlive it.
    if (options.extraControlRoutes)
        options.extraControlRoutes(server);
    // POST /control/fault {"kind":"489"|"500"|"malformed"|"slow"|"late"|"101"|"cut"|"nocontent"|"errno"|"oversized",
    //                     "listener":…,"path":…,"count":…,"delayMs":…,"bytes":…,"errno":…,"content":…}
    server.Post("/control/fault", [this](const httplib::Request &req, httplib::Response &res) {
        const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(req.body)).object();
        const auto kind = FaultInjector::kindFromName(o.value(QStringLiteral("kind")).toString());
        if (!kind) {
            sendReply(res, { 400, api_reply_json(400, QStringLiteral("unknown fault kind")) });
            return;
        }
        FaultInjector::Rule rule;
        rule.kind = *kind;
        rule.listener = o.value(QStringLiteral("listener")).toString();
        rule.path = o.value(QStringLiteral("path")).toString();
        // A rule without a count applies once. The delay is kept between 0 and 120000 ms, so
        // 500000 becomes 120000 and -5 becomes 0.
        rule.count = o.value(QStringLiteral("count")).toInt(1);
        rule.delayMs = qBound(0, o.value(QStringLiteral("delayMs")).toInt(0), 120000);
        // Read as a double, the form in which JSON numbers come, to allow sizes beyond an int.
        // Negative values become 0, which stands for the default size: 2 MiB for an oversized
        // reply, half of what remains for a cut download.
        rule.bytes = qMax<qint64>(0, qint64(o.value(QStringLiteral("bytes")).toDouble(0)));
        rule.errnoCode = o.value(QStringLiteral("errno")).toInt(0);
        // Set only when given, so that a rule without "content" keeps the default of
        // FaultInjector::Rule, and an empty text can still be asked for.
        if (o.contains(QStringLiteral("content")))
            rule.content = o.value(QStringLiteral("content")).toString();
        m_faults.add(rule);
        sendReply(res, { 200, api_reply_json(0, QString()) });
    });
    // POST /control/release: the replies held back so far (slow, late, refusals held) go out now.
    server.Post("/control/release", [this](const httplib::Request &, httplib::Response &res) {
        releaseSlowReplies();
        sendReply(res, { 200, api_reply_json(0, QString()) });
    });
    // POST /control/meetcall {"groupid","meetcallid","createuserid","createtime","members":[{"userid",
    //                        "micr","callstatus","version","entertime"}]}: a running call of a group.
    server.Post("/control/meetcall", [this](const httplib::Request &req, httplib::Response &res) {
        const auto call
            = GroupRoutes::meetCallFromJson(QJsonDocument::fromJson(QByteArray::fromStdString(req.body)).object());
        if (!call || !m_groups.group(call->groupId)) {
            sendReply(res, { 400, api_reply_json(400, QStringLiteral("unknown group or call")) });
            return;
        }
        m_groups.putMeetCall(*call);
        sendReply(res, { 200, api_reply_json(0, QString()) });
    });
    // POST /control/group {"createuserid","name","members":[userid,…]}: a group as if made by its creator
    // (members besides him), of any size up to the group limit, answered with its "groupid".
    server.Post("/control/group", [this](const httplib::Request &req, httplib::Response &res) {
        const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(req.body)).object();
        const QString creator = o.value(QStringLiteral("createuserid")).toString();
        const QString name = o.value(QStringLiteral("name")).toString();
        QStringList members;
        for (const QJsonValue &member : o.value(QStringLiteral("members")).toArray())
            members.append(member.toString());
        // The 1 counts the creator, who is not in the list: with a limit of N, up to N - 1 members
        // may be named.
        if (!m_db.userById(creator) || name.isEmpty() || members.size() + 1 > GroupStore::kMaxGroupUsers) {
            sendReply(res, { 400, api_reply_json(400, QStringLiteral("unknown creator, no name or too many")) });
            return;
        }
        // An empty id is how a failed creation shows; it is answered with 500, unlike the 400 for
        // bad input above.
        const QString groupId = m_groups.createGroup(creator, members, name);
        sendReply(res,
            { groupId.isEmpty() ? 500 : 200,
                api_reply_json(groupId.isEmpty() ? 500 : 0, QString(), { { QStringLiteral("groupid"), groupId } }) });
    });
    // POST /control/profile {"userid","nickname","signature"}: a user's nickname and signature (each when
    // given) as if he had set them himself.
    server.Post("/control/profile", [this](const httplib::Request &req, httplib::Response &res) {
        const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(req.body)).object();
        const QString userId = o.value(QStringLiteral("userid")).toString();
        const bool known = m_db.userById(userId).has_value();
        QList<QPair<ServiceDatabase::ProfileField, QString>> fields;
        if (o.contains(QStringLiteral("nickname")))
            fields.append({ ServiceDatabase::ProfileField::Nickname, o.value(QStringLiteral("nickname")).toString().left(64) });
        if (o.contains(QStringLiteral("signature")))
            fields.append({ ServiceDatabase::ProfileField::Sign, o.value(QStringLiteral("signature")).toString().left(64) });
        // An unknown user is refused before the database is asked to change anything. The same 400
        // and text also answer a change that the database reports as failed.
        const bool done = known && m_db.changeProfile(userId, fields);
        sendReply(res, { done ? 200 : 400, api_reply_json(done ? 0 : 400, done ? QString() : QStringLiteral("unknown user")) });
    });
    // POST /control/groupnames {"groupid","name","nicknames":{userid:nickname,…}}: a group's name and its
    // members' nicknames in it, as if they had set them.
    server.Post("/control/groupnames", [this](const httplib::Request &req, httplib::Response &res) {
        const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(req.body)).object();
        const QString groupId = o.value(QStringLiteral("groupid")).toString();
        if (!m_groups.group(groupId)) {
            sendReply(res, { 400, api_reply_json(400, QStringLiteral("unknown group")) });
            return;
        }
        // A missing or empty name leaves the group's name as it is, so nicknames can be set alone.
        if (const QString name = o.value(QStringLiteral("name")).toString(); !name.isEmpty())
            m_groups.rename(groupId, name.left(64));
        const QJsonObject nicknames = o.value(QStringLiteral("nicknames")).toObject();
        for (auto it = nicknames.begin(); it != nicknames.end(); ++it) {
            // Users who are not members are passed over silently, and the answer is still 200.
            // Nicknames are cut to 64 UTF-16 units, like the group's name.
            if (m_groups.isMember(groupId, it.key()))
                m_groups.setNickname(groupId, it.key(), it.value().toString().left(64));
        }
        sendReply(res, { 200, api_reply_json(0, QString()) });
    });
    // POST /control/upgrade {"upgrade":1,"content":…,"download":…}: the upgrade the service offers
    // (0 or 2: none); {"newmusic":…,"newtheme":…} announces newer keytone and theme packs.
    server.Post("/control/upgrade", [this](const httplib::Request &req, httplib::Response &res) {
        const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(req.body)).object();
        // Replaces the whole offer: fields left out are passed on as 0 or empty text, not kept
        // from an earlier call.
        setUpgradeOffer(o.value(QStringLiteral("upgrade")).toInt(0), o.value(QStringLiteral("download")).toString(),
            o.value(QStringLiteral("content")).toString());
        sendReply(res, { 200, api_reply_json(0, QString()) });
    });
    // Both numbers are set together, so a request that names just one of them sets the other to 0.
    server.Post("/control/resources", [this](const httplib::Request &req, httplib::Response &res) {
        const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(req.body)).object();
        setNewResources(o.value(QStringLiteral("newmusic")).toInt(0), o.value(QStringLiteral("newtheme")).toInt(0));
        sendReply(res, { 200, api_reply_json(0, QString()) });
    });
    // POST /control/packs {"hostile":true}: the resource lists offer the packs made to be refused too
    // ({"hostile":false}, or a reset: no more).
    server.Post("/control/packs", [this](const httplib::Request &req, httplib::Response &res) {
        const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(req.body)).object();
        // Anything but a JSON true counts as false, the string "true" included.
        setHostilePacksListed(o.value(QStringLiteral("hostile")).toBool());
        sendReply(res, { 200, api_reply_json(0, QString()) });
    });
    server.Post("/control/expire-tokens", [this](const httplib::Request &, httplib::Response &res) {
        m_db.expireTokens();
        sendReply(res, { 200, api_reply_json(0, QString()) });
    });
    // Clears the fault rules, the hostile packs and the recorded requests. Users, groups, tokens,
    // the upgrade offer and the resource numbers stay as they are, and replies already held are
    // not released.
    server.Post("/control/reset", [this](const httplib::Request &, httplib::Response &res) {
        m_faults.clear();
        setHostilePacksListed(false);
        clearReceived();
        sendReply(res, { 200, api_reply_json(0, QString()) });
    });
    // Forgets the requests recorded so far (faults stay): what comes after a moment can be read alone.
    server.Post("/control/requests/clear", [this](const httplib::Request &, httplib::Response &res) {
        clearReceived();
        sendReply(res, { 200, api_reply_json(0, QString()) });
    });
    // Answers the bare JSON array, oldest request first, without the "errno" wrapping of the other
    // replies.
    server.Get("/control/requests", [this](const httplib::Request &, httplib::Response &res) {
        res.set_content(
            QJsonDocument(requests_to_json(received())).toJson(QJsonDocument::Compact).toStdString(), kJson);
    });
    // A theme pack's file changes on the server (its md5 with it), as an update would.
    server.Get("/control/skin_update", [this](const httplib::Request &req, httplib::Response &res) {
        const bool switched = m_files.switchSkinVariant(qs(req.get_param_value("id")));
        res.status = switched ? 200 : 404;
        res.set_content(switched ? "{\"code\":0}" : "{\"code\":1}", kJson);
    });
    server.Get("/control/code", [this](const httplib::Request &req, httplib::Response &res) {
        const QString code = m_db.lastCode(qs(req.get_param_value("mobile")));
        sendReply(res, { 200, api_reply_json(0, QString(), { { QStringLiteral("code"), code } }) });
    });
}

// Serves one file to a web listener, with its own handling of faults because the reply is
// streamed. Refusal, delay and cut are the kinds that act here; a rule of another kind that
// matches is taken all the same, and the file goes out normally.
void WebApiServer::serveFile(
    const httplib::Request &req, httplib::Response &res, const QString &listener, const QString &path)
{
    const std::uint64_t releases = record(toApiRequest(req, listener));
    const auto fault = m_faults.take(listener, qs(req.path));
    if (fault && fault->kind == FaultInjector::Kind::ServerError) {
        res.status = 500;
        return;
    }
    if (fault && fault->kind == FaultInjector::Kind::Slow && !waitUnlessStopping(fault->delayMs, releases)) {
        res.status = 503;
        return;
    }
    QFile file(path);
    // An empty path and a file that can't be opened both give 404.
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        res.status = 404;
        return;
    }
    // The library asks for the data after this function has returned, so the provider shares
    // ownership of the bytes. Reading the whole file at once also means that a later change on
    // disk can't mix into a running download.
    const auto data = std::make_shared<QByteArray>(file.readAll());
    const size_t size = size_t(data->size());
    // One range of bytes at most; the library cuts the body to it and answers 206.
    size_t offset = 0;
    if (req.ranges.size() > 1 || (req.ranges.size() == 1 && size_t(req.ranges[0].first) >= size)) {
        res.status = 416;
        res.set_header("Content-Range", "bytes */" + std::to_string(size));
        return;
    }
    if (req.ranges.size() == 1 && req.ranges[0].first >= 0)
        offset = size_t(req.ranges[0].first);
    // A cut sends part of the body, then closes the connection as a broken link would.
    size_t budget = SIZE_MAX;
    // By default half of what is left from the range's start is sent: for 1000 bytes resumed at
    // 400 that is (1000 - 400) / 2 = 300.
    if (fault && fault->kind == FaultInjector::Kind::CutDownload)
        budget = fault->bytes > 0 ? size_t(fault->bytes) : (size - offset) / 2;
    // Shared through a pointer because the library stores the provider as a copy, and a lambda
    // that isn't mutable can't change a captured number.
    const auto sent = std::make_shared<size_t>(0);
    // Goes by the file's extension alone and doesn't look into its contents.
    const std::string type
        = QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchExtension).name().toStdString();
    // Called repeatedly, with from counted from the start of the file and length the bytes still
    // wanted. A budget of 20000 on a larger file gives 16384 bytes, then 3616, then n is 0 and
    // false breaks off the transfer. Without a cut the budget is too large to matter, and the
    // library stops asking once it has its length.
    auto provide = [data, budget, sent](size_t from, size_t length, httplib::DataSink &sink) {
        constexpr size_t kChunk = 16 * 1024;
        const size_t n = std::min({ length, kChunk, budget - *sent });
        if (n == 0 || from + n > size_t(data->size()))
            return false;
        if (!sink.write(data->constData() + from, n))
            return false;
        *sent += n;
        return true;
    };
    // The size given is that of the whole file even for a range or a cut: the library works out
    // the range from it, and a cut shows to the client as fewer bytes than announced.
    res.set_content_provider(size, type, provide);
}
