// The one shape of hooks: a member answers the empty value while unset, the start-up check reports
// exactly the members left unset that the app must set, and the reset between tests clears every table.
#include <gtest/gtest.h>

#include <QThread>

#include <atomic>
#include <memory>
#include <optional>

#include "platform/Hooks.h"

// A named namespace: a table's name in the check is its qualified type name.
namespace hooktest {

struct SampleHooks : HookTable<SampleHooks>
{
    Hook<void(int &counter)> bump { this, "bump" };
    Hook<int(int a, int b)> add { this, "add" };
    Hook<QString(const QString &key)> lookup { this, "lookup" };
    Hook<std::optional<QString>()> maybe { this, "maybe" };
    Hook<std::unique_ptr<int>(int value)> make { this, "make" };
    Hook<bool()> optionalQuery { this, "optionalQuery", Hook<bool()>::OnPurpose };
};

// A second table, to show the check and the reset reach tables nobody lists.
struct OtherSampleHooks : HookTable<OtherSampleHooks>
{
    Hook<void()> ping { this, "ping" };
};

} // namespace hooktest

namespace {

using hooktest::OtherSampleHooks;
using hooktest::SampleHooks;

QStringList unsetSampleNames()
{
    QStringList names;
    for (const QString &name : Hooks::unsetNames()) {
        if (name.contains(QLatin1String("SampleHooks.")))
            names.append(name);
    }
    return names;
}

void installEverySampleHook()
{
    auto &hooks = SampleHooks::instance();
    hooks.bump = [](int &counter) { ++counter; };
    hooks.add = [](int a, int b) { return a + b; };
    hooks.lookup = [](const QString &key) { return key + QLatin1String("!"); };
    hooks.maybe = [] { return std::optional<QString>(QStringLiteral("x")); };
    hooks.make = [](int value) { return std::make_unique<int>(value); };
    OtherSampleHooks::instance().ping = [] {};
}

} // namespace

// Unset, every kind of result comes back empty and nothing runs; set, the arguments pass through, a
// reference argument included.
TEST(Hooks, UnsetAnswersEmptyAndSetPassesArgumentsThrough)
{
    auto &hooks = SampleHooks::instance();
    int counter = 0;
    hooks.bump(counter);
    EXPECT_EQ(counter, 0);
    EXPECT_FALSE(hooks.add);
    EXPECT_EQ(hooks.add(2, 3), 0);
    EXPECT_TRUE(hooks.lookup(QStringLiteral("k")).isNull());
    EXPECT_EQ(hooks.maybe(), std::nullopt);
    EXPECT_EQ(hooks.make(7), nullptr);
    EXPECT_FALSE(hooks.optionalQuery());

    installEverySampleHook();
    hooks.bump(counter);
    EXPECT_EQ(counter, 1);
    EXPECT_TRUE(hooks.add);
    EXPECT_EQ(hooks.add(2, 3), 5);
    EXPECT_EQ(hooks.lookup(QStringLiteral("k")), QStringLiteral("k!"));
    EXPECT_EQ(hooks.maybe(), QStringLiteral("x"));
    ASSERT_NE(hooks.make(7), nullptr);
    EXPECT_EQ(*hooks.make(7), 7);
    EXPECT_EQ(hooks.add.function()(1, 1), 2);

    hooks.add = nullptr;
    EXPECT_FALSE(hooks.add);
    EXPECT_FALSE(hooks.add.function());
}

// The check names each member left unset as "Table.member", for every table, without a list: leaving
// any one member unset shows as exactly that name. A member declared OnPurpose never shows.
TEST(Hooks, TheCheckNamesEachMemberLeftUnsetInEveryTable)
{
    EXPECT_EQ(unsetSampleNames(),
        QStringList({ "hooktest::OtherSampleHooks.ping", "hooktest::SampleHooks.bump", "hooktest::SampleHooks.add",
            "hooktest::SampleHooks.lookup", "hooktest::SampleHooks.maybe", "hooktest::SampleHooks.make" }));

    const HookTableBase *tables[] = { &SampleHooks::instance(), &OtherSampleHooks::instance() };
    for (const HookTableBase *table : tables) {
        for (HookMember *member : table->members()) {
            installEverySampleHook();
            EXPECT_TRUE(unsetSampleNames().isEmpty());
            member->reset();
            const QStringList expected = member->mayStayUnset()
                ? QStringList()
                : QStringList { table->name() + u'.' + QLatin1String(member->name()) };
            EXPECT_EQ(unsetSampleNames(), expected) << member->name();
        }
    }
}

// One call clears every table (the test main makes it before each test).
TEST(Hooks, ResetAllClearsEveryTable)
{
    installEverySampleHook();
    Hooks::resetAll();
    EXPECT_FALSE(SampleHooks::instance().add);
    EXPECT_FALSE(OtherSampleHooks::instance().ping);
    EXPECT_EQ(unsetSampleNames().size(), 6);
}

// A hook may be installed again while another thread calls it: each call runs the function installed
// when it began, never a half-replaced one.
TEST(Hooks, ReinstallingWhileAnotherThreadCallsIsSafe)
{
    auto &hooks = SampleHooks::instance();
    hooks.add = [](int a, int b) { return a + b; };
    std::atomic<bool> stop { false };
    std::atomic<int> wrong { 0 };
    std::unique_ptr<QThread> caller(QThread::create([&] {
        while (!stop) {
            const int sum = hooks.add(1, 1);
            if (sum != 2 && sum != 0)
                ++wrong;
        }
    }));
    caller->start();
    for (int i = 0; i < 2000; ++i) {
        hooks.add = nullptr;
        hooks.add = [](int a, int b) { return a + b; };
    }
    stop = true;
    caller->wait();
    EXPECT_EQ(wrong, 0);
}
