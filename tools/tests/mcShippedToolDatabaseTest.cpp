// The shipped tool database: built from its listing (data/ToolDatabase/tools.txt),
// equal to the shipped file byte for byte, every tool valid, and read back by an
// independent reader (Debian's python3 with `struct`).
//
// To rebuild the shipped file after changing the listing:
//     TP_WRITE_SHIPPED_TOOL_DB=1 build/tools/tp_tools_tests --gtest_filter='ShippedToolDatabase.*'
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include "mcTestJob.h"
#include "mcToolDatabase.h"
#include "mcToolKinds.h"
#include "tpTestSupport.h"
#include "utFormat.h"

namespace unity_mcShippedToolDatabaseTest {

namespace {

// Ends in a slash because file names are appended directly. The listing and the database are both
// looked for here.
const std::string kFolder = std::string(TP_DATA_DIR) + "/ToolDatabase/";

// Splits at '|' and trims spaces only. A blank field between separators is kept as an empty
// string, so later columns hold their places, but nothing is added after a final separator: "a|"
// gives one field.
std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> out;
    std::stringstream in(line);
    for (std::string f; std::getline(in, f, '|');) {
        const auto a = f.find_first_not_of(' '), b = f.find_last_not_of(' ');
        out.push_back(a == std::string::npos ? std::string() : f.substr(a, b - a + 1));
    }
    return out;
}

// Takes two hex digits per byte from the left, so "0a1f..." starts with 10 and 31. A wrong length
// is reported and the loop stops at the end of the text, leaving the remaining bytes zero.
utUuid ParseId(const std::string& hex) {
    utUuid id{};
    EXPECT_EQ(hex.size(), 32u) << hex;
    for (std::size_t k = 0; k < 16 && 2 * k + 1 < hex.size(); ++k)
        id.bytes[k] = static_cast<std::uint8_t>(std::stoul(hex.substr(2 * k, 2), nullptr, 16));
    return id;
}

// The profile block carries its own UUID (bytes 8 to 23), made afresh with every
// profile: the tool is stored, that UUID replaced by the listed one, and read back.
std::unique_ptr<mcTool> WithProfileId(const mcTool& tool, const utUuid& profileId) {
    const std::span<const std::uint8_t> block = tool.GetProfile()->Bytes();
    std::vector<std::uint8_t> bytes;
    {
        arArchive ar(bytes);
        ar.WriteObject(&tool);
    }
    // The block is searched for by content because its offset varies with the strings stored
    // before it, such as the tool's name.
    const auto at = std::search(bytes.begin(), bytes.end(), block.begin(), block.end());
    EXPECT_NE(at, bytes.end());
    std::copy(std::begin(profileId.bytes), std::end(profileId.bytes), at + 8);
    arArchive in{std::span<const std::uint8_t>(bytes)};
    // The result is a new object owned by the caller; the tool passed in keeps its own profile
    // UUID.
    return in.ReadObjectAs<mcTool>();
}

// Needs all 16 fields, which Build checks first. The angle and second size are converted for every
// kind, so those columns must hold a number even where the kind ignores them, or std::stod throws.
std::unique_ptr<mcTool> MakeTool(const std::vector<std::string>& f) {
    mcToolData d;
    d.InMM = f[3] == "mm";
    d.ToolDia = std::stod(f[4]);
    d.Stepdown = std::stod(f[7]);
    d.Stepover = std::stod(f[8]);
    d.FeedRate = std::stod(f[9]);
    d.PlungeRate = std::stod(f[10]);
    d.RateUnits = static_cast<mcFeedRateUnits>(std::stoi(f[11]));
    d.SpindleSpeed = std::stoi(f[12]);
    d.ToolNumber = std::stoi(f[13]);
    d.SetName(f[2].c_str());
    // The angle serves the V-bit, engraving and drill kinds. The second number is used by
    // engraving alone, as the diameter of its flat tip.
    const double angle = std::stod(f[5]), second = std::stod(f[6]);
    std::unique_ptr<mcTool> t;
    if (f[1] == "ball") t = std::make_unique<mcBallNoseTool>(d);
    if (f[1] == "end") t = std::make_unique<mcEndMillTool>(d);
    if (f[1] == "vbit") t = std::make_unique<mcVBitTool>(angle, d);
    if (f[1] == "engraving") t = std::make_unique<mcEngravingTool>(angle, second, d);
    if (f[1] == "drill") t = std::make_unique<mcDrillTool>(d, angle);
    // An unknown kind leaves t null; Build then reports the line and goes on with the next.
    if (!t || !t->HasProfile()) return nullptr;
    t->SetName(f[2].c_str());  // the kinds name themselves; the listing's name wins
    // Both ids come from the listing so that repeated builds give the same bytes.
    t->Id = ParseId(f[14]);
    auto fixed = WithProfileId(*t, ParseId(f[15]));
    return fixed;
}

struct Listing {
    mcToolList list;
    std::vector<std::string> expected;  // "kind|name|diameter|path" of every tool
};

// Turns the listing into tool entries in file order, with groups as a stack of the names now open.
// The expected lines are gathered in the same pass, so they follow the order of the tools in the
// database.
Listing Build() {
    Listing out;
    std::ifstream in(kFolder + "tools.txt");
    EXPECT_TRUE(in) << kFolder + "tools.txt";
    std::vector<std::string> groups;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        const std::vector<std::string> f = Fields(line);
        // The first field alone marks a group line. An end mill has "end" in its second field, so
        // it is not taken for the end of a group.
        if (f[0] == "group") {
            auto m = std::make_unique<mcToolGroupMarker>(mcToolType::GROUP_START);
            m->SetName(f[1].c_str());
            m->Id = ParseId(f[2]);
            out.list.Append(std::move(m));
            groups.push_back(f[1]);
        } else if (f[0] == "end") {
            auto m = std::make_unique<mcToolGroupMarker>(mcToolType::GROUP_END);
            m->Id = ParseId(f[1]);
            out.list.Append(std::move(m));
            // An end line closes the innermost group and needs one to be open, since pop_back on
            // an empty vector is undefined.
            groups.pop_back();
        } else {
            SCOPED_TRACE(line);
            EXPECT_EQ(f.size(), 16u);
            // The ASSERT macros can't be used in a function that returns a value, so a bad line is
            // reported above and skipped here.
            if (f.size() != 16) continue;
            std::unique_ptr<mcTool> t = MakeTool(f);
            EXPECT_NE(t, nullptr);
            if (!t) continue;
            std::string path;
            for (const std::string& g : groups) path += (path.empty() ? "" : " | ") + g;
            // The diameter text must match what the Python reader prints, six decimals with
            // trailing zeros dropped: 6 gives "6" and 3.175 gives "3.175".
            out.expected.push_back(std::to_string(t->Type) + "|" + f[2] + "|" + FormatDouble(t->Data.ToolDia, 1, 6, 0) +
                                   "|" + path);
            out.list.Append(std::move(t));
        }
    }
    // Runs once all entries are in place, and before the list is stored, because each record
    // carries its group path.
    out.list.UpdateGroupPaths();
    return out;
}

// Collects borrowed pointers in list order; the list keeps ownership.
std::vector<std::uint8_t> Bytes(const mcToolList& list) {
    std::vector<const mcTool*> entries;
    for (const auto& e : list.Entries()) entries.push_back(e.get());
    return ToolDatabaseBytes(entries);
}

// Reads the database with nothing but `struct`: one line per tool.
constexpr const char* kOracle = R"PY(
import struct, sys
b = open(sys.argv[1], 'rb').read()
p = 0
def take(fmt):
    global p
    v = struct.unpack_from('<' + fmt, b, p); p += struct.calcsize('<' + fmt); return v
def wide():
    assert take('B')[0] == 0xFF and take('H')[0] == 0xFFFE
    n = take('B')[0]
    if n == 0xFF:
        n = take('H')[0]
    return b[p:p + 2 * n].decode('utf-16-le'), take(str(2 * n) + 's')
own = {'mcBallNoseTool': 'i', 'mcEndMillTool': 'i', 'mcVBitTool': 'id', 'mcEngravingTool': 'idf',
       'mcDrillTool': 'id', 'mcToolGroupMarker': 'iB'}
classes = {}
nextIndex = 1
version, count = take('ii')
assert version == 3
for _ in range(count):
    tag = take('H')[0]
    if tag == 0xFFFF:
        schema, n = take('HH'); name = take(str(n) + 's')[0].decode('ascii')
        assert schema == 1
        classes[nextIndex] = name; nextIndex += 1
    else:
        name = classes[tag & 0x7FFF]
    nextIndex += 1
    ver, kind, radius, height = take('iiff')
    dver, inmm, dia = take('iBd')[0:3]
    take('dddd'); take('iii')
    n = take('i')[0]; toolName = b[p:p + n - 1].decode('cp1252'); take(str(n) + 's')
    take('d'); assert take('iii') == (1, 1, 0)
    notes = wide()[0]; path = wide()[0]
    assert take('HH') == (0, 0)
    n = take('i')[0]; take(str(n) + 's'); take('16s'); assert take('H')[0] == 0
    take(own[name])
    if name != 'mcToolGroupMarker':
        print('%d|%s|%s|%s' % (kind, toolName, ('%.6f' % dia).rstrip('0').rstrip('.'), path))
assert p == len(b)
)PY";

}  // namespace

TEST(ShippedToolDatabase, FileIsWhatTheListingBuilds) {
    mcTestJob job;
    Listing l = Build();
    const std::vector<std::uint8_t> built = Bytes(l.list);
    const std::string path = kFolder + "tools.tool_db";
    // Writing comes before the comparison, so a rebuild is checked from disk too. The output
    // stream is a temporary and is closed before the file is opened for reading.
    if (const char* w = std::getenv("TP_WRITE_SHIPPED_TOOL_DB"); w && *w == '1') {
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(built.data()),
                                                    static_cast<std::streamsize>(built.size()));
    }
    // Binary mode keeps every byte as stored. A file that can't be opened yields no bytes and
    // fails the comparison.
    std::ifstream in(path, std::ios::binary);
    const std::vector<std::uint8_t> shipped(std::istreambuf_iterator<char>(in), {});
    EXPECT_EQ(shipped, built) << "rebuild with TP_WRITE_SHIPPED_TOOL_DB=1";

    // What the dialog reads: both unit systems, every tool valid.
    mcToolList read;
    ASSERT_TRUE(ReadToolDatabase(read, path));
    EXPECT_EQ(read.Size(), l.list.Size());
    EXPECT_EQ(read.At(0)->GetName(), "Metric");
    for (const auto& e : read.Entries()) {
        // Group markers stand in the same list but are no cutters, so the checks on cutting data
        // pass over them.
        if (McIsGroupStart(e.get()) || McIsGroupEnd(e.get())) continue;
        SCOPED_TRACE(e->GetName());
        std::string problems;
        EXPECT_TRUE(e->Data.Validate(false, true, false, &problems)) << problems;
        const double full = e->GetFullWidthDepth(e->Data.InMM);
        if (full > 0) {
            EXPECT_LE(e->GetStepdown(e->Data.InMM), full + 0.001);
        }
        // Rates must be per minute in the tool's own length unit.
        EXPECT_EQ(e->Data.RateUnits, e->Data.InMM ? mcFeedRateUnits::MM_MIN : mcFeedRateUnits::INCHES_MIN);
    }
    EXPECT_TRUE(job.shell.Messages().empty());
}

TEST(ShippedToolDatabase, AnIndependentReaderListsTheListedTools) {
    TP_REQUIRE_PYTHON_MODULE("struct");
    mcTestJob job;
    const Listing l = Build();
    // The reader takes its path from sys.argv[1], so 'x' only fills the program's place. The path
    // goes into a quoted Python string and must not contain a single quote.
    const std::string program = std::string("import sys\nsys.argv = ['x', '") + kFolder + "tools.tool_db']\n" + kOracle;
    const tp::testing::ProcessResult out = tp::testing::RunPython(program);
    // A failed assert in the script, such as bytes left over after the last record, ends it with a
    // nonzero code.
    ASSERT_EQ(out.exitCode, 0) << out.out;
    std::vector<std::string> lines;
    std::stringstream s(out.out);
    for (std::string line; std::getline(s, line);) lines.push_back(line);
    EXPECT_EQ(lines, l.expected);
    // Keeps an empty listing from passing by matching an empty output.
    EXPECT_GE(lines.size(), 15u);
}

}  // namespace unity_mcShippedToolDatabaseTest
