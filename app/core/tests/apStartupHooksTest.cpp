// Start-up hooks: what a step answers when its subsystem filled it, did not, or
// threw.
#include "apStartupHooks.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace unity_apStartupHooksTest {

namespace {

// Hooks are set through free functions and would outlive the test that set them, so the fixture
// empties the tables after each test.
class StartupHooksTest : public ::testing::Test {
protected:
    // The hooks capture locals of the test body by reference, and those are gone by now. A hook
    // left in place could be run by a later test and write to dead variables.
    void TearDown() override { apResetStartupHooks(); }
};

TEST_F(StartupHooksTest, AStepAnswersSkippedDoneOrFailedByItsHook) {
    std::string seenFolder;
    apSetStartupHook(apStartupStep::ToolDatabases, [&](const std::string& folder) {
        seenFolder = folder;
        return true;
    });
    apSetStartupHook(apStartupStep::SimulationTextures, [](const std::string&) { return false; });
    // The return type has to be spelled out: a body that only throws would be deduced as void,
    // which does not fit a hook that answers bool.
    apSetStartupHook(apStartupStep::Gadgets, [](const std::string&) -> bool { throw std::runtime_error("bad gadget"); });

    // No hook was set for this step, which is reported as Skipped and kept apart from Failed.
    EXPECT_EQ(apRunStartupHook(apStartupStep::SnapSettings, "/p/"), apHookResult::Skipped);
    EXPECT_EQ(apRunStartupHook(apStartupStep::ToolDatabases, "/p/"), apHookResult::Done);
    EXPECT_EQ(seenFolder, "/p/");
    EXPECT_EQ(apRunStartupHook(apStartupStep::SimulationTextures, "/p/"), apHookResult::Failed);
    // A subsystem that throws fails its step instead of ending the program.
    EXPECT_EQ(apRunStartupHook(apStartupStep::Gadgets, "/p/"), apHookResult::Failed);

    // An empty hook clears the step.
    apSetStartupHook(apStartupStep::ToolDatabases, nullptr);
    EXPECT_FALSE(apHasStartupHook(apStartupStep::ToolDatabases));
    EXPECT_EQ(apRunStartupHook(apStartupStep::ToolDatabases, "/p/"), apHookResult::Skipped);
}

TEST_F(StartupHooksTest, ExitHooksRunWhenFilledAndAResetEmptiesBothTables) {
    std::vector<int> order;
    // Set in the opposite order to the calls below, so the recorded 3, 4 shows that the caller
    // decides the order and not the registration.
    apSetExitHook(apExitStep::SimulationTextures, [&] { order.push_back(4); });
    apSetExitHook(apExitStep::DefaultMachine, [&] { order.push_back(3); });
    EXPECT_TRUE(apRunExitHook(apExitStep::DefaultMachine));
    EXPECT_FALSE(apRunExitHook(apExitStep::ToolpathPosData));
    EXPECT_TRUE(apRunExitHook(apExitStep::SimulationTextures));
    EXPECT_EQ(order, (std::vector<int>{3, 4}));

    apSetStartupHook(apStartupStep::Gadgets, [](const std::string&) { return true; });
    apResetStartupHooks();
    EXPECT_FALSE(apRunExitHook(apExitStep::DefaultMachine));
    EXPECT_EQ(apRunStartupHook(apStartupStep::Gadgets, "/p/"), apHookResult::Skipped);
}

}  // namespace

}  // namespace unity_apStartupHooksTest
