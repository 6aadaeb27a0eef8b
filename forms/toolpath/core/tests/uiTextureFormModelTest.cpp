// The texture model on a real document: strokes inside the offset boundary
// (Shapely), their depth bounds and start depth, the material rectangle when
// nothing closed is selected, pattern mode, and vector texture files: the
// golden text under a comma locale, scaling between tools, refused files that
// change nothing and a failed write that keeps the old file.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <clocale>
#include <csignal>
#include <cmath>
#include <fstream>
#include <sstream>

#include "../../../../toolpaths/tests/mcToolpathTestSupport.h"
#include "mcToolpath.h"
#include "mcToolpathManager.h"
#include "rsStringTable.h"
#include "tpTestSupport.h"
#include "uiDrillFormTestSupport.h"
#include "uiTextureFile.h"
#include "uiTextureFormModel.h"
#include "utParameterList.h"
#include "utRandomValue.h"
#include "utProfile.h"

namespace unity_uiTextureFormModelTest {

namespace {

using uiDrillFormTestSupport::Polygon;

// Runs the texture form's model on a real document and checks the moves it creates, the files it
// writes and reads, and the messages it shows. Tests set fields of the model's record, call
// CheckValues where the slider ratios are needed, and then CreateToolpath, whose result is
// replayed through Moves() into a list of tool positions. File tests work in the fixture's folder
// with File() and Read(). The random generator is seeded before every test, and the recorded
// messages are cleared between steps that compare them.
class TextureFormTest : public uiDrillFormTestSupport::DrillDocumentTest {
protected:
    void SetUp() override {
        DrillDocumentTest::SetUp();
        RegisterTextureFormEditingDialog(nullptr);
        // Strokes vary at random, so a fixed seed gives the same toolpath in every run. It is set
        // after the base fixture is up and before any test body can draw a number.
        utSeedRandom(11);
    }
    // The default 6 mm tool has a radius of 3, the figure that ends up in texture files and
    // decides how loaded lengths are scaled.
    static std::unique_ptr<uiTextureFormModel> Model(double toolDiameter = 6) {
        auto m = std::make_unique<uiTextureFormModel>();
        m->tool = uiDrillFormTestSupport::Cutter(toolDiameter, 3);
        return m;
    }
    static std::vector<mcToolpathMove> Moves(mcToolpath& tp) {
        mctest::RecordingConsumer r;
        // An expectation is used since a function returning a value cannot contain a fatal
        // assertion; after a failure the moves recorded so far are still returned.
        EXPECT_TRUE(tp.Output(&r, 0, nullptr, 0));
        return r.moves;
    }
    std::string File(const std::string& name) const { return folder.path + "/" + name; }
    static std::string Read(const std::string& path) {
        // Binary mode keeps the comparison exact to the byte. A file that cannot be opened reads
        // as an empty string.
        std::ifstream in(path, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

TEST_F(TextureFormTest, StrokesFillTheOffsetBoundaryAtTheirDepths) {
    TP_REQUIRE_PYTHON_MODULE("shapely");
    Add(Polygon({{10, 10}, {90, 10}, {90, 60}, {50, 90}, {10, 60}}));
    auto m = Model();
    m->record.BoundaryOffsetDistance = 3;
    m->record.StartDepth = 2;
    ASSERT_TRUE(m->CheckValues());  // the sliders' ratios
    mcToolpath* tp = m->CreateToolpath(true, false);
    ASSERT_NE(tp, nullptr) << testing::PrintToString(appShell.MessageTexts());
    EXPECT_EQ(tp->GetParameters().GetString("EditingDialog", ""), "TextureForm");
    EXPECT_FALSE(tp->GetParameters().ParameterExists("ToolpathType", UTP_STRING));
    EXPECT_NE(tp->GetSourceVectors(), nullptr);

    std::ostringstream points;
    double lowest = 0;
    int cutting = 0;
    for (const mcToolpathMove& mv : Moves(*tp)) {
        // Keeps feed moves at or below the start depth of 2 mm and skips the rest, so travel above
        // the texture may leave the boundary without failing the test.
        if (mv.Kind != mcOutputMoveKind::Feed || mv.Z > -2 + 1e-9) continue;
        points << mv.X << " " << mv.Y << "\n";
        lowest = std::min(lowest, mv.Z);
        ++cutting;
    }
    // Guards the oracle below: with no points on its input it would print 0 and the test would
    // pass without having checked a stroke.
    EXPECT_GT(cutting, 100);
    EXPECT_GE(lowest, -2 - 4 - 1e-9);  // start depth plus at most the Depth value
    // Gets one "x y" pair per line and prints how many lie outside the polygon shrunk by the 3 mm
    // offset. The extra thousandth keeps points exactly on the edge from being counted through
    // rounding.
    const tp::testing::ProcessResult oracle = tp::testing::RunPython(R"(
import sys
from shapely.geometry import Polygon, Point
inner = Polygon([(10,10),(90,10),(90,60),(50,90),(10,60)]).buffer(-3).buffer(1e-3)
print(sum(1 for line in sys.stdin if line.strip() and not inner.contains(Point(*map(float, line.split())))))
)", points.str());
    ASSERT_EQ(oracle.exitCode, 0) << oracle.out;
    EXPECT_EQ(std::stoi(oracle.out), 0);
}

TEST_F(TextureFormTest, WithoutAClosedVectorTheMaterialIsTexturedAndNothingElseChanges) {
    auto m = Model();
    m->record.Length.SetValue(20);
    m->record.Stepover.SetValue(10);
    ASSERT_TRUE(m->CheckValues());
    mcToolpath* tp = m->CreateToolpath(true, false);
    ASSERT_NE(tp, nullptr);
    // No vector was used, so none is recorded as source, in contrast to the toolpath made from a
    // closed outline.
    EXPECT_EQ(tp->GetSourceVectors(), nullptr);
    for (const mcToolpathMove& mv : Moves(*tp)) {
        EXPECT_GE(mv.X, -1e-9);
        EXPECT_LE(mv.X, 100 + 1e-9);
    }

    // An offset that leaves nothing: 820, no toolpath, no 285.
    m->record.BoundaryOffsetDistance = 80;
    appShell.ClearRecords();
    EXPECT_EQ(m->CreateToolpath(true, false), nullptr);
    // Comparing the whole list proves that 820 is the single message and no general failure is
    // added to it.
    EXPECT_EQ(appShell.MessageTexts(), std::vector<std::string>{rsGetString(820)});

    // Pattern mode with nothing selected: nothing, silently.
    m->record.SelectionIsPattern = true;
    appShell.ClearRecords();
    EXPECT_EQ(m->CreateToolpath(true, false), nullptr);
    EXPECT_TRUE(appShell.MessageTexts().empty());
    // The one toolpath is the one from the start of the test; neither failed attempt has
    // registered anything.
    EXPECT_EQ(GetToolpathManager().GetCount(), 1);

    // Unusable inputs are refused before anything runs.
    m->record.Stepover.SetValue(0);
    EXPECT_FALSE(m->CheckValues());
}

TEST_F(TextureFormTest, PatternModeCutsTheSelectedVectorsThemselves) {
    // An open line is no boundary and could not be filled, but pattern mode cuts along it just as
    // along the closed triangle.
    auto open = std::make_unique<vdContour>(0.001);
    open->AppendLine(gePoint2{10, 10}, gePoint2{60, 40});
    Add(std::move(open));
    Add(Polygon({{70, 70}, {90, 70}, {90, 90}}));
    auto m = Model();
    m->record.SelectionIsPattern = true;
    // Both ratios are 1, so the depth does not vary and the strokes must reach 3 mm. CheckValues
    // is not called here because it would set the ratios from the sliders again.
    m->record.Depth.Set(3, 1, 1);
    mcToolpath* tp = m->CreateToolpath(false, false);
    ASSERT_NE(tp, nullptr);
    double lowest = 0;
    for (const mcToolpathMove& mv : Moves(*tp)) lowest = std::min(lowest, mv.Z);
    EXPECT_NEAR(lowest, -3, 0.05);
}

TEST_F(TextureFormTest, TextureFilesAreTheSameTextInEveryLocaleAndScaleWithTheTool) {
    auto m = Model(6);  // radius 3
    m->record.Length.SetValue(12.5);
    m->record.Overlap.SetValue(0.35);
    m->record.Angle.SetValue(15);
    m->record.StepoverSlider = 70;
    const std::string comma = tp::testing::CommaLocale();
    // The comma locale covers the save alone. If the system has none, the text is still compared,
    // and the note further down says that the check was weaker.
    const bool commaSet = !comma.empty() && std::setlocale(LC_NUMERIC, comma.c_str());
    const bool saved = m->SaveTextureFile(File("a.vtexture"));
    // Reset before the assertion on purpose: a failed one leaves the test at once and would carry
    // the comma locale into the following tests.
    std::setlocale(LC_NUMERIC, "C");
    ASSERT_TRUE(saved);
    if (!commaSet) std::fprintf(stderr, "no comma locale: the golden text is checked in the C locale only\n");
    EXPECT_EQ(Read(File("a.vtexture")),
              "Corvane Vector Texture Definition\nVersion: 1\nType: 1\nUnits: 1\nToolRadius: 3.00000\n"
              "Length: 12.50000 50\nDepth: 4.00000 50\nStepover: 3.00000 70\nOverlap: 0.35000 50\n"
              "Angle: 15.00000 0\n");

    // The file was saved for a radius of 3 and this tool has 6, so lengths are multiplied by 6 / 3
    // = 2: 12.5 becomes 25, 4 becomes 8 and 3 becomes 6. Overlap, angle and the slider positions
    // are not lengths and stay as stored.
    auto bigger = Model(12);  // radius 6: lengths double
    ASSERT_TRUE(bigger->LoadTextureFile(File("a.vtexture")));
    EXPECT_DOUBLE_EQ(bigger->record.Length.GetValue(), 25);
    EXPECT_DOUBLE_EQ(bigger->record.Depth.GetValue(), 8);
    EXPECT_DOUBLE_EQ(bigger->record.Stepover.GetValue(), 6);
    EXPECT_DOUBLE_EQ(bigger->record.Overlap.GetValue(), 0.35);
    EXPECT_DOUBLE_EQ(bigger->record.Angle.GetValue(), 15);
    EXPECT_EQ(bigger->record.StepoverSlider, 70);
    EXPECT_EQ(bigger->lastTexturePath, File("a.vtexture"));
}

TEST_F(TextureFormTest, RefusedFilesShowWhyAndChangeNothing) {
    const std::string head = "Corvane Vector Texture Definition\nVersion: 1\nType: 1\nUnits: 1\n";
    const std::string values = "Length: 10.0 50\nDepth: 4.0 50\nStepover: 3.0 50\nOverlap: 0.3 50\nAngle: 0.0 0\n";
    const std::string incomplete = rsGetString(337);
    // The rows follow the order of reading: magic, version, units, radius, then the value lines,
    // with everything before the broken part kept good. The second row shows that the magic is
    // compared as a beginning, so more text on its line is accepted. 1e999 overflows to infinity,
    // while 1e300 is a finite number that is still refused. The binary row gives its length
    // because the text starts with a zero byte.
    const struct {
        const char* what;
        std::string text;
        std::string message;  // empty: read
    } cases[] = {
        {"good", head + "ToolRadius: 3\n" + values, ""},
        {"rubbish after the magic", "Corvane Vector Texture Definition!!\x01\xff\nVersion: 1\nType: 1\nUnits: 1\n"
                                    "ToolRadius: 3\n" + values, ""},
        {"empty", "", incomplete},
        {"wrong magic", "Corvane Vector Texture Definitio\n", "Not a Corvane texture file!"},
        {"version 2", "Corvane Vector Texture Definition\nVersion: 2\n", "unsupported Corvane texture file version!"},
        {"no version line", "Corvane Vector Texture Definition\n", incomplete},
        {"units 3", "Corvane Vector Texture Definition\nVersion: 1\nType: 1\nUnits: 3\n", "Invalid units specified in file"},
        {"radius 0", head + "ToolRadius: 0\n" + values, "Invalid radius in file"},
        {"radius nan", head + "ToolRadius: nan\n" + values, "Invalid radius in file"},
        {"radius inf", head + "ToolRadius: 1e999\n" + values, "Invalid radius in file"},
        {"a value nan", head + "ToolRadius: 3\nLength: nan 50\n", incomplete},
        {"a huge value", head + "ToolRadius: 3\nLength: 1e300 50\n", incomplete},
        {"a slider missing", head + "ToolRadius: 3\nLength: 10.0\n", incomplete},
        {"a slider past 100", head + "ToolRadius: 3\nLength: 10.0 500\n", incomplete},
        {"lines missing", head + "ToolRadius: 3\nLength: 10.0 50\n", incomplete},
        {"a line over 999 characters", head + "ToolRadius: 3" + std::string(1000, '0') + "\n" + values, incomplete},
        {"binary bytes", head + std::string("\x00\x01\x02\xfe\n", 5) + values, incomplete},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = File("case.vtexture");
        std::ofstream(path, std::ios::binary) << c.text;
        auto m = Model();
        // The value 7 differs from the 10 in the files, so a refused file that had already changed
        // the record would be noticed.
        m->record.Length.SetValue(7);
        appShell.ClearRecords();
        const bool read = m->LoadTextureFile(path);
        EXPECT_EQ(read, c.message.empty());
        if (c.message.empty()) {
            // The file's radius and the tool's are both 3, so the length arrives unscaled.
            EXPECT_DOUBLE_EQ(m->record.Length.GetValue(), 10);
            continue;
        }
        EXPECT_EQ(appShell.MessageTexts(), std::vector<std::string>{c.message});
        EXPECT_DOUBLE_EQ(m->record.Length.GetValue(), 7);
        // The path is remembered only after a successful load.
        EXPECT_TRUE(m->lastTexturePath.empty());
    }
    auto m = Model();
    appShell.ClearRecords();
    EXPECT_FALSE(m->LoadTextureFile(File("missing.vtexture")));
    EXPECT_EQ(appShell.MessageTexts(), std::vector<std::string>{rsGetString(151)});
}

TEST_F(TextureFormTest, AFailedWriteKeepsTheFileItWouldHaveReplaced) {
    const std::string path = File("kept.vtexture");
    // The old content is longer than the limit set below and unlike any texture text, so both a
    // shortened and a partly overwritten file would show.
    const std::string old(400, 'x');
    std::ofstream(path, std::ios::binary) << old;
    auto m = Model();
    // A file size limit below the texture's text makes its write fail.
    struct rlimit before {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    // Exceeding the file size limit raises SIGXFSZ, which ends the process by default. With the
    // signal ignored, the write returns an error instead, so this has to come before the limit is
    // lowered.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = before;
    // Only the soft limit changes; the hard one is kept so that the old value can be restored
    // without special rights.
    small.rlim_cur = 64;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool saved = m->SaveTextureFile(path);
    // The limit and the handler go back before any check, since a failing check writes output that
    // could itself run into the 64 bytes.
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(saved);
    EXPECT_EQ(appShell.MessageTexts(), std::vector<std::string>{rsGetString(336)});
    EXPECT_EQ(Read(path), old);

    // Unusable values are refused before any file is touched.
    m->record.Stepover.SetValue(0);
    // The earlier 336 is cleared so that the list can show 338 alone, the message for bad values
    // as opposed to a failed write.
    appShell.ClearRecords();
    EXPECT_FALSE(m->SaveTextureFile(File("never.vtexture")));
    EXPECT_EQ(appShell.MessageTexts(), std::vector<std::string>{rsGetString(338)});
}

TEST_F(TextureFormTest, LastUsedValuesAndOlderToolpathsComeBack) {
    auto m = Model();
    // The arguments are the value and its lowest and highest ratio. Overlap is stored under the
    // name Stepalong, so both spellings must be kept for saved settings to be found again.
    m->record.Overlap.Set(0.4, 0.6, 1);
    m->record.StartDepth = 1.5;
    m->record.DepthSlider = 80;
    m->SaveLastUsedValues();
    // The fallback of 0 differs from the expected numbers, so a key that was never written cannot
    // pass.
    EXPECT_DOUBLE_EQ(ProfileGetDouble("uiTextureForm", "Stepalong_Value", 0), 0.4);
    EXPECT_DOUBLE_EQ(ProfileGetDouble("uiTextureForm", "Stepalong_MinRatio", 0), 0.6);
    EXPECT_DOUBLE_EQ(ProfileGetDouble("uiTextureForm", "Length_MaxRatio", 0), 1.0);
    EXPECT_EQ(ProfileGetInt("uiTextureForm", "DepthSliderVal", 0), 80);
    uiTextureFormModel fresh;
    fresh.LoadLastUsedValues();
    EXPECT_DOUBLE_EQ(fresh.record.Overlap.GetValue(), 0.4);
    EXPECT_DOUBLE_EQ(fresh.record.StartDepth, 1.5);
    EXPECT_EQ(fresh.record.DepthSlider, 80);
    ASSERT_NE(fresh.tool, nullptr);  // from "Texture.default"

    // A toolpath from before the record had keys of its own.
    ASSERT_TRUE(m->CheckValues());
    mcToolpath* tp = m->CreateToolpath(false, false);
    ASSERT_NE(tp, nullptr);
    utParameterList& list = tp->GetParameters();
    // Starts from a real toolpath and strips all its parameters, leaving just the dialog name and
    // a few plain keys as an older toolpath has them. Here the value is called Stepalong but its
    // slider OverlapSliderVal.
    list.RemoveAll();
    list.SetString("EditingDialog", "TextureForm");
    list.SetDouble("Depth", 2.5);
    list.SetDouble("Stepalong", 0.45);
    list.SetInt("OverlapSliderVal", 20);
    uiTextureFormModel old;
    ASSERT_TRUE(old.LoadFromToolpath(*tp));
    EXPECT_DOUBLE_EQ(old.record.Depth.GetValue(), 2.5);
    EXPECT_DOUBLE_EQ(old.record.Overlap.GetValue(), 0.45);
    EXPECT_EQ(old.record.OverlapSlider, 20);
    // One stored length that is not a number is enough to refuse the toolpath, although the other
    // keys are the ones accepted a moment ago.
    list.SetDouble("Length", std::nan(""));
    EXPECT_FALSE(old.LoadFromToolpath(*tp));
}

TEST_F(TextureFormTest, SliderLabelsAndInputChecksFollowTheFormsRules) {
    EXPECT_EQ(TextureSliderLabel(1206, 50, 10, true), "5.2 mm");
    EXPECT_EQ(TextureSliderLabel(1207, 100, 4, true), "0.2 mm");
    // The label begins with a plus-minus sign in UTF-8. The literal is split because a hexadecimal
    // escape would otherwise take the digit 0 after it as part of itself. At slider 50 the spread
    // is a quarter of the value: 3 gives 0.75 mm, and 0.1 gives 0.025 in the inch form below.
    EXPECT_EQ(TextureSliderLabel(1209, 50, 3, true), "\xC2\xB1" "0.75 mm");
    EXPECT_EQ(TextureSliderLabel(1209, 50, 0.1, false), "\xC2\xB1" "0.025\"");
    // Here the slider position itself is shown as a percentage and the value of 30 does not enter
    // the text.
    EXPECT_EQ(TextureSliderLabel(1210, 37, 30, true), "37 %");
    EXPECT_TRUE(TextureInputsValid(10, 4, 3, 99));
    // The last argument may be 99 but not 99.5, so the limit lies between them. The next line
    // shows that a zero is refused even when the other inputs are good.
    EXPECT_FALSE(TextureInputsValid(10, 4, 3, 99.5));
    EXPECT_FALSE(TextureInputsValid(0, 4, 3, 30));
}

}  // namespace

}  // namespace unity_uiTextureFormModelTest
