#include "stAtomicFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace unity_stAtomicFileTest {

namespace fs = std::filesystem;

namespace {

class AtomicFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = fs::temp_directory_path() / ("tp-atomic-" + std::to_string(::getpid()) + "-" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    std::string PathOf(const std::string& name) const { return (folder / name).string(); }
    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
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
    std::fflush(file.File());
    EXPECT_EQ(Read(path), "old");  // the new bytes are only in the temporary so far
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

}  // namespace unity_stAtomicFileTest
