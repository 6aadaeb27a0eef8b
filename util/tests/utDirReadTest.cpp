/*
 * Builds small folder trees on disk and checks the directory reader against them: pattern
 * matching, listing, recursion, sorting, instance numbering and lookup without regard to case. The
 * listing tests share one path: TempTree creates the files, AddFolder collects folders, ReadFiles
 * fills the entry list by pattern, and FileNames reduces that list to bare names. Pattern matching
 * is judged by Python's fnmatch instead of stored answers. File and folder entries are numbered
 * from 1.
 */
#include "utDirRead.h"

#include "tpTestSupport.h"
#include "tpTestRun.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace unity_utDirReadTest {

namespace fs = std::filesystem;

namespace {

// A fresh folder under the temporary folder, removed with everything in it.
struct TempTree {
    TempTree() {
        // mkdtemp replaces the X's in place, so it needs the string's writable buffer, and it
        // creates the folder under a name not yet in use.
        std::string templ = (fs::temp_directory_path() / "tp-dirread-XXXXXX").string();
        root = ::mkdtemp(templ.data());
    }
    ~TempTree() {
        // With an error code, remove_all reports failure without throwing, which a destructor must
        // not do. It removes symbolic links themselves and not their targets, so a link back to
        // the root does no harm here.
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    // A negative mtime keeps the time of writing, while 0 is a real time, the Unix epoch.
    void File(const std::string& relative, std::size_t size = 0, long long mtime = -1) const {
        const fs::path p = fs::path(root) / relative;
        fs::create_directories(p.parent_path());
        // The stream is a temporary that closes at the end of this statement, so the data is
        // written before the time is set; a later write would replace that time.
        std::ofstream(p, std::ios::binary) << std::string(size, 'x');
        if (mtime >= 0) {
            const timespec times[2] = {{mtime, 0}, {mtime, 0}};
            ::utimensat(AT_FDCWD, p.c_str(), times, 0);
        }
    }
    void Folder(const std::string& relative) const { fs::create_directories(fs::path(root) / relative); }
    std::string Path(const std::string& relative) const { return root + "/" + relative; }
    std::string root;
};

std::vector<std::string> FileNames(const utDirRead& r) {
    std::vector<std::string> out;
    for (int i = 1; i <= r.GetFileCount(); ++i) out.push_back(fs::path(r.GetFile(i).path).filename().string());
    return out;
}

}  // namespace

// Windows-style matching against Python's fnmatch on lower-cased text (with "["
// taken literally, and ".*" at the end allowed to match nothing).
TEST(DirReadTest, PatternsMatchLikeCaseFoldedFnmatch) {
    if (tp::testing::DebianPython().empty()) TP_SKIP_MISSING() << "oracle missing: Debian python3";
    std::vector<std::pair<std::string, std::string>> pairs;
    const std::vector<std::string> names = {
        "a.pp", "B.PP", "x.ppx", "noext", "Report.TXT", "data.tar.gz", "a b.pp", "[x].pp", "Über.pp",
        "\xC3\x89T\xC3\x89.txt" /* ÉTÉ */, "\xD0\x9F\xD1\x80\xD0\xB8.Txt" /* При */, "\xCE\x91\xCE\x9B\xCE\xA6\xCE\x91",
        ".hidden", "trailing.", "", "\xC4\xB0" /* İ: no simple lower-case pair */};
    const std::vector<std::string> patterns = {
        "*.pp", "*.PP", "?.pp", "*", "*.*", "noext.*", "*.t?t", "[x]*", "\xC3\xBC*", "\xC3\xA9t\xC3\xA9.*",
        "\xD0\xBF\xD1\x80\xD0\xB8.txt", "\xCE\xB1\xCE\xBB\xCF\x86\xCE\xB1", "?????", "*.", "*a*.*", "", ".*",
        "\xCE\xB1*"};
    for (const auto& n : names)
        for (const auto& p : patterns) pairs.emplace_back(n, p);
    // And random ones over a small alphabet, where backtracking and case meet.
    std::mt19937 rng(7);
    const std::vector<std::string> nameChars = {"a", "A", "b", ".", "x", "\xC3\xA9", "\xC3\x89"};
    const std::vector<std::string> patChars = {"a", "A", "b", ".", "*", "?", "\xC3\xA9", "\xC3\x89"};
    auto random = [&](const std::vector<std::string>& chars) {
        std::string s;
        const int len = static_cast<int>(rng() % 7);
        for (int i = 0; i < len; ++i) s += chars[rng() % chars.size()];
        return s;
    };
    for (int i = 0; i < 3000; ++i) pairs.emplace_back(random(nameChars), random(patChars));

    // One line per pair, split by a tab. No list above holds a tab or newline, and an empty name
    // or pattern still leaves the tab, so every pair gets an answer.
    std::string input;
    for (const auto& [n, p] : pairs) input += n + "\t" + p + "\n";
    // The script prints one digit per pair, in input order. A pattern ending in ".*" is also tried
    // without those two characters: "noext.*" fails on "noext" for want of a dot, but "noext"
    // alone matches, so the answer is 1.
    const auto r = tp::testing::RunPython(R"(
import sys, fnmatch
def m(n, p):
    return fnmatch.fnmatchcase(n.lower(), p.lower().replace('[', '[[]'))
out = []
for line in sys.stdin.buffer.read().decode('utf-8').split('\n'):
    if '\t' not in line:
        continue
    n, p = line.split('\t')
    out.append('1' if m(n, p) or (p.endswith('.*') and m(n, p[:-2])) else '0')
print(''.join(out))
)", input);
    ASSERT_EQ(r.exitCode, 0);
    // The output also holds the final newline, hence no exact size. A shorter one must stop the
    // test, because the loop indexes r.out by pair.
    ASSERT_GE(r.out.size(), pairs.size());
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        const auto& [n, p] = pairs[i];
        if (n == "\xC4\xB0") continue;  // Python lowers it to two characters
        EXPECT_EQ(utMatchPattern(n, p), r.out[i] == '1') << "name '" << n << "' pattern '" << p << "'";
    }
    // The dotted capital I folds to nothing else.
    EXPECT_FALSE(utMatchPattern("\xC4\xB0", "i"));
    EXPECT_TRUE(utMatchPattern("\xC4\xB0", "?"));
}

// Without wildcards, the cases compare extensions by length, not by letters: "cde" passes against
// "abc", three and three, and fails against "ab", which has two. A name or pattern without a dot
// passes, but an empty name or an empty pattern fails.
TEST(DirReadTest, ExtensionRule) {
    struct Case {
        const char* name;
        const char* pattern;
        bool matches;
    } cases[] = {
        {"x.ppx", "*.pp", false}, {"x.pp", "*.pp", true}, {"x.PP", "*.pp", true}, {"noext", "*.pp", true},
        {"x.ppx", "*.pp*", true}, {"x.ppx", "*.*", true}, {"a.b.cde", "*.abc", true}, {"a.b.cde", "*.ab", false},
        {"x.pp", "x", true}, {"", "*", false}, {"x", "", false},
        {"x.\xC3\xA9t\xC3\xA9", "*.abc", true},  // three characters, six bytes
    };
    for (const Case& c : cases) EXPECT_EQ(MatchesExtension(c.name, c.pattern), c.matches) << c.name << " " << c.pattern;
}

TEST(DirReadTest, ReadsMatchingEntriesInNameOrder) {
    TempTree t;
    t.File("b.PP");
    t.File("a.pp");
    t.File("x.ppx");
    t.File("noext");
    t.File(".hidden.pp");
    t.Folder("Sub.pp");
    // link.pp leads to a file and is listed like one, marked by its own attribute; dangling.pp
    // leads nowhere and appears in none of the lists below.
    ASSERT_EQ(::symlink((t.root + "/a.pp").c_str(), (t.root + "/link.pp").c_str()), 0);
    ASSERT_EQ(::symlink((t.root + "/gone").c_str(), (t.root + "/dangling.pp").c_str()), 0);

    utDirRead r;
    EXPECT_TRUE(r.AddFolder(t.root, false));
    ASSERT_TRUE(r.ReadFiles("*.pp", true, false));
    EXPECT_EQ(FileNames(r), (std::vector<std::string>{".hidden.pp", "a.pp", "b.PP", "link.pp"}));
    EXPECT_EQ(r.GetFile(1).path, t.root + "/.hidden.pp");
    EXPECT_EQ(r.GetFile(1).attributes, unsigned(utFILE_ATTRIBUTE_HIDDEN));
    EXPECT_EQ(r.GetFile(2).attributes, unsigned(utFILE_ATTRIBUTE_NORMAL));
    EXPECT_EQ(r.GetFile(4).attributes, unsigned(utFILE_ATTRIBUTE_REPARSE_POINT));

    r.ClearFiles();
    ASSERT_TRUE(r.ReadFiles("*.*", true, false));
    EXPECT_EQ(FileNames(r), (std::vector<std::string>{".hidden.pp", "a.pp", "b.PP", "link.pp", "noext", "x.ppx"}));

    // Folders only when asked for; "." and ".." never.
    r.ClearFiles();
    ASSERT_TRUE(r.ReadFiles("*", false, true));
    EXPECT_EQ(FileNames(r), (std::vector<std::string>{"Sub.pp"}));
    EXPECT_TRUE(r.GetFile(1).isFolder);
    EXPECT_EQ(r.GetFile(1).attributes, unsigned(utFILE_ATTRIBUTE_DIRECTORY));
    r.ClearFiles();
    // Cut to nothing, ".*" matches only an empty name, so it otherwise selects names that begin
    // with a dot: "noext" and "a.pp" are out.
    ASSERT_TRUE(r.ReadFiles(".*", true, true));
    EXPECT_EQ(FileNames(r), (std::vector<std::string>{".hidden.pp"}));

    // Out of range: the empty entry.
    EXPECT_EQ(r.GetFile(0).path, "");
    EXPECT_EQ(r.GetFile(2).path, "");
    EXPECT_FALSE(r.GetFile(2).isFolder);
    EXPECT_EQ(r.GetFolder(0), "");
    EXPECT_EQ(r.GetFolder(2), "");
    EXPECT_EQ(r.GetFolder(1), t.root);
}

TEST(DirReadTest, RecursionListsDeepestFirstAndNeverFollowsLinks) {
    TempTree t;
    t.File("A/A1/deep.pp");
    t.File("A/a.pp");
    t.File("b/b.pp");
    t.File("top.pp");
    // A link back to the root would make an endless tree if it were followed.
    ASSERT_EQ(::symlink(t.root.c_str(), (t.root + "/A/A1/loop").c_str()), 0);
    ASSERT_EQ(::symlink((t.root + "/b").c_str(), (t.root + "/c-link").c_str()), 0);

    utDirRead r;
    r.AddFolder(t.root + "//", true);
    EXPECT_EQ(r.GetCurrentFolder(), t.root + "//");
    EXPECT_EQ(r.GetAddedCount(), 1);
    // Folders come after their subfolders, siblings by name, and the starting folder last. A count
    // of 4 also shows that neither link was entered or listed.
    ASSERT_EQ(r.GetFolderCount(), 4);
    EXPECT_EQ(r.GetFolder(1), t.root + "/A/A1");
    EXPECT_EQ(r.GetFolder(2), t.root + "/A");
    EXPECT_EQ(r.GetFolder(3), t.root + "/b");
    EXPECT_EQ(r.GetFolder(4), t.root);

    ASSERT_TRUE(r.ReadFiles("*.PP", true, false));
    EXPECT_EQ(FileNames(r), (std::vector<std::string>{"deep.pp", "a.pp", "b.pp", "top.pp"}));
    // Path order ignores case: compared as "a/a.pp" and "a/a1/deep.pp", the dot sorts before the
    // 1, so a.pp leads. By bytes, the capital A of "A1" would come before the small a and put
    // deep.pp first.
    r.SortFiles(utDirRead::SORT_BY_PATH, false);
    EXPECT_EQ(FileNames(r), (std::vector<std::string>{"a.pp", "deep.pp", "b.pp", "top.pp"}));

    r.SortFolders();
    EXPECT_EQ(r.GetFolder(1), t.root);
    EXPECT_EQ(r.GetFolder(4), t.root + "/b");

    // A folder that does not exist contributes nothing and is no failure.
    utDirRead missing;
    missing.AddFolder(t.root + "/nothing/here", true);
    EXPECT_EQ(missing.GetFolderCount(), 1);
    EXPECT_TRUE(missing.ReadFiles("*.*", true, true));
    EXPECT_EQ(missing.GetFileCount(), 0);
    // The root stays the root.
    EXPECT_EQ(utDirRead::StripTrailingSeparators("///"), "/");
}

TEST(DirReadTest, SortsStablyByTimeAndSize) {
    TempTree t;
    t.File("a.txt", 30, 1000);
    t.File("b.txt", 10, 3000);
    t.File("c.txt", 30, 2000);
    t.File("d.txt", 20, 0);
    utDirRead r;
    r.AddFolder(t.root, false);
    ASSERT_TRUE(r.ReadFiles("*.txt", true, false));
    EXPECT_EQ(r.GetFile(4).size, 20u);
    // 100-nanosecond units since 1601: the Unix epoch is 11644473600 s later.
    EXPECT_EQ(r.GetFile(4).lastWriteTime, 116444736000000000ULL);
    EXPECT_EQ(r.GetFile(1).lastWriteTime, 116444736000000000ULL + 1000ULL * 10000000ULL);

    r.SortFiles(utDirRead::SORT_BY_SIZE, false);
    EXPECT_EQ(FileNames(r), (std::vector<std::string>{"b.txt", "d.txt", "a.txt", "c.txt"}));
    // Reversing the ascending result would give c, a, d, b; the comparison itself has to be turned
    // round.
    r.SortFiles(utDirRead::SORT_BY_SIZE, true);  // equal sizes keep their order
    EXPECT_EQ(FileNames(r), (std::vector<std::string>{"a.txt", "c.txt", "d.txt", "b.txt"}));
    r.SortFiles(utDirRead::SORT_BY_TIME, false);
    EXPECT_EQ(FileNames(r), (std::vector<std::string>{"d.txt", "a.txt", "c.txt", "b.txt"}));
    r.SortFiles(utDirRead::SORT_BY_PATH, true);
    EXPECT_EQ(FileNames(r), (std::vector<std::string>{"d.txt", "c.txt", "b.txt", "a.txt"}));
    EXPECT_TRUE(r.SortFiles(9, false));
    EXPECT_EQ(FileNames(r), (std::vector<std::string>{"d.txt", "c.txt", "b.txt", "a.txt"}));
}

TEST(DirReadTest, SerialNumbersStartAgainWhenTheLastReaderGoes) {
    // The count covers the whole process, so a reader left alive by an earlier test would shift
    // the numbers below.
    ASSERT_EQ(utDirRead::GetLivingCount(), 0);
    {
        utDirRead a;
        auto b = std::make_unique<utDirRead>();
        EXPECT_EQ(a.GetSerialNumber(), 1);
        EXPECT_EQ(b->GetSerialNumber(), 2);
        b.reset();
        utDirRead c;
        // The number 2 is not given out again while a lives, so the serial number and the living
        // count differ here.
        EXPECT_EQ(c.GetSerialNumber(), 3);
        EXPECT_EQ(utDirRead::GetLivingCount(), 2);
    }
    utDirRead d;
    EXPECT_EQ(d.GetSerialNumber(), 1);
}

TEST(DirReadTest, FindsFilesWithoutRegardToCase) {
    TempTree t;
    t.File("Language/DEU/Help/Docs/Guide.PDF");
    t.File("exact/Name.txt");
    // The wanted path differs in case at each level, and the result carries the spelling found on
    // disk.
    EXPECT_EQ(utFindFileNoCase(t.root, "language/deu/help/docs/guide.pdf"), t.Path("Language/DEU/Help/Docs/Guide.PDF"));
    EXPECT_EQ(utFindFileNoCase(t.root, "exact/Name.txt"), t.Path("exact/Name.txt"));
    EXPECT_EQ(utFindFileNoCase(t.root, "Language/DEU/Help"), "");  // a folder is no file
    EXPECT_EQ(utFindFileNoCase(t.root, "Language/FRA/Help/Docs/Guide.pdf"), "");
}

}  // namespace unity_utDirReadTest
