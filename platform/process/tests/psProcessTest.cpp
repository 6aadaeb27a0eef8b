// Programs started from argument vectors: arguments arrive as they were, the
// working folder, exit status, time-outs, Cancel and Stop; checksums against
// coreutils' sha256sum; the private temporary folder.
#include "psChecksum.h"
#include "psProcess.h"
#include "psTempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace unity_psProcessTest {

namespace fs = std::filesystem;

namespace {

// Gives each test an empty folder, removed afterwards, where the programs it runs leave their
// output for Read to collect.
class ProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/tp-process-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }

    // A file that cannot be opened reads as an empty string, so a test expecting "" does not by
    // itself prove that the file exists.
    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Runs to the end (at most 5 s) and gives the exit code.
    static int Run(const psCommand& cmd) {
        psProcess p;
        std::string error;
        // -1000 and -2000 lie outside what ExitCode can give (0..255, or a negated signal number),
        // so a failed start and a time-out cannot pass for a program's own result.
        if (!p.Start(cmd, error)) return -1000;
        if (p.Wait(5000) != psWaitResult::Exited) {
            // Needed because the destructor would only hand a running child to a background reaper
            // and leave it running.
            p.Stop();
            return -2000;
        }
        return p.ExitCode();
    }

    std::string dir_;
};

}  // namespace

TEST_F(ProcessTest, ArgumentsReachTheProgramUnchangedWithoutAShell) {
    // Blanks, quotes, ';' and '$' would all mean something to a shell.
    const std::string name = "a b \"q\" 'x' ;touch canary $(id) *";
    psCommand cmd;
    cmd.argv = {"touch", name};
    cmd.workingFolder = dir_;
    EXPECT_EQ(Run(cmd), 0);
    std::vector<std::string> files;
    for (const auto& e : fs::directory_iterator(dir_)) files.push_back(e.path().filename().string());
    // Exactly one file with the whole string as its name: splitting would have made several files,
    // and running the embedded command would have made "canary".
    EXPECT_EQ(files, std::vector<std::string>{name});
}

TEST_F(ProcessTest, ProgramsAreFoundOnPathOrByPathFromTheWorkingFolder) {
    psCommand cmd;
    cmd.argv = {"true"};
    EXPECT_EQ(Run(cmd), 0);
    cmd.argv = {"false"};
    EXPECT_EQ(Run(cmd), 1);
    cmd.argv = {"/bin/sh", "-c", "exit 7"};
    EXPECT_EQ(Run(cmd), 7);

    // A relative path names a program of the working folder.
    fs::copy_file("/bin/true", dir_ + "/tool");
    // Works because the child changes to the working folder before the program is executed, so
    // "./tool" is resolved there and not in the test's own folder.
    cmd.argv = {"./tool"};
    cmd.workingFolder = dir_;
    EXPECT_EQ(Run(cmd), 0);

    struct Bad {
        std::vector<std::string> argv;
        // inError is a part the message must contain: the program, the folder or the reason,
        // whichever tells the user what to correct.
        std::string folder, inError;
    } bad[] = {
        {{"tapercut-no-such-program"}, "", "tapercut-no-such-program"},
        {{"true"}, dir_ + "/missing", dir_ + "/missing"},
        {{}, "", "No program"},
    };
    for (const Bad& b : bad) {
        psProcess p;
        std::string error;
        psCommand c;
        c.argv = b.argv;
        c.workingFolder = b.folder;
        EXPECT_FALSE(p.Start(c, error));
        EXPECT_NE(error.find(b.inError), std::string::npos) << error;
        // A failed Start leaves no process id, so Wait answers at once instead of using its 10 ms.
        EXPECT_EQ(p.Wait(10), psWaitResult::NotStarted);
    }
}

TEST_F(ProcessTest, RedirectionEnvironmentAndNoInheritedDescriptors) {
    const int fd = ::open((dir_ + "/held").c_str(), O_CREAT | O_WRONLY, 0600);  // no O_CLOEXEC
    ASSERT_GE(fd, 0);
    // A descriptor made by dup2 has no close-on-exec flag, so 57 would show up in the child's
    // listing if Spawn did not close everything from 3 up.
    ASSERT_EQ(::dup2(fd, 57), 57);
    psCommand cmd;
    cmd.argv = {"ls", "/proc/self/fd"};
    cmd.stdoutPath = dir_ + "/fds";
    EXPECT_EQ(Run(cmd), 0);
    ::close(57);
    ::close(fd);
    std::istringstream fds(Read(dir_ + "/fds"));
    // 0, 1 and 2 are the standard streams, and 3 is the one ls itself opens to read the directory.
    for (std::string n; fds >> n;) EXPECT_LE(std::stoi(n), 3) << "descriptor " << n << " leaked to the child";

    cmd.argv = {"printenv", "TP_PROCESS_TEST"};
    // Entries with an empty name or without '=' are skipped by ChildEnvironment; they must not
    // disturb the valid one, whose blank stays part of the value.
    cmd.environment = {"TP_PROCESS_TEST=one two", "=bad", "noequals"};
    cmd.stdoutPath = dir_ + "/env";
    EXPECT_EQ(Run(cmd), 0);
    EXPECT_EQ(Read(dir_ + "/env"), "one two\n");

    // Standard input is empty unless given.
    cmd.argv = {"cat"};
    cmd.environment.clear();
    cmd.stdoutPath = dir_ + "/in";
    EXPECT_EQ(Run(cmd), 0);
    EXPECT_EQ(Read(dir_ + "/in"), "");
    // Reuses the printenv output from above as input, so cat must copy "one two" and its line end
    // into the file that was empty a moment ago.
    cmd.stdinPath = dir_ + "/env";
    EXPECT_EQ(Run(cmd), 0);
    EXPECT_EQ(Read(dir_ + "/in"), "one two\n");
}

TEST_F(ProcessTest, TimeOutAndCancelLeaveTheProgramToTheCallerWhoCanStopIt) {
    psCommand cmd;
    cmd.argv = {"sleep", "30"};
    psProcess p;
    std::string error;
    ASSERT_TRUE(p.Start(cmd, error)) << error;
    int polls = 0;
    // The callback answers true at counts 1 and 2 and false at 3, which ends the wait long before
    // the 20 s limit.
    EXPECT_EQ(p.Wait(20000, [&] { return ++polls < 3; }, 10), psWaitResult::Cancelled);
    EXPECT_EQ(polls, 3);
    EXPECT_TRUE(p.IsRunning());
    // Cancelled left the child running, so the same object can be waited on again, this time until
    // the 50 ms are up.
    EXPECT_EQ(p.Wait(50), psWaitResult::TimedOut);
    EXPECT_TRUE(p.IsRunning());
    const auto start = std::chrono::steady_clock::now();
    p.Stop();
    // sleep dies from the first SIGTERM, so Stop should return well before the 30 s sleep would
    // have ended.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    EXPECT_FALSE(p.IsRunning());
    EXPECT_EQ(p.ExitCode(), -SIGTERM);
    // Signal 0 only checks that the process exists. An ended child that nobody has reaped would
    // still be found, so the failure shows that Stop collected it.
    EXPECT_NE(::kill(p.Pid(), 0), 0);  // gone and reaped

    // A program that ignores SIGTERM is killed after the grace time.
    const std::string ready = dir_ + "/ready";
    // The argument after the script becomes $0, here the path of the ready file. The trap comes
    // first, so the file's existence proves that it is set. An ignored signal stays ignored in
    // programs the shell starts, so sleep also survives SIGTERM.
    cmd.argv = {"/bin/sh", "-c", "trap '' TERM; : > \"$0\"; sleep 30", ready};
    psProcess stubborn;
    ASSERT_TRUE(stubborn.Start(cmd, error)) << error;
    for (int i = 0; i < 1000 && !fs::exists(ready); ++i)  // the trap is set
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Without the wait above, SIGTERM could arrive before the trap and the exit code would be
    // -SIGTERM. Here the 200 ms pass without effect and SIGKILL follows.
    stubborn.Stop(200);
    EXPECT_FALSE(stubborn.IsRunning());
    EXPECT_EQ(stubborn.ExitCode(), -SIGKILL);
}

TEST_F(ProcessTest, DetachedProgramsRunOnTheirOwn) {
    psCommand cmd;
    cmd.argv = {"touch", dir_ + "/started"};
    std::string error;
    ASSERT_TRUE(psStartDetached(cmd, error)) << error;
    // A detached start returns no object to wait on, so the file is the only sign that the program
    // ran; the loop allows it about 2 s.
    for (int i = 0; i < 400 && !fs::exists(dir_ + "/started"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(fs::exists(dir_ + "/started"));
    cmd.argv = {"tapercut-no-such-program"};
    EXPECT_FALSE(psStartDetached(cmd, error));
}

TEST_F(ProcessTest, Sha256AgreesWithCoreutils) {
    EXPECT_EQ(psSha256("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    std::string bytes;
    // 200000 bytes exceed the 65536-byte read buffer, so the file digest is built from several
    // updates: three full buffers and a rest of 3392 bytes.
    for (int i = 0; i < 200000; ++i) bytes += static_cast<char>(i * 7 % 251);
    const std::string path = dir_ + "/data.bin";
    std::ofstream(path, std::ios::binary) << bytes;
    psCommand cmd;
    cmd.argv = {"sha256sum", path};
    cmd.stdoutPath = dir_ + "/sum";
    ASSERT_EQ(Run(cmd), 0);
    std::string hex;
    ASSERT_TRUE(psFileSha256(path, hex));
    // sha256sum prints the 64 digits first and the file name after them.
    EXPECT_EQ(hex, Read(dir_ + "/sum").substr(0, 64));
    EXPECT_EQ(hex, psSha256(bytes));
    EXPECT_FALSE(psFileSha256(dir_ + "/missing", hex));
}

TEST_F(ProcessTest, TempFolderIsPrivateAndGoesWithEverythingInIt) {
    // Declared outside the block so that the paths outlive temp and the folder can be looked for
    // after its destructor has run.
    std::string folder, file, name;
    {
        psTempFolder temp("tp-test");
        ASSERT_TRUE(temp.IsValid());
        folder = temp.Folder();
        struct stat st;
        ASSERT_EQ(::stat(folder.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        ASSERT_TRUE(temp.MakeFile("pp", ".tap", file));
        EXPECT_TRUE(fs::is_regular_file(file));
        EXPECT_EQ(fs::path(file).parent_path(), fs::path(folder));
        EXPECT_EQ(fs::path(file).extension(), ".tap");
        ASSERT_TRUE(temp.MakeName("pp", ".tap", name));
        // MakeName only picks a name; unlike MakeFile it creates nothing, and the program is
        // expected to do so.
        EXPECT_FALSE(fs::exists(name));
        EXPECT_NE(name, file);
        std::ofstream(name) << "program output";
        fs::create_directory(folder + "/sub");
        // A file in a subfolder makes sure that the removal is recursive, and that it covers files
        // the object did not create itself.
        std::ofstream(folder + "/sub/x") << "x";
    }
    EXPECT_FALSE(fs::exists(folder));
}

}  // namespace unity_psProcessTest
