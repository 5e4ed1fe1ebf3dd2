// The call-event hub without a server: the birthday push flag, the notifications others observe, and
// the caller's number the stranger table keeps.
#include <gtest/gtest.h>

#include <QObject>

#include "calls/CallingObject.h"
#include "core/CommonHelpers.h"
#include "core/UserInfoManager.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"

// Drives the shared CallingObject directly, with no session or service behind it, and reads the
// results from shared state: the birthday flag in the user defaults, notifications on the default
// center, and the number left after the country code is cut. Inputs held in singletons, such as
// the flag and the own country code, are written before the call that depends on them.
TEST(CallingObjectEvents, BirthdayPushSetsTheOverlayFlagAndNothingElseDoes)
{
    const struct
    {
        // Two bodies carry the birthday command yet must leave the flag at 0: one lacks the
        // content member, the other is not Base64 encoded. The command name alone is therefore not
        // enough.
        const char *label;
        QString body;
        bool flagged;
    } cases[] = {
        { "other command",
            base64_encode_string(QStringLiteral(R"({"errno":0,"cmd":"missed_call","content":""})")), false },
        { "no content member", base64_encode_string(QStringLiteral(R"({"errno":0,"cmd":"happy_birthday"})")),
            false },
        { "not Base64 JSON", QStringLiteral("%%%"), false },
        { "plain JSON, not encoded", QStringLiteral(R"({"cmd":"happy_birthday"})"), false },
        { "birthday",
            base64_encode_string(QStringLiteral(R"({"errno":0,"cmd":"happy_birthday","content":"x"})")),
            true },
    };
    auto *defaults = platform::UserDefaults::standard();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        // Starting from 0 ties a 1 read below to this case's message and not to an earlier one.
        defaults->setValue(QStringLiteral("MsgReceivedShowBirAnima"), 0);
        CallingObject::sharedInstance()->MessageRecieved(c.body);
        EXPECT_EQ(defaults->value(QStringLiteral("MsgReceivedShowBirAnima")).toInt(), c.flagged ? 1 : 0);
    }
}

TEST(CallingObjectEvents, SignalLevelAndIncomingCallPostTheirNotifications)
{
    QObject context;
    QVariantList levels;
    int hides = 0;
    auto *center = platform::NotificationCenter::defaultCenter();
    center->addObserver(&context, QStringLiteral("p2pCallSignalChangeNotification"),
        [&](const platform::Notification &n) { levels.append(n.object); });
    center->addObserver(&context, QStringLiteral("nfGroupTalkHideAlertView"),
        [&](const platform::Notification &) { ++hides; });
    CallingObject::sharedInstance()->NetStateReportDuringCall(4);
    CallingObject::sharedInstance()->IncomingCallNotify(
        QStringLiteral("100002"), QStringLiteral("0086138"), QStringLiteral("cid"));
    // One report of level 4 must give exactly one entry; the check runs without an event loop, so
    // posting has to be synchronous.
    EXPECT_EQ(levels, QVariantList { 4 });
    EXPECT_EQ(hides, 1);
}

// The caller's number loses the user's own country code before it is kept and shown; a number no
// longer than the code, or with another code, is kept as it came.
TEST(CallingObjectEvents, TheOwnCountryCodeIsCutOnlyFromTheFrontOfALongerNumber)
{
    // With code 0086, the 15-character 008613800000002 loses its first four and keeps 11; 0086
    // itself is not longer than the code, so it stays whole instead of becoming empty.
    const struct
    {
        QString ownCode;
        QString number;
        QString kept;
    } cases[] = {
        { "0086", "008613800000002", "13800000002" },
        { "0086", "0086", "0086" },
        { "0086", "008", "008" },
        { "0086", "85261234567", "85261234567" },
        { "", "008613800000002", "008613800000002" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE((c.ownCode + u' ' + c.number).toStdString());
        // The function under test takes only the number, so the code has to be stored first.
        UserInfoManager::sharedInstance()->saveCountryCode(c.ownCode);
        EXPECT_EQ(CallingObject::cutOwnCountryCode(c.number), c.kept);
    }
}
