/*
 * Runs the batch processor without a window, documents or real time: a fake host records what is
 * opened and closed, and a fake timer set records which timers are active. Drive plays the event
 * loop by ticking an active timer until the run ends. The tests then compare the host's calls, the
 * processed count and the exact log text for a full run, a cancelled run and starts that find
 * nothing to do.
 */
#include "apBatchRun.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "apTestSupport.h"
#include "utAppShell.h"
#include "utRecordingShell.h"

namespace unity_apBatchRunTest {

namespace {

namespace fs = std::filesystem;

// Opening succeeds unless the file name is in failing. The idle flag is set by Drive and cleared
// by the run, which is how the run waits for a document to settle.
class FakeHost : public apBatchHost {
public:
    std::set<std::string> failing;  // file names that do not open
    std::vector<std::string> calls;
    bool idle = true;
    bool batchRunning = false;

    bool OpenDocumentFile(const std::string& path) override {
        calls.push_back("open " + fs::path(path).filename().string());
        return !failing.count(fs::path(path).filename().string());
    }
    void CloseDocument() override { calls.push_back("close"); }
    void SetBatchRunning(bool running) override { batchRunning = running; }
    bool IdleSeen() const override { return idle; }
    void ClearIdleSeen() override { idle = false; }
};

class FakeTimers : public apBatchTimers {
public:
    // Holds the ids started and not yet stopped; a run that has ended must leave it empty.
    std::set<int> running;
    std::vector<std::string> calls;
    void StartTimer(int id, int ms) override {
        running.insert(id);
        calls.push_back("start " + std::to_string(id) + " " + std::to_string(ms));
    }
    void StopTimer(int id) override { running.erase(id); }
};

// One character is enough, because the fake host never reads the files; they only have to be found
// in the folder.
void Touch(const fs::path& p) { std::ofstream(p) << "x"; }

// Runs the timers as the event loop would, with an idle pass before each tick;
// `cancelAfter` presses Cancel after that many ticks.
void Drive(apBatchRun& run, FakeHost& host, FakeTimers& timers, int cancelAfter = -1) {
    // The limit of 100 rounds turns a run that never finishes into a failed check below instead of
    // an endless loop.
    for (int ticks = 0; run.IsRunning() && ticks < 100; ++ticks) {
        if (ticks == cancelAfter) run.Cancel();
        ASSERT_FALSE(timers.running.empty());
        const int id = *timers.running.begin();
        // Without an idle pass nothing happens.
        host.idle = false;
        // This tick comes without an idle pass and has to change nothing; the second one, after
        // the flag is set, moves the run on.
        run.Tick(id);
        host.idle = true;
        run.Tick(id);
    }
    EXPECT_FALSE(run.IsRunning());
    EXPECT_TRUE(timers.running.empty());
    EXPECT_FALSE(host.batchRunning);
}

}  // namespace

TEST(BatchRunTest, OpensEachDocumentLogsFailuresAndSummarises) {
    apTempFolder dir("batch");
    Touch(dir.Path() / "a.ktp");
    Touch(dir.Path() / "b.KTP");
    Touch(dir.Path() / "c.ktp");
    Touch(dir.Path() / "d.ktp3d");  // the sister format is not a document of ours
    fs::create_directory(dir.Path() / "sub");
    Touch(dir.Path() / "sub" / "e.ktp");
    FakeHost host;
    host.failing = {"c.ktp"};
    FakeTimers timers;
    apBatchRun run(host, timers);

    ASSERT_TRUE(run.Start(dir.Path().string(), false));
    EXPECT_TRUE(host.batchRunning);
    EXPECT_EQ(timers.calls.front(), "start 123320 1000");
    Drive(run, host, timers);
    // c.ktp did not open, so there is no close after it and it is missing from the count of 2,
    // though the log names it.
    EXPECT_EQ(host.calls, (std::vector<std::string>{"open a.ktp", "close", "open b.KTP", "close", "open c.ktp"}));
    const std::string a = (dir.Path() / "a.ktp").string(), b = (dir.Path() / "b.KTP").string(),
                      c = (dir.Path() / "c.ktp").string();
    EXPECT_EQ(run.Log(), a + "\r\n" + b + "\r\nERROR: Failed to open\r\n   " + c +
                             "\r\n   ***** Processed 2 Files *****\r\n");
    EXPECT_EQ(run.ProcessedCount(), 2);

    // With sub-folders; a link to a folder is not followed.
    fs::create_directory_symlink(dir.Path() / "sub", dir.Path() / "link");
    FakeHost host2;
    FakeTimers timers2;
    apBatchRun run2(host2, timers2);
    ASSERT_TRUE(run2.Start(dir.Path().string(), true));
    // The three files of the folder and sub/e.ktp make 4; following the link would list e.ktp a
    // second time. This host fails nothing, so all 4 count as processed.
    EXPECT_EQ(run2.Files().size(), 4u);
    Drive(run2, host2, timers2);
    EXPECT_EQ(run2.ProcessedCount(), 4);
}

TEST(BatchRunTest, CancelEndsAfterTheCurrentFileAndEmptyInputStartsNothing) {
    apTempFolder dir("batch");
    for (const char* name : {"a.ktp", "b.ktp", "c.ktp"}) Touch(dir.Path() / name);
    FakeHost host;
    FakeTimers timers;
    apBatchRun run(host, timers);
    ASSERT_TRUE(run.Start(dir.Path().string(), false));
    Drive(run, host, timers, /*cancelAfter*/ 1);  // during the first file's idle wait
    // The document already open is still closed and counted before the run stops; b.ktp and c.ktp
    // are never opened.
    EXPECT_EQ(host.calls, (std::vector<std::string>{"open a.ktp", "close"}));
    EXPECT_EQ(run.Log(), (dir.Path() / "a.ktp").string() +
                             "\r\n\r\n ******* USER ABORTED PROCESSING ***************\r\n\r\n"
                             "   ***** Processed 1 Files *****\r\n");
    // Idle: Cancel lets the dialog close.
    EXPECT_FALSE(run.Cancel());

    // A folder without documents: nothing happens, the log stays empty.
    apTempFolder empty("batch");
    FakeHost host2;
    FakeTimers timers2;
    apBatchRun run2(host2, timers2);
    EXPECT_FALSE(run2.Start(empty.Path().string(), true));
    EXPECT_TRUE(run2.Log().empty());
    EXPECT_TRUE(timers2.calls.empty());
    EXPECT_FALSE(host2.batchRunning);

    // An empty path: message 913.
    utRecordingShell shell;
    // Installed only now, so the one message expected below can come only from the Start with the
    // empty path.
    utScopedAppShell installed(shell);
    EXPECT_FALSE(run2.Start("", false));
    ASSERT_EQ(shell.Messages().size(), 1u);
    // rfind with position 0 tests how the text begins, leaving the rest of the message open.
    EXPECT_EQ(shell.Messages()[0].text.rfind("The folder does not exist", 0), 0u);
}

}  // namespace unity_apBatchRunTest
