/*
 * Checks the header scan and the copy that inserts procsets, both on byte strings held in memory.
 * A table drives the scan through refused and accepted headers and compares the line ending,
 * procset names and box it reports. The copy test takes its procsets from TP_PSINCLUDE_DIR and
 * looks at where they land, then at the inputs that must be refused.
 */
#include "psHeader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace unity_psHeaderTest {

psHeaderScan Scan(const std::string& bytes, psHeaderInfo& info) {
    return ScanPostScriptHeader(std::span<const char>(bytes.data(), bytes.size()), info);
}

TEST(PostScriptHeader, ScanReadsBoxEndingAndProcsetsOrRefuses) {
    // 4 signature bytes and 26 zeros make a 30-byte binary header, with the PostScript text
    // straight after it.
    const std::string dos = std::string("\xC5\xD0\xD3\xC6", 4) + std::string(26, '\0') +
                            "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 1 2 3 4\n";
    struct Case {
        const char* name;
        std::string bytes;
        psHeaderScan result;
        std::string ending;
        std::vector<std::string> procsets;
        bool box;
    };
    const std::vector<Case> cases = {
        {"fewer than 20 bytes", "%!PS-Adobe-3.0\n", psHeaderScan::Failed, "", {}, false},
        {"not Adobe 2 or 3", "%!PS-Adobe-1.0 EPSF-3.0\n%%BoundingBox: 0 0 1 1\n", psHeaderScan::Failed, "", {}, false},
        {"no line ending", "%!PS-Adobe-3.0 EPSF-3.0 and nothing more", psHeaderScan::Failed, "", {}, false},
        {"DOS header without PostScript", std::string("\xC5\xD0\xD3\xC6", 4) + std::string(30, 'x'),
         psHeaderScan::Failed, "", {}, false},
        {"DOS header", dos, psHeaderScan::Read, "\n", {}, true},
        {"CR LF and a box", "%!PS-Adobe-2.0\r\n%%BoundingBox: 1 2 3 4\r\n", psHeaderScan::Read, "\r\n", {}, true},
        {"CR alone", "%!PS-Adobe-3.0\r%%BoundingBox: 1 2 3 4\r", psHeaderScan::Read, "\r", {}, true},
        {"atend", "%!PS-Adobe-3.0\n%%BoundingBox: (atend)\n", psHeaderScan::Read, "\n", {}, false},
        {"box on the last, unended line", "%!PS-Adobe-3.0\n%%BoundingBox: 1 2 3 4", psHeaderScan::Read, "\n", {},
         false},
        {"procsets", "%!PS-Adobe-3.0\n%%DocumentProcSets: Adobe_cshow 1.1 0\n"
                     "%%IncludeResource: procset  Adobe_customcolor 1.0 0\n",
         psHeaderScan::Read, "\n", {"Adobe_cshow", "Adobe_customcolor"}, false},
        {"a path as procset", "%!PS-Adobe-3.0\n%%IncludeResource: procset ../x 1 0\n", psHeaderScan::BadName, "\n",
         {}, false},
        {"a slash", "%!PS-Adobe-3.0\n%%DocumentProcSets: /etc/passwd\n", psHeaderScan::BadName, "\n", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        psHeaderInfo info;
        EXPECT_EQ(Scan(c.bytes, info), c.result);
        // The other fields are compared only after a successful scan, so the ending listed with a
        // BadName case is not checked.
        if (c.result != psHeaderScan::Read) continue;
        EXPECT_EQ(info.lineEnding, c.ending);
        EXPECT_EQ(info.procsets, c.procsets);
        EXPECT_EQ(!info.box.IsInvalid(), c.box);
        if (c.box) {
            EXPECT_EQ(info.box.MinX, 1.0);
            EXPECT_EQ(info.box.MaxY, 4.0);
        }
    }
}

TEST(PostScriptHeader, OnlyTheFirst32000BytesAreScanned) {
    // The first line takes 15 bytes, so kHeaderScanBytes spaces push the box comment past the
    // limit. The scan still succeeds, just without a box.
    std::string bytes = "%!PS-Adobe-3.0\n" + std::string(kHeaderScanBytes, ' ') + "\n%%BoundingBox: 1 2 3 4\n";
    psHeaderInfo info;
    EXPECT_EQ(Scan(bytes, info), psHeaderScan::Read);
    EXPECT_TRUE(info.box.IsInvalid());
}

std::string Copy(const std::string& input, const std::vector<std::string>& names, const std::string& ending,
                 bool& ok) {
    std::FILE* in = fmemopen(const_cast<char*>(input.data()), input.size(), "rb");
    char* buffer = nullptr;
    std::size_t size = 0;
    std::FILE* out = open_memstream(&buffer, &size);
    // ok is overwritten by each call, so the true left by an earlier copy cannot hide a later
    // failure.
    ok = CopyWithIncludes(in, out, names, ending, TP_PSINCLUDE_DIR);
    std::fclose(in);
    std::fclose(out);
    // Closing out above is what makes buffer and size valid, so the text cannot be taken earlier.
    std::string text(buffer, size);
    std::free(buffer);
    return text;
}

TEST(PostScriptHeader, CopyInsertsProcsetsAfterTheFirstLineWithTheFilesEnding) {
    bool ok = false;
    const std::string text = Copy("%!PS-Adobe-3.0\r\n%%EndComments\r\nrest\r\n", {"Adobe_cshow"}, "\r\n", ok);
    ASSERT_TRUE(ok);
    // rfind with position 0 is a starts-with test: it can match only at the very beginning.
    EXPECT_EQ(text.rfind("%!PS-Adobe-3.0\r\n%%BeginResource: procset Adobe_cshow 1.1 0\r\n", 0), 0u) << text;
    EXPECT_NE(text.find("%%EndResource\r\n%%EndComments\r\nrest\r\n"), std::string::npos) << text;
    // A doubled CR would appear if a line already ending in CR got the file's CR LF as well.
    EXPECT_EQ(text.find("\r\r"), std::string::npos);

    Copy("%!PS-Adobe-3.0\n", {"Adobe_NoSuchSet"}, "\n", ok);
    EXPECT_FALSE(ok);
    Copy(std::string("\xC5\xD0\xD3\xC6%!PS-Adobe-3.0\n", 19), {"Adobe_cshow"}, "\n", ok);
    EXPECT_FALSE(ok);  // a DOS EPS file: its first bytes are not "%!PS"
    Copy("%!PS-Adobe-3.0\n", {"../packedarray"}, "\n", ok);
    EXPECT_FALSE(ok);
}

}  // namespace unity_psHeaderTest
