// The stand-in receiver of call events: push-command flag and the notifications others observe.
#include <gtest/gtest.h>

#include <QObject>

#include "calls/CallEventLog.h"
#include "core/CommonHelpers.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"

// Feeds push bodies, a signal level and an incoming call straight into the shared CallEventLog and
// checks what comes out: an integer in the shared user defaults, and notifications caught by
// observers on the default center. Both tests work on process-wide singletons, so the first resets
// its flag per case and the second registers its observers before making the calls.
TEST(CallEventLog, BirthdayPushSetsTheOverlayFlagAndNothingElseDoes)
{
    const struct
    {
        const char *label;
        QString body;
        bool flagged;
    } cases[] = {
        { "other command", base64_encode_string(QStringLiteral(R"({"cmd":"missed_call"})")), false },
        { "not Base64 JSON", QStringLiteral("%%%"), false },
        { "plain JSON, not encoded", QStringLiteral(R"({"cmd":"happy_birthday"})"), false },
        { "birthday", base64_encode_string(QStringLiteral(R"({"cmd":"happy_birthday","content":"x"})")),
            true },
    };
    auto *defaults = platform::UserDefaults::standard();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        // Cases share this key, so without the reset a 1 left by an earlier case would make a
        // later unflagged one fail.
        defaults->setValue(QStringLiteral("MsgReceivedShowBirAnima"), 0);
        CallEventLog::sharedInstance()->MessageRecieved(c.body);
        EXPECT_EQ(defaults->value(QStringLiteral("MsgReceivedShowBirAnima")).toInt(), c.flagged ? 1 : 0);
    }
}

TEST(CallEventLog, SignalLevelAndIncomingCallPostTheirNotifications)
{
    QObject context;
    QVariantList levels;
    int hides = 0;
    auto *center = platform::NotificationCenter::defaultCenter();
    center->addObserver(&context, QStringLiteral("p2pCallSignalChangeNotification"),
        [&](const platform::Notification &n) { levels.append(n.object); });
    center->addObserver(&context, QStringLiteral("nfGroupTalkHideAlertView"),
        [&](const platform::Notification &) { ++hides; });
    CallEventLog::sharedInstance()->NetStateReportDuringCall(4);
    CallEventLog::sharedInstance()->IncomingCallNotify(
        QStringLiteral("100002"), QStringLiteral("0086138"), QStringLiteral("cid"));
    // Comparing the whole list also catches a repeated post, and nothing waits here, so delivery
    // must finish before the calls return.
    EXPECT_EQ(levels, QVariantList { 4 });
    EXPECT_EQ(hides, 1);
}
