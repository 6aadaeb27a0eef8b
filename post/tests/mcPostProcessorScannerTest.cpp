// The background list of definitions: names in UTF-16 order, repeated names,
// bad files, messages shown only on the user-interface thread, and races with
// the saver's copy and with destruction.
#include "mcPostProcessorScanner.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "mcConfigPostProcessor.h"
#include "ppTestFolder.h"
#include "rsStringTable.h"
#include "utRecordingShell.h"

namespace unity_mcPostProcessorScannerTest {

namespace {

// Builds the smallest definition these tests rely on being listed. The extra text goes in before
// BEGIN HEADER, so it can hold either plain statements such as DIRECT_OUTPUT or whole BEGIN
// blocks.
std::string Definition(const std::string& name, const std::string& extra = "") {
    return "UNITS = MM\nPOST_NAME = \"" + name + "\"\nFILE_EXTENSION = \"tap\"\n" + extra +
           "BEGIN HEADER\n\"G21\"\nBEGIN FEED_MOVE\n\"G1 [X] [Y] [Z]\"\n";
}

std::vector<std::string> Names(const std::vector<mcPostPInfo>& list) {
    std::vector<std::string> names;
    for (const auto& p : list) names.push_back(p.Name);
    return names;
}

class ScannerTest : public ::testing::Test {
protected:
    // Runs one scan from start to end: the copy waits for the scan that Start began, and the
    // scanner is destroyed on return. Its reports are still queued in the shell then, so running
    // them later must not need the scanner.
    std::vector<mcPostPInfo> ScanOnce() {
        mcPostProcessorScanner scanner([this] { return folder.path; });
        EXPECT_TRUE(scanner.Start());
        std::vector<mcPostPInfo> list;
        scanner.CopyPostProcessorList(list);
        return list;
    }
    std::vector<std::string> MessageTexts() const {
        std::vector<std::string> texts;
        for (const auto& m : shell.Messages()) texts.push_back(m.text);
        return texts;
    }
    utRecordingShell shell;
    // Has to come after shell, which it refers to; members are destroyed in reverse, so the shell
    // is uninstalled before it goes away.
    utScopedAppShell installed{shell};
    ppTestFolder folder;
};

TEST_F(ScannerTest, ListsValidDefinitionsByNameInUtf16OrderAndReportsTheRestOnTheInterfaceThread) {
    folder.Write("a.pp", Definition("zeta", "DIRECT_OUTPUT = \"Machine|cmd.txt\"\n"));
    folder.Write("B.pp", Definition("Alpha"));
    folder.Write("c.pp", Definition("alpha"));
    // Has the same name as B.pp. B.pp keeps its place in the list, and the path kept here is
    // needed to check the duplicate message, which names both files.
    const std::string repeated = folder.Write("d.pp", Definition("Alpha"));
    folder.Write("e.pp", "POST_NAME = \"Broken\"\n");                 // no UNITS: reported, not listed
    folder.Write("X.PP", Definition("Upper extension"));
    folder.Write("x.ppx", Definition("Not a definition"));
    // The explicit length of 3 matters: built from the bare literal, the string would end at the
    // leading NUL and add nothing.
    folder.Write("f.pp", Definition("Binary") + std::string("\0\1\2", 3));
    folder.Write("h.pp", Definition("Caf\xe9"));                       // Windows-1252
    folder.Write("i.pp", Definition("\xee\x80\x80 private use"));       // U+E000
    folder.Write("j.pp", Definition("\xf0\x9f\x98\x80 emoji"));         // U+1F600: a surrogate pair, below U+E000
    ASSERT_EQ(::mkfifo((folder.path + "/g.pp").c_str(), 0600), 0);      // would block a plain open

    const std::vector<mcPostPInfo> list = ScanOnce();
    // The last two names tell UTF-16 order from byte order. U+1F600 starts with the surrogate
    // D83D, which sorts below E000, while its UTF-8 byte F0 would sort above EE. Capitals come
    // before small letters, and the single byte E9 has become the UTF-8 pair C3 A9.
    EXPECT_EQ(Names(list), (std::vector<std::string>{"Alpha", "Caf\xc3\xa9", "Upper extension", "alpha", "zeta",
                                                     "\xf0\x9f\x98\x80 emoji", "\xee\x80\x80 private use"}));
    EXPECT_EQ(list[0].Path, folder.path + "/B.pp");
    EXPECT_EQ(list[0].Title, "B");
    EXPECT_EQ(list[0].Extension, "tap");
    EXPECT_TRUE(list[4].HasDirectOutput);
    EXPECT_EQ(list[4].DirectOutputText, "Machine|cmd.txt");
    EXPECT_FALSE(list[0].HasDirectOutput);

    // Nothing is shown from the worker; the reports wait for the interface thread.
    EXPECT_TRUE(shell.Messages().empty());
    // All four reports are shown by one queued task, not by one task per file.
    EXPECT_EQ(shell.RunQueuedTasks(), 1);
    const std::vector<std::string> texts = MessageTexts();
    ASSERT_EQ(texts.size(), 4u) << ::testing::PrintToString(texts);
    // Counts the reports by content, so the order in which they are shown is left open.
    int broken = 0, binary = 0, fifo = 0, duplicate = 0;
    for (const std::string& t : texts) {
        broken += t.find("No UNITS") != std::string::npos && t.find("e.pp") != std::string::npos;
        binary += t.find("f.pp") != std::string::npos && t.find("not a text file") != std::string::npos;
        fifo += t.find("g.pp") != std::string::npos;
        duplicate += t == rsFormatString(866, "Alpha", folder.path + "/B.pp", repeated);
    }
    EXPECT_EQ(broken + binary + fifo + duplicate, 4) << ::testing::PrintToString(texts);
    for (const auto& m : shell.Messages()) EXPECT_EQ(m.type, 0x80u);
}

TEST_F(ScannerTest, HugeFileIsRefusedUnread) {
    // A valid definition followed by kMaxDefinitionBytes semicolons, so the file passes the limit
    // by the length of the definition. A scanner that read only the first part would still find
    // the name Big and list it.
    folder.Write("big.pp", Definition("Big") + std::string(kMaxDefinitionBytes, ';'));
    folder.Write("small.pp", Definition("Small"));
    EXPECT_EQ(Names(ScanOnce()), (std::vector<std::string>{"Small"}));
    shell.RunQueuedTasks();
    ASSERT_EQ(shell.Messages().size(), 1u);
    EXPECT_NE(shell.Messages()[0].text.find("larger than 1 MB"), std::string::npos);
}

TEST_F(ScannerTest, FilterDecidesWhatIsListed) {
    folder.Write("a.pp", Definition("Arcs", "BEGIN CW_ARC_MOVE\n\"G2\"\nBEGIN CCW_ARC_MOVE\n\"G3\"\n"));
    folder.Write("b.pp", Definition("Lines"));
    mcPostProcessorScanner scanner([this] { return folder.path; });
    // The filter gets the parsed definition and keeps it by answering true. Only a.pp has the two
    // arc blocks, so b.pp is dropped although it is valid.
    scanner.Start([](mcConfigPostProcessor& post) { return post.QueryCapability(1); });
    std::vector<mcPostPInfo> list;
    scanner.CopyPostProcessorList(list);
    ASSERT_EQ(Names(list), (std::vector<std::string>{"Arcs"}));
    EXPECT_TRUE(list[0].HasArcs);
}

// With no scan begun there is nothing to wait for, so the copy has to return instead of waiting
// for a finish that cannot come.
TEST_F(ScannerTest, NeverStartedAnswersAnEmptyListAtOnce) {
    mcPostProcessorScanner scanner([this] { return folder.path; });
    std::vector<mcPostPInfo> list;
    scanner.CopyPostProcessorList(list);
    EXPECT_TRUE(list.empty());
}

// Copies asked for while scans run always see a finished scan; run in the
// sanitizer build this also checks the locking.
TEST_F(ScannerTest, CopyRacedWithScansSeesWholeLists) {
    // Twenty different names, P100 to P119, so none is dropped as a repeat and a whole list has
    // exactly 20 entries.
    for (int i = 0; i < 20; ++i) folder.Write("p" + std::to_string(100 + i) + ".pp", Definition("P" + std::to_string(100 + i)));
    mcPostProcessorScanner scanner([this] { return folder.path; });
    std::vector<std::thread> copiers;
    for (int t = 0; t < 3; ++t)
        copiers.emplace_back([&scanner] {
            for (int round = 0; round < 3; ++round) {
                // Three threads share one scanner, so this call can arrive while another thread's
                // scan is running. Whichever scan the copy then waits for, it must hold all 20
                // names, not a part or an empty list in between.
                scanner.Start();
                std::vector<mcPostPInfo> list;
                scanner.CopyPostProcessorList(list);
                EXPECT_EQ(list.size(), 20u);
            }
        });
    for (auto& c : copiers) c.join();
}

TEST_F(ScannerTest, DestroyingDuringAScanStopsBetweenFiles) {
    // Enough files that a scan is likely to be still running when the scanner is destroyed right
    // after Start.
    for (int i = 0; i < 200; ++i) folder.Write("p" + std::to_string(i) + ".pp", Definition("P" + std::to_string(i)));
    for (int round = 0; round < 5; ++round) {
        auto scanner = std::make_unique<mcPostProcessorScanner>([this] { return folder.path; });
        scanner->Start();
        scanner.reset();  // must neither hang nor touch freed members
    }
    // A stopped scan shows nothing.
    EXPECT_EQ(shell.RunQueuedTasks(), 0);
}

}  // namespace

}  // namespace unity_mcPostProcessorScannerTest
