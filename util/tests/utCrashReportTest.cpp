/*
 * Crashes child processes on purpose and checks what the crash handler leaves behind, then checks
 * how a waiting report is offered to the user. RunCrashingChild forks, and the parent judges the
 * wait status, the report file and the child's stderr. The report path follows TMPDIR, which the
 * fixture points to a private folder and the child inherits, so it must be set before the fork.
 * The offering tests plant a report by hand and let a recording shell answer the prompt.
 */
#include "utAppShell.h"
#include "utCrashReport.h"
#include "utMessageBox.h"
#include "utRecordingShell.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace unity_utCrashReportTest {

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened reads as an empty string, so a missing file shows up as a failed
// comparison in the caller.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Each test gets a temporary folder of its own as TMPDIR.
class CrashReportTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/tp-crash-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder = pattern;
        // The value is copied because setenv may invalidate the pointer from getenv. hadTmp tells
        // an unset variable from an empty one, so TearDown can restore either state.
        if (const char* old = std::getenv("TMPDIR")) oldTmp = old, hadTmp = true;
        ::setenv("TMPDIR", folder.c_str(), 1);
    }
    void TearDown() override {
        if (hadTmp) {
            ::setenv("TMPDIR", oldTmp.c_str(), 1);
        } else {
            ::unsetenv("TMPDIR");
        }
        std::error_code ec;
        fs::remove_all(folder, ec);
    }

    fs::path folder;
    std::string oldTmp;
    bool hadTmp = false;
};

// Compiled without the sanitizers' checks: the fault itself is what is tested.
__attribute__((noinline, no_sanitize("address", "undefined"))) void DereferenceNull() {
    // The volatile pointer must be read at run time and the volatile target must be written.
    // Without them the compiler could see the null and drop the store or turn it into another kind
    // of trap.
    volatile int* volatile pointer = nullptr;
    *pointer = 42;
}

volatile int recursionSink = 0;
__attribute__((noinline, no_sanitize("address", "undefined"))) int Recurse(int depth) {
    // At least 512 bytes per call use up the stack quickly: a stack of 8 MiB is gone after at most
    // 16384 calls. Reading frame[0] after the inner call keeps the compiler from turning the
    // recursion into a loop.
    volatile char frame[512];
    frame[0] = static_cast<char>(depth);
    if (depth >= 0) recursionSink = Recurse(depth + 1) + frame[0];  // always true: never ends
    return recursionSink;
}

// The handler can report this case only from an alternate signal stack, as the normal one has no
// room left.
void OverflowTheStack() { Recurse(0); }
void Abort() { std::abort(); }

// Runs `crash` in a child process with the handler installed; returns the wait
// status and leaves the child's stderr in <folder>/stderr.txt.
int RunCrashingChild(const fs::path& folder, const char* appName, void (*crash)()) {
    // The child crashes in its own copy of the process, so the test program lives on to look at
    // the results.
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int err = ::open((folder / "stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (err >= 0) ::dup2(err, STDERR_FILENO);
        const rlimit noCore{0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);  // no core files from the test's crashes
        // Codes 98 (no handler) and 99 (crash returned) are normal exits, so they fail the
        // callers' check for death by signal. _exit skips exit handlers and does not flush output
        // buffers copied from the parent.
        if (!InstallCrashDumpHandler(appName)) ::_exit(98);
        crash();
        ::_exit(99);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
}

}  // namespace

TEST_F(CrashReportTest, FatalSignalWritesABacktraceReportAndStillKillsTheProcess) {
    // signalLine is text the report must contain. The null write also fixes the code and the
    // address; for the other two rows these are left open.
    struct Case {
        const char* what;
        void (*crash)();
        int signal;
        const char* signalLine;
    } cases[] = {
        {"null pointer", &DereferenceNull, SIGSEGV, "Signal: 11 (SIGSEGV), code 1\nAddress: 0x0000000000000000\n"},
        {"stack overflow", &OverflowTheStack, SIGSEGV, "Signal: 11 (SIGSEGV)"},
        {"abort", &Abort, SIGABRT, "Signal: 6 (SIGABRT)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path report = folder / "Crash Test.dmp";
        // All rows share one report path, so a report left by the previous row would hide that
        // this one wrote none.
        fs::remove(report);
        const int status = RunCrashingChild(folder, "Crash Test", c.crash);
        // Having written its report, the handler must let the original signal end the process, so
        // that a parent still sees the crash.
        ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << (WIFEXITED(status) ? WEXITSTATUS(status) : -1);
        EXPECT_EQ(WTERMSIG(status), c.signal);

        ASSERT_TRUE(fs::is_regular_file(report));
        const std::string text = ReadFile(report);
        // rfind with position 0 can match only at the start, so this tests for a prefix.
        EXPECT_EQ(text.rfind("Crash Test crashed.\n", 0), 0u) << text;
        EXPECT_NE(text.find(c.signalLine), std::string::npos) << text;
        const std::size_t backtrace = text.find("Backtrace:\n");
        ASSERT_NE(backtrace, std::string::npos) << text;
        // Frames of the handler's library and of the crashing test program itself,
        // as backtrace_symbols_fd names them ("file(symbol+offset) [address]").
        const std::string frames = text.substr(backtrace);
        EXPECT_NE(frames.find("libtp_util.so"), std::string::npos) << text;
        EXPECT_NE(frames.find("tp_util_tests("), std::string::npos) << text;
        EXPECT_EQ(ReadFile(folder / "stderr.txt"), "Saved dump file to '" + report.string() + "'\n");
    }
}

TEST_F(CrashReportTest, ReportReplacesWhatLiesAtItsPathWithoutFollowingLinks) {
    // The temporary folder is shared: a link planted at the report's path must not
    // make the handler write into the file it points to.
    const fs::path victim = folder / "victim.txt";
    std::ofstream(victim) << "keep me";
    fs::create_symlink(victim, folder / "Crash Test.dmp");
    const int status = RunCrashingChild(folder, "Crash Test", &DereferenceNull);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGSEGV);
    EXPECT_EQ(ReadFile(victim), "keep me");
    // The link itself has to give way to a regular file; the unchanged victim alone would not show
    // that a report was written.
    EXPECT_FALSE(fs::is_symlink(folder / "Crash Test.dmp"));
    EXPECT_NE(ReadFile(folder / "Crash Test.dmp").find("Backtrace:"), std::string::npos);
}

TEST_F(CrashReportTest, UnwritableFolderIsReportedOnStderr) {
    // This folder is not created, so opening the report fails with error 2, ENOENT. stderr.txt
    // still goes to the existing folder, where the message can be read.
    const fs::path missing = folder / "missing";
    ::setenv("TMPDIR", missing.c_str(), 1);
    const int status = RunCrashingChild(folder, "Crash Test", &DereferenceNull);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGSEGV);
    EXPECT_EQ(ReadFile(folder / "stderr.txt"),
              "Failed to create dump file '" + (missing / "Crash Test.dmp").string() + "' (error 2)\n");
}

TEST_F(CrashReportTest, ReportPathFollowsTmpdirAndKeepsTheNameAFileName) {
    EXPECT_EQ(utCrashReportPath("Tapercut Pro"), (folder / "Tapercut Pro.dmp").string());
    EXPECT_EQ(utCrashReportPath(nullptr), (folder / "Application.dmp").string());
    EXPECT_EQ(utCrashReportPath(""), (folder / "Application.dmp").string());
    // Both slashes and the line break become underscores while the dots stay, so the result is a
    // single file name that cannot lead to another folder.
    EXPECT_EQ(utCrashReportPath("a/../b\nc"), (folder / "a_.._b_c.dmp").string());

    // A trailing slash is not doubled, the root folder gives "/X.dmp", and a relative or empty
    // value falls back to /tmp.
    struct {
        const char* tmpdir;
        const char* expected;
    } folders[] = {{"/var/tmp/", "/var/tmp/X.dmp"}, {"relative/dir", "/tmp/X.dmp"}, {"", "/tmp/X.dmp"},
                   {"/", "/X.dmp"}};
    for (const auto& f : folders) {
        ::setenv("TMPDIR", f.tmpdir, 1);
        EXPECT_EQ(utCrashReportPath("X"), f.expected) << f.tmpdir;
    }
    ::unsetenv("TMPDIR");
    EXPECT_EQ(utCrashReportPath("X"), "/tmp/X.dmp");
    ::setenv("TMPDIR", ("/" + std::string(5000, 'd')).c_str(), 1);  // longer than any path
    EXPECT_EQ(utCrashReportPath("X"), "/tmp/X.dmp");

    // A name too long for a file name is cut at a character boundary.
    std::string longName;
    // Each character takes 3 bytes. With 4 of the 255 bytes used by ".dmp", 251 remain; 83
    // characters fill 249 of them, and an 84th would be cut in the middle.
    for (int i = 0; i < 100; ++i) longName += "\xE2\x82\xAC";  // 300 bytes
    const std::string file = fs::path(utCrashReportPath(longName.c_str())).filename().string();
    EXPECT_LE(file.size(), 255u);
    EXPECT_EQ(file, longName.substr(0, 249) + ".dmp");  // 83 whole characters
}

// ---------------------------------------------------------------------------

namespace {

class PendingReportTest : public CrashReportTest {
protected:
    void SetUp() override {
        CrashReportTest::SetUp();
        // The product name is also the default report name, so it must match the file that
        // PlantReport writes.
        shell.productName = "Crash Test";
    }
    void PlantReport(const std::string& text = "report") { std::ofstream(folder / "Crash Test.dmp") << text; }

    // The order matters: members are destroyed in reverse, so the shell is uninstalled before it
    // goes away.
    utRecordingShell shell;
    utScopedAppShell installed{shell};
};

const char* const kPrompt =
    "We're sorry but a fatal error has occurred in the program\n\nTo help Corvane identify this problem, please "
    "save a diagnostic 'dump' file\n and send it to us at support@corvane.example\n\nwould you like to save a "
    "diagnostic file?";

}  // namespace

TEST_F(PendingReportTest, NothingIsAskedWithoutAReport) {
    EXPECT_EQ(utPendingCrashReport(), "");
    EXPECT_EQ(utOfferPendingCrashReport(), 0);
    EXPECT_TRUE(shell.Messages().empty());

    // Only a regular file counts: not a folder, not a link.
    fs::create_directory(folder / "Crash Test.dmp");
    EXPECT_EQ(utPendingCrashReport(), "");
    fs::remove(folder / "Crash Test.dmp");
    std::ofstream(folder / "elsewhere") << "x";
    fs::create_symlink(folder / "elsewhere", folder / "Crash Test.dmp");
    EXPECT_EQ(utPendingCrashReport("Crash Test"), "");
}

TEST_F(PendingReportTest, NoDeletesTheReport) {
    PlantReport();
    EXPECT_EQ(utPendingCrashReport(), (folder / "Crash Test.dmp").string());
    // The answer has to be set before the offer, since the shell replies in place of a user.
    shell.PresetAnswer(utIDNO);
    EXPECT_EQ(utOfferPendingCrashReport(), 0);
    const auto messages = shell.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, kPrompt);
    EXPECT_EQ(messages[0].caption, "Crash Test");
    EXPECT_EQ(messages[0].type, unsigned(utMB_YESNO));
    EXPECT_TRUE(fs::is_empty(folder));
}

TEST_F(PendingReportTest, YesKeepsTheReportUnderADatedNameNotOfferedAgain) {
    std::vector<fs::path> kept;
    fs::file_time_type crashTime;
    for (int round = 0; round < 2; ++round) {
        PlantReport("report " + std::to_string(round));
        // Same crash time both rounds, so the second needs a name of its own.
        if (round == 0) crashTime = fs::last_write_time(folder / "Crash Test.dmp");
        // The kept name is built from the crash time, so equal times force a name clash in the
        // second round.
        fs::last_write_time(folder / "Crash Test.dmp", crashTime);
        shell.PresetAnswer(utIDYES);
        EXPECT_EQ(utOfferPendingCrashReport(), 1);
        EXPECT_EQ(utPendingCrashReport(), "");
        const std::string saved = shell.Messages().back().text;
        ASSERT_EQ(saved.rfind("Saved dump file to '", 0), 0u) << saved;
        // The text before the path is 20 characters long, and the closing quote makes 21
        // characters to leave out.
        kept.emplace_back(saved.substr(20, saved.size() - 21));
        EXPECT_EQ(ReadFile(kept.back()), "report " + std::to_string(round));
    }
    EXPECT_EQ(kept[0].parent_path(), folder);
    EXPECT_EQ(kept[0].filename().string().rfind("Crash Test ", 0), 0u);
    // Cutting 4 characters removes ".dmp", so the number goes between the date and the extension.
    EXPECT_EQ(kept[1].string(), kept[0].string().substr(0, kept[0].string().size() - 4) + " (2).dmp");
}

TEST(CrashTextsTest, ResultTextsNameThePathAndError) {
    EXPECT_EQ(utCrashSupportAddress(), "support@corvane.example");
    EXPECT_EQ(utCrashSavedText("/tmp/a.dmp"), "Saved dump file to '/tmp/a.dmp'");
    EXPECT_EQ(utCrashCreateFailedText("/tmp/a.dmp", 13), "Failed to create dump file '/tmp/a.dmp' (error 13)");
    EXPECT_EQ(utCrashSaveFailedText("/tmp/a.dmp", 28), "Failed to save dump file to '/tmp/a.dmp' (error 28)");
}

}  // namespace unity_utCrashReportTest
