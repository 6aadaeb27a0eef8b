/*
 * Tests odaPrescanDxf on DXF texts built in memory as alternating group code and value lines. A
 * strict scan (last argument false) must refuse a damaged drawing with a status and a message; a
 * recovery scan (true) must return Ok, a text completed to EOF and a list of issues, where an
 * error means lost content and a note does not. A table runs the same bytes through both modes,
 * and the tests after it look closer at what recovery drops and adds, at layer colours, at the
 * conversion of text to UTF-8 and at the refusal messages.
 */
#include "odaDxfPrescan.h"

#include <gtest/gtest.h>

#include <string>

namespace unity_odaDxfPrescanTest {

namespace {

// A minimal drawing around the given entity groups.
std::string Drawing(const std::string& entities, const std::string& version = "AC1009") {
    // The entities are spliced in directly before the "0" of ENDSEC, so they must be whole code
    // and value pairs ending in a newline; otherwise each later value would be read as a code. The
    // version becomes the value of $ACADVER, which the text conversion test relies on.
    return "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\n" + version + "\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n" +
           entities + "0\nENDSEC\n0\nEOF\n";
}

// A sound line from (0,0,0) to (1,1,0) on layer 0 with handle 2A. Placed after a broken entity it
// shows whether the scan finds its way back to the next one.
const std::string kLine = "0\nLINE\n5\n2A\n8\n0\n10\n0\n20\n0\n30\n0\n11\n1\n21\n1\n31\n0\n";

struct Case {
    const char* name;
    std::string bytes;
    const char* path;
    odaDxfScanStatus strict;   // status of a strict scan
    // Counts errors only, so it can be 0 where the strict status is Invalid: a drawing without its
    // EOF is refused strictly, yet recovery completes it without an error.
    int recoveredErrors;       // errors a recovery scan reports (-1: no recovery scan)
};

TEST(odaDxfPrescan, CasesTable) {
    // One byte over the 2049 that the row names, so the smallest length that must be refused.
    const std::string longLine(2050, 'x');
    const Case cases[] = {
        {"a plain drawing", Drawing(kLine), "a.dxf", odaDxfScanStatus::Ok, 0},
        {"CRLF lines and padded codes", "  0\r\nSECTION\r\n  2\r\nENTITIES\r\n  0\r\nENDSEC\r\n  0\r\nEOF\r\n", "a.dxf",
         odaDxfScanStatus::Ok, 0},
        {"a .dwg name", Drawing(kLine), "A.DWG", odaDxfScanStatus::Dwg, -1},
        {"DWG bytes under a .dxf name", "AC1032\x00\x00\x00garbage", "a.dxf", odaDxfScanStatus::Dwg, -1},
        {"binary DXF", std::string("AutoCAD Binary DXF\r\n\x1a\0", 22) + "\0\0SECTION", "a.dxf",
         odaDxfScanStatus::BinaryDxf, -1},
        {"an empty file", "", "a.dxf", odaDxfScanStatus::Invalid, 0},
        {"group code above 1071", Drawing("0\nLINE\n1072\nx\n"), "a.dxf", odaDxfScanStatus::Invalid, 1},
        {"negative group code", Drawing("0\nLINE\n-3\nx\n"), "a.dxf", odaDxfScanStatus::Invalid, 1},
        {"a code without a value line", "0\nSECTION\n2\nENTITIES\n0", "a.dxf", odaDxfScanStatus::Invalid, 1},
        {"a line over 2049 bytes", Drawing("0\nTEXT\n1\n" + longLine + "\n"), "a.dxf", odaDxfScanStatus::Invalid, 1},
        {"nan coordinate", Drawing("0\nLINE\n10\nnan\n20\n0\n" + kLine), "a.dxf", odaDxfScanStatus::Invalid, 1},
        {"inf coordinate", Drawing("0\nLINE\n10\ninf\n" + kLine), "a.dxf", odaDxfScanStatus::Invalid, 1},
        {"huge coordinate", Drawing("0\nLINE\n10\n1e300\n" + kLine), "a.dxf", odaDxfScanStatus::Invalid, 1},
        {"unparsable coordinate", Drawing("0\nLINE\n10\n1,5\n" + kLine), "a.dxf", odaDxfScanStatus::Invalid, 1},
        {"integer out of 16 bits", Drawing("0\nLINE\n62\n70000\n" + kLine), "a.dxf", odaDxfScanStatus::Invalid, 1},
        {"a table of more than 32767 entries says so",
         "0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nLAYER\n70\n60002\n0\nENDTAB\n0\nENDSEC\n0\nEOF\n", "a.dxf",
         odaDxfScanStatus::Ok, 0},
        {"a table's size out of 32 bits",
         "0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nLAYER\n70\n3000000000\n0\nENDTAB\n0\nENDSEC\n0\nEOF\n", "a.dxf",
         odaDxfScanStatus::Invalid, 1},
        {"LWPOLYLINE count larger than the file", Drawing("0\nLWPOLYLINE\n90\n1000000\n10\n0\n20\n0\n"), "a.dxf",
         odaDxfScanStatus::Invalid, 1},
        {"LWPOLYLINE announcing more vertices than it holds",
         Drawing("0\nLWPOLYLINE\n90\n20\n10\n0\n20\n0\n" + kLine + kLine + kLine), "a.dxf", odaDxfScanStatus::Invalid, 1},
        {"SPLINE announcing more knots than it holds",
         Drawing("0\nSPLINE\n71\n1\n72\n9\n73\n2\n40\n0\n40\n1\n10\n0\n20\n0\n30\n0\n10\n1\n20\n0\n30\n0\n" + kLine),
         "a.dxf", odaDxfScanStatus::Invalid, 1},
        {"negative LWPOLYLINE count", Drawing("0\nLWPOLYLINE\n90\n-1\n"), "a.dxf", odaDxfScanStatus::Invalid, 1},
        {"spline degree 11", Drawing("0\nSPLINE\n71\n11\n"), "a.dxf", odaDxfScanStatus::Invalid, 1},
        {"spline degree 0", Drawing("0\nSPLINE\n71\n0\n"), "a.dxf", odaDxfScanStatus::Invalid, 1},
        {"HATCH loop count larger than the file", Drawing("0\nHATCH\n91\n99999\n"), "a.dxf", odaDxfScanStatus::Invalid, 1},
        {"no EOF", "0\nSECTION\n2\nENTITIES\n" + kLine + "0\nENDSEC\n", "a.dxf", odaDxfScanStatus::Invalid, 0},
        {"no ENDSEC", "0\nSECTION\n2\nENTITIES\n" + kLine + "0\nEOF\n", "a.dxf", odaDxfScanStatus::Invalid, 0},
        {"a section inside a section", "0\nSECTION\n2\nA\n0\nSECTION\n2\nB\n0\nENDSEC\n0\nEOF\n", "a.dxf",
         odaDxfScanStatus::Invalid, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const odaDxfScanResult strict = odaPrescanDxf(c.bytes, c.path, false);
        EXPECT_EQ(strict.status, c.strict) << strict.message;
        // A refusal without a reason would leave the user with nothing to act on, so each Invalid
        // row must also give a text.
        if (c.strict == odaDxfScanStatus::Invalid) {
            EXPECT_FALSE(strict.message.empty());
        }
        // The rows with -1 are those refused for their kind, DWG or binary DXF, and not for
        // damage, so there is nothing to recover.
        if (c.recoveredErrors < 0) continue;
        const odaDxfScanResult recovered = odaPrescanDxf(c.bytes, c.path, true);
        // Holds even for the empty file, which the strict scan calls Invalid.
        EXPECT_EQ(recovered.status, odaDxfScanStatus::Ok);
        int errors = 0;
        // Notes are left out of the sum; they may be present in a row that expects 0.
        for (const odaDxfScanIssue& issue : recovered.issues) errors += issue.error ? 1 : 0;
        EXPECT_EQ(errors, c.recoveredErrors);
        // The recovered text always ends as a complete drawing.
        EXPECT_TRUE(recovered.text.ends_with("0\nEOF\n"));
    }
}

TEST(odaDxfPrescan, RecoveryDropsOnlyTheBrokenEntityAndNamesIt) {
    // The broken LINE comes first and the sound one second, so a scan that gave up at the first
    // error would fail here as well.
    const odaDxfScanResult r = odaPrescanDxf(Drawing("0\nLINE\n5\nBEEF\n10\nnan\n" + kLine), "a.dxf", true);
    ASSERT_EQ(r.status, odaDxfScanStatus::Ok);
    // Stops the test on another count, since the lines below index the first issue.
    ASSERT_EQ(r.issues.size(), 1u);
    EXPECT_TRUE(r.issues[0].error);
    // The entity's type and its handle from group 5, by which the user can find it in the drawing.
    EXPECT_EQ(r.issues[0].name, "LINE BEEF");
    EXPECT_EQ(r.issues[0].value, "nan");
    EXPECT_EQ(r.issues[0].validation, "group 10 is no finite number");
    EXPECT_EQ(r.issues[0].defaultValue, "entity skipped");
    // The handle is itself a valid group, so its absence shows that the whole entity went and not
    // just the coordinate.
    EXPECT_EQ(r.text.find("BEEF"), std::string::npos);
    EXPECT_NE(r.text.find("2A"), std::string::npos);
}

TEST(odaDxfPrescan, ABadTrueColourInRecoveryDropsTheLayerWithoutThrowing) {
    // Two layers that differ in their group 420: "abc" is no number, 255 is 0x0000FF, pure blue.
    const std::string tables = "0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nLAYER\n0\nLAYER\n2\nCuts\n420\nabc\n"
                               "0\nLAYER\n2\nKept\n420\n255\n0\nENDTAB\n0\nENDSEC\n0\nEOF\n";
    // Declared outside the macro, because a variable declared in its statement would end with that
    // statement's block.
    odaDxfScanResult r;
    ASSERT_NO_THROW(r = odaPrescanDxf(tables, "a.dxf", true));
    ASSERT_EQ(r.status, odaDxfScanStatus::Ok);
    // The bad layer leaves no entry at all, not one with a default colour, so Kept comes first.
    ASSERT_EQ(r.layerTrueColours.size(), 1u);
    EXPECT_EQ(r.layerTrueColours[0].first, "Kept");
    EXPECT_EQ(r.layerTrueColours[0].second, 255u);
}

TEST(odaDxfPrescan, MissingEndsAreNotesInRecovery) {
    // The input breaks off after a complete entity, so both closing pairs are missing but no
    // content is lost.
    const odaDxfScanResult r = odaPrescanDxf("0\nSECTION\n2\nENTITIES\n" + kLine, "a.dxf", true);
    ASSERT_EQ(r.status, odaDxfScanStatus::Ok);
    ASSERT_EQ(r.issues.size(), 2u);
    EXPECT_FALSE(r.issues[0].error);
    // The notes come in the order in which the ends are added: the section is closed before the
    // file.
    EXPECT_EQ(r.issues[0].name, "ENDSEC missing");
    EXPECT_EQ(r.issues[1].name, "EOF missing");
    EXPECT_TRUE(r.issues[1].value.empty());
    // The input holds no ENDSEC, so this match can come only from what recovery appended.
    EXPECT_NE(r.text.find("ENDSEC\n0\nEOF\n"), std::string::npos);
}

TEST(odaDxfPrescan, TextBecomesUtf8ByVersion) {
    struct {
        const char* version;
        // Raw bytes as they stand in the file, against the UTF-8 wanted. Windows-1252 E4 is
        // U+00E4, which becomes C3 A4. In C3 A4 E4 the last byte breaks the UTF-8, so each byte is
        // converted alone: C3 83, C2 A4, C3 A4.
        std::string layer;
        std::string expected;
    } cases[] = {
        {"AC1015", "W\xE4nde", "W\xC3\xA4nde"},          // Windows-1252 before AC1021
        {"AC1015", "\x80", "\xE2\x82\xAC"},               // the euro sign, which glibc's table refuses
        {"AC1021", "W\xC3\xA4nde", "W\xC3\xA4nde"},       // UTF-8 from AC1021 on
        {"AC1021", "W\xE4nde", "W\xC3\xA4nde"},           // invalid UTF-8 taken as Windows-1252
        // UTF-8 under a Windows-1252 header, as many writers make it, is read as UTF-8;
        // it came out as "FrÃ¤sen" and "ÐšÐ¾Ð½Ñ‚ÑƒÑ€".
        {"AC1015", "Fr\xC3\xA4sen", "Fr\xC3\xA4sen"},
        {"AC1018", "\xD0\x9A\xD0\xBE\xD0\xBD\xD1\x82\xD1\x83\xD1\x80", "\xD0\x9A\xD0\xBE\xD0\xBD\xD1\x82\xD1\x83\xD1\x80"},
        {"AC1015", "\xC3\x98 6 \xE2\x82\xAC", "\xC3\x98 6 \xE2\x82\xAC"},                  // Ø 6 €
        {"AC1015", "\xE4\xF6\xFC", "\xC3\xA4\xC3\xB6\xC3\xBC"},                             // äöü in 1252: no valid sequence
        {"AC1015", "\xC3\xA4\xE4", "\xC3\x83\xC2\xA4\xC3\xA4"},                             // a stray 1252 byte: all of it 1252
        {"AC1015", "W\\U+00E4nde", "W\xC3\xA4nde"},       // escapes
        {"AC1015", "\\U+20ZZ", "\\U+20ZZ"},               // a malformed escape stays
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        // Strict on purpose: bytes that do not fit the declared version are converted, not
        // refused.
        const odaDxfScanResult r = odaPrescanDxf(Drawing("0\nLINE\n8\n" + c.layer + "\n" + kLine, c.version), "a.dxf", false);
        ASSERT_EQ(r.status, odaDxfScanStatus::Ok) << r.message;
        EXPECT_EQ(r.version, c.version);
        // The code before and the newline after pin the whole value, so a leftover or doubled byte
        // at either end fails. The other layer, from kLine, is "0" and cannot match.
        EXPECT_NE(r.text.find("8\n" + c.expected + "\n"), std::string::npos) << r.text;
    }
}

TEST(odaDxfPrescan, RefusalsCarryTheirTexts) {
    // The content is no DWG, so the name alone decides here; in the next check the name is .dxf
    // and the bytes decide.
    EXPECT_EQ(odaPrescanDxf("x", "a.dwg", false).message, kOdaDwgRefusedText);
    // The length 22 keeps the closing NUL, which a string made from the bare literal would lose:
    // 18 characters, CR, LF, 1A and NUL.
    EXPECT_EQ(odaPrescanDxf(std::string("AutoCAD Binary DXF\r\n\x1a\0", 22), "a.dxf", false).message,
              kOdaBinaryDxfRefusedText);
}

}  // namespace

}  // namespace unity_odaDxfPrescanTest
