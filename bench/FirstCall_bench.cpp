// The first two-party call after the app starts, incoming and outgoing, in the real app with the
// GUI-thread stall monitor on (platform/StallMonitor.h): voxlin-service, the voxlin executable (signed in
// as demo user 1) and a scripted app (voxlin-groupcall-peer, demo user 2) in processes of their own. Each
// run starts a fresh app (a home of its own) for each direction and places two calls in it: the first
// after the start and a later one to compare with. A call rings, is answered, talks a moment and is hung
// up by the app; each step is labelled. The report lists per run and step the longest stall and what it
// was in, then per call the median and the spread over the runs of the call's longest stall, and last
// every stall as a JSON line.
//
//   FirstCall_bench [--runs N] [--only incoming|outgoing] [--settle-ms MS]
//
// (default 3 runs, both directions, 3,000 ms between the tab shell's showing and the first call; a longer
// settle leaves time to attach a profiler to the app, whose process id the start's line gives.)
//
// The platform is the journeys' (VOXLIN_JOURNEY_PLATFORM: offscreen unless set; xcb under Xvfb for the
// real window, as scripts/bench-first-call runs it). Speeds are measured here, never asserted in tests.
#include <QCoreApplication>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <vector>

#include "journeys/AppFixture.h"
#include "RealApp.h"
#include "support/GroupCallPeer.h"

#include "Median.h"

namespace {

using realapp::Tour;
using realapp::quiet;
using realapp::footButton;
using realapp::waitForText;
using realapp::kMe;
using realapp::kMyUserId;
using realapp::kPeerMobile;

// The peer's two-party call screen: "p2p <direction> <peer>" when it opens.
bool peerScreenOpens(GroupCallPeer &peer)
{
    return !peer.next("p2p ").empty();
}

struct Step
{
    const char *label;
    std::function<bool(AppProcess &, GroupCallPeer &)> run;
};

// The steps of one call in a direction.
std::vector<Step> callSteps(bool incoming)
{
    std::vector<Step> steps;
    if (incoming) {
        steps.push_back({ "ring", [](AppProcess &app, GroupCallPeer &peer) {
                             peer.send("p2pcall " + kMyUserId + ' ' + kMe.toStdString());
                             return peerScreenOpens(peer) && waitForText(app, QStringLiteral("正在呼叫您"));
                         } });
        steps.push_back({ "answer", [](AppProcess &app, GroupCallPeer &) {
                             return app.click(footButton(1)) && waitForText(app, QStringLiteral("00:00:0"));
                         } });
    } else {
        steps.push_back({ "keys", [](AppProcess &app, GroupCallPeer &) {
                             // The pad shows at the dial tab's first tap, or its second when put away.
                             const QJsonObject firstKey { { QStringLiteral("name"), QStringLiteral("key_0") } };
                             bool ok = app.tab(0);
                             if (!app.waitFor({ { QStringLiteral("has"), firstKey } }, 2000))
                                 ok = app.tab(0);
                             ok = ok && app.waitFor({ { QStringLiteral("has"), firstKey } }, 30000);
                             for (const QChar c : kPeerMobile) {
                                 const int index = c == u'0' ? 10 : c.digitValue() - 1;
                                 ok = ok && app.clickName(QStringLiteral("key_%1").arg(index));
                             }
                             return ok;
                         } });
        steps.push_back({ "dial", [](AppProcess &app, GroupCallPeer &peer) {
                             return app.clickName(QStringLiteral("dialButton")) && peerScreenOpens(peer)
                                 && waitForText(app, QStringLiteral("正在振铃"));
                         } });
        steps.push_back({ "answered", [](AppProcess &app, GroupCallPeer &peer) {
                             peer.send("p2paccept");
                             return waitForText(app, QStringLiteral("00:00:0"));
                         } });
    }
    steps.push_back({ "hang up", [](AppProcess &app, GroupCallPeer &) {
                         const QJsonObject foot { { QStringLiteral("class"), QStringLiteral("CallingFootView") } };
                         return app.click(footButton(0)) && app.waitFor({ { QStringLiteral("lacks"), foot } }, 30000);
                     } });
    return steps;
}

QString describe(const QJsonObject &stall)
{
    QString text = QStringLiteral("%1 ms  %2 %3/%4")
                       .arg(stall.value(QStringLiteral("stall_ms")).toDouble(), 0, 'f', 1)
                       .arg(stall.value(QStringLiteral("event")).toString(), stall.value(QStringLiteral("receiver")).toString(),
                           stall.value(QStringLiteral("name")).toString());
    if (stall.contains(QStringLiteral("outer")))
        text += QStringLiteral("  (in %1)").arg(stall.value(QStringLiteral("outer")).toString());
    if (stall.contains(QStringLiteral("seen")))
        text += QStringLiteral("  [seen in %1]").arg(stall.value(QStringLiteral("seen")).toString());
    return text;
}

QJsonObject longest(const QJsonArray &stalls)
{
    QJsonObject worst;
    for (const QJsonValue &v : stalls) {
        if (v.toObject().value(QStringLiteral("stall_ms")).toDouble() > worst.value(QStringLiteral("stall_ms")).toDouble())
            worst = v.toObject();
    }
    return worst;
}


} // namespace

int main(int argc, char **argv)
{
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    QCoreApplication qapp(argc, argv);
    int runs = 3;
    int settleMs = 3000;
    QString only;
    const QStringList args = qapp.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == u"--runs")
            runs = std::max(1, args[i + 1].toInt());
        else if (args[i] == u"--settle-ms")
            settleMs = std::max(0, args[i + 1].toInt());
        else if (args[i] == u"--only")
            only = args[i + 1];
    }

    QTemporaryDir dir;
    ServiceProcess service;
    if (!service.started()) {
        std::fprintf(stderr, "voxlin-service did not start\n");
        return 1;
    }
    GroupCallPeer peer(service.baseUrl(), dir.filePath(QStringLiteral("peer")), kPeerMobile);
    if (peer.next("reg ok").empty()) {
        std::fprintf(stderr, "the scripted app did not register\n");
        return 1;
    }
    std::printf("platform %s, %d runs\n", qPrintable(qEnvironmentVariable("VOXLIN_JOURNEY_PLATFORM", QStringLiteral("offscreen"))),
        runs);

    // Per call ("first incoming", "later outgoing") the longest stall of each run (0: none over 50 ms).
    std::map<QString, std::vector<double>> worstByCall;
    std::vector<QJsonObject> all;
    int failures = 0;
    for (int run = 1; run <= runs; ++run) {
        for (const bool incoming : { true, false }) {
            const QString direction = incoming ? QStringLiteral("incoming") : QStringLiteral("outgoing");
            if (!only.isEmpty() && only != direction)
                continue;
            AppProcess::Options options;
            options.mobile = kMe;
            options.people = { QStringLiteral("演示 用户2:") + kPeerMobile };
            options.stallMonitor = true;
            AppProcess app(service, dir.filePath(QStringLiteral("home-%1-%2").arg(run).arg(direction)), options);
            if (!app.connected()) {
                std::fprintf(stderr, "the app did not open its control channel\n");
                return 1;
            }
            const auto take = [&](const QString &next) {
                const QJsonArray stalls = app.stalls(next);
                for (const QJsonValue &v : stalls)
                    all.push_back(v.toObject());
                return stalls;
            };
            QJsonArray start = take(QStringLiteral("start"));
            bool ok = app.waitForScreen(QStringLiteral("PreviewController"), 60000);
            Tour::passTour(app);
            ok = app.waitFor({ { QStringLiteral("tabBar"), true } }, 60000) && ok;
            // What the start left going (the book's load, the friends' first fetch) ends before the call.
            std::printf("run %d %s: app pid %lld\n", run, qPrintable(direction), app.processId());
            quiet(settleMs);
            for (const QJsonValue &v : take(QStringLiteral("first %1 call").arg(direction)))
                start.append(v);
            std::printf("run %d %s: start %s\n", run, qPrintable(direction),
                start.isEmpty() ? "-" : qPrintable(describe(longest(start))));
            for (const QString &which : { QStringLiteral("first"), QStringLiteral("later") }) {
                const QString call = which + u' ' + direction;
                double worst = 0;
                for (const Step &step : callSteps(incoming)) {
                    take(call + QStringLiteral(": ") + QString::fromLatin1(step.label));
                    const bool done = ok && step.run(app, peer);
                    if (!done) {
                        ok = false;
                        std::printf("  %s: %s did not complete: %s\n", qPrintable(call), step.label, qPrintable(app.last()));
                    }
                    quiet(1500);
                    const QJsonArray stalls = take(call + QStringLiteral(": between steps"));
                    const QJsonObject top = longest(stalls);
                    worst = std::max(worst, top.value(QStringLiteral("stall_ms")).toDouble());
                    std::printf("  %-16s %-9s %2lld stalls  longest %s\n", qPrintable(call), step.label,
                        qlonglong(stalls.size()), top.isEmpty() ? "-" : qPrintable(describe(top)));
                }
                if (ok)
                    worstByCall[call].push_back(worst);
            }
            if (!ok)
                ++failures;
        }
    }
    std::printf("longest stall per call over the runs (0: none over 50 ms):\n");
    for (const auto &[call, worst] : worstByCall) {
        std::printf("  %-16s median %6.1f ms  (", qPrintable(call), median(worst));
        for (std::size_t i = 0; i < worst.size(); ++i)
            std::printf("%s%.1f", i ? " " : "", worst[i]);
        std::printf(")\n");
    }
    std::printf("stalls (one JSON object a line):\n");
    for (const QJsonObject &stall : all)
        std::printf("%s\n", QJsonDocument(stall).toJson(QJsonDocument::Compact).constData());
    return failures ? 1 : 0;
}
