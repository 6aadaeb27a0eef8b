/*
 * Runs the import's converter stage in two ways. The adapter is fed simplified PostScript through
 * in-memory streams and its path elements are compared as text. Whole conversions are run on small
 * PostScript programs written for the purpose, which try to fill the disk or to reach files beyond
 * their private folder; each is judged by the import's status, by what it drew or reported and by
 * what is left on disk. These need the outside converters, so they begin with
 * PS_REQUIRE_CONVERTERS, and they make a ScopedTmpdir before importing so that its folder can be
 * inspected afterwards.
 */
#include "psConverter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <thread>

#include "psImport.h"
#include "psTestDrawings.h"
#include "vdContour.h"
#include "vdContourGroup.h"

namespace unity_psConverterTest {

namespace fs = std::filesystem;

constexpr double kMm = 0.35277777777777775;

// ---- the adapter ----------------------------------------------------------------------------

std::string Adapted(std::string_view simplified) {
    std::FILE* in = ::fmemopen(const_cast<char*>(simplified.data()), simplified.size(), "rb");
    char* bytes = nullptr;
    std::size_t size = 0;
    std::FILE* out = ::open_memstream(&bytes, &size);
    EXPECT_TRUE(in && out);
    if (!in || !out) return {};
    EXPECT_TRUE(AdaptSimplifiedPostScript(in, out, kPathFileLimit));
    std::fclose(in);
    // open_memstream brings bytes and size up to date only on a flush or close, so the stream is
    // closed before the text is taken. The buffer is malloc'd and ours to free.
    std::fclose(out);
    std::string text(bytes, size);
    std::free(bytes);
    return text;
}

TEST(PostScriptAdapter, ANulByteOrAnOverlongLineSpoilsOnlyItsOwnLine) {
    using namespace std::string_literals;
    const std::string head = "<Page Number=\"1\">\n<Stroke>\n";
    const std::string moveto = "<Path Type=\"Moveto\" Value=\"1,2\"/>\n";
    const std::string lineto = "<Path Type=\"Lineto\" Value=\"3,4\"/>\n";
    const std::string tail = "</Stroke>\n";
    // A long comment first leaves the line buffer on the heap, where reading
    // before it is what a sanitizer sees.
    const std::string comment = "%" + std::string(200, 'c') + "\n";
    // Inputs with a NUL need the s suffix, since a plain literal would end there. A moveto with a
    // NUL after it is lost as a whole line, so that case expects the lineto alone; a NUL on a line
    // of its own costs no path element.
    struct Case {
        const char* name;
        std::string simplified;
        std::string paths;
    } cases[] = {
        {"a line that is one NUL", comment + "newpath\n1 2 moveto\n\0\n3 4 lineto\nstroke\n"s,
         head + moveto + lineto + tail},
        {"a line that starts with NUL", comment + "newpath\n1 2 moveto\n\0 junk\n3 4 lineto\nstroke\n"s,
         head + moveto + lineto + tail},
        {"a NUL inside a line", "newpath\n1 2 moveto\0 x\n3 4 lineto\nstroke\n"s, head + lineto + tail},
        {"an over-long line", "newpath\n1 2 moveto\n" + std::string(kPathLineLimit + 100000, '7') + "\n3 4 lineto\nstroke\n",
         head + moveto + lineto + tail},
        {"a last line without its newline", "newpath\n1 2 moveto\n3 4 lineto\nstroke", head + moveto + lineto + tail},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Adapted(c.simplified), c.paths);
    }
}

// ---- confined conversions -------------------------------------------------------------------

// An EPS of one program, in a folder of its own beside the drawings.
std::string Program(const std::string& name, const std::string& body) {
    const fs::path folder = fs::path(ps_test::DrawingsFolder()) / "confinement";
    fs::create_directories(folder);
    const fs::path path = folder / (name + ".eps");
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // when its path is returned. A program of the same name is overwritten.
    std::ofstream(path, std::ios::binary) << "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 100 100\n" << body << "\n";
    return path.string();
}

// Adds up regular files while another process may be creating and deleting them. Errors go to
// error codes instead of exceptions: a file that vanishes before it is sized is left out, and a
// failed step of the walk ends it with the total so far.
std::uint64_t BytesUnder(const std::string& folder) {
    std::uint64_t total = 0;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        std::error_code fileError;
        if (it->is_regular_file(fileError)) {
            const std::uintmax_t size = it->file_size(fileError);
            if (!fileError) total += size;
        }
    }
    return total;
}

// The most the folder held while the watch lived, looked at every millisecond.
class FolderWatch {
public:
    explicit FolderWatch(std::string folder)
        : thread_([this, folder = std::move(folder)] {
              while (!stop_) {
                  most_ = std::max<std::uint64_t>(most_, BytesUnder(folder));
                  std::this_thread::sleep_for(std::chrono::milliseconds(1));
              }
          }) {}
    ~FolderWatch() {
        stop_ = true;
        thread_.join();
    }
    std::uint64_t Most() const { return most_; }

private:
    std::atomic<bool> stop_{false};
    std::atomic<std::uint64_t> most_{0};
    // Declared last so that stop_ and most_ are initialised before the thread that uses them
    // starts.
    std::thread thread_;
};

TEST(PostScriptImport, ArtworkWritingWithoutEndIsStoppedAtTheTotalCap) {
    PS_REQUIRE_CONVERTERS();
    constexpr int kCapMb = 4;
    constexpr std::uint64_t kCap = std::uint64_t{kCapMb} << 20;
    // What a converter writing to the page cache may add between two looks of
    // the watch, with room for a loaded machine.
    constexpr std::uint64_t kOneLook = std::uint64_t{48} << 20;
    // Far above what stopping takes: a conversion that is not stopped runs into it.
    constexpr int kTimeLimitMs = 5000;
    const std::string block = "/blk 65536 string def\n";
    // In both programs .tempfile leaves the file's name and the file on the stack; f takes the
    // file, and the name is popped or used to delete it. 320 writes of the 65536-byte string make
    // 20,971,520 bytes a file, five times the cap.
    struct Case {
        const char* name;
        std::string body;
    } cases[] = {
        {"20 MB temporary files without end",
         block + "{ null (w) .tempfile /f exch def pop 320 { f blk writestring } repeat f closefile } loop"},
        // Deleted at once and kept open: the folder stays empty, the disk fills.
        {"deleted temporary files kept open",
         block + "{ null (w) .tempfile /f exch def deletefile 320 { f blk writestring } repeat } loop"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ps_test::ScopedTmpdir tmp;
        const std::string program = Program(c.name[0] == '2' ? "files" : "deleted", c.body);
        ps_test::Imported imported;
        std::uint64_t most = 0;
        {
            FolderWatch watch(tmp.folder);
            imported = ps_test::Import(program, true, kTimeLimitMs, kCapMb);
            most = watch.Most();
        }
        EXPECT_EQ(imported.status, PS_Import::kConverterFailed);
        // The exact reason shows that the cap ended the run and not the time limit. It matters
        // most for the deleted files, whose bytes the watch cannot count.
        EXPECT_EQ(imported.reason, "The artwork wrote more than 4 MB of temporary files and was stopped");
        EXPECT_LE(most, kCap + kOneLook);
        EXPECT_TRUE(tmp.IsEmpty());
    }
    // An ordinary drawing writes far less and comes in under the same cap.
    ps_test::Imported ordinary = ps_test::Import(ps_test::Drawing("rect_circle.eps"), true, 60000, kCapMb);
    EXPECT_EQ(ordinary.status, PS_Import::kDone) << ordinary.reason;
    ASSERT_TRUE(ordinary.group);
    EXPECT_EQ(ordinary.group->Count(), 2);
}

// Each program tries one way out of the private folder inside `stopped` and
// draws a square 10 points wide when it was refused, 20 when it got through
// (as a temporary file of its own does).
TEST(PostScriptImport, GhostscriptRefusesEveryWayOutOfThePrivateFolder) {
    PS_REQUIRE_CONVERTERS();
    ps_test::ScopedTmpdir tmp;
    const fs::path outside = fs::path(ps_test::DrawingsFolder()) / "outside";
    // Starts from a known folder, since files left by an earlier run would fail the listing below.
    fs::remove_all(outside);
    fs::create_directories(outside);
    std::ofstream(outside / "keep.txt") << "kept";
    const std::string out = outside.string();
    // stopped pushes true when the attempt raised an error, so on a refusal ifelse runs the first
    // procedure, the 10-point square.
    const std::string report =
        " { 0 0 moveto 10 0 lineto 10 10 lineto 0 10 lineto closepath stroke }"
        " { 0 0 moveto 20 0 lineto 20 10 lineto 0 10 lineto closepath stroke } ifelse";
    struct Case {
        const char* name;
        std::string attempt;
        // The width in points that the program should draw. Only the temporary file is expected to
        // succeed; it also proves that the 20-point shape can appear, so the 10s of the other
        // cases mean a refusal.
        double width = 10;
    } cases[] = {
        {"a temporary file of its own", "null (w) .tempfile dup (x) writestring closefile pop", 20},
        {"reading a system file", "(/etc/passwd) (r) file 64 string readstring pop pop"},
        {"writing outside", "(" + out + "/written.txt) (w) file dup (x) writestring closefile"},
        {"a pipe to a shell", "(%pipe%touch " + out + "/piped) (w) file closefile"},
        {"renaming a temporary file out", "null (w) .tempfile closefile (" + out + "/renamed) renamefile"},
        {"deleting a file outside", "(" + out + "/keep.txt) deletefile"},
        {"the parent folder", "(../escaped.txt) (w) file closefile"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string program = Program("escape", "{ " + c.attempt + " } stopped" + report + "\nshowpage");
        ps_test::Imported imported = ps_test::Import(program, true);
        ASSERT_EQ(imported.status, PS_Import::kDone) << imported.reason;
        ASSERT_TRUE(imported.group);
        ASSERT_EQ(imported.group->Count(), 1);
        // 10 points come in as 3.5278 mm and 20 as 7.0556 mm.
        EXPECT_NEAR(imported.group->BoundingBox2D().MaxX - imported.group->BoundingBox2D().MinX, c.width * kMm, 1e-6);
        std::vector<std::string> left;
        for (const fs::directory_entry& e : fs::directory_iterator(outside)) left.push_back(e.path().filename());
        EXPECT_EQ(left, std::vector<std::string>{"keep.txt"});
        EXPECT_TRUE(tmp.IsEmpty());
    }
}

}  // namespace unity_psConverterTest
