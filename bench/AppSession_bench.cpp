// A user's session in the real app over a big address book, with the GUI-thread stall monitor on
// (platform/StallMonitor.h): voxlin-service and the voxlin executable in processes of their own, the
// app signed in as demo user 1 with the generated book, driven through its test control channel as the
// journeys drive it. Each step is labelled; the report lists, per step, how many deliveries kept the GUI
// thread over 50 ms and the longest, then every stall the monitor recorded. The start's step lists its
// stalls (the sign-in's hand-over to the tabs among them) and the time from the process's start to the
// window's first paint ("start -> window").
//
//   AppSession_bench [--persons N] [--only TEXT]   (default 10,000; only the steps whose label holds TEXT,
//                                                   "|" between alternatives)
//
// The platform is the journeys' (VOXLIN_JOURNEY_PLATFORM: offscreen unless set; xcb under Xvfb for the
// real window, as scripts/bench-window runs it).
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "journeys/AppFixture.h"
#include "RealApp.h"

namespace {

using realapp::Tour;
using realapp::quiet;

const QString kPerson2 = QStringLiteral("演示 用户2");

struct Step
{
    const char *label;
    std::function<bool(AppProcess &)> run;
};

bool clickName(AppProcess &app, const char *name)
{
    return app.clickName(QString::fromLatin1(name));
}

// Each dial key's time from its click to the list drawn again, in ms, as measured by dialKeys.
std::vector<double> g_keyMs;

// A click on the named control, then two pings: the first answers after the click's own work, the second
// after the repaint that work posted (at lower priority than the first ping). The wall time of all three.
double timedClick(AppProcess &app, const QString &name, bool &ok)
{
    QElapsedTimer clock;
    clock.start();
    ok = app.clickName(name) && ok;
    app.ask(QStringLiteral("ping"));
    app.ask(QStringLiteral("ping"));
    return clock.nsecsElapsed() / 1e6;
}

bool dialKeys(AppProcess &app, const QString &digits)
{
    bool ok = true;
    for (const QChar digit : digits) {
        const int index = digit == u'0' ? 10 : digit.unicode() - '1';
        g_keyMs.push_back(timedClick(app, QStringLiteral("key_%1").arg(index), ok));
        quiet(150);
    }
    return ok;
}

// The median and the worst of the keys timed since the last call.
void reportKeys(const char *label)
{
    if (g_keyMs.empty())
        return;
    std::vector<double> sorted = g_keyMs;
    std::sort(sorted.begin(), sorted.end());
    std::printf("      %s: %zu keys, click to drawn: median %.1f ms, worst %.1f ms, first %.1f ms (each:", label,
        sorted.size(), sorted[sorted.size() / 2], sorted.back(), g_keyMs.front());
    for (const double ms : g_keyMs)
        std::printf(" %.1f", ms);
    std::printf(")\n");
    g_keyMs.clear();
}

bool typeKeys(AppProcess &app, const QString &text)
{
    bool ok = true;
    for (const QChar c : text) {
        ok = app.type(QString(c)) && ok;
        quiet(150);
    }
    return ok;
}

bool backspaces(AppProcess &app, int n)
{
    bool ok = true;
    for (int i = 0; i < n; ++i) {
        ok = app.ask(QStringLiteral("key"), { { QStringLiteral("text"), QStringLiteral("Backspace") } })
                 .value(QStringLiteral("ok"))
                 .toBool()
            && ok;
        quiet(150);
    }
    return ok;
}

// An entry of the contacts title's menu, scrolled to where the menu holds more rows than it shows.
bool titleMenu(AppProcess &app, const QString &entry)
{
    const QJsonObject menu { { QStringLiteral("name"), QStringLiteral("contactPullDownMenu") } };
    const QJsonObject cell { { QStringLiteral("text"), entry }, { QStringLiteral("in"), QStringLiteral("ContactPullDownCell") },
        { QStringLiteral("reveal"), true } };
    return app.tab(1) && app.waitForScreen(QStringLiteral("ContactsView")) && clickName(app, "contactsTitleButton")
        && app.waitFor({ { QStringLiteral("has"), menu } }, 10000) && (quiet(400), app.click(cell));
}

// The filter is chosen: the title shows it (its rows follow from a worker within the step's quiet second).
bool filtered(AppProcess &app, const QString &title)
{
    const QJsonObject shown { { QStringLiteral("name"), QStringLiteral("contactsTitleButton") }, { QStringLiteral("text"), title } };
    return app.waitFor({ { QStringLiteral("has"), shown } }, 30000);
}

// The city screen, open once its counted cities are listed ("city(count)").
bool cityScreen(AppProcess &app)
{
    return titleMenu(app, QStringLiteral("城市分组")) && app.waitForScreen(QStringLiteral("GroupCityViewController"), 60000)
        && app.waitFor({ { QStringLiteral("row"), QStringLiteral(")") } }, 60000);
}

// A card the bench writes into the app's address-book folder, as another program editing the book
// would: written beside and renamed in, so the app never reads half a card.
const QString kBenchUid = QStringLiteral("bench-edit-0001");

QString benchCard(AppProcess &app)
{
    return QDir(app.home()).filePath(QStringLiteral("Documents/AddressBook/%1.vcf").arg(kBenchUid));
}

bool writeBenchCard(AppProcess &app, const QString &given, const QString &number)
{
    const QString text = QStringLiteral("BEGIN:VCARD\r\nVERSION:3.0\r\nUID:%1\r\nN:AAA;%2;;;\r\nFN:AAA %2\r\n"
                                        "TEL;TYPE=CELL:%3\r\nREV:20260102T000000Z\r\nEND:VCARD\r\n")
                             .arg(kBenchUid, given, number);
    QFile part(benchCard(app) + QStringLiteral(".part"));
    if (!part.open(QIODevice::WriteOnly) || part.write(text.toUtf8()) < 0)
        return false;
    part.close();
    QFile::remove(benchCard(app));
    return QFile::rename(part.fileName(), benchCard(app));
}


// The contacts tab, its first visit's guide tapped away as a user does (a session of only some steps
// comes here first).
bool contactsTab(AppProcess &app)
{
    if (!app.tab(1))
        return false;
    const QJsonObject guide { { QStringLiteral("name"), QStringLiteral("userGuide") } };
    if (app.waitFor({ { QStringLiteral("has"), guide } }, 2000)) {
        app.ask(QStringLiteral("clickat"), { { QStringLiteral("x"), 10 }, { QStringLiteral("y"), 10 } });
        if (!app.waitFor({ { QStringLiteral("lacks"), guide } }))
            return false;
    }
    return app.waitForScreen(QStringLiteral("ContactsView"));
}

// The person named `name`, found by the contacts search as in "open a person", opened in its detail.
bool openPerson(AppProcess &app, const QString &search, const QString &name)
{
    // An earlier step's search may still stand in the bar: cleared as a user clears it.
    return contactsTab(app) && app.click({ { QStringLiteral("class"), QStringLiteral("CustomSearchBar") } })
        && app.ask(QStringLiteral("key"), { { QStringLiteral("text"), QStringLiteral("Ctrl+A") } }).value(QStringLiteral("ok")).toBool()
        && app.ask(QStringLiteral("key"), { { QStringLiteral("text"), QStringLiteral("Backspace") } }).value(QStringLiteral("ok")).toBool()
        && app.type(search)
        && app.waitFor({ { QStringLiteral("row"), name } }) && app.clickRow(name)
        && app.waitForScreen(QStringLiteral("ContactInfoView"), 30000);
}

// The detail's "•••" and the entry of its sheet.
bool detailMenu(AppProcess &app, const QString &entry)
{
    const QJsonObject choice { { QStringLiteral("text"), entry }, { QStringLiteral("in"), QStringLiteral("ActionSheet") } };
    return clickName(app, "contactMoreButton") && app.waitFor({ { QStringLiteral("has"), choice } }, 10000)
        && app.click(choice);
}

// Types into the editor's first field (the family name) and saves: done when the editor has gone.
bool saveInEditor(AppProcess &app, const QString &text)
{
    const QJsonObject editor { { QStringLiteral("name"), QStringLiteral("personEditor") } };
    return app.waitFor({ { QStringLiteral("has"), editor } }, 10000)
        && app.click({ { QStringLiteral("class"), QStringLiteral("QLineEdit") }, { QStringLiteral("in"), QStringLiteral("platform::PersonEditorDialog") } })
        && app.type(text) && app.click({ { QStringLiteral("text"), QStringLiteral("完成") }, { QStringLiteral("in"), QStringLiteral("platform::PersonEditorDialog") } })
        && app.waitFor({ { QStringLiteral("lacks"), editor } }, 30000);
}

const QString kAdded = QStringLiteral("测新增");

std::vector<Step> session()
{
    return {
        { "tab switches",
            [](AppProcess &app) {
                bool ok = true;
                for (int round = 0; round < 3; ++round) {
                    for (int tab : { 1, 2, 3, 0 }) {
                        ok = app.tab(tab) && ok;
                        quiet(300);
                    }
                }
                return ok;
            } },
        // One person added, changed and deleted in the book by another program while the contacts tab shows every contact
        // (before any filter is chosen); the person's row stands first under "A", in sight.
        { "book edited outside: add",
            [](AppProcess &app) {
                return contactsTab(app) && writeBenchCard(app, QStringLiteral("Bench"), QStringLiteral("13912345678"))
                    && app.waitFor({ { QStringLiteral("row"), QStringLiteral("Bench") } }, 60000);
            } },
        { "book edited outside: change",
            [](AppProcess &app) {
                return contactsTab(app) && writeBenchCard(app, QStringLiteral("Benched"), QStringLiteral("13912345679"))
                    && app.waitFor({ { QStringLiteral("row"), QStringLiteral("Benched") } }, 60000);
            } },
        { "book edited outside: delete",
            [](AppProcess &app) {
                return contactsTab(app) && QFile::remove(benchCard(app))
                    && app.waitForRowGone(QStringLiteral("Bench"), 60000);
            } },
        { "contacts search typing",
            [](AppProcess &app) {
                return app.tab(1) && app.waitForScreen(QStringLiteral("ContactsView"))
                    && app.click({ { QStringLiteral("class"), QStringLiteral("CustomSearchBar") } })
                    && (quiet(300), typeKeys(app, QStringLiteral("1380"))) && backspaces(app, 4)
                    && typeKeys(app, QStringLiteral("wang")) && backspaces(app, 4);
            } },
        { "dial keys",
            [](AppProcess &app) {
                bool ok = app.ask(QStringLiteral("reset")).value(QStringLiteral("ok")).toBool();
                for (int round = 0; round < 2; ++round) {
                    ok = dialKeys(app, QStringLiteral("9264")) && ok;
                    for (int i = 0; i < 4; ++i) {
                        ok = clickName(app, "deleteButton") && ok;
                        quiet(150);
                    }
                }
                return ok;
            } },
        { "open a person",
            [](AppProcess &app) {
                // Found by the search, as the row of a person far down a big book is reached.
                return app.tab(1) && app.waitForScreen(QStringLiteral("ContactsView"))
                    && app.click({ { QStringLiteral("class"), QStringLiteral("CustomSearchBar") } })
                    && app.type(QStringLiteral("13800000002")) && app.waitFor({ { QStringLiteral("row"), kPerson2 } })
                    && app.clickRow(kPerson2) && app.waitForScreen(QStringLiteral("ContactInfoView"), 30000);
            } },
        // Edits through the app's own screens, before any filter narrows the tab.
        { "save an edited person",
            [](AppProcess &app) {
                return openPerson(app, QStringLiteral("13800000002"), kPerson2)
                    && detailMenu(app, QStringLiteral("编辑联系人")) && saveInEditor(app, QStringLiteral("改"));
            } },
        { "add a person",
            [](AppProcess &app) {
                const QJsonObject entry { { QStringLiteral("text"), QStringLiteral("添加联系人") },
                    { QStringLiteral("in"), QStringLiteral("ActionSheet") } };
                return contactsTab(app) && clickName(app, "contactsMoreButton") && app.waitFor({ { QStringLiteral("has"), entry } }, 10000)
                    && app.click(entry) && saveInEditor(app, kAdded);
            } },
        { "delete a person",
            [](AppProcess &app) {
                const QJsonObject sure { { QStringLiteral("text"), QStringLiteral("确定") }, { QStringLiteral("in"), QStringLiteral("AlertView") } };
                return openPerson(app, kAdded, kAdded) && detailMenu(app, QStringLiteral("删除该联系人"))
                    && app.waitFor({ { QStringLiteral("has"), sure } }, 10000) && app.click(sure)
                    && app.waitForScreen(QStringLiteral("ContactsView"), 30000);
            } },
        { "filter: recently added",
            [](AppProcess &app) {
                return titleMenu(app, QStringLiteral("最近添加")) && filtered(app, QStringLiteral("最近添加"));
            } },
        { "filter: ungrouped",
            [](AppProcess &app) {
                return titleMenu(app, QStringLiteral("未分组")) && filtered(app, QStringLiteral("未分组"));
            } },
        { "city screen", [](AppProcess &app) { return cityScreen(app); } },
        { "filter: a city",
            [](AppProcess &app) {
                return cityScreen(app) && app.clickRow(QStringLiteral(")"))
                    && app.waitForScreen(QStringLiteral("ContactsView"), 30000);
            } },
        { "filter: a group",
            [](AppProcess &app) {
                return titleMenu(app, QStringLiteral("家人")) && filtered(app, QStringLiteral("家人"));
            } },
        { "group manager",
            [](AppProcess &app) {
                return app.tab(1) && app.waitForScreen(QStringLiteral("ContactsView"))
                    && clickName(app, "contactsTitleButton") && clickName(app, "groupManageButton")
                    && app.waitForScreen(QStringLiteral("GroupManageViewController"), 30000);
            } },
        { "group tab",
            [](AppProcess &app) {
                return app.tab(2) && app.waitForScreen(QStringLiteral("GroupTalkController"));
            } },
        // The profile's region picker opened twice from the profile page: the first opening builds the
        // screen and its list of 192 countries, the second builds them again.
        { "region picker",
            [](AppProcess &app) {
                bool ok = true;
                for (int round = 0; round < 2; ++round) {
                    ok = ok && app.ask(QStringLiteral("reset")).value(QStringLiteral("ok")).toBool() && app.tab(3)
                        && clickName(app, "labelAccount") && app.waitForScreen(QStringLiteral("UserinfoViewController"))
                        && app.clickText(QStringLiteral("地区"))
                        && app.waitForScreen(QStringLiteral("CountryListViewController"));
                    quiet(300);
                }
                return ok;
            } },
        // Two themes downloaded and applied one after the other, with the big book behind every tab.
        { "theme change",
            [](AppProcess &app) {
                const auto action = [](const QString &title, const QString &theme) {
                    return QJsonObject { { QStringLiteral("text"), title }, { QStringLiteral("in"), QStringLiteral("ThemeCell") },
                        { QStringLiteral("with"), theme } };
                };
                bool ok = app.tab(3) && app.waitForText(QStringLiteral("换肤")) && app.clickText(QStringLiteral("换肤"))
                    && app.waitForScreen(QStringLiteral("ReplaceThemeViewController"));
                for (const QString &theme : { QStringLiteral("海洋蓝"), QStringLiteral("森林绿") }) {
                    ok = ok && app.waitFor({ { QStringLiteral("has"), action(QStringLiteral("下载"), theme) } }, 30000)
                        && app.click(action(QStringLiteral("下载"), theme))
                        && app.waitFor({ { QStringLiteral("has"), action(QStringLiteral("启用"), theme) } }, 60000)
                        && app.click(action(QStringLiteral("启用"), theme))
                        && app.waitFor({ { QStringLiteral("has"), action(QStringLiteral("已启用"), theme) } });
                }
                return ok;
            } },
        { "confirm group members",
            [](AppProcess &app) {
                bool ok = contactsTab(app) && clickName(app, "contactsTitleButton") && clickName(app, "groupManageButton")
                    && app.waitForScreen(QStringLiteral("GroupManageViewController"), 30000)
                    && app.click({ { QStringLiteral("contains"), QStringLiteral("家人") } })
                    && clickName(app, "groupMembersButton")
                    && app.waitForScreen(QStringLiteral("SelectContactsView"), 30000)
                    && app.waitFor({ { QStringLiteral("has"), QJsonObject { { QStringLiteral("name"), QStringLiteral("pickerTable") } } } });
                quiet(1000);
                // Three persons moved in by their rows' move buttons, then "确定".
                const QJsonArray rows = app.ask(QStringLiteral("rows")).value(QStringLiteral("rows")).toArray();
                int moved = 0;
                for (const QJsonValue &v : rows) {
                    const QJsonObject row = v.toObject();
                    if (moved == 3 || row.value(QStringLiteral("h")).toInt() < 40)
                        continue;
                    ok = app.ask(QStringLiteral("clickat"),
                             { { QStringLiteral("x"), row.value(QStringLiteral("x")).toInt() + 270 },
                                 { QStringLiteral("y"), row.value(QStringLiteral("y")).toInt() + 22 } })
                             .value(QStringLiteral("ok"))
                             .toBool()
                        && ok;
                    ++moved;
                    quiet(300);
                }
                return ok && moved == 3 && app.clickText(QStringLiteral("确定"))
                    && app.waitForScreen(QStringLiteral("GroupManageViewController"), 30000);
            } },
    };
}

QString describe(const QJsonObject &stall)
{
    return QStringLiteral("%1 ms  %2 %3/%4%5")
        .arg(stall.value(QStringLiteral("stall_ms")).toDouble(), 0, 'f', 1)
        .arg(stall.value(QStringLiteral("event")).toString(), stall.value(QStringLiteral("receiver")).toString(),
            stall.value(QStringLiteral("name")).toString(),
            stall.contains(QStringLiteral("outer")) ? QStringLiteral("  (in %1)").arg(stall.value(QStringLiteral("outer")).toString())
                                                   : QString());
}

// One line per step: how many stalls, the longest and what it was in.
void report(const char *label, const QJsonArray &stalls, qint64 wallMs, bool ok)
{
    QJsonObject longest;
    for (const QJsonValue &v : stalls) {
        if (v.toObject().value(QStringLiteral("stall_ms")).toDouble() > longest.value(QStringLiteral("stall_ms")).toDouble())
            longest = v.toObject();
    }
    std::printf("step  %-26s %3lld stalls  longest %s  (step %lld ms%s)\n", label, qlonglong(stalls.size()),
        longest.isEmpty() ? "-" : qPrintable(describe(longest)), wallMs, ok ? "" : ", did not complete");
}

} // namespace

int main(int argc, char **argv)
{
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    QCoreApplication app(argc, argv);
    int persons = 10000;
    QStringList only;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == u"--persons")
            persons = args[i + 1].toInt();
        else if (args[i] == u"--only")
            only = args[i + 1].split(u'|', Qt::SkipEmptyParts);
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
    options.people = { kPerson2 + QStringLiteral(":13800000002"), QStringLiteral("演示 用户3:13800000003") };
    options.stallMonitor = true;
    QElapsedTimer clock;
    clock.start();
    AppProcess voxlin(service, dir.filePath(QStringLiteral("home")), options);
    if (!voxlin.connected()) {
        std::fprintf(stderr, "the app did not open its control channel\n");
        return 1;
    }
    std::vector<QJsonObject> all;
    const auto take = [&](const QString &next) {
        const QJsonArray stalls = voxlin.stalls(next);
        for (const QJsonValue &v : stalls)
            all.push_back(v.toObject());
        return stalls;
    };
    // The sign-in may hand over to the tabs before the channel is first asked: its stalls count too.
    QJsonArray handOver = take(QStringLiteral("start and hand-over"));
    bool ok = voxlin.waitForScreen(QStringLiteral("PreviewController"), 60000);
    Tour::passTour(voxlin);
    ok = voxlin.waitFor({ { QStringLiteral("tabBar"), true } }, 60000) && ok;
    for (const QJsonValue &v : take(QStringLiteral("book load")))
        handOver.append(v);
    report("start and hand-over", handOver, clock.elapsed(), ok);
    for (const QJsonValue &v : std::as_const(handOver))
        std::printf("      %s\n", qPrintable(describe(v.toObject())));
    // From the process's start (as the bench started it) to the first paint of the window (the login
    // screen, which signs in) and of the tab shell (hidden by the first sign-in's tour until it goes).
    const QJsonObject painted = voxlin.ask(QStringLiteral("painted"));
    for (const auto &[label, key] : { std::pair { "start -> window", "window_epoch_ms" },
             std::pair { "start -> tabs", "tabs_epoch_ms" } }) {
        const qint64 at = qint64(painted.value(QLatin1String(key)).toDouble());
        if (at > 0)
            std::printf("      %s: %.3f s\n", label, (at - voxlin.startedEpochMs()) / 1000.0);
        else
            std::printf("      %s: not painted\n", label);
    }
    // The book's load and its follow-up passes, as the application log reports them.
    const QString log = QDir(voxlin.home()).filePath(QStringLiteral("Caches/MyLog_iOS.txt"));
    testutil::waitUntil([&] { return testutil::readFile(log).contains("address book passes done"); }, 300000);
    quiet(1000);
    std::printf("persons %d on %s\n", persons,
        qPrintable(qEnvironmentVariable("VOXLIN_JOURNEY_PLATFORM", QStringLiteral("offscreen"))));
    std::vector<Step> steps = session();
    if (!only.isEmpty()) {
        std::erase_if(steps, [&](const Step &step) {
            return std::none_of(only.cbegin(), only.cend(),
                [&](const QString &part) { return QString::fromUtf8(step.label).contains(part); });
        });
        if (steps.empty()) {
            std::fprintf(stderr, "no step's label holds \"%s\"\n", qPrintable(only.join(u'|')));
            return 1;
        }
    }
    report("book load", take(QString::fromLatin1(steps.front().label)), clock.elapsed(), ok);
    for (std::size_t i = 0; i < steps.size(); ++i) {
        QElapsedTimer step;
        step.start();
        const bool done = steps[i].run(voxlin);
        if (!done)
            std::printf("step  %s stopped: %s\n", steps[i].label, qPrintable(voxlin.last()));
        quiet(1000);
        const qint64 wall = step.elapsed();
        // The way back to the tab shell is a step of its own, so that its stalls are not the step's.
        const QJsonArray stalls = take(QStringLiteral("back: ") + QString::fromLatin1(steps[i].label));
        voxlin.ask(QStringLiteral("reset"));
        quiet(500);
        report(steps[i].label, stalls, wall, done);
        reportKeys(steps[i].label);
        const QJsonArray back
            = take(i + 1 < steps.size() ? QString::fromLatin1(steps[i + 1].label) : QStringLiteral("end"));
        if (!back.isEmpty())
            report(qPrintable(QStringLiteral("back: ") + QString::fromLatin1(steps[i].label)), back, 0, true);
    }
    std::printf("stalls (one JSON object a line):\n");
    for (const QJsonObject &stall : all)
        std::printf("%s\n", QJsonDocument(stall).toJson(QJsonDocument::Compact).constData());
    return 0;
}
