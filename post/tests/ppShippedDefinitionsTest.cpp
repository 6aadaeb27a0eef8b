// The shipped definitions: a fixed two-tool job through each, read back by
// LinuxCNC's own G-code interpreter (rs274) where it is installed.
#include "mcConfigPostProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <regex>
#include <set>
#include <sstream>

#include "ppTestFolder.h"
#include "utAppShell.h"
#include "utParameterList.h"
#include "utRecordingShell.h"
#include "tpTestRun.h"

namespace unity_ppShippedDefinitionsTest {

namespace {

struct Shipped {
    const char* file;
    bool mm;
    bool arcs;
    int digits;  // decimals of printed positions
    bool grbl;
} kShipped[] = {
    {"RS274_mm.pp", true, true, 4, false},
    {"RS274_inch.pp", false, true, 5, false},
    {"RS274_NoArcs_mm.pp", true, false, 4, false},
    {"GRBL11_mm.pp", true, true, 3, true},
};

std::string ShippedPath(const char* file) { return std::string(TP_DATA_DIR) + "/PostP/" + file; }

mcToolpathMove M(int kind, double x, double y, double z) {
    mcToolpathMove m;
    m.Kind = kind, m.X = x, m.Y = y, m.Z = z;
    return m;
}

mcToolpathMove Arc(int kind, double sx, double sy, double x, double y, double z, double cx, double cy, double sweep) {
    mcToolpathMove m = M(kind, x, y, z);
    m.StartX = sx, m.StartY = sy, m.CentreX = cx, m.CentreY = cy;
    m.Radius = std::hypot(sx - cx, sy - cy), m.SweepDegrees = sweep;
    return m;
}

// Rapids, plunges, feeds, retracts; a CW arc over 180 degrees, a CCW quarter,
// a full CW circle; then a second tool with a CCW half circle.
const std::vector<mcToolpathMove> kTool1 = {
    M(0, 10, 10, 6), M(4, 10, 10, -2), M(1, 40, 10, -2), Arc(2, 40, 10, 50, 20, -2, 40, 20, 270),
    Arc(3, 50, 20, 40, 30, -2, 40, 20, 90), Arc(2, 40, 30, 40, 30, -2, 40, 20, 360), M(5, 40, 30, 6)};
const std::vector<mcToolpathMove> kTool2 = {M(0, 5, 5, 6), M(4, 5, 5, -1), M(1, 25, 5, -1),
                                            Arc(3, 25, 5, 25, 15, -1, 25, 10, 180), M(5, 25, 15, 6)};

class ShippedTest : public ::testing::Test {
protected:
    // Writes the job (in mm or inches) through the definition; the output file.
    std::string Write(const Shipped& s, bool jobMM) {
        ToolpathOutputInfo info;
        InitToolpathOutputInfo(info);
        info.FileName = folder.path + "/" + s.file + (jobMM ? "-mm" : "-in") + ".ngc";
        info.InMM = jobMM;
        info.ToolData.FeedRate = jobMM ? 1200 : 50;
        info.ToolData.PlungeRate = jobMM ? 400 : 15;
        info.ToolData.RateUnits = jobMM ? mcFeedRateUnits::MM_MIN : mcFeedRateUnits::INCHES_MIN;
        info.ToolData.ToolNumber = 1;
        info.ToolData.SpindleSpeed = 18000;
        info.ToolData.Name = "End Mill (6 mm)";
        info.PosData.HomeX = 0, info.PosData.HomeY = 0, info.PosData.HomeZ = 20;
        mcConfigPostProcessor post(ShippedPath(s.file), nullptr);
        EXPECT_FALSE(post.IsInvalid());
        EXPECT_EQ(post.QueryCapability(1), s.arcs);
        EXPECT_TRUE(post.Begin(&info, nullptr, nullptr));
        auto send = [&](const mcToolpathMove& m) {
            // A post without arcs gets lines, as the walk sends them.
            if ((m.Kind == 2 || m.Kind == 3) && !s.arcs) {
                const double a0 = std::atan2(m.StartY - m.CentreY, m.StartX - m.CentreX);
                const double sweep = m.SweepDegrees * M_PI / 180 * (m.Kind == 2 ? -1 : 1);
                for (int i = 1; i <= 16; ++i) {
                    double a = a0 + sweep * i / 16;
                    EXPECT_TRUE(post.OutputMove(
                        M(1, m.CentreX + m.Radius * std::cos(a), m.CentreY + m.Radius * std::sin(a), m.Z), false));
                }
                return;
            }
            EXPECT_TRUE(post.OutputMove(m, false));
        };
        for (const auto& m : kTool1) send(m);
        ToolpathOutputInfo second = info;
        second.ToolData.ToolNumber = 2;
        second.ToolData.Name = "V-bit";
        EXPECT_TRUE(post.StartNextToolpath(&second));
        for (const auto& m : kTool2) send(m);
        EXPECT_TRUE(post.End());
        return info.FileName;
    }
    utRecordingShell shell;
    utScopedAppShell installed{shell};
    ppTestFolder folder;
};

TEST_F(ShippedTest, EveryDefinitionReadsAndWritesTheJob) {
    for (const Shipped& s : kShipped) {
        SCOPED_TRACE(s.file);
        const std::string out = ppTestFolder::Read(Write(s, true));
        EXPECT_NE(out.find("(Tool 1: End Mill [6 mm])"), std::string::npos);  // no nested brackets in comments
        EXPECT_EQ(out.find('\r'), std::string::npos);
        if (!s.arcs) {
            EXPECT_FALSE(std::regex_search(out, std::regex("G[23] ")));
        }
        if (s.grbl) {
            // Only GRBL 1.1's words outside comments: no %, no T, no M6.
            const std::set<std::string> allowed = {"G0", "G1", "G2", "G3", "G17", "G21", "G90", "G94",
                                                   "M0", "M3", "M5", "M30"};
            std::istringstream lines(out);
            for (std::string line; std::getline(lines, line);) {
                line = std::regex_replace(line, std::regex("\\([^)]*\\)"), "");
                std::istringstream words(line);
                for (std::string w; words >> w;) {
                    if (w[0] == 'G' || w[0] == 'M') {
                        EXPECT_TRUE(allowed.count(w)) << w;
                    } else {
                        EXPECT_NE(std::string("XYZIJFS").find(w[0]), std::string::npos) << w;
                    }
                }
            }
        }
    }
    EXPECT_TRUE(shell.Messages().empty()) << shell.Messages().at(0).text;
}

// One motion of rs274's canonical output.
struct Canon {
    std::string kind;
    std::vector<double> args;
};

std::vector<Canon> Interpret(const std::string& ngc, int& status) {
    const std::string out = ngc + ".canon";
    // The interpreter truncates and maps $HOME/.tool.mmap on every run, so parallel
    // runs sharing one HOME race on it: each run gets its output's folder as HOME.
    const std::string home = ngc.substr(0, ngc.find_last_of('/'));
    status = std::system(("HOME='" + home + "' rs274 -g '" + ngc + "' '" + out + "' >/dev/null 2>&1").c_str());
    std::vector<Canon> motions;
    std::istringstream lines(ppTestFolder::Read(out));
    std::regex call("(STRAIGHT_TRAVERSE|STRAIGHT_FEED|ARC_FEED)\\(([^)]*)\\)");
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (!std::regex_search(line, m, call)) continue;
        Canon c{m[1], {}};
        std::istringstream args(m[2].str());
        for (std::string a; std::getline(args, a, ',');) c.args.push_back(std::stod(a));
        motions.push_back(c);
    }
    return motions;
}

TEST_F(ShippedTest, LinuxCNCReadsTheMovesBack) {
    if (std::system("command -v rs274 >/dev/null 2>&1") != 0)
        TP_SKIP_MISSING() << "oracle missing: rs274 (package linuxcnc-uspace)";
    for (const Shipped& s : kShipped) {
        if (s.grbl) continue;  // GRBL's own words are checked above; M0 would stop the interpreter's batch run
        for (bool jobMM : {true, false}) {
            SCOPED_TRACE(std::string(s.file) + (jobMM ? " mm job" : " inch job"));
            int status = -1;
            const std::vector<Canon> motions = Interpret(Write(s, jobMM), status);
            ASSERT_EQ(status, 0);
            const double k = jobMM == s.mm ? 1.0 : (s.mm ? 25.4 : 1 / 25.4);
            // Half our last digit plus half of the interpreter's own (it prints 4 decimals).
            const double tol = 0.5 * std::pow(10.0, -s.digits) + 0.5e-4 + 2e-5 * (s.mm ? 1 : 0.04);
            // Every job move appears, in order, as its own kind of motion.
            std::size_t at = 0;
            auto expect = [&](const mcToolpathMove& m) {
                const bool arc = s.arcs && (m.Kind == 2 || m.Kind == 3);
                const char* kind = arc ? "ARC_FEED" : (m.Kind == 0 || m.Kind == 5) ? "STRAIGHT_TRAVERSE" : "STRAIGHT_FEED";
                if (!arc && (m.Kind == 2 || m.Kind == 3)) {  // lines of an arc: only its end point is checked
                    for (; at < motions.size(); ++at)
                        if (motions[at].kind == kind && std::fabs(motions[at].args[0] - m.X * k) < tol &&
                            std::fabs(motions[at].args[1] - m.Y * k) < tol)
                            break;
                    ASSERT_LT(at, motions.size());
                    ++at;
                    return;
                }
                for (; at < motions.size(); ++at) {
                    const Canon& c = motions[at];
                    if (c.kind != kind) continue;
                    const double z = arc ? c.args[5] : c.args[2];
                    if (std::fabs(c.args[0] - m.X * k) < tol && std::fabs(c.args[1] - m.Y * k) < tol &&
                        std::fabs(z - m.Z * k) < tol)
                        break;
                }
                ASSERT_LT(at, motions.size()) << "move to " << m.X << " " << m.Y << " " << m.Z << " kind " << m.Kind;
                if (arc) {
                    const Canon& c = motions[at];
                    EXPECT_NEAR(c.args[2], m.CentreX * k, 2 * tol);
                    EXPECT_NEAR(c.args[3], m.CentreY * k, 2 * tol);
                    EXPECT_EQ(c.args[4], m.Kind == 2 ? -1 : 1);
                }
                ++at;
            };
            for (const auto& m : kTool1) expect(m);
            for (const auto& m : kTool2) expect(m);
        }
    }
    // The interpreter itself refuses an arc whose end is off its circle.
    const std::string bad = folder.Write("bad.ngc", "G21 G90 G17\nG0 X0 Y0 Z0\nG2 X10 Y0 I5 J0 F100\nG2 X10 Y3 I-5 J0\nM30\n");
    int status = -1;
    Interpret(bad, status);
    EXPECT_NE(status, 0);
}

// An arc whose printed end is its printed start reads back as a full circle, so
// only a sweep near a whole turn may be written that way.
TEST_F(ShippedTest, ArcsWhoseEndsPrintAlikeAreFullCirclesOnlyNearAWholeTurn) {
    if (std::system("command -v rs274 >/dev/null 2>&1") != 0)
        TP_SKIP_MISSING() << "oracle missing: rs274 (package linuxcnc-uspace)";
    struct Case {
        double sweep, endZ;
        int arcs, feeds;  // ARC_FEED and STRAIGHT_FEED motions after the plunge
    } cases[] = {
        {0.0002, -1, 0, 0},    // nothing moves: nothing written
        {0.0002, -1.5, 0, 1},  // only Z moves: a line down, not a helix
        {1, -1, 1, 0},
        {359.9999, -1, 1, 0},
        {360, -1, 1, 0},
        {360, -1.5, 1, 0},  // a helical full turn stays an arc
    };
    const Shipped& s = kShipped[0];
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sweep);
        SCOPED_TRACE(c.endZ);
        ToolpathOutputInfo info;
        InitToolpathOutputInfo(info);
        info.FileName = folder.path + "/arc.ngc";
        info.ToolData.FeedRate = 1000, info.ToolData.PlungeRate = 300, info.ToolData.ToolNumber = 1;
        info.PosData.HomeZ = 20;
        {
            mcConfigPostProcessor post(ShippedPath(s.file), nullptr);
            ASSERT_TRUE(post.Begin(&info, nullptr, nullptr));
            const double a = c.sweep * M_PI / 180;
            EXPECT_TRUE(post.OutputMove(M(0, 10, 0, 5), false));
            EXPECT_TRUE(post.OutputMove(M(4, 10, 0, -1), false));
            EXPECT_TRUE(post.OutputMove(Arc(3, 10, 0, 10 * std::cos(a), 10 * std::sin(a), c.endZ, 0, 0, c.sweep), false));
            EXPECT_TRUE(post.OutputMove(M(5, 10 * std::cos(a), 10 * std::sin(a), 5), false));
            EXPECT_TRUE(post.End());
        }
        int status = -1;
        const std::vector<Canon> motions = Interpret(info.FileName, status);
        ASSERT_EQ(status, 0);
        std::size_t plunge = 0;
        while (plunge < motions.size() && motions[plunge].kind != "STRAIGHT_FEED") ++plunge;
        ASSERT_LT(plunge, motions.size());
        int arcs = 0, feeds = 0;
        for (std::size_t i = plunge + 1; i < motions.size(); ++i) {
            arcs += motions[i].kind == "ARC_FEED";
            feeds += motions[i].kind == "STRAIGHT_FEED";
            if (motions[i].kind == "STRAIGHT_FEED") {
                EXPECT_NEAR(motions[i].args[2], c.endZ, 1e-4);
            }
        }
        EXPECT_EQ(arcs, c.arcs);
        EXPECT_EQ(feeds, c.feeds);
    }
}

// Names, notes and file names that hold line breaks stay inside the line (and
// the comment) that writes them: no text becomes a machine command.
TEST_F(ShippedTest, HostileTextsCannotAddMachineCommands) {
    const bool oracle = std::system("command -v rs274 >/dev/null 2>&1") == 0;
    const std::string injected = "G1 Z-50 F5000";
    const std::string hostile = "End mill)\n" + injected + "\n(";
    // Every text variable in comments, FILE_NOTES among them, each line of a
    // multi-line one in its own comment.
    const std::string everyText = folder.Write("texts.pp", R"pp(POST_NAME = "Texts"
FILE_EXTENSION = "ngc"
UNITS = MM
SUBSTITUTE = "([91])[93]"
LINE_ENDING = "[10]"
BEGIN HEADER
"(N [TOOLNAME] [TOOLPATH_NAME])"
"(N [PATHNAME])"
"(N [TP_FILENAME] [TP_DIR])"
"(N [FILE_NAME])"
"(N [FILE_PATHNAME])"
"(F [FILE_NOTES])"
"(T [TOOLPATH_NOTES])"
"(O [TOOL_NOTES])"
"(U [TOOLS_USED])"
"(P [TOOLPATHS_OUTPUT])"
"G21 G90"
BEGIN FEED_MOVE
"G1 X[X] Y[Y] Z[Z] F[F]"
BEGIN FOOTER
"M30"
)pp");
    std::vector<std::string> definitions = {everyText};
    for (const Shipped& s : kShipped) definitions.push_back(ShippedPath(s.file));
    for (const std::string& definition : definitions) {
        SCOPED_TRACE(definition);
        ToolpathOutputInfo info;
        InitToolpathOutputInfo(info);
        info.FileName = folder.path + "/job " + hostile + "\x1b\t.ngc";
        info.ToolData.FeedRate = 1000, info.ToolData.PlungeRate = 300, info.ToolData.ToolNumber = 1;
        info.ToolData.Name = hostile;
        info.ToolData.Notes = "notes\r" + injected + "\n\x0b" + injected + "\n" + hostile;
        info.ToolpathName = hostile;
        info.Notes = hostile + "\r\n" + hostile;
        info.PosData.HomeZ = 20;
        utParameterList params;
        for (const char* name : {"Notes", "FileName", "FilePath", "ppToolsUsed", "ppToolpathsOutput"})
            params.SetString(name, hostile + "\r\n" + hostile);
        {
            mcConfigPostProcessor post(definition, nullptr);
            ASSERT_FALSE(post.IsInvalid());
            ASSERT_TRUE(post.Begin(&info, nullptr, &params));
            EXPECT_TRUE(post.OutputMove(M(4, 0, 0, 5), false));
            EXPECT_TRUE(post.OutputMove(M(1, 10, 10, 5), false));
            EXPECT_TRUE(post.End());
        }
        const std::string out = ppTestFolder::Read(info.FileName);
        // No line starts with the command, and no control character but the line feed is written.
        std::istringstream lines(out);
        for (std::string line; std::getline(lines, line);) {
            EXPECT_NE(line.rfind(injected, 0), 0u) << line;
            for (char c : line) EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20 || c == 0x7f) << line;
        }
        if (definition == everyText) {
            // A single-line text keeps its words on its line; a multi-line one
            // gives each line its own comment.
            EXPECT_NE(out.find("(N End mill] G1 Z-50 F5000 [ End mill] G1 Z-50 F5000 [)\n"), std::string::npos) << out;
            EXPECT_NE(out.find("(F End mill])\n(F G1 Z-50 F5000)\n(F [)\n"), std::string::npos) << out;
            EXPECT_NE(out.find("(O  G1 Z-50 F5000)\n"), std::string::npos) << out;
        }
        if (!oracle) continue;
        int status = -1;
        // The interpreter reads a copy with a plain name.
        const std::string copy = folder.Write("read.ngc", out);
        for (const Canon& c : Interpret(copy, status)) {
            const double z = c.kind == "ARC_FEED" ? c.args[5] : c.args[2];
            EXPECT_GT(z, -49) << c.kind;
        }
        EXPECT_EQ(status, 0);
    }
}

// A tool named "V-Bit (12 mm 60°)" put the Windows-1252 byte 0xB0 into the
// machine file's comment: no encoding is declared there, so it is ASCII.
TEST_F(ShippedTest, NamesWithTheDegreeSignAndAccentsAreWrittenAsAscii) {
    for (const Shipped& s : kShipped) {
        SCOPED_TRACE(s.file);
        ToolpathOutputInfo info;
        InitToolpathOutputInfo(info);
        info.FileName = folder.path + "/" + s.file + "-ascii.ngc";
        info.ToolData.FeedRate = 1000, info.ToolData.PlungeRate = 300, info.ToolData.ToolNumber = 1;
        info.ToolData.Name = "V-Bit (12 mm 60\u00b0 \u00bd\u2033 \u2300)";  // UTF-8, as the program holds it
        info.ToolpathName = "Caf\u00e9 \u00d7 2";
        info.PosData.HomeZ = 20;
        {
            mcConfigPostProcessor post(ShippedPath(s.file), nullptr);
            ASSERT_FALSE(post.IsInvalid());
            ASSERT_TRUE(post.Begin(&info, nullptr, nullptr));
            EXPECT_TRUE(post.OutputMove(M(4, 0, 0, -1), false));
            EXPECT_TRUE(post.End());
        }
        const std::string out = ppTestFolder::Read(info.FileName);
        for (char c : out) ASSERT_LT(static_cast<unsigned char>(c), 0x80) << out;
        EXPECT_NE(out.find("V-Bit [12 mm 60deg 1/2? ?]"), std::string::npos) << out;
        if (s.grbl || std::system("command -v rs274 >/dev/null 2>&1") != 0) continue;
        // LinuxCNC's interpreter reads the file and hands the comment on as written.
        int status = -1;
        Interpret(info.FileName, status);
        EXPECT_EQ(status, 0);
        EXPECT_NE(ppTestFolder::Read(info.FileName + ".canon").find("V-Bit [12 mm 60deg 1/2? ?]"), std::string::npos);
    }
}

}  // namespace

}  // namespace unity_ppShippedDefinitionsTest
