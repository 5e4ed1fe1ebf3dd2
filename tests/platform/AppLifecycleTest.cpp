/*
 * Checks the order in which state changes reach a lifecycle listener, how a window's visibility
 * drives that state, and how dialling turns a number into a tel URL. The objects under test are
 * shared instances, so each test installs its own listener or URL opener and takes it out again
 * while the list it writes to is still alive.
 */
#include <gtest/gtest.h>

#include <QStringList>
#include <QWidget>

#include "platform/gui/AppLifecycle.h"
#include "platform/gui/DesktopLinks.h"
#include "platform/gui/Telephony.h"
#include "support/TestUtil.h"

using platform::AppLifecycle;
using State = AppLifecycle::State;

namespace {

// The listener's functions capture just a name and append through this pointer, so the list must
// live as long as the listener is installed.
QStringList *g_events = nullptr;

AppLifecycle::Listener recordingListener(QStringList &events)
{
    g_events = &events;
    auto rec = [](const char *name) { return [name] { g_events->append(QString::fromLatin1(name)); }; };
    return { rec("resign"), rec("background"), rec("foreground"), rec("active"), rec("terminate") };
}

} // namespace

TEST(AppLifecycle, TransitionsAreReportedInThePhoneOrder)
{
    QStringList events;
    auto *lifecycle = AppLifecycle::instance();
    lifecycle->setListener(recordingListener(events));
    // The shared instance may start in another state, so it is brought to Active first and the
    // events of that step are dropped.
    lifecycle->setState(State::Active);
    events.clear();

    lifecycle->setState(State::Inactive);
    lifecycle->setState(State::Background);
    lifecycle->setState(State::Background);
    lifecycle->setState(State::Active);
    lifecycle->setState(State::Background);
    lifecycle->setState(State::Inactive);
    lifecycle->terminate();
    lifecycle->terminate();
    lifecycle->setState(State::Active);
    // The repeated Background adds nothing, the way from Background to Active passes through
    // foreground, and Active straight to Background still reports resign first. The second
    // terminate and the setState after it add no entry.
    EXPECT_EQ(events,
        (QStringList { "resign", "background", "foreground", "active", "resign", "background", "foreground",
            "terminate" }));
    lifecycle->setListener({});
}

TEST(AppLifecycle, AHiddenOrMinimisedWindowIsTheBackground)
{
    QStringList events;
    auto *lifecycle = AppLifecycle::instance();
    lifecycle->setListener(recordingListener(events));
    QWidget window;
    window.resize(320, 568);
    lifecycle->watchWindow(&window);
    window.show();
    window.activateWindow();
    EXPECT_TRUE(testutil::waitUntil([&] { return lifecycle->state() != State::Background; }));
    window.hide();
    EXPECT_TRUE(testutil::waitUntil([&] { return lifecycle->state() == State::Background; }));
    EXPECT_TRUE(events.contains(QStringLiteral("background")));
    lifecycle->watchWindow(nullptr);
    lifecycle->setListener({});
}

TEST(Telephony, DiallingHandsATelUrlToTheDesktop)
{
    QList<QUrl> opened;
    platform::setDesktopUrlOpener([&](const QUrl &url) {
        opened.append(url);
        return true;
    });
    auto *phone = platform::Telephony::instance();
    EXPECT_TRUE(phone->dial(QStringLiteral("+8613800000001")));
    // A blank number is refused without reaching the opener, hence two URLs from three calls.
    EXPECT_FALSE(phone->dial(QStringLiteral("  ")));
    EXPECT_TRUE(phone->dial(QStringLiteral("10086 ;x")));
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(opened.at(0).toString(), QStringLiteral("tel:+8613800000001"));
    EXPECT_EQ(opened.at(1).scheme(), QStringLiteral("tel"));
    // The space and the semicolon are percent-encoded; a bare semicolon would start a parameter of
    // the tel URL.
    EXPECT_EQ(opened.at(1).toString(QUrl::FullyEncoded), QStringLiteral("tel:10086%20%3Bx"));
    platform::setDesktopUrlOpener(nullptr);
}
