/*
 * Tests reading and writing of structured storage files, which hold named streams inside nested
 * storages. A file is created, filled from the current storage downwards and takes its final place
 * on Close; until then whatever was at the path stays as it was. A written file is checked by an
 * independent Python reader and by the class itself. Other tests cover the rules for entering and
 * leaving storages, refused names and modes, path length, damaged input and saves that are
 * abandoned or fail. Each test works in a folder of its own, so leftover temporaries can be
 * noticed.
 */
#include "utSSFile.h"

#include "arArchive.h"
#include "tpTestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <sys/resource.h>

namespace unity_utSSFileTest {

namespace fs = std::filesystem;

namespace {

class SSFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Process id and test name together keep tests and parallel runs apart, so a listing of
        // the folder shows only what the current test made.
        folder = fs::temp_directory_path() / ("tp-ssfile-" + std::to_string(::getpid()) + "-" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an aborted run with the same process id may have left; stale files would
        // upset the checks on the folder's contents.
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    std::string PathOf(const std::string& name) const { return (folder / name).string(); }

    static std::vector<std::uint8_t> Pattern(std::size_t n, unsigned seed) {
        std::vector<std::uint8_t> bytes(n);
        // i * 131 alone repeats every 256 bytes, which would make all sectors of a stream alike.
        // The i / 251 term shifts each stretch (byte 256 differs from byte 0 by 1), so swapped or
        // repeated sectors show up in a comparison. The seed sets the streams apart from each
        // other.
        for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>((i * 131 + seed * 7 + i / 251) & 0xFF);
        return bytes;
    }

    // Binary mode keeps the bytes as they are. A file that can't be opened gives an empty string
    // and no error.
    static std::string ReadAll(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // Every file in the folder, to catch temporaries left behind.
    std::vector<std::string> FolderContents() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
        // Directory order is unspecified, so the names are sorted to be compared with a fixed
        // list.
        std::sort(names.begin(), names.end());
        return names;
    }

    // A small finished file holding one stream "Data" with `text`.
    void WriteSimple(const std::string& path, const std::string& text) {
        // Returns nothing because the ASSERT macros can only be used in void functions. A failure
        // leaves this helper but not the test that called it.
        utSSFile file;
        ASSERT_TRUE(file.Create(path)) << file.GetLastError();
        ASSERT_TRUE(file.WriteStream("Data", std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())));
        ASSERT_TRUE(file.Close()) << file.GetLastError();
    }

    fs::path folder;
};

// Two lower-case digits per byte, the form that Python's bytes.hex() gives, so that both sides
// compare as text.
std::string Hex(std::span<const std::uint8_t> bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (std::uint8_t b : bytes) {
        s += digits[b >> 4];
        s += digits[b & 15];
    }
    return s;
}

}  // namespace

// What utSSFile writes is read by olefile, with every structural defect raised,
// as the same storages and streams with the same bytes; and by utSSFile itself.
TEST_F(SSFileTest, WrittenFileIsReadByAnIndependentReader) {
    TP_REQUIRE_PYTHON_MODULE("olefile");
    const std::string path = PathOf("design.ktp");
    const auto big = Pattern(70000, 1);     // beyond the mini-stream cutoff: big sectors
    const auto small = Pattern(4095, 2);    // just below it: mini sectors
    const auto exact = Pattern(4096, 3);    // at the cutoff
    const std::string accented = "Schrift \xC3\xA4\xE2\x82\xAC";  // "Schrift ä€"

    std::map<std::string, std::string> expected;  // path -> hex, or "storage"
    {
        utSSFile file;
        ASSERT_TRUE(file.Create(path)) << file.GetLastError();
        utSSStream version;
        ASSERT_TRUE(file.CreateStream("Version", version));
        {
            arArchive ar(version.GetBuffer());
            ar << std::int32_t(7) << 2.5;
            ar.WriteString("caf\xC3\xA9");
        }
        // Copied after the archive's block has ended and before the stream is closed, so the
        // expectation holds exactly what the archive wrote.
        const std::vector<std::uint8_t> versionBytes = version.GetBuffer();
        ASSERT_TRUE(version.Close());
        expected["Version"] = Hex(versionBytes);

        // With true the new storage also becomes the current one, and the streams that follow go
        // into it. Each CloseStorage below goes up one level: from Layers to Vectors, then to the
        // root.
        ASSERT_TRUE(file.CreateStorage("Vectors", true));
        ASSERT_TRUE(file.WriteStream("Big", big));
        ASSERT_TRUE(file.WriteStream("Small", small));
        ASSERT_TRUE(file.CreateStorage("Layers", true));
        ASSERT_TRUE(file.WriteStream("Exact", exact));
        ASSERT_TRUE(file.WriteStream(accented, small));
        ASSERT_TRUE(file.CloseStorage());
        ASSERT_TRUE(file.CloseStorage());
        // With false the storage is made but not entered. The depth stays at 1, the root, so
        // "Empty" and "Late" are written beside it.
        ASSERT_TRUE(file.CreateStorage("Spare", false));
        EXPECT_EQ(file.GetStorageDepth(), 1u);
        ASSERT_TRUE(file.WriteStream("Empty", {}));
        // A stream still open when the file closes goes into the file.
        utSSStream late;
        ASSERT_TRUE(file.CreateStream("Late", late));
        late.GetBuffer() = {1, 2, 3};
        ASSERT_TRUE(file.Close()) << file.GetLastError();
        // Closing the file also closes the streams still open on it; the stream object itself
        // outlives the file's contents.
        EXPECT_FALSE(late.IsOpen());
    }
    // The keys are paths joined with "/", as the script prints them. Storages carry the plain word
    // "storage", which no hex text can equal.
    expected["Vectors"] = "storage";
    expected["Vectors/Big"] = Hex(big);
    expected["Vectors/Small"] = Hex(small);
    expected["Vectors/Layers"] = "storage";
    expected["Vectors/Layers/Exact"] = Hex(exact);
    expected["Vectors/Layers/" + accented] = Hex(small);
    expected["Spare"] = "storage";
    expected["Empty"] = "";
    expected["Late"] = "010203";

    EXPECT_TRUE(utSSFile::IsStructuredStorageFile(path));
    // The file stands alone in the folder: whatever the save used on its way is gone.
    EXPECT_EQ(FolderContents(), std::vector<std::string>{"design.ktp"});

    // The path goes in through standard input. Each entry comes back as one line with a tab
    // between name and value, since a name may contain spaces, as the accented one does. The
    // output is encoded as UTF-8 explicitly, so it does not depend on Python's locale.
    const auto result = tp::testing::RunPython(R"(
import sys, olefile
ole = olefile.OleFileIO(sys.stdin.readline().strip(), raise_defects=olefile.DEFECT_INCORRECT)
out = sys.stdout.buffer
for entry in ole.listdir(streams=True, storages=True):
    name = '/'.join(entry)
    if ole.get_type(entry) == olefile.STGTY_STORAGE:
        value = 'storage'
    else:
        value = ole.openstream(entry).read().hex()
    out.write((name + '\t' + value + '\n').encode('utf-8'))
)",
                                               path + "\n");
    // Checked before parsing: a defect raised by olefile ends the script with an error, and the
    // output then says more than a map that does not match.
    ASSERT_EQ(result.exitCode, 0) << result.out;
    std::map<std::string, std::string> seen;
    std::istringstream lines(result.out);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t tab = line.find('\t');
        ASSERT_NE(tab, std::string::npos) << line;
        seen[line.substr(0, tab)] = line.substr(tab + 1);
    }
    // Comparing whole maps finds entries too many as well as entries missing or changed.
    EXPECT_EQ(seen, expected);

    // Our own reader, walking in and out, and an archive over a stream.
    utSSFile file;
    ASSERT_TRUE(file.Open(path)) << file.GetLastError();
    utSSStream version;
    ASSERT_TRUE(file.OpenStream("VERSION", version)) << file.GetLastError();  // names ignore case
    {
        // The values have to be read in the order in which they were written: integer, double,
        // string.
        arArchive ar(version.GetBytes());
        std::int32_t i = 0;
        double d = 0;
        ar >> i >> d;
        EXPECT_EQ(i, 7);
        EXPECT_EQ(d, 2.5);
        EXPECT_EQ(ar.ReadString(), "caf\xC3\xA9");
    }
    ASSERT_TRUE(file.OpenStorage("vectors"));
    // Names are looked up in the current storage, so Layers is found only once Vectors has been
    // entered. After the CloseStorage below, "Big" is again within reach.
    ASSERT_TRUE(file.OpenStorage("Layers"));
    std::vector<std::uint8_t> bytes;
    ASSERT_TRUE(file.ReadStream("Exact", bytes));
    EXPECT_EQ(bytes, exact);
    ASSERT_TRUE(file.CloseStorage());
    ASSERT_TRUE(file.ReadStream("Big", bytes));
    EXPECT_EQ(bytes, big);
    const auto entries = file.GetEntries();
    // Big, Small and Layers. Only direct children are listed; the two streams inside Layers do not
    // count.
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_TRUE(std::any_of(entries.begin(), entries.end(),
                            [](const auto& e) { return e.name == "Layers" && e.isStorage; }));
    EXPECT_TRUE(std::any_of(entries.begin(), entries.end(),
                            [](const auto& e) { return e.name == "Big" && !e.isStorage && e.size == 70000; }));
}

// The open storages form a stack with the root at the bottom, and the root counts: depth 1 means
// at the root, 0 means no file is open.
TEST_F(SSFileTest, StorageStackRules) {
    const std::string first = PathOf("first.ktp");
    const std::string second = PathOf("second.ktp");
    {
        utSSFile file;
        ASSERT_TRUE(file.Create(first));
        EXPECT_FALSE(file.CloseStorage());  // refused at the root
        EXPECT_EQ(file.GetStorageDepth(), 1u);
        ASSERT_TRUE(file.CreateStorage("Kept", false));
        EXPECT_EQ(file.GetStorageDepth(), 1u);
        ASSERT_TRUE(file.OpenStorage("Kept"));  // a storage made earlier is entered later
        ASSERT_TRUE(file.WriteStream("Inside", std::vector<std::uint8_t>{9}));
        ASSERT_TRUE(file.CloseStorage());
        ASSERT_TRUE(file.CreateStorage("Entered", true));
        EXPECT_EQ(file.GetStorageDepth(), 2u);
        // Creating the next file closes this one, and this one is saved.
        ASSERT_TRUE(file.Create(second));
        EXPECT_EQ(file.GetPath(), second);
        EXPECT_EQ(file.GetStorageDepth(), 1u);
        ASSERT_TRUE(file.Close());
    }
    utSSFile file;
    ASSERT_TRUE(file.Open(first)) << file.GetLastError();
    EXPECT_FALSE(file.CloseStorage());  // right after Open: refused, the file stays usable
    ASSERT_TRUE(file.OpenStorage("Kept"));
    std::vector<std::uint8_t> bytes;
    ASSERT_TRUE(file.ReadStream("Inside", bytes));
    EXPECT_EQ(bytes, std::vector<std::uint8_t>{9});
    ASSERT_TRUE(file.CloseStorage());
    // Entered on purpose before the switch, so that the second file would start at depth 2 if the
    // stack were not cleared.
    ASSERT_TRUE(file.OpenStorage("Entered"));
    EXPECT_EQ(file.GetStorageDepth(), 2u);

    // Opening another file while inside a storage releases the first file's storages.
    ASSERT_TRUE(file.Open(second));
    EXPECT_EQ(file.GetStorageDepth(), 1u);
    EXPECT_EQ(file.GetPath(), second);
    // Nothing was put into the second file, so any entry here would have come from the first one.
    EXPECT_TRUE(file.GetEntries().empty());
    file.Close();
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(file.GetPath(), "");
    EXPECT_EQ(file.GetStorageDepth(), 0u);
}

TEST_F(SSFileTest, RefusedOperationsChangeNothing) {
    const std::string path = PathOf("doc.ktp");
    {
        utSSFile file;
        ASSERT_TRUE(file.Create(path));
        ASSERT_TRUE(file.CreateStorage("Store", true));
        ASSERT_TRUE(file.WriteStream("Data", std::vector<std::uint8_t>{1}));

        // Names the format cannot hold, or that clash but for case, are refused.
        EXPECT_TRUE(file.CreateStorage(std::string(31, 'n'), false));
        EXPECT_FALSE(file.CreateStorage(std::string(32, 'n'), false));
        EXPECT_NE(file.GetLastError().find("longer than 31"), std::string::npos) << file.GetLastError();
        // Names are compared without regard to case, and streams and storages in one storage share
        // their names: "DATA" clashes as a stream and "data" as a storage.
        EXPECT_FALSE(file.WriteStream("DATA", std::vector<std::uint8_t>{2}));
        EXPECT_FALSE(file.CreateStorage("data", true));
        EXPECT_FALSE(file.CreateStorage("a/b", true));
        EXPECT_FALSE(file.CreateStorage("", true));
        utSSStream stream;
        EXPECT_FALSE(file.CreateStream("Data", stream));
        EXPECT_FALSE(stream.IsOpen());
        // Several of the refused calls asked to enter the new storage. The depth is still 2, the
        // root and "Store", so a refusal does not move the current position.
        EXPECT_EQ(file.GetStorageDepth(), 2u);

        // Reading back a file being written, or opening storages that are not there.
        EXPECT_FALSE(file.OpenStream("Data", stream));
        EXPECT_FALSE(stream.IsOpen());
        EXPECT_FALSE(file.OpenStorage("Missing"));
        EXPECT_FALSE(file.OpenStorage("Data"));  // a stream, not a storage
        EXPECT_EQ(file.GetStorageDepth(), 2u);
        ASSERT_TRUE(file.Close());
    }
    utSSFile file;
    EXPECT_FALSE(file.Open(path, utSSModeCreateFile));  // a file to be written is created, never opened
    EXPECT_FALSE(file.IsOpen());
    ASSERT_TRUE(file.Open(path));
    ASSERT_TRUE(file.OpenStorage("Store"));
    utSSStream stream;
    EXPECT_FALSE(file.OpenStream("Nothing", stream));  // a stream that is not there
    EXPECT_FALSE(stream.IsOpen());
    // This name does exist: it is the 31-character storage made above, so the refusal comes from
    // its kind and not from a failed search.
    EXPECT_FALSE(file.OpenStream(std::string(31, 'n'), stream));  // a storage, not a stream
    EXPECT_FALSE(file.CreateStorage("New", true));                // the file is read only
    EXPECT_FALSE(file.WriteStream("New", std::vector<std::uint8_t>{1}));
    EXPECT_EQ(file.GetStorageDepth(), 2u);
    // After all those refusals the file is still usable and still inside "Store", and "data" finds
    // the stream "Data".
    ASSERT_TRUE(file.OpenStream("data", stream));
    EXPECT_EQ(std::vector<std::uint8_t>(stream.GetBytes().begin(), stream.GetBytes().end()),
              std::vector<std::uint8_t>{1});
    file.Close();

    // Create without the create flag does not replace an existing file.
    EXPECT_FALSE(file.Create(path, utSSModeCreate));
    // The same mode succeeds for a path where no file exists, so the refusal above was due to the
    // existing file.
    EXPECT_TRUE(file.Create(PathOf("fresh.ktp"), utSSModeCreate));
}

TEST_F(SSFileTest, PathsOf260CharactersAreRefused) {
    // Paths in UTF-16 units, as the storage service counts them: "é" is one unit.
    fs::path deep = folder;
    while (deep.string().size() < 200) deep /= "subfolder";
    fs::create_directories(deep);
    const std::string base = deep.string() + "/";
    // Fills up with "é" to four units short of the goal, then adds ".ktp". With a base of 210
    // ASCII characters, 259 units need 45 of them, which is 304 bytes. A limit counted in bytes
    // would therefore refuse the path that must be accepted. The count starts at the base's byte
    // size, which equals its units as long as the folder's path is plain ASCII.
    auto pathOfUnits = [&](std::size_t units) {
        std::string p = base;
        for (std::size_t n = base.size(); n < units - 4; ++n) p += "\xC3\xA9";
        return p + ".ktp";
    };
    utSSFile file;
    EXPECT_TRUE(file.Create(pathOfUnits(259))) << file.GetLastError();
    EXPECT_TRUE(file.Close());
    EXPECT_TRUE(file.Open(pathOfUnits(259)));
    EXPECT_FALSE(file.Create(pathOfUnits(260)));
    EXPECT_FALSE(file.IsOpen());
    EXPECT_NE(file.GetLastError().find("too long"), std::string::npos);
    // The length is checked before anything is created, so no file appears at the refused path.
    EXPECT_FALSE(fs::exists(pathOfUnits(260)));
    EXPECT_FALSE(file.Open(pathOfUnits(300)));
}

TEST_F(SSFileTest, DamagedAndForeignFilesGiveAClearError) {
    const std::string text = PathOf("notes.txt");
    // The unnamed stream is destroyed at the end of the statement, so the text is on disk before
    // the next line reads it.
    std::ofstream(text) << "just some text, long enough to be more than a header would need";
    EXPECT_FALSE(utSSFile::IsStructuredStorageFile(text));
    EXPECT_FALSE(utSSFile::IsStructuredStorageFile(PathOf("missing.ktp")));

    utSSFile file;
    EXPECT_FALSE(file.Open(text));
    EXPECT_NE(file.GetLastError().find("not a compound file"), std::string::npos) << file.GetLastError();
    EXPECT_FALSE(file.Open(PathOf("missing.ktp")));
    // For a missing file the message has to name the file; the one for a foreign file has to say
    // what is wrong with it.
    EXPECT_NE(file.GetLastError().find("missing.ktp"), std::string::npos);

    // A sound file cut short keeps its signature but loses its directory.
    const std::string path = PathOf("cut.ktp");
    WriteSimple(path, std::string(10000, 'x'));
    const std::string whole = ReadAll(path);
    // Truncates and rewrites the same path with the first half of its bytes.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << whole.substr(0, whole.size() / 2);
    // Looks at the signature only, which is at the start of the file and survives the cut. A true
    // answer here does not promise that Open will succeed.
    EXPECT_TRUE(utSSFile::IsStructuredStorageFile(path));
    EXPECT_FALSE(file.Open(path));
    EXPECT_NE(file.GetLastError().find("damaged"), std::string::npos) << file.GetLastError();
    EXPECT_FALSE(file.IsOpen());
}

TEST_F(SSFileTest, AbandonedOrInterruptedSaveLeavesTheOldFile) {
    const std::string path = PathOf("doc.ktp");
    WriteSimple(path, "old");
    const std::string old = ReadAll(path);

    {
        utSSFile file;
        ASSERT_TRUE(file.Create(path));
        ASSERT_TRUE(file.WriteStream("Data", std::vector<std::uint8_t>(50000, 1)));
        // Gives up the new contents. The destructor that follows must not save them after all.
        file.Abandon();
    }
    EXPECT_EQ(ReadAll(path), old);

    // Neither Close nor Abandon is called here. Unwinding destroys the stream and then the file,
    // and a half-filled document must not replace the old one on that way out.
    try {
        utSSFile file;
        ASSERT_TRUE(file.Create(path));
        utSSStream stream;
        ASSERT_TRUE(file.CreateStream("Data", stream));
        stream.GetBuffer().assign(100, 2);
        throw std::runtime_error("failed halfway");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(ReadAll(path), old);
    // Covers both attempts above: neither has left a temporary in the folder.
    EXPECT_EQ(FolderContents(), std::vector<std::string>{"doc.ktp"});

    // A finished save replaces it.
    WriteSimple(path, "new");
    utSSFile file;
    ASSERT_TRUE(file.Open(path));
    std::vector<std::uint8_t> bytes;
    ASSERT_TRUE(file.ReadStream("Data", bytes));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "new");
}

TEST_F(SSFileTest, FailedWriteLeavesTheOldFile) {
    const std::string path = PathOf("doc.ktp");
    WriteSimple(path, "old");
    const std::string old = ReadAll(path);

    // A file-size limit makes the disk "full" part-way through the save.
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Writing past the limit raises SIGXFSZ, which ends the process by default. When it is ignored
    // the write fails with an error instead, and that is the path to be tested.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limited = saved;
    // Only the soft limit is lowered. The hard limit stays, so the process may raise the soft one
    // again afterwards without special rights.
    limited.rlim_cur = 16384;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    // Result and message are carried out of the block, so the checks can wait until the limit is
    // lifted. The limit holds for the whole process and would also hit test output that goes to a
    // file.
    bool closed = true;
    std::string error;
    {
        utSSFile file;
        ASSERT_TRUE(file.Create(path));
        utSSStream stream;
        ASSERT_TRUE(file.CreateStream("Data", stream));
        // 200000 bytes are far beyond the limit of 16384, so the save must fail however little the
        // format adds.
        stream.GetBuffer().assign(200000, 3);
        stream.Close();
        // Close is where the failure has to be reported, since the caller learns only here whether
        // the document is on disk.
        closed = file.Close();
        error = file.GetLastError();
    }
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_FALSE(closed);
    EXPECT_NE(error.find("doc.ktp"), std::string::npos) << error;
    // The old bytes are intact and the partly written data has been cleared away, so a failed save
    // costs only the new contents.
    EXPECT_EQ(ReadAll(path), old);
    EXPECT_EQ(FolderContents(), std::vector<std::string>{"doc.ktp"});
}

}  // namespace unity_utSSFileTest
