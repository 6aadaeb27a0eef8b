#include "odaDxfKind.h"

#include <gtest/gtest.h>

#include "tpTestRun.h"
#include "tpTestSupport.h"

#include <filesystem>
#include <fstream>
#include <string>

#include <stdlib.h>

namespace unity_odaDxfKindTest {

TEST(DxfKind, OnlyBytesThatCannotOpenADrawingAreOfAnotherKind) {
    using namespace std::string_literals;
    const struct {
        std::string head;
        bool other;
    } cases[] = {
        {"0\nSECTION\n2\nHEADER\n", false},
        {"\xEF\xBB\xBF  0\r\nSECTION\r\n", false},          // byte order mark, spaces, CR LF
        {"\n\n999\nwritten by hand\n0\nSECTION\n", false},  // blank lines, a comment first
        {"AC1015\0\0\x1f"s, false},                          // DWG: the reader refuses it by name
        {"AutoCAD Binary DXF\r\n\x1a\0"s, false},             // binary DXF: likewise
        {"Shopping list\nglue\n", true},
        {"12 screws\n", true},
        {"%!PS-Adobe-3.0 EPSF-3.0\n", true},
        {"\x89PNG\r\n\x1a\n"s, true},
        {"", true},
        {"\n \r\n\t\n", true},
    };
    for (const auto& c : cases) EXPECT_EQ(odaIsOtherKindOfBytes(c.head), c.other) << ::testing::PrintToString(c.head);
}

// Drawings that an independent writer makes, in each version it writes, are
// never turned away before the reader sees them; a folder, a missing file and
// any file named .dwg are left to the reader, which says why it cannot read them.
TEST(DxfKind, DrawingsAnotherProgramWritesAreNeverOfAnotherKind) {
    if (!tp::testing::PythonHasModule("ezdxf")) TP_SKIP_MISSING() << "oracle missing: python3-ezdxf";
    namespace fs = std::filesystem;
    std::string pattern = (fs::temp_directory_path() / "dxf-kind-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const fs::path folder = pattern;
    const tp::testing::ProcessResult written = tp::testing::RunPython(
        "import ezdxf\n"
        "for v in ('R12', 'R2000', 'R2018'):\n"
        "    d = ezdxf.new(v)\n"
        "    d.modelspace().add_line((0, 0), (10, 5))\n"
        "    d.saveas('" + folder.string() + "/' + v + '.dxf')\n");
    ASSERT_EQ(written.exitCode, 0) << written.out;
    for (const char* version : {"R12", "R2000", "R2018"})
        EXPECT_FALSE(odaIsOtherKindOfFile((folder / (std::string(version) + ".dxf")).string())) << version;

    const fs::path text = folder / "notes.dxf", dwg = folder / "notes.DWG";
    for (const fs::path& p : {text, dwg}) std::ofstream(p) << "Shopping list\n";
    EXPECT_TRUE(odaIsOtherKindOfFile(text.string()));
    EXPECT_FALSE(odaIsOtherKindOfFile(dwg.string()));
    EXPECT_FALSE(odaIsOtherKindOfFile(folder.string()));
    EXPECT_FALSE(odaIsOtherKindOfFile((folder / "missing.dxf").string()));
}

}  // namespace unity_odaDxfKindTest
