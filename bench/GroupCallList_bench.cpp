// The in-call member list of a group call of 100 members, at 320 x 568 (offscreen unless QT_QPA_PLATFORM
// says otherwise), driven as the call drives it: every change of the call hands the whole row list to
// the view again. Figures:
//   fill    the list made and shown with 100 members until every row is listed and painted: the wall
//           time, and the longest the GUI thread went without turning its event loop (a 1 ms timer's
//           late ticks), which is what a user feels as a stall;
//   update  one member's status changed and the list refreshed, with the events that follow (the
//           repaint) delivered: per change, median and worst wall time, and the worst stall over all;
//   scroll  the list moved a screen at a time from top to bottom and back, each step with its repaint.
//
//   GroupCallList_bench [--members N] [--updates U]
#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "core/UserInfoManager.h"
#include "grouptalk/GroupChatDelegate.h"
#include "grouptalk/GroupChatListView.h"
#include "grouptalk/GroupChatView.h"
#include "platform/gui/Application.h"
#include "sip/CPjsua.h"
#include "ui/RefreshListView.h"
#include "PaintWatch.h"
#include "StallWatch.h"

namespace {

class HundredMemberCall : public GroupChatDelegate
{
public:
    QList<ChatCellObjectPtr> getGroupMembers() const override { return rows; }
    bool isCreater() const override { return true; }
    QList<ChatCellObjectPtr> rows;
};

// The time an action keeps the GUI thread busy: the action, then what it posted (its repaints).
template <typename Action>
double busy(Action action)
{
    QElapsedTimer clock;
    clock.start();
    action();
    for (int turn = 0; turn < 2; ++turn)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    return double(clock.nsecsElapsed()) / 1e6;
}

// Runs the loop until the view has painted once more and ready() holds; ms since start, -1 past 30 s.
template <typename Ready>
double untilPainted(const QElapsedTimer &start, PaintWatch &watch, int paintsBefore, Ready ready)
{
    while (start.elapsed() < 30000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (watch.paints > paintsBefore && ready())
            return double(start.nsecsElapsed()) / 1e6;
    }
    return -1;
}

void report(const char *name, std::vector<double> ms)
{
    if (ms.empty())
        return;
    std::sort(ms.begin(), ms.end());
    std::printf("%-8s n=%zu  median %.2f ms  worst %.2f ms\n", name, ms.size(), ms[ms.size() / 2], ms.back());
}

} // namespace

int main(int argc, char **argv)
{
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("VOXLIN_HOME", home.path().toUtf8());
    platform::Application app(argc, argv);
    int members = 100;
    int updates = 50;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == u"--members")
            members = std::max(1, args[i + 1].toInt());
        else if (args[i] == u"--updates")
            updates = std::max(1, args[i + 1].toInt());
    }

    UserInfoManager::sharedInstance()->setLoginUserId(QStringLiteral("100001"));
    HundredMemberCall call;
    const QString statuses[] = { QStringLiteral("200"), QStringLiteral("180"), QStringLiteral("183"),
        QStringLiteral("401"), QStringLiteral("403") };
    for (int i = 0; i < members; ++i) {
        auto row = std::make_shared<ChatCellObject>();
        row->groupMember->setUserId(QString::number(100001 + i));
        row->groupMember->setGroupNickName(
            QStringLiteral("一位名字很长很长很长的群成员第%1号").arg(i));
        row->groupMember->setCallStatus(statuses[i % 5]);
        row->groupMember->setEnterTime(QStringLiteral("2026-12-16 10:%1:00").arg(i % 60, 2, 10, QChar(u'0')));
        row->isCreateor = i == 0;
        call.rows.append(row);
    }
    QWidget window;
    window.resize(320, 568);
    window.show();
    StallWatch stalls;
    QElapsedTimer clock;

    stalls.start();
    clock.start();
    auto *view = new GroupChatView(QRect(0, 0, 320, 568), &call, &window);
    PaintWatch watch(view);
    view->setGroupChatMembers();
    view->show();
    const auto listed = [&] {
        return view->model()->rowCount() == members;
    };
    const double fillMs = untilPainted(clock, watch, 0, listed);
    const double fillStall = stalls.stop();
    std::printf("fill     %d members: %.2f ms until listed and painted, worst stall %.2f ms\n", members, fillMs,
        fillStall);

    std::vector<double> changes;
    stalls.start();
    for (int u = 0; u < updates; ++u) {
        ChatCellObjectPtr row = call.rows.at((u * 7) % members);
        row->groupMember->setCallStatus(row->groupMember->callStatus() == statuses[3] ? statuses[4] : statuses[3]);
        changes.push_back(busy([&] { view->setGroupChatMembers(); }));
    }
    const double updateStall = stalls.stop();
    report("update", changes);
    std::printf("update   worst stall %.2f ms over %d changes\n", updateStall, updates);

    std::vector<double> steps;
    QScrollBar *bar = view->chatListView()->tableView()->verticalScrollBar();
    for (int pass = 0; pass < 2; ++pass) {
        for (int at = 0; at <= bar->maximum(); at += view->chatListView()->height()) {
            steps.push_back(busy([&] { bar->setValue(pass == 0 ? at : bar->maximum() - at); }));
        }
    }
    report("scroll", steps);
    delete view;
    CPjsua::releaseSharedInstance();
    return fillMs < 0 ? 1 : 0;
}
