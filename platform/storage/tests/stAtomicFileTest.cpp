/*
 * Exercises atomic file replacement against a real folder, checking what is on disk before, during
 * and after a save. The fixture gives each test an empty folder of its own; the tests write either
 * through stAtomicFile (Begin, File, Commit) or through the one-call stWriteFileAtomically.
 * Several compare the folder's whole listing as well as the file's bytes, so a forgotten temporary
 * fails them just as wrong content does. The cases go from a plain save through symbolic links,
 * refused targets and permission bits to temporaries whose writer is gone.
 */
#include "stAtomicFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <cstdio>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace unity_stAtomicFileTest {

namespace fs = std::filesystem;

namespace {

class AtomicFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test's name keep test processes that run side by side out of each
        // other's folders.
        folder = fs::temp_directory_path() / ("tp-atomic-" + std::to_string(::getpid()) + "-" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A folder left by an earlier run under the same process id would add names to Contents
        // and break the exact listings.
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    std::string PathOf(const std::string& name) const { return (folder / name).string(); }
    // A file that cannot be opened reads as an empty string, so a match with non-empty text also
    // proves that the file exists.
    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Hidden names are listed too, which is how a leftover temporary with a leading dot shows up.
    // The directory iterator promises no order, so the names are sorted before they are compared
    // with fixed lists.
    std::vector<std::string> Contents() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path folder;
};

}  // namespace

TEST_F(AtomicFileTest, OldContentStaysUntilCommit) {
    const std::string path = PathOf("settings.ini");
    std::string error;
    ASSERT_TRUE(stWriteFileAtomically(path, "old", error)) << error;
    ::chmod(path.c_str(), 0640);

    stAtomicFile file;
    ASSERT_TRUE(file.Begin(path, error)) << error;
    std::fputs("new content", file.File());
    // Without the flush the bytes could still sit in the stdio buffer, and the next check would
    // hold even if File() wrote straight to the target.
    std::fflush(file.File());
    EXPECT_EQ(Read(path), "old");  // the new bytes are only in the temporary so far
    // The target and one temporary beside it.
    EXPECT_EQ(Contents().size(), 2u);
    ASSERT_TRUE(file.Commit(error)) << error;
    EXPECT_EQ(Read(path), "new content");
    EXPECT_EQ(Contents(), std::vector<std::string>{"settings.ini"});
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);  // the replaced file's permissions carry over

    {
        stAtomicFile abandoned;
        ASSERT_TRUE(abandoned.Begin(path, error));
        std::fputs("never", abandoned.File());
    }  // destroyed without Commit
    EXPECT_EQ(Read(path), "new content");
    EXPECT_EQ(Contents(), std::vector<std::string>{"settings.ini"});
}

TEST_F(AtomicFileTest, SymbolicLinkKeepsPointingAtTheReplacedFile) {
    fs::create_directories(folder / "real");
    const std::string real = PathOf("real/profile.ini");
    const std::string link = PathOf("profile.ini");
    std::string error;
    ASSERT_TRUE(stWriteFileAtomically(real, "one", error));
    fs::create_symlink(real, link);
    // A rename onto the link's own path would turn the link into a regular file and leave "one" in
    // the real file; the two checks below catch both.
    ASSERT_TRUE(stWriteFileAtomically(link, "two", error)) << error;
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(Read(real), "two");
}

TEST_F(AtomicFileTest, RefusesWhatCannotBeWritten) {
    std::string error;
    fs::create_directories(folder / "adir");
    EXPECT_FALSE(stWriteFileAtomically(PathOf("adir"), "x", error));
    EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
    EXPECT_FALSE(stWriteFileAtomically(PathOf("missing/file.ini"), "x", error));
    EXPECT_NE(error.find("missing"), std::string::npos) << error;
    EXPECT_FALSE(stWriteFileAtomically("", "x", error));
    EXPECT_TRUE(fs::is_directory(folder / "adir"));
}

// The rule goes by the mode bits of the user's class, so it holds for root too,
// whom the system lets write anything.
TEST_F(AtomicFileTest, AFileTheUserMayNotWriteIsNotReplaced) {
    struct Case {
        const char* name;
        // The user's own file goes by the owner digit: 0466 is refused for its 4 although group
        // and others have a 6. For the other user's file the last digit decides: 0644 is refused,
        // 0646 is replaced.
        mode_t mode;
        bool otherOwner;  // owned by another user (only root can set that up)
        bool replaced;
    } cases[] = {
        {"mode 444", 0444, false, false},
        {"writable by group and others only", 0466, false, false},
        {"another user's file in a shared folder", 0644, true, false},
        {"another user's file that others may write", 0646, true, true},
        {"the user's own file", 0644, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = PathOf("plan.ktp");
        // The previous case may leave a file that is read-only or owned by someone else; removing
        // it lets each case start from a fresh file of the test's own user.
        fs::remove(path);
        std::ofstream(path) << "old";
        if (c.otherOwner && ::chown(path.c_str(), 4242, 4242) != 0) {
            std::printf("skipped \"%s\": only root can give a file to another user\n", c.name);
            continue;
        }
        // chmod sets the exact bits, whereas the mode a file gets at creation is cut down by the
        // umask.
        ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
        EXPECT_EQ(stIsReadOnlyFile(path), !c.replaced);
        std::string error;
        EXPECT_EQ(stWriteFileAtomically(path, "new", error), c.replaced) << error;
        EXPECT_EQ(Read(path), c.replaced ? "new" : "old");
        if (!c.replaced) {
            EXPECT_EQ(error, "\"" + path + "\" is read-only.");
        }
        EXPECT_EQ(Contents(), std::vector<std::string>{"plan.ktp"});
    }
    EXPECT_FALSE(stIsReadOnlyFile(PathOf("missing.ktp")));
}

// A process id that no process has: a child that has ended and been reaped.
pid_t GonePid() {
    const pid_t child = ::fork();
    // _exit skips the exit handlers and the flushing of stdio buffers inherited from the parent,
    // so the child cannot print test output a second time.
    if (child == 0) ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

TEST_F(AtomicFileTest, ASaveRemovesItsOwnTemporariesLeftByGoneWritersOnly) {
    const std::string gone = std::to_string(GonePid());
    // The parent is a running process other than this one, so its temporary must be left alone.
    const std::string live = std::to_string(::getppid());
    const std::vector<std::string> kept = {
        ".plan.ktp.tmp-" + live + "-Ab3dEf",   // a writer still at work
        ".plan.ktp.tmp-Ab3dEf",                // no process id: nobody can tell
        ".other.ktp.tmp-" + gone + "-Ab3dEf",  // another file's
        ".plan.ktp.tmp-" + gone + "-Ab3dEf.keep",
        "notes.txt",
    };
    const std::string stale = ".plan.ktp.tmp-" + gone + "-Ab3dEf";
    for (const std::string& name : kept) std::ofstream(PathOf(name)) << "x";
    std::ofstream(PathOf(stale)) << "left by a killed save";
    std::string error;
    ASSERT_TRUE(stWriteFileAtomically(PathOf("plan.ktp"), "new", error)) << error;
    std::vector<std::string> expected = kept;
    expected.push_back("plan.ktp");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Contents(), expected);
    // The temporary of a save in progress carries this process's id.
    stAtomicFile file;
    // Begin is enough to create the temporary. The destructor drops it when the test body ends,
    // before TearDown removes the folder.
    ASSERT_TRUE(file.Begin(PathOf("plan.ktp"), error)) << error;
    EXPECT_EQ(fs::path(file.TempPath()).filename().string().rfind(".plan.ktp.tmp-" + std::to_string(::getpid()) + "-", 0),
              0u);
}

}  // namespace unity_stAtomicFileTest
