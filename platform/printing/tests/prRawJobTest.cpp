// Raw jobs against the fake scheduler: the bytes that reach the queue are the
// file's, and each refusal names the step that failed.
#include "prRawJob.h"

#include <gtest/gtest.h>

#include "prFakeScheduler.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

namespace unity_prRawJobTest {

using prtest::FakeScheduler;

namespace {

// Gives each test a folder of its own holding one job file; bytes_ keeps the same content in
// memory, so a test can compare what the scheduler received without reading the file back.
class RawJobTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/tp-rawjob-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
        // Three and a bit blocks of every byte value, line ends and zeros included.
        std::mt19937 rng(7);
        // The extra 123 bytes make the last block a short one, so the content covers both full and
        // partial blocks; the fixed seed gives the same bytes on each run.
        bytes_.resize(3 * prRawBlockSize + 123);
        for (char& c : bytes_) c = static_cast<char>(rng() & 0xFF);
        file_ = dir_ + "/job.tap";
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before a test spools it.
        std::ofstream(file_, std::ios::binary) << bytes_;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::string dir_, file_, bytes_;
};

}  // namespace

TEST_F(RawJobTest, SpoolsTheFileByteForByteAsARawDocument) {
    FakeScheduler scheduler;
    ASSERT_NE(scheduler.Port(), 0);
    const std::string server = scheduler.Server();
    EXPECT_EQ(prSpoolRawFile("Shop_Plotter", "Pocket 1", file_, server.c_str()), prSpoolStep::Done);
    const auto documents = scheduler.Documents();
    ASSERT_EQ(documents.size(), 1u);
    // Compared inside EXPECT_TRUE so that a mismatch prints the two sizes instead of the binary
    // data itself.
    EXPECT_TRUE(documents[0] == bytes_) << documents[0].size() << " bytes spooled of " << bytes_.size();
    EXPECT_EQ(scheduler.DocumentFormats().at(0), "application/vnd.cups-raw");
    const auto ops = scheduler.Operations();
    EXPECT_EQ(std::count(ops.begin(), ops.end(), prtest::kCreateJob), 1);
    EXPECT_EQ(std::count(ops.begin(), ops.end(), prtest::kCancelJob), 0);
}

TEST_F(RawJobTest, EachRefusalNamesItsStepAndLeavesNoJobBehind) {
    struct Case {
        const char* name;
        std::string queue;
        // Operation the scheduler is told to refuse; 0 refuses none.
        int refused;
        bool missingFile;
        prSpoolStep step;
        bool cancelled;  // a job was created and must be cancelled
    } cases[] = {
        {"unknown queue", "Other", 0, false, prSpoolStep::OpenPrinter, false},
        {"missing file", "Shop_Plotter", 0, true, prSpoolStep::OpenFile, false},
        {"job refused", "Shop_Plotter", prtest::kCreateJob, false, prSpoolStep::StartDoc, false},
        {"document refused", "Shop_Plotter", prtest::kSendDocument, false, prSpoolStep::EndPage, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh scheduler for each case keeps the operation counts below free of earlier cases.
        FakeScheduler scheduler;
        if (c.refused) scheduler.refuse.insert(c.refused);
        const std::string server = scheduler.Server();
        EXPECT_EQ(prSpoolRawFile(c.queue, "Pocket 1", c.missingFile ? dir_ + "/none.tap" : file_, server.c_str()),
                  c.step);
        const auto ops = scheduler.Operations();
        EXPECT_EQ(std::count(ops.begin(), ops.end(), prtest::kCancelJob), c.cancelled ? 1 : 0);
        // The case with kCreateJob refused is left out because its request still has to reach the
        // scheduler; the first two must stop before asking for a job.
        if (c.step == prSpoolStep::OpenPrinter || c.step == prSpoolStep::OpenFile) {
            EXPECT_EQ(std::count(ops.begin(), ops.end(), prtest::kCreateJob), 0);
        }
    }
}

TEST_F(RawJobTest, NoServerCannotOpenThePrinter) {
    EXPECT_EQ(prSpoolRawFile("Shop_Plotter", "Pocket 1", file_, "/nonexistent/tapercut-test/cups.sock"),
              prSpoolStep::OpenPrinter);
}

}  // namespace unity_prRawJobTest
