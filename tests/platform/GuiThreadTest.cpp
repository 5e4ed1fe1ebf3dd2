#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include "platform/GuiThread.h"
#include "support/GuiThreadViolations.h"

namespace {

void guiOnlyEntry()
{
    VOXLIN_ASSERT_GUI_THREAD();
}

} // namespace

// The test build checks: a check compiled out here would let every GUI-only entry point's test pass
// without looking.
TEST(GuiThread, ChecksAreOnInTheTestBuild)
{
    EXPECT_TRUE(platform::guiThreadChecksActive());
}

TEST(GuiThread, OnlyACallOffTheGuiThreadIsReportedWithItsFunction)
{
    std::string onGui = "none";
    platform::setGuiThreadViolationHandler([&](const char *function) { onGui = function; });
    guiOnlyEntry();
    platform::setGuiThreadViolationHandler(nullptr);
    EXPECT_EQ(onGui, "none");

    const std::string offGui = testutil::guiThreadViolationOnWorker(guiOnlyEntry);
    EXPECT_NE(offGui.find("guiOnlyEntry"), std::string::npos) << offGui;
    // Any thread may ask without a check of its own.
    EXPECT_TRUE(testutil::guiThreadViolationOnWorker([] { platform::guiThreadChecksActive(); }).empty());
}

// Without an installed handler the process stops at the faulty call, naming it.
TEST(GuiThreadDeathTest, ACallOffTheGuiThreadStopsTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            std::thread worker(guiOnlyEntry);
            worker.join();
        },
        "guiOnlyEntry.*GUI-only");
}
