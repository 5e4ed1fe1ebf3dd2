// Every dial key of the real app in the real window: voxlin-service and the voxlin executable in
// processes of their own, the app signed in with a generated address book (default 10,000 persons), on
// the xcb platform (scripts/bench-dial-keys runs it on an Xvfb display of its own). Each tap is real
// input: xdotool moves the pointer onto the key, presses and releases it, the X server stamps the
// release (on which a key acts), and the app (its test control channel, "keytaps") reports for each tap
// when it was painted after it, on the same clock. Per tap the report splits the time into the wait
// before the release reached its key, the tap's own work (search, model reset, the number bar), the
// wait until the window painted, and the paint with its flush to the display. The first key of the session is the first tap after the book and
// its search index were loaded.
//
//   DialKeys_bench [--persons N] [--rounds R]   (default 10,000 persons, 5 rounds of "9264" and back)
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "journeys/AppFixture.h"
#include "RealApp.h"

namespace {

using realapp::Tour;
using realapp::quiet;

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// One real tap at the point of the window, held as a finger holds a key (80 ms): a press and a release
// sent back to back would queue the release behind the press's own repaint. The tool stays a quarter of a
// second after the release: its exit, on the cores the bench and the app share, came while the app
// handled the tap. False when xdotool is missing or fails.
bool tap(const QString &window, const QJsonArray &at)
{
    return QProcess::execute(QStringLiteral("xdotool"),
               { QStringLiteral("mousemove"), QStringLiteral("--window"), window, QString::number(at[0].toInt()),
                   QString::number(at[1].toInt()), QStringLiteral("mousedown"), QStringLiteral("1"),
                   QStringLiteral("sleep"), QStringLiteral("0.08"), QStringLiteral("mouseup"), QStringLiteral("1"),
                   QStringLiteral("sleep"), QStringLiteral("0.25") })
        == 0;
}

} // namespace

int main(int argc, char **argv)
{
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    QCoreApplication app(argc, argv);
    int persons = 10000;
    int rounds = 5;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == u"--persons")
            persons = args[i + 1].toInt();
        else if (args[i] == u"--rounds")
            rounds = args[i + 1].toInt();
    }
    if (qEnvironmentVariable("VOXLIN_JOURNEY_PLATFORM") != u"xcb") {
        std::fprintf(stderr, "the taps are real X input: run on xcb (scripts/bench-dial-keys)\n");
        return 1;
    }

    QTemporaryDir dir;
    ServiceProcess service;
    if (!service.started()) {
        std::fprintf(stderr, "voxlin-service did not start\n");
        return 1;
    }
    AppProcess::Options options;
    options.mobile = QStringLiteral("13800000001");
    options.persons = persons;
    AppProcess voxlin(service, dir.filePath(QStringLiteral("home")), options);
    if (!voxlin.connected()) {
        std::fprintf(stderr, "the app did not open its control channel\n");
        return 1;
    }
    // The first sign-in's feature tour, passed as a user passes it.
    voxlin.waitForScreen(QStringLiteral("PreviewController"), 60000);
    Tour::passTour(voxlin);
    bool ok = voxlin.waitFor({ { QStringLiteral("tabBar"), true } }, 60000);
    // The book, its search index and the follow-up passes, as the application log reports them.
    const QString log = QDir(voxlin.home()).filePath(QStringLiteral("Caches/MyLog_iOS.txt"));
    ok = testutil::waitUntil([&] { return testutil::readFile(log).contains("address book passes done"); }, 300000) && ok;
    // The phone tab without a tap on its slot, which would fold the keypad away when it is shown already.
    ok = voxlin.ask(QStringLiteral("reset")).value(QStringLiteral("ok")).toBool() && ok;
    quiet(1000);
    const QJsonObject targets = voxlin.ask(QStringLiteral("keytargets"));
    const QString window = targets.value(QStringLiteral("window")).toString();
    const QJsonObject keys = targets.value(QStringLiteral("keys")).toObject();
    if (!ok || window.isEmpty() || !keys.contains(QStringLiteral("key_8"))) {
        std::fprintf(stderr, "the dial screen did not come up (%s): %s\n", ok ? "no keys" : "no screen",
            QJsonDocument(targets).toJson(QJsonDocument::Compact).constData());
        return 1;
    }
    voxlin.ask(QStringLiteral("keytaps"), { { QStringLiteral("start"), true } });

    // "wang" on the keypad and back, as the screens bench types it: every key narrows or widens the hits
    // of a common name. The delete button appears with the first digit.
    const QStringList sequence { QStringLiteral("key_8"), QStringLiteral("key_1"), QStringLiteral("key_5"),
        QStringLiteral("key_3"), QStringLiteral("deleteButton"), QStringLiteral("deleteButton"),
        QStringLiteral("deleteButton"), QStringLiteral("deleteButton") };
    int sent = 0;
    for (int round = 0; round < rounds; ++round) {
        for (const QString &key : sequence) {
            const QJsonObject now = voxlin.ask(QStringLiteral("keytargets"));
            const QJsonArray at = now.value(QStringLiteral("keys")).toObject().value(key).toArray();
            if (at.size() != 2 || !tap(window, at)) {
                std::fprintf(stderr, "could not tap %s (is xdotool installed? scripts/bench-setup)\n", qPrintable(key));
                return 1;
            }
            ++sent;
            // A user's pause before the next key, with the app left alone: asked every millisecond, as a
            // wait would, its GUI thread answered the bench while it handled the tap, and the bench took
            // the same two cores. Asked only after the pause whether the tap was painted.
            quiet(200);
            testutil::waitUntil([&] {
                return voxlin.ask(QStringLiteral("keytaps")).value(QStringLiteral("taps")).toArray().size() >= sent;
            }, 30000);
        }
    }
    const QJsonArray taps = voxlin.ask(QStringLiteral("keytaps")).value(QStringLiteral("taps")).toArray();
    std::printf("persons %d, %lld of %d taps painted (xcb)\n", persons, qlonglong(taps.size()), sent);
    std::printf("  %-13s %10s %7s %7s %7s %7s %6s\n", "key", "release->", "queued", "work", "wait", "paint", "rows");
    std::vector<double> total, queued, work, wait, paint;
    int over8 = 0, over16 = 0;
    for (const QJsonValue &v : taps) {
        const QJsonObject t = v.toObject();
        const double ms = t.value(QStringLiteral("release_to_painted_ms")).toDouble();
        total.push_back(ms);
        queued.push_back(t.value(QStringLiteral("queued_ms")).toDouble());
        work.push_back(t.value(QStringLiteral("work_ms")).toDouble());
        wait.push_back(t.value(QStringLiteral("until_paint_ms")).toDouble());
        paint.push_back(t.value(QStringLiteral("paint_ms")).toDouble());
        over8 += ms > 8;
        over16 += ms > 16;
        std::printf("  %-13s %7.1f ms %7.1f %7.1f %7.1f %7.1f %6d\n", qPrintable(t.value(QStringLiteral("key")).toString()),
            ms, queued.back(), work.back(), wait.back(), paint.back(), t.value(QStringLiteral("rows")).toInt());
    }
    if (total.empty())
        return 1;
    std::printf("release -> painted: first %.1f ms, median %.1f ms, worst %.1f ms; %d of %zu over 8 ms, %d over 16 ms\n",
        total.front(), median(total), *std::max_element(total.begin(), total.end()), over8, total.size(), over16);
    std::printf("medians: queued %.1f ms, work %.1f ms, wait for the paint %.1f ms, paint and flush %.1f ms\n",
        median(queued), median(work), median(wait), median(paint));
    return 0;
}
