// voxlin-groupcall-peer: the app as a user starts it (start-up wiring, web sign-in, SIP, call-event
// hub, group-call screen), offscreen, driven line by line on stdin so that tests can put several app
// processes into one group call through the service. The microphone is a looping WAV file or silence
// and what is heard can be recorded (the app's own sound card without a device).
//
//   VOXLIN_HOME=<dir> VOXLIN_PASSWORD=<password> VOXLIN_SOUND_DEVICE=none QT_QPA_PLATFORM=offscreen
//   voxlin-groupcall-peer <web base url> <mobile>
//
// Commands: start <group|-> <user,user…> (a new group call with these users) | join <group> <session> |
//           accept | refuse | leave | mute <0|1> | speaker <0|1> | invite <user,user…> |
//           kick <user,user…> | redial <user> | tick <n> (n ticks of the 2 s time-out) | rows |
//           rowtext <user> (the status text of the user's row) |
//           mic <wav> | record <wav> | canjoin <session> |
//           quitgroup <group> <user,user…|-> (removes members as the group's creator, or - leaves it) |
//           p2pcall <user> <number> | p2paccept | p2phangup (the two-party call screen's hang-up) |
//           togroup (the two-party call screen's group button) | quit
// Events:   me <user id> | reg ok | reg lost (each change of the registered flag) |
//           call <direction> <group> <session> | entered <session> |
//           tip <text> | log <line> | ended (the group-call screen went) | begin <group> | end <group> |
//           grouptip <group> <tip> | rows <user>:<status>:<mic>,… (creator first marked with *) |
//           rowtext <text or -> |
//           canjoin <0|1> | p2p <direction> <peer> (a two-party call screen opened) | p2pclosed (it closed) |
//           p2pstate <state> |
//           result <command> <0|error> (quitgroup: the service's errno)
#include <QApplication>
#include <QPointer>
#include <QTimer>

#include <iostream>
#include <mutex>
#include <sstream>
#include <string>

#include "app/AppWiring.h"
#include "calls/CallingUIView.h"
#include "core/DeploymentConfig.h"
#include "core/UserInfoManager.h"
#include "shell/VoxlAppDelegate.h"
#include "grouptalk/GroupCallViewController.h"
#include "grouptalk/GroupChatCell.h"
#include "grouptalk/GroupTalkBL.h"
#include "grouptalk/GroupTalkController.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"
#include "sip/CPjsua.h"
#include "sip/stack/pjmedia/VoxlinSndCard.h"
#include "tests/support/HangWatchdog.h"
#include "tests/support/StdinCommands.h"

namespace {

std::mutex g_out;

void say(const std::string &line)
{
    std::lock_guard guard(g_out);
    std::cout << line << std::endl;
}

void say(const char *line)
{
    say(std::string(line));
}

void say(const QString &line)
{
    say(line.toStdString());
}

QString field(const QString &value)
{
    return value.isEmpty() ? QStringLiteral("-") : value;
}

QStringList ids(const std::string &value)
{
    return QString::fromStdString(value).split(u',', Qt::SkipEmptyParts);
}

QString rowsLine(GroupCallViewController &call)
{
    QStringList parts;
    for (const ChatCellObjectPtr &row : call.getGroupMembers()) {
        const GroupMember &m = *row->groupMember;
        parts << (row->isCreateor ? QStringLiteral("*") : QString()) + m.userId() + u':' + m.callStatus()
                + u':' + m.micType();
    }
    return QStringLiteral("rows ") + field(parts.join(u','));
}

// Follows the group-call screen: its appearance, tips, log lines and end.
class CallWatcher : public QObject
{
public:
    CallWatcher()
    {
        connect(&m_poll, &QTimer::timeout, this, [this] { poll(); });
        m_poll.start(20);
        auto *center = platform::NotificationCenter::defaultCenter();
        center->addObserver(
            this, QStringLiteral("nfCurrentGroupChatEnd"), [](const auto &) { say("ended"); });
        center->addObserver(this, QStringLiteral("nfGroupChatBegin"), [](const platform::Notification &n) {
            say(QStringLiteral("begin ")
                + field(n.object.toMap().value(QStringLiteral("groupid")).toString()));
        });
        center->addObserver(this, QStringLiteral("nfGroupChatEnd"), [](const platform::Notification &n) {
            say(QStringLiteral("end ") + field(n.object.toMap().value(QStringLiteral("groupid")).toString()));
        });
        center->addObserver(this, QStringLiteral("nfGroupTalkControllerNoneAcceptMarkRedDotAndRefreshInfo"),
            [](const platform::Notification &n) {
                const QVariantMap tip = n.object.toMap();
                say(QStringLiteral("grouptip %1 %2")
                        .arg(field(tip.value(QStringLiteral("groupId")).toString()),
                            field(tip.value(QStringLiteral("content")).toString())));
            });
    }

private:
    void poll()
    {
        // Made here until the first registration, as the sign-in's own wrapper may come later.
        CPjsua *sua = m_announced ? CPjsua::existingInstance() : CPjsua::shareInstance();
        const bool registered = sua && sua->isUserRegistered();
        if (registered != m_registered) {
            m_registered = registered;
            if (registered && !m_announced) {
                m_announced = true;
                say(QStringLiteral("me ") + UserInfoManager::sharedInstance()->getLoginUserId());
            }
            say(registered ? "reg ok" : "reg lost");
        }
        CallingUIView *screen = CallingUIView::sharedInstance();
        if (screen != m_screen || (!screen && m_screenShown)) {
            m_screen = screen;
            m_screenShown = screen != nullptr;
            if (screen)
                say(QStringLiteral("p2p %1 %2").arg(screen->callDir()).arg(field(screen->peerUserId())));
            else
                say("p2pclosed");
        }
        if (screen && screen->getCallStatus() != m_screenState) {
            m_screenState = screen->getCallStatus();
            say(QStringLiteral("p2pstate %1").arg(m_screenState));
        }
        GroupCallViewController *live = GroupCallViewController::sharedInstance();
        if (!live || live == m_call)
            return;
        m_call = live;
        say(QStringLiteral("call %1 %2 %3")
                .arg(live->groupChatDir())
                .arg(field(live->getCurrentGroupID()), field(live->getCurrentSessionID())));
        connect(live, &GroupCallViewController::tip, this,
            [](const QString &t) { say(QStringLiteral("tip ") + t); });
        connect(live, &GroupCallViewController::logTextAdded, this,
            [](const QString &l) { say(QStringLiteral("log ") + l); });
        connect(live, &GroupCallViewController::userEnterGroupChatInFootView, this,
            [live] { say(QStringLiteral("entered ") + live->getCurrentSessionID()); });
        // A two-party call turned group call is entered as the screen opens.
        if (live->isEnteredGroupChat())
            say(QStringLiteral("entered ") + live->getCurrentSessionID());
    }

    QTimer m_poll;
    QPointer<GroupCallViewController> m_call;
    QPointer<CallingUIView> m_screen;
    int m_screenState = -1;
    bool m_registered = false;
    bool m_announced = false;
    bool m_screenShown = false;
};

void run(const std::string &line)
{
    std::istringstream in(line);
    std::string command, a, b;
    in >> command >> a >> b;
    GroupCallViewController *call = GroupCallViewController::sharedInstance();
    const QString self = UserInfoManager::sharedInstance()->getLoginUserId();
    const auto needCall = [&] {
        if (!call)
            say("result " + command + " nocall");
        return call != nullptr;
    };
    if (command == "start") {
        const QString group = a == "-" ? QString() : QString::fromStdString(a);
        QStringList users = ids(b);
        if (!users.contains(self))
            users.prepend(self);
        GroupCallViewController::startGroupChatWithCaller(self, group,
            GroupTalkController::groupChatSessionID(self, group), GroupChatDirStart, users, false);
    } else if (command == "join") {
        GroupCallViewController::startGroupChatWithCaller(
            self, QString::fromStdString(a), QString::fromStdString(b), GroupChatDirJoin, { self }, false);
    } else if (command == "accept") {
        if (!needCall())
            return;
        call->acceptGroupChat();
    } else if (command == "refuse") {
        if (!needCall())
            return;
        call->refuseGroupChat();
    } else if (command == "leave") {
        if (!needCall())
            return;
        call->levalGroupChat();
    } else if (command == "mute" || command == "speaker") {
        if (!needCall())
            return;
        if (command == "mute")
            call->setMicMute(a == "1");
        else
            call->setHandsFree(a == "1");
    } else if (command == "invite") {
        if (!needCall())
            return;
        const QStringList picked = ids(a);
        bool taken = false;
        auto installed = GroupCallViews::instance().invitePicker.function();
        GroupCallViews::instance().invitePicker
            = [&](const QStringList &, std::function<bool(const QStringList &)> pick) -> ViewController * {
            taken = pick(picked);
            return nullptr;
        };
        call->groupChatInviteUser();
        GroupCallViews::instance().invitePicker = installed;
        say("result invite " + std::string(taken ? "0" : "refused"));
        return;
    } else if (command == "kick") {
        if (!needCall())
            return;
        call->remoceUserByID(ids(a), [](int code) { say("result removed " + std::to_string(code)); });
    } else if (command == "redial") {
        if (!needCall())
            return;
        call->reCallUserByID(QString::fromStdString(a));
    } else if (command == "tick") {
        if (!needCall())
            return;
        for (int i = std::atoi(a.c_str()); i > 0; --i)
            call->session()->timeOutTick();
    } else if (command == "settled") {
        // Answers once no read of the meet call is out, so a late answer cannot rebuild the rows after.
        if (!needCall())
            return;
        if (!call->isLoadingMeetData()) {
            say("settled");
            return;
        }
        auto once = std::make_shared<QMetaObject::Connection>();
        *once = QObject::connect(call, &GroupCallViewController::meetDataSettled, [once] {
            QObject::disconnect(*once);
            say("settled");
        });
        return;
    } else if (command == "rows") {
        if (!needCall())
            return;
        say(rowsLine(*call));
        return;
    } else if (command == "rowtext") {
        if (!needCall())
            return;
        QString text = QStringLiteral("-");
        for (const ChatCellObjectPtr &row : call->getGroupMembers())
            if (row->groupMember->userId() == QString::fromStdString(a))
                text = GroupChatCell::callStatusText(row->groupMember->callStatus());
        say(QStringLiteral("rowtext ") + text);
        return;
    } else if (command == "canjoin") {
        say(std::string("canjoin ")
            + (GroupCallViewController::isCanJoinChatWithMeetID(QString::fromStdString(a)) ? "1" : "0"));
        return;
    } else if (command == "p2pcall") {
        CallingUIView::startP2pCall(
            QString::fromStdString(a), QString::fromStdString(b), CallingUIView::kOutgoing);
    } else if (command == "p2paccept") {
        CallingUIView::onAutoAccept();
    } else if (command == "p2phangup") {
        CallingUIView *screen = CallingUIView::sharedInstance();
        if (!screen) {
            say("result p2phangup noscreen");
            return;
        }
        screen->endP2pCallActionWithGroupChat(false);
    } else if (command == "togroup") {
        CallingUIView *screen = CallingUIView::sharedInstance();
        if (!screen) {
            say("result togroup noscreen");
            return;
        }
        screen->p2pGroupChatAction();
    } else if (command == "quitgroup") {
        GroupTalkBL::create()->quitGroup(QString::fromStdString(a), b == "-" ? QStringList() : ids(b),
            [](const QString &, const GroupTalkBL::Error &error) {
                say("result quitgroup " + (error ? std::to_string(error->code) : std::string("none")));
            });
        return;
    } else if (command == "mic") {
        voxlin_snd_card_set_capture_file(a == "-" ? std::string() : a);
    } else if (command == "record") {
        voxlin_snd_card_set_playback_file(a == "-" ? std::string() : a);
    } else if (command == "quit") {
        QCoreApplication::quit();
        return;
    } else {
        say("error unknown command " + command);
        return;
    }
    say("result " + command + " 0");
}

bool storeSignIn(const QString &mobile)
{
    const QByteArray password = qgetenv("VOXLIN_PASSWORD");
    qunsetenv("VOXLIN_PASSWORD");
    if (mobile.isEmpty() || password.isEmpty())
        return false;
    storeSignInAccount(mobile, QString::fromUtf8(password));
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    testutil::HangWatchdog::printStacksOnCrash();
    QApplication::setApplicationName(QStringLiteral("Voxlin"));
    if (argc < 3) {
        std::cerr << "usage: voxlin-groupcall-peer <web base url> <mobile>\n";
        return 2;
    }
    DeploymentConfig::setValue(QStringLiteral("webBaseUrl"), QString::fromUtf8(argv[1]));
    DeploymentConfig::setValue(QStringLiteral("configBaseUrl"), QString::fromUtf8(argv[1]));
    if (!storeSignIn(QString::fromUtf8(argv[2]))) {
        std::cerr << "voxlin-groupcall-peer: no mobile or no VOXLIN_PASSWORD\n";
        return 2;
    }
    installAppHooks();
    QObject::connect(&app, &QCoreApplication::aboutToQuit, [] { stopWaitersAndTransfers(); });
    CallWatcher watcher;
    VoxlAppDelegate::sharedInstance()->didFinishLaunching();

    runStdinCommandsOnMainThread(run);
    say("ready");
    const int rc = app.exec();
    if (!shutDownApp()) {
        std::fflush(nullptr);
        std::quick_exit(rc);
    }
    return rc;
}
