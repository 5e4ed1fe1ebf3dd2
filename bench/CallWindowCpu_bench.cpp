// What a two-party call costs the app in its window beside what it costs a headless app: voxlin-service,
// the voxlin executable (signed in as demo user 1, on the journeys' platform: xcb under Xvfb for the
// real window, as scripts/bench-call-window runs it) and a scripted app offscreen (voxlin-groupcall-peer,
// demo user 2), each a process of its own. Per run, an incoming call rings and is answered and an
// outgoing one rings and is answered; in each of the four phases the processor time (user and system
// time of every thread; the GUI thread's from the scheduler) of the app, of its GUI thread alone and of
// the scripted app is taken over
// the same window of call time, and then, in a window of its own, what the app painted (paint events and
// pixels per widget class: the counting sees every event, so it is not inside the timed window).
//
//   CallWindowCpu_bench [--runs N] [--seconds S]        (default 3 runs of 10-second windows)
//
// Printed: each phase's CPU seconds per call-second for the app, its GUI thread and the headless app, and
// the ratio app / headless; per phase the medians over the runs. Speeds are measured here, never
// asserted in tests.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTimer>

#include <unistd.h>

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

// The run time in ns of one thread (the scheduler's count).
qint64 threadNs(qint64 pid, qint64 tid)
{
    QFile f(QStringLiteral("/proc/%1/task/%2/schedstat").arg(pid).arg(tid));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    return f.readAll().split(' ').value(0).toLongLong();
}

// A process's user and system time in ns, threads that have ended included (a ring tone's player ends
// at the answer; a sum over the living threads would lose its time).
qint64 processNs(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray stat = f.readAll();
    // Fields after the command's closing parenthesis: state is the 3rd field, utime the 14th, stime the 15th.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    const qint64 ticks = fields.value(11).toLongLong() + fields.value(12).toLongLong();
    return ticks * (1000000000LL / sysconf(_SC_CLK_TCK));
}

struct Sample
{
    qint64 app = 0;
    qint64 gui = 0;
    qint64 peer = 0;
};

Sample sample(qint64 appPid, qint64 peerPid)
{
    return { processNs(appPid), threadNs(appPid, appPid), processNs(peerPid) };
}

bool dialThePeer(AppProcess &app)
{
    const QJsonObject firstKey { { QStringLiteral("name"), QStringLiteral("key_0") } };
    bool ok = app.tab(0);
    if (!app.waitFor({ { QStringLiteral("has"), firstKey } }, 2000))
        ok = app.tab(0);
    ok = ok && app.waitFor({ { QStringLiteral("has"), firstKey } }, 30000);
    for (const QChar c : kPeerMobile) {
        const int index = c == u'0' ? 10 : c.digitValue() - 1;
        ok = ok && app.clickName(QStringLiteral("key_%1").arg(index));
    }
    return ok && app.clickName(QStringLiteral("dialButton"));
}

// The most painted classes of a paint count, "class paints/s (pixels/s)".
QString topPaints(const QJsonObject &paints, int seconds)
{
    std::vector<std::pair<qint64, QString>> rows;
    for (auto it = paints.begin(); it != paints.end(); ++it) {
        const QJsonObject o = it.value().toObject();
        const qint64 count = o.value(QStringLiteral("paints")).toInteger();
        rows.push_back({ count,
            QStringLiteral("%1 %2/s (%3 kpx/s)")
                .arg(it.key())
                .arg(double(count) / seconds, 0, 'f', 1)
                .arg(double(o.value(QStringLiteral("pixels")).toInteger()) / seconds / 1000, 0, 'f', 0) });
    }
    std::sort(rows.begin(), rows.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    QStringList shown;
    for (std::size_t i = 0; i < rows.size() && i < 5; ++i)
        shown << rows[i].second;
    return shown.isEmpty() ? QStringLiteral("nothing") : shown.join(QStringLiteral(", "));
}

struct PhaseFigures
{
    std::vector<double> app, gui, peer, ratio;
};

} // namespace

int main(int argc, char **argv)
{
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    QCoreApplication qapp(argc, argv);
    int runs = 3;
    int seconds = 10;
    const QStringList args = qapp.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == u"--runs")
            runs = std::max(1, args[i + 1].toInt());
        else if (args[i] == u"--seconds")
            seconds = std::max(1, args[i + 1].toInt());
    }
    constexpr int kPaintSeconds = 3;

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
    std::printf("platform %s, %d runs of %d-second windows\n",
        qPrintable(qEnvironmentVariable("VOXLIN_JOURNEY_PLATFORM", QStringLiteral("offscreen"))), runs, seconds);

    std::map<QString, PhaseFigures> figures;
    int failures = 0;
    for (int run = 1; run <= runs; ++run) {
        AppProcess::Options options;
        options.mobile = kMe;
        options.people = { QStringLiteral("演示 用户2:") + kPeerMobile };
        AppProcess app(service, dir.filePath(QStringLiteral("home-%1").arg(run)), options);
        if (!app.connected()) {
            std::fprintf(stderr, "the app did not open its control channel\n");
            return 1;
        }
        bool ok = app.waitForScreen(QStringLiteral("PreviewController"), 60000);
        Tour::passTour(app);
        ok = app.waitFor({ { QStringLiteral("tabBar"), true } }, 60000) && ok;
        quiet(3000); // what the start set going ends before the first call

        const auto measure = [&](const QString &phase) {
            quiet(1000);
            const Sample before = sample(app.processId(), peer.processId());
            quiet(seconds * 1000);
            const Sample after = sample(app.processId(), peer.processId());
            app.ask(QStringLiteral("paints"), { { QStringLiteral("on"), true } });
            quiet(kPaintSeconds * 1000);
            const QJsonObject paints = app.ask(QStringLiteral("paints")).value(QStringLiteral("paints")).toObject();
            const double a = double(after.app - before.app) / 1e9 / seconds;
            const double g = double(after.gui - before.gui) / 1e9 / seconds;
            const double p = double(after.peer - before.peer) / 1e9 / seconds;
            PhaseFigures &f = figures[phase];
            f.app.push_back(a);
            f.gui.push_back(g);
            f.peer.push_back(p);
            f.ratio.push_back(p > 0 ? a / p : 0);
            std::printf("run %d %-17s app %.4f s/s (GUI thread %.4f)  headless %.4f s/s  ratio %.2f\n"
                        "      painted: %s\n",
                run, qPrintable(phase), a, g, p, p > 0 ? a / p : 0, qPrintable(topPaints(paints, kPaintSeconds)));
        };
        const auto hangUp = [&] {
            const QJsonObject foot { { QStringLiteral("class"), QStringLiteral("CallingFootView") } };
            return app.click(footButton(0)) && app.waitFor({ { QStringLiteral("lacks"), foot } }, 30000);
        };

        // Incoming: the peer calls, the app rings with its pulsing avatar, the app answers.
        peer.send("p2pcall " + kMyUserId + ' ' + kMe.toStdString());
        ok = ok && !peer.next("p2p ").empty() && waitForText(app, QStringLiteral("正在呼叫您"));
        if (ok)
            measure(QStringLiteral("incoming ringing"));
        ok = ok && app.click(footButton(1)) && waitForText(app, QStringLiteral("00:00:0"));
        if (ok)
            measure(QStringLiteral("incoming talking"));
        ok = ok && hangUp();
        quiet(2000);

        // Outgoing: the app dials, the peer rings until it answers.
        ok = ok && dialThePeer(app) && !peer.next("p2p ").empty() && waitForText(app, QStringLiteral("正在振铃"));
        if (ok)
            measure(QStringLiteral("outgoing ringing"));
        peer.send("p2paccept");
        ok = ok && waitForText(app, QStringLiteral("00:00:0"));
        if (ok)
            measure(QStringLiteral("outgoing talking"));
        ok = ok && hangUp();
        if (!ok) {
            ++failures;
            std::printf("run %d did not complete: %s\n", run, qPrintable(app.last()));
        }
        quiet(2000);
    }
    std::printf("medians over the runs, CPU seconds per call-second:\n");
    for (const auto &[phase, f] : figures) {
        std::printf("  %-17s app %.4f  GUI thread %.4f  headless %.4f  ratio %.2f  (n=%zu)\n", qPrintable(phase),
            median(f.app), median(f.gui), median(f.peer), median(f.ratio), f.ratio.size());
    }
    return failures ? 1 : 0;
}
