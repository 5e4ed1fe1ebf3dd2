// The service's INVITE hop across real processes: voxlin-service in a process of its own, and a caller
// and a callee that are voxlin-sip-peer processes (one user agent each), signed in through the web API
// as two demo users. Each round starts fresh peers and places calls that ring (the callee answers
// 180) and are hung up. Every process records when each SIP message crossed its connections on the
// machine's monotonic clock; lined up by Call-ID they give, per call:
//   service hop      the caller's INVITE read by the service -> the service's INVITE written to the callee
//   180 hop          the callee's 180 read by the service -> written to the caller
//   caller 180       the caller's INVITE written -> the 180 read, at the caller
//   caller->callee   the caller's INVITE written -> read by the callee
//   callee turn      the INVITE read by the callee -> its 180 written (the callee's own share)
//   180 back         the callee's 180 written -> read by the caller
// Medians over the first call of each round (fresh peers) and over the later calls.
//
//   ServiceHop_bench [--rounds R] [--calls N]      (default 5 rounds of 10 calls)
//
// VOXLIN_BENCH_SERVICE and VOXLIN_BENCH_SIP_PEER run another build's programs, for a before-and-after
// on one machine (a service without the wire records gives the peers' figures only). Not a test: run
// by hand or by scripts/bench (Google Benchmark's flags are ignored here).
#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <httplib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/CommonHelpers.h"
#include "core/DeploymentConfig.h"
#include "core/StringAdditions.h"
#include "support/PeerProcessLines.h"
#include "bench/Median.h"

#if !defined(VOXLIN_SERVICE) || !defined(VOXLIN_SIP_PEER)
#error "define VOXLIN_SERVICE and VOXLIN_SIP_PEER as the paths of the programs"
#endif

namespace {

constexpr int kLineWaitMs = 30000;

struct Wire
{
    std::int64_t ns = 0;
    bool out = false;
    std::string line;
};
// Per Call-ID, in the order recorded.
using WireByCall = std::map<std::string, std::vector<Wire>>;

// The first record of a call in that direction whose start line begins with prefix.
std::optional<std::int64_t> firstNs(const WireByCall &wire, const std::string &callId, bool out, const char *prefix)
{
    auto it = wire.find(callId);
    if (it == wire.end())
        return std::nullopt;
    for (const Wire &w : it->second) {
        if (w.out == out && w.line.rfind(prefix, 0) == 0)
            return w.ns;
    }
    return std::nullopt;
}

class Service
{
public:
    Service()
    {
        const QString program = qEnvironmentVariable("VOXLIN_BENCH_SERVICE", QStringLiteral(VOXLIN_SERVICE));
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.setStandardErrorFile(QProcess::nullDevice());
        m_process.start(program, { QStringLiteral("--state-dir"), m_state.path() });
        const QRegularExpression ports(QStringLiteral("http=(\\d+) fallback=\\d+ control=(\\d+) sip=(\\d+)"));
        QByteArray out;
        while (m_process.waitForReadyRead(60000)) {
            out += m_process.readAllStandardOutput();
            if (const auto m = ports.match(QString::fromUtf8(out)); m.hasMatch()) {
                http = m.captured(1).toInt();
                control = m.captured(2).toInt();
                sip = m.captured(3).toInt();
                break;
            }
        }
    }
    ~Service()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
    }
    // The demo user's id and SIP password (its web login token), as the app's sign-in gets them.
    std::optional<std::pair<std::string, std::string>> signIn(const QString &mobile)
    {
        const QString country = QStringLiteral("0086");
        const QString passwd = login_password_digest(QStringLiteral("demo1234"));
        const QString device = QStringLiteral("bench");
        const QString pwd = StringAdditions::md5WithItemArray(
            { mobile, country, passwd, device, device, device, device, device }, DeploymentConfig::loginSignKey());
        QUrlQuery query;
        for (const auto &[name, value] : { std::pair { "mobile", mobile }, { "country", country },
                 { "passwd", passwd }, { "pwd", pwd }, { "udid", device }, { "imei", device },
                 { "imsi", device }, { "token", device }, { "mac", device } })
            query.addQueryItem(QString::fromLatin1(name), value);
        httplib::Client client("127.0.0.1", http);
        const auto res = client.Get(("/user/login.php?" + query.toString(QUrl::FullyEncoded)).toStdString());
        if (!res || res->status != 200)
            return std::nullopt;
        const QJsonObject reply = QJsonDocument::fromJson(QByteArray::fromStdString(res->body)).object();
        if (reply.value(QStringLiteral("errno")).toInt(-1) != 0)
            return std::nullopt;
        return std::pair { reply.value(QStringLiteral("userid")).toString().toStdString(),
            reply.value(QStringLiteral("token")).toString().toStdString() };
    }
    // False for a service without the wire records (an older build).
    bool recordWire(bool on)
    {
        httplib::Client client("127.0.0.1", control);
        const auto res = client.Post("/control/sip-wire", on ? "{\"on\":true}" : "{\"on\":false}", "application/json");
        return res && res->status == 200;
    }
    WireByCall wire()
    {
        WireByCall byCall;
        httplib::Client client("127.0.0.1", control);
        const auto res = client.Get("/control/sip-wire");
        if (!res || res->status != 200)
            return byCall;
        const QJsonArray records = QJsonDocument::fromJson(QByteArray::fromStdString(res->body))
                                       .object()
                                       .value(QStringLiteral("records"))
                                       .toArray();
        for (const QJsonValue &v : records) {
            const QJsonObject r = v.toObject();
            byCall[r.value(QStringLiteral("callid")).toString().toStdString()].push_back(
                Wire { r.value(QStringLiteral("ns")).toString().toLongLong(), r.value(QStringLiteral("out")).toBool(),
                    r.value(QStringLiteral("line")).toString().toStdString() });
        }
        return byCall;
    }

    int http = 0, control = 0, sip = 0;

private:
    QTemporaryDir m_state;
    QProcess m_process;
};

class Peer
{
public:
    Peer(const Service &service, const std::pair<std::string, std::string> &account, const QString &home)
        : m_lines(qEnvironmentVariable("VOXLIN_BENCH_SIP_PEER", QStringLiteral(VOXLIN_SIP_PEER)),
            { QStringLiteral("127.0.0.1:%1").arg(service.sip), QString::fromStdString(account.first),
                QString::fromStdString(account.second), QStringLiteral("Bench") },
            {}, environment(home))
    {
        registered = !m_lines.next("ready", kLineWaitMs).empty() && !m_lines.next("reg 200", kLineWaitMs).empty();
        m_lines.send("wire on");
        registered = registered && !m_lines.next("result wire", kLineWaitMs).empty();
    }
    void send(const std::string &command) { m_lines.send(command); }
    bool next(const std::string &prefix)
    {
        if (!m_lines.next(prefix, kLineWaitMs).empty())
            return true;
        std::fprintf(stderr, "no \"%s\" line; the peer's last lines:\n%s", prefix.c_str(), m_lines.recentLines(10).c_str());
        return false;
    }
    // The Call-ID of the next incoming call.
    std::string nextIncoming()
    {
        std::istringstream in(m_lines.next("incoming ", kLineWaitMs));
        std::string word, user, name, callId;
        in >> word >> user >> name >> callId;
        return callId;
    }
    WireByCall wire()
    {
        WireByCall byCall;
        m_lines.send("wire dump");
        for (std::string line; (line = m_lines.next("wire ", kLineWaitMs)) != "wire end" && !line.empty();) {
            std::istringstream in(line);
            std::string word, direction, callId;
            Wire w;
            in >> word >> w.ns >> direction >> callId;
            std::getline(in >> std::ws, w.line);
            w.out = direction == "out";
            byCall[callId].push_back(w);
        }
        return byCall;
    }

    bool registered = false;

private:
    static QProcessEnvironment environment(const QString &home)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VOXLIN_HOME"), home);
        env.insert(QStringLiteral("VOXLIN_SOUND_DEVICE"), QStringLiteral("none"));
        return env;
    }
    PeerProcessLines m_lines;
};

struct Figures
{
    std::vector<double> serviceHop, ringHop, caller180, callerToCallee, calleeTurn, ringBack;
};

void add(std::vector<double> &to, std::optional<std::int64_t> from, std::optional<std::int64_t> until)
{
    if (from && until)
        to.push_back(double(*until - *from) / 1e6);
}

void print(const char *title, const Figures &f)
{
    std::printf("%-12s calls %3zu  service hop %6.3f ms  180 hop %6.3f ms  caller INVITE->180 %6.3f ms  "
                "caller->callee %6.3f ms  callee turn %6.3f ms  180 back %6.3f ms\n",
        title, f.caller180.size(), median(f.serviceHop), median(f.ringHop), median(f.caller180),
        median(f.callerToCallee), median(f.calleeTurn), median(f.ringBack));
}

int intOption(const QStringList &args, const QString &name, int fallback)
{
    const auto at = args.indexOf(name);
    return at >= 0 && at + 1 < args.size() ? args.at(at + 1).toInt() : fallback;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int rounds = std::max(1, intOption(args, QStringLiteral("--rounds"), 5));
    const int calls = std::max(1, intOption(args, QStringLiteral("--calls"), 10));
    double load[3] = {};
    std::ifstream("/proc/loadavg") >> load[0] >> load[1] >> load[2];
    std::printf("ServiceHop_bench: %d rounds of %d calls, %u cores, load %.2f %.2f %.2f\n", rounds, calls,
        std::thread::hardware_concurrency(), load[0], load[1], load[2]);

    Service service;
    if (!service.sip) {
        std::fprintf(stderr, "the service did not start\n");
        return 1;
    }
    const bool serviceWire = service.recordWire(true);
    if (!serviceWire)
        std::printf("(this service keeps no wire records: its own hop is not measured)\n");
    Figures first, later;
    for (int round = 0; round < rounds; ++round) {
        const auto calleeAccount = service.signIn(QStringLiteral("13800000002"));
        const auto callerAccount = service.signIn(QStringLiteral("13800000001"));
        if (!calleeAccount || !callerAccount) {
            std::fprintf(stderr, "the demo users could not sign in\n");
            return 1;
        }
        QTemporaryDir homes;
        Peer callee(service, *calleeAccount, homes.filePath(QStringLiteral("callee")));
        Peer caller(service, *callerAccount, homes.filePath(QStringLiteral("caller")));
        if (!callee.registered || !caller.registered) {
            std::fprintf(stderr, "a peer did not register\n");
            return 1;
        }
        std::vector<std::string> callIds;
        for (int i = 0; i < calls; ++i) {
            caller.send("call " + calleeAccount->first);
            const std::string callId = callee.nextIncoming();
            // Ringing at the caller (the callee answers 180 by itself), then hung up; the callee's
            // missed-call notice comes once the service has ended the call on both sides.
            if (callId.empty() || !caller.next("state 7") || (caller.send("hangup"), !callee.next("state 10"))
                || !callee.next("message ")) {
                std::fprintf(stderr, "call %d of round %d did not ring and end\n", i + 1, round + 1);
                return 1;
            }
            callIds.push_back(callId);
        }
        const WireByCall atCaller = caller.wire();
        const WireByCall atCallee = callee.wire();
        const WireByCall atService = serviceWire ? service.wire() : WireByCall {};
        for (std::size_t i = 0; i < callIds.size(); ++i) {
            Figures &f = i == 0 ? first : later;
            const std::string &id = callIds[i];
            const auto invited = firstNs(atCaller, id, true, "INVITE ");
            add(f.caller180, invited, firstNs(atCaller, id, false, "SIP/2.0 180"));
            add(f.callerToCallee, invited, firstNs(atCallee, id, false, "INVITE "));
            const auto rung = firstNs(atCallee, id, true, "SIP/2.0 180");
            add(f.calleeTurn, firstNs(atCallee, id, false, "INVITE "), rung);
            add(f.ringBack, rung, firstNs(atCaller, id, false, "SIP/2.0 180"));
            add(f.serviceHop, firstNs(atService, id, false, "INVITE "), firstNs(atService, id, true, "INVITE "));
            add(f.ringHop, firstNs(atService, id, false, "SIP/2.0 180"), firstNs(atService, id, true, "SIP/2.0 180"));
        }
        if (serviceWire)
            service.recordWire(true);
    }
    print("first calls", first);
    print("later calls", later);
    return 0;
}
