/*
 * Checks a scope object that marks work in progress: while it lives, a caller's byte is 1, a
 * window is disabled and an application-wide count is raised. A recording shell stands in for the
 * application, so the tests can compare the calls and messages it received. The count is shared
 * between tests, so the fixture resets it around each one.
 */
#include "utAppShell.h"
#include "utRecordingShell.h"
#include "utWorkingFlag.h"

#include <gtest/gtest.h>

namespace unity_utWorkingFlagTest {

namespace {

class WorkingFlagTest : public ::testing::Test {
protected:
    void SetUp() override { ResetAppWorkingCount(); }
    void TearDown() override { ResetAppWorkingCount(); }
    utRecordingShell shell;
    // Declared after shell and so destroyed before it, which keeps the recorder alive for as long
    // as it is installed.
    utScopedAppShell installed{shell};
    int window = 0;  // stands for a window of the shell's
};

const char* const kInternalError =
    "Internal Error: (utWorkingFlag::Cancel) Please Save your Work and restart the program!";

}  // namespace

TEST_F(WorkingFlagTest, ScopeHoldsByteWindowAndCount) {
    unsigned char busy = 0;
    {
        utWorkingFlag flag(&busy, &window);
        EXPECT_EQ(busy, 1);
        EXPECT_EQ(GetAppWorkingCount(), 1);
        {
            // Without a byte or a window, this flag changes only the count.
            utWorkingFlag inner;
            EXPECT_EQ(GetAppWorkingCount(), 2);
        }
        EXPECT_EQ(GetAppWorkingCount(), 1);
    }
    EXPECT_EQ(busy, 0);
    EXPECT_EQ(GetAppWorkingCount(), 0);
    EXPECT_EQ(shell.WindowChanges(), (std::vector<std::pair<void*, bool>>{{&window, false}, {&window, true}}));
    // The nested flag leaves no event: the shell hears of the start when the count goes from 0 to
    // 1 and of the end when it returns to 0.
    EXPECT_EQ(shell.Events(), (std::vector<std::string>{"EnableWindow", "OnWorkingStarted", "EnableWindow",
                                                         "OnWorkingEnded"}));
    EXPECT_TRUE(shell.Messages().empty());
}

TEST_F(WorkingFlagTest, CancelEndsOnceAndTheDestructorDoesNothingMore) {
    unsigned char busy = 0;
    utWorkingFlag flag(&busy, nullptr);
    flag.Cancel();
    EXPECT_EQ(busy, 0);
    EXPECT_EQ(GetAppWorkingCount(), 0);
    busy = 1;  // the caller's byte is no longer the flag's
    // A second Cancel must not write the byte again, or the 1 just stored by the caller would be
    // lost.
    flag.Cancel();
    EXPECT_EQ(busy, 1);
    EXPECT_TRUE(shell.Messages().empty());  // in particular no negative working count
}

TEST_F(WorkingFlagTest, ByteChangedBehindItsBackIsReported) {
    struct Case {
        unsigned char setByCommand;
        unsigned char after;
        // A byte of 0 or 1 at the end is accepted and ends as 0. Another value, such as 2, is left
        // as found and reported once.
        bool reported;
    } cases[] = {{0, 0, false}, {1, 0, false}, {2, 2, true}, {255, 255, true}};
    for (const Case& c : cases) {
        // Drops the records of the previous case, so the message count below belongs to this case
        // alone.
        shell.ClearRecords();
        unsigned char busy = 0;
        {
            utWorkingFlag flag(&busy, &window);
            busy = c.setByCommand;
        }
        EXPECT_EQ(busy, c.after);
        const auto m = shell.Messages();
        ASSERT_EQ(m.size(), c.reported ? 1u : 0u) << int(c.setByCommand);
        if (c.reported) {
            EXPECT_EQ(m[0].text, kInternalError);
        }
        // The window is enabled again and the count lowered in every case.
        EXPECT_EQ(shell.WindowChanges().back(), (std::pair<void*, bool>{&window, true}));
        EXPECT_EQ(GetAppWorkingCount(), 0);
    }
}

}  // namespace unity_utWorkingFlagTest
