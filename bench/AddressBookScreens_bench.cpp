// The contacts tab and the dial screen at a real address book's size, driven as a user does: the real
// tab shell at 320 x 568 (offscreen), the generated vCard folder of 10,000 persons / 20,000 numbers
// loaded into the in-memory book and the T9 index, then clicks and keys through QTest. Each figure is
// the wall time from the input event to the end of the first paint of the list that shows its result:
//   tab     a click on the contacts tab until its list has painted its rows;
//   search  a key in the contacts search bar until the results are painted;
//   dial    a keypad key until the dial screen's hits are painted;
//   scroll  the contacts list moved a screen at a time from top to bottom, each frame until painted;
//   stalls  the longest the GUI thread went without turning its event loop (a 1 ms timer's late ticks)
//           while the book loads and the tab builds its sections (load), through the tab and search
//           series, and while a card written into the folder by another program is picked up (outside);
//   picker  the multi-select picker over the whole book (the card's recipients): made and shown until
//           its lettered rows are painted (open), a tap on a row until its check mark is painted
//           (choose), a key in its search field until the results are painted (find).
// With VOXLIN_STALL_MONITOR set (platform/StallMonitor.h) the app's stall monitor times every delivery
// as well, each measurement labels its stalls, and the end of the report lists per measurement the
// count of deliveries over 50 ms and the longest with its receiver ("monitor" lines).
// A step that does not paint within the cap (--cap-s, default 60 s) is reported as such and the rest of
// that measurement is skipped.
//
//   AddressBookScreens_bench [--persons N] [--cap-s S] [--repeat R]
#include <QAbstractScrollArea>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QFile>
#include <QHash>

#include <algorithm>
#include <limits>
#include <cstdio>
#include <memory>
#include <vector>

#include "AddressBookVdir.h"
#include "app/AppWiring.h"
#include "contacts/ContactsChangeListener.h"
#include "contacts/ContactsList.h"
#include "contacts/ContactsView.h"
#include "contacts/SelectContactsView.h"
#include "core/CurrentInstanceSlots.h"
#include "shell/ShellScreens.h"
#include "shell/TabBarController.h"
#include "shell/TabBarPanel.h"
#include "dialer/DialController.h"
#include "dialer/KeypadView.h"
#include "dialer/T9SearchManager.h"
#include "platform/gui/Application.h"
#include "platform/StallMonitor.h"
#include "ui/CustomSearchBar.h"
#include "PaintWatch.h"
#include "StallWatch.h"

namespace {

struct Options
{
    int persons = benchvdir::kPersons;
    int capMs = 60000;
    int repeat = 5;
};

// Runs the loop until the watched widget has painted once more and ready() holds; the elapsed time in
// ms from start, or -1 past the cap.
template <typename Ready>
double waitPainted(const QElapsedTimer &start, PaintWatch &watch, int paintsBefore, int capMs, Ready ready)
{
    while (start.elapsed() < capMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (watch.paints > paintsBefore && ready())
            return double(start.nsecsElapsed()) / 1e6;
    }
    return -1;
}

struct Series
{
    const char *name;
    std::vector<double> ms;
    bool capped = false;
};

void report(const Series &s)
{
    if (s.ms.empty()) {
        std::printf("%-8s no figure%s\n", s.name, s.capped ? " (capped)" : "");
        return;
    }
    std::vector<double> sorted = s.ms;
    std::sort(sorted.begin(), sorted.end());
    std::printf("%-8s n=%zu  median %.2f ms  worst %.2f ms  first %.2f ms%s\n", s.name, sorted.size(),
        sorted[sorted.size() / 2], sorted.back(), s.ms.front(), s.capped ? "  (a step hit the cap)" : "");
}

// Per labelled measurement, in the order first met: how many deliveries kept the GUI thread over the
// monitor's threshold, the longest and what it was.
void reportStalls(const QList<platform::StallMonitor::Stall> &stalls)
{
    QStringList order;
    QHash<QString, QList<platform::StallMonitor::Stall>> byAction;
    for (const auto &stall : stalls) {
        if (!byAction.contains(stall.action))
            order << stall.action;
        byAction[stall.action] << stall;
    }
    for (const QString &label : std::as_const(order)) {
        const auto &list = byAction[label];
        const auto worst = std::max_element(
            list.cbegin(), list.cend(), [](const auto &a, const auto &b) { return a.ms < b.ms; });
        std::printf("monitor  %-8s %lld stalls, longest %.1f ms: %s %s/%s\n", qPrintable(label), qlonglong(list.size()),
            worst->ms, qPrintable(worst->event), qPrintable(worst->receiver), qPrintable(worst->name));
    }
    if (order.isEmpty())
        std::printf("monitor  no stall over the threshold\n");
}

void clickTab(TabBarController *shell, int index)
{
    TabBarPanel *panel = shell->tabBarPanel();
    const int slot = panel->width() / 4;
    QTest::mouseClick(panel, Qt::LeftButton, {}, QPoint(slot * index + slot / 2, panel->height() / 2));
}

QAbstractScrollArea *dialList(DialController *dial)
{
    return dial->findChild<QAbstractScrollArea *>(QStringLiteral("_tableView"));
}

Options parse(const QStringList &args)
{
    Options o;
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == u"--persons")
            o.persons = args[i + 1].toInt();
        else if (args[i] == u"--cap-s")
            o.capMs = args[i + 1].toInt() * 1000;
        else if (args[i] == u"--repeat")
            o.repeat = args[i + 1].toInt();
    }
    return o;
}

} // namespace

int main(int argc, char **argv)
{
    // Each line as it is known: a run stopped by an outer timeout still shows how far it came.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    benchvdir::useOwnHome();
    platform::Application app(argc, argv);
    platform::StallMonitor *monitor = platform::StallMonitor::startIfAsked();
    // Labels the stalls of each measurement for the monitor's report.
    const auto action = [monitor](const char *label) {
        if (monitor)
            monitor->setAction(QString::fromLatin1(label));
    };
    const Options options = parse(app.arguments());

    QTemporaryDir dir;
    const QString folder = dir.path() + QStringLiteral("/AddressBook");
    if (QProcess::execute(QStringLiteral(VOXLIN_SOURCE_DIR "/scripts/gen-vcards"),
            { QString::number(options.persons), folder })
        != 0) {
        std::fprintf(stderr, "scripts/gen-vcards failed\n");
        return 1;
    }
    QElapsedTimer clock;
    clock.start();
    // The store watches its folder as the app's does, so that a card written by another program is
    // picked up by the change check.
    platform::VdirAddressBookStore::Options storeOptions;
    auto store = std::make_shared<platform::VdirAddressBookStore>(folder, storeOptions);
    store->setAccess(platform::AddressBookStore::Access::Authorized);
    // The app's own wiring, so that a found change reaches the tab and the dial search as it does there;
    // then the generated folder stands in for the home's address book.
    installAppHooks();
    platform::AddressBookStore::setInstance(store);
    ContactsChangeListener::followChangesOf(*store);
    StallWatch stalls;
    stalls.start();
    action("load");
    ContactsList list(store);
    while (!list.isLoadAllDone() && clock.elapsed() < 300000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    const double loadStall = stalls.stop();
    if (!list.isLoadAllDone()) {
        std::fprintf(stderr, "the book did not load\n");
        return 1;
    }
    T9SearchManager::sharedInstance()->initT9SearchData();
    T9SearchManager::sharedInstance()->t9Queue().sync([] {});
    std::printf("persons %d loaded and indexed in %lld ms\n", list.count(), clock.elapsed());

    action("shell");
    auto shell = std::make_unique<TabBarController>();
    shell->resize(320, 568);
    shell->loadViewIfNeeded();
    // The hidden tabs follow the hand-over a turn at a time; reaching them makes them now.
    shell->viewControllers();
    shell->show();
    shell->tabBarPanel()->grab();
    auto *contacts = CurrentInstanceSlots::current<ContactsView>(CurrentInstanceSlots::Slot::ContactsView);
    auto *dial = CurrentInstanceSlots::current<DialController>(CurrentInstanceSlots::Slot::DialController);
    if (!contacts || !dial) {
        std::fprintf(stderr, "the shell has no contacts tab or dial screen\n");
        return 1;
    }
    // The tab builds its sections off the GUI thread once the book is there (a second after it is made).
    std::printf("shell shown; waiting for the contacts sections\n");
    action("sections");
    clock.restart();
    stalls.start();
    while (!contacts->isBuild() && clock.elapsed() < options.capMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    std::printf("contacts sections built %lld ms after the shell showed\n", clock.elapsed());
    std::printf("stalls   load: worst %.1f ms while the book loaded, %.1f ms while the tab built its sections\n",
        loadStall, stalls.stop());

    // --- tab ---------------------------------------------------------------------------------------
    action("tab");
    stalls.start();
    Series tab { "tab", {} };
    for (int r = 0; r < options.repeat && !tab.capped; ++r) {
        clickTab(shell.get(), 0);
        QCoreApplication::processEvents();
        PaintWatch watch(contacts->tableView()->viewport());
        QElapsedTimer start;
        start.start();
        clickTab(shell.get(), 1);
        const double ms = waitPainted(start, watch, 0, options.capMs,
            [&] { return contacts->isVisible() && (contacts->getContctCount() > 0 || list.count() == 0); });
        if (ms < 0)
            tab.capped = true;
        else
            tab.ms.push_back(ms);
    }
    report(tab);
    std::printf("stalls   tab: worst %.1f ms\n", stalls.stop());

    // --- search ------------------------------------------------------------------------------------
    action("search");
    stalls.start();
    Series search { "search", {} };
    if (!tab.capped) {
        CustomSearchBar *bar = contacts->searchBar();
        QTest::mouseClick(bar, Qt::LeftButton);
        QCoreApplication::processEvents();
        QWidget *viewport = contacts->tableView()->viewport();
        const std::vector<Qt::Key> keys { Qt::Key_1, Qt::Key_3, Qt::Key_8, Qt::Key_Backspace, Qt::Key_Backspace,
            Qt::Key_5, Qt::Key_Backspace, Qt::Key_Backspace };
        for (int r = 0; r < options.repeat && !search.capped; ++r) {
            for (Qt::Key key : keys) {
                PaintWatch watch(viewport);
                QElapsedTimer start;
                start.start();
                QTest::keyClick(bar, key);
                const double ms = waitPainted(start, watch, 0, options.capMs, [] { return true; });
                if (ms < 0) {
                    search.capped = true;
                    break;
                }
                search.ms.push_back(ms);
            }
        }
        contacts->searchIndex()->searchBarCancelButtonClicked();
        QCoreApplication::processEvents();
    }
    report(search);
    std::printf("stalls   search: worst %.1f ms\n", stalls.stop());

    // --- outside change ----------------------------------------------------------------------------
    // Another program adds a card to the folder; the watcher asks for the change check, which reads the
    // book again off the GUI thread and hands the tab its new sections.
    {
        QFile card(folder + QStringLiteral("/outside-000000.vcf"));
        const int before = list.count();
        action("outside");
        stalls.start();
        QElapsedTimer start;
        start.start();
        if (card.open(QIODevice::WriteOnly)) {
            card.write("BEGIN:VCARD\r\nVERSION:3.0\r\nUID:outside-000000\r\nN:外;来;;;\r\nFN:外来\r\n"
                       "TEL;TYPE=CELL:13912345678\r\nEND:VCARD\r\n");
            card.close();
        }
        while (list.count() == before && start.elapsed() < options.capMs)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        const qint64 seen = start.elapsed();
        // Then the tab's rebuild for the book's new state.
        while (contacts->getContctCount() <= before && start.elapsed() < options.capMs)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::printf("stalls   outside: worst %.1f ms; the book had the card after %lld ms, the tab after %lld ms%s\n",
            stalls.stop(), seen, start.elapsed(), contacts->getContctCount() > before ? "" : " (never)");
    }

    // --- scroll ------------------------------------------------------------------------------------
    Series scroll { "scroll", {} };
    action("scroll");
    if (!tab.capped) {
        QAbstractScrollArea *table = contacts->tableView();
        QScrollBar *bar = table->verticalScrollBar();
        bar->setValue(0);
        QCoreApplication::processEvents();
        const int step = table->viewport()->height();
        while (bar->value() < bar->maximum()) {
            PaintWatch watch(table->viewport());
            QElapsedTimer start;
            start.start();
            bar->setValue(std::min(bar->maximum(), bar->value() + step));
            const double ms = waitPainted(start, watch, 0, options.capMs, [] { return true; });
            if (ms < 0) {
                scroll.capped = true;
                break;
            }
            scroll.ms.push_back(ms);
        }
        std::printf("scroll   %zu frames over %d px\n", scroll.ms.size(), bar->maximum());
    }
    report(scroll);

    // --- dial --------------------------------------------------------------------------------------
    Series hits { "dial", {} };
    action("dial");
    clickTab(shell.get(), 0);
    QCoreApplication::processEvents();
    if (QAbstractScrollArea *table = dialList(dial)) {
        // "wang" and back: every key narrows or widens the hits of a common name.
        const std::vector<int> digits { 9, 2, 6, 4, -1, -1, -1, -1 };
        for (int r = 0; r < options.repeat && !hits.capped; ++r) {
            for (int digit : digits) {
                PaintWatch watch(table->viewport());
                QElapsedTimer start;
                start.start();
                // The delete key is the number bar's button; its handler is what the button calls.
                if (digit < 0)
                    dial->doDele();
                else
                    QTest::mouseClick(dial->keypadView()->key(digit - 1), Qt::LeftButton);
                // Only keys that leave hits on screen are timed (the rest show the history or the banner).
                if (dial->getPhoneNumber().isEmpty() || !dial->isShowingSearch() || dial->rowCount() == 0) {
                    QCoreApplication::processEvents();
                    continue;
                }
                const double ms = waitPainted(start, watch, 0, options.capMs, [] { return true; });
                if (ms < 0) {
                    hits.capped = true;
                    break;
                }
                hits.ms.push_back(ms);
            }
            dial->clearNumberInputBox();
            QCoreApplication::processEvents();
        }
        std::printf("dial     hits for \"9264\": %d\n", [&] {
            for (int d : { 9, 2, 6, 4 })
                dial->keyTapAction(d - 1);
            const int n = dial->rowCount();
            dial->clearNumberInputBox();
            return n;
        }());
    }
    report(hits);

    // --- picker ------------------------------------------------------------------------------------
    Series open { "open", {} }, choose { "choose", {} }, find { "find", {} };
    action("picker");
    for (int r = 0; r < options.repeat && !open.capped; ++r) {
        QElapsedTimer start;
        start.start();
        std::unique_ptr<SelectContactsView> picker(
            SelectContactsView::forCard(QStringLiteral("13900000000"), QStringLiteral("名片")));
        picker->resize(320, 568);
        PaintWatch watch(picker->tableView()->viewport());
        // The sections come from a worker: the figure ends at the first paint after they are in place.
        int paintsBefore = std::numeric_limits<int>::max();
        QObject::connect(picker.get(), &SelectContactsView::sectionsBuilt, [&] { paintsBefore = watch.paints; });
        picker->show();
        const double shown = waitPainted(start, watch, 0, options.capMs, [&] { return watch.paints > paintsBefore; });
        if (shown < 0) {
            open.capped = true;
            break;
        }
        open.ms.push_back(shown);
        QListView *table = picker->tableView();
        for (int tap = 0; tap < 8; ++tap) {
            const QModelIndex index = table->indexAt(QPoint(40, 30 + 46 * (tap % 4)));
            if (!index.isValid())
                break;
            PaintWatch tapped(table->viewport());
            QElapsedTimer t;
            t.start();
            QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(index).center());
            const double chosen = waitPainted(t, tapped, 0, options.capMs, [] { return true; });
            if (chosen < 0) {
                choose.capped = true;
                break;
            }
            choose.ms.push_back(chosen);
        }
        for (const QString &text : { QStringLiteral("1"), QStringLiteral("13"), QStringLiteral("138"),
                 QStringLiteral("13"), QStringLiteral("1"), QStringLiteral("王") }) {
            PaintWatch typed(table->viewport());
            QElapsedTimer t;
            t.start();
            picker->setSearchText(text);
            const double found = waitPainted(t, typed, 0, options.capMs, [] { return true; });
            if (found < 0) {
                find.capped = true;
                break;
            }
            find.ms.push_back(found);
        }
    }
    std::printf("picker   rows %d\n", [&] {
        std::unique_ptr<SelectContactsView> picker(
            SelectContactsView::forCard(QStringLiteral("13900000000"), QStringLiteral("名片")));
        while (picker->sectionsPending())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return picker->shownRowCount();
    }());
    report(open);
    report(choose);
    report(find);
    action("end");
    shell.reset();
    if (monitor)
        reportStalls(monitor->takeStalls());
    return 0;
}
