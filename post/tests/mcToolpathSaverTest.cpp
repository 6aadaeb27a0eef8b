// The saver over the real toolpath manager and real toolpaths: which
// post-processor is chosen, what the output parameters hold, refused toolpaths,
// split and tiled output read back by LinuxCNC's interpreter, and the panel rules.
#include "mcToolpathSaver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <filesystem>
#include <functional>
#include <limits>
#include <regex>
#include <sstream>

#include <sys/resource.h>

#include "../../toolpaths/tests/mcToolpathTestSupport.h"
#include "luaCorvaneCadDoc.h"
#include "luaScriptEngine.h"
#include "mcCompositeToolpath.h"
#include "mcConfigPostProcessor.h"
#include "mcDicedPanel.h"
#include "mcToolpathManager.h"
#include "ppTestFolder.h"
#include "rsStringTable.h"
#include "tpTestSupport.h"
#include "utDataFolders.h"
#include "utParameterList.h"
#include "utProfile.h"
#include "tpTestRun.h"

namespace unity_mcToolpathSaverTest {

using namespace mctest;

namespace {

std::string Shipped(const char* file) { return ppTestFolder::Read(std::string(TP_DATA_DIR) + "/PostP/" + file); }

// The shipped G-code definition under another name, with `from` replaced by `to`.
std::string GcodeDefinition(const std::string& name, const std::string& from = "", const std::string& to = "") {
    std::string text = Shipped("RS274_mm.pp");
    text = std::regex_replace(text, std::regex("POST_NAME = \"[^\"]*\""), "POST_NAME = \"" + name + "\"");
    if (!from.empty()) {
        const std::size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos) text.replace(at, from.size(), to);
    }
    return text;
}

const char* kToolChangeBlock = "BEGIN TOOLCHANGE\n\"M5\"\n\"G0 [SAFEZ]\"\n\"(Tool [T]: [TOOLNAME])\"\n\"T[T] M6\"\n\"[S] M3\"\n";

// A square cut of side `size` at Z -1 from (x0, y0), `laps` times round.
Bytes SquareStream(const mcToolpath& tp, float x0, float y0, float size, int laps = 1) {
    const float z = -1.0f;
    return mcBuildMoveStream([&](auto& sink) {
        mcMovePoint cur = kHome;
        std::size_t at = WritePointMove(sink, mcMoveKind::Start, kHome, 0);
        const mcMovePoint p0{x0, y0, z, 0};
        at = tp.WriteMoveTo(sink, cur, p0, at);
        at += WritePointMove(sink, mcMoveKind::SectionStart, p0, at);
        const mcMovePoint corners[] = {{x0 + size, y0, z, 0}, {x0 + size, y0 + size, z, 0}, {x0, y0 + size, z, 0}, p0};
        mcMovePoint previous = p0;
        for (int lap = 0; lap < laps; ++lap)
            for (const mcMovePoint& c : corners) {
                at += WriteLineMove(sink, mcMoveKind::Feed, previous, c, at);
                previous = c;
            }
        cur = previous;
        at = tp.WriteRetractToSafeZ(sink, cur, at);
        at += WritePointMove(sink, mcMoveKind::SectionEnd, cur, at);
        return at + WritePointMove(sink, mcMoveKind::End, kHome, at);
    });
}

// Hands on the moves whose end lies in [minX, maxX); counts the cutting ones.
class PanelClip : public mcToolpathOutput {
public:
    PanelClip(double minX, double maxX, mcToolpathOutput* target) : minX_(minX), maxX_(maxX), target_(target) {}
    bool QueryCapability(int code) override { return target_ && target_->QueryCapability(code); }
    bool Begin(ToolpathOutputInfo*, mcToolpath*, utParameterList*) override { return true; }
    void NextToolpath(ToolpathOutputInfo*) override {}
    bool OutputMove(const mcToolpathMove& m, bool firstRapid) override {
        if (m.X < minX_ || m.X >= maxX_) return true;
        if (m.Kind >= 1 && m.Kind <= 4) ++cutting;
        return target_ ? target_->OutputMove(m, firstRapid) : true;
    }
    bool End() override { return true; }
    int cutting = 0;

private:
    double minX_, maxX_;
    mcToolpathOutput* target_;
};

struct Panel {
    std::string name;
    double minX, maxX;
};

// The real manager with a tiling layout of panels side by side in X.
class PanelSource : public mcManagerToolpathSource {
public:
    Tiling GetTiling() const override { return {!panels.empty(), enabled, static_cast<int>(panels.size())}; }
    void SetTilingEnabled(bool on) override { enabled = on; }
    std::string GetPanelName(int panel) const override { return panels.at(static_cast<std::size_t>(panel)).name; }
    bool PanelHasCuttingMoves(int panel, mcToolpath& tp) override {
        const Panel& p = panels.at(static_cast<std::size_t>(panel));
        PanelClip count(p.minX, p.maxX, nullptr);
        tp.Output(&count, 0, nullptr, 0);
        return count.cutting > 0;
    }
    bool OutputThroughPanel(int panel, mcToolpath& tp, mcToolpathOutput& consumer) override {
        if (onPanel) onPanel(panel);
        const Panel& p = panels.at(static_cast<std::size_t>(panel));
        PanelClip clip(p.minX, p.maxX, &consumer);
        return tp.Output(&clip, 0, nullptr, 0);
    }
    std::vector<Panel> panels;
    bool enabled = true;
    std::function<void(int panel)> onPanel;  // as a panel's file is being written
};

class TestSaver : public mcToolpathSaver {
public:
    using mcToolpathSaver::mcToolpathSaver;
    bool CanOutput() override { return true; }
    bool OutputVisibleToolpathsOnly() override { return visibleOnly; }
    std::string ChooseOutputFile(const mcSaveFileRequest& request) override {
        requests.push_back(request);
        return chosen;
    }
    bool OnUnsupportedPostProcessor(bool wrapsX, ToolpathOutputInfo& info) override {
        if (wrapDiameter <= 0) return mcToolpathSaver::OnUnsupportedPostProcessor(wrapsX, info);
        info.Reserved[0] = wrapDiameter;
        return true;
    }
    bool visibleOnly = true;
    double wrapDiameter = 0;  // 0: the base's refusal
    std::string chosen;
    std::vector<mcSaveFileRequest> requests;
};

class SaverTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetToolpathManager();
        ResetSaverShared();
        GetPostProcessorParameters().RemoveAll();
        std::filesystem::create_directory(defs);
        std::filesystem::create_directory(out);
    }
    void TearDown() override {
        mcConfigPostProcessor::Clock() = [] { return std::time(nullptr); };
        ResetToolpathManager();
        ResetSaverShared();
        GetPostProcessorParameters().RemoveAll();
    }
    mcToolpath* Add(const std::string& name, int toolNumber, float x0, double homeA = 0, int laps = 1) {
        std::unique_ptr<mcTool> tool = EndMill();
        tool->Data.ToolNumber = toolNumber;
        tool->Data.SetName(("Mill " + std::to_string(toolNumber)).c_str());
        mcToolpathPosData pos;
        pos.HomeA = homeA;
        auto tp = std::make_unique<mcToolpath>(name, std::move(tool), pos, nullptr);
        tp->SetMoveData(SquareStream(*tp, x0, 10, 20, laps));
        mcToolpath* raw = tp.get();
        EXPECT_TRUE(GetToolpathManager().AppendToolpath(std::move(tp)));
        return raw;
    }
    void Define(const std::string& file, const std::string& text) { folder.Write("defs/" + file, text); }
    std::unique_ptr<TestSaver> Saver(const std::vector<std::string>* filter = nullptr) {
        auto saver = std::make_unique<TestSaver>(source, false, nullptr, nullptr, filter, &extra, true, &scanner);
        saver->chosen = out + "/job.ngc";
        saver->OnInitDialog();
        return saver;
    }
    std::vector<std::string> Texts() const {
        std::vector<std::string> texts;
        for (const auto& m : job.shell.Messages()) texts.push_back(m.text);
        return texts;
    }
    utParameterList& Params() { return GetPostProcessorParameters(); }
    // A G-code definition and three panels 50 wide side by side in X with a
    // square inside each.
    void ThreePanelsOfOneSquareEach(const std::array<const char*, 3>& names) {
        Define("a.pp", GcodeDefinition("G-code", "UNITS = MM\n", "UNITS = MM\n"));
        scanner.Start();
        for (int i = 0; i < 3; ++i) {
            source.panels.push_back({names[static_cast<std::size_t>(i)], 50.0 * i, 50.0 * (i + 1)});
            Add(std::string(1, static_cast<char>('a' + i)), 1, static_cast<float>(10 + 50 * i));
        }
    }
    // The names in the output folder, sorted.
    std::vector<std::string> OutFiles() const {
        std::vector<std::string> files;
        for (const auto& e : std::filesystem::directory_iterator(out)) files.push_back(e.path().filename().string());
        std::sort(files.begin(), files.end());
        return files;
    }

    mcTestJob job;
    ppTestFolder folder;
    const std::string defs = folder.path + "/defs";
    const std::string out = folder.path + "/out";
    mcPostProcessorScanner scanner{[this] { return defs; }};
    PanelSource source;
    utParameterList extra;
};

TEST_F(SaverTest, ListChoiceFromProfileNameThenIndex) {
    Define("a.pp", GcodeDefinition("Alpha"));
    Define("b.pp", GcodeDefinition("Beta"));
    Define("c.pp", GcodeDefinition("Gamma"));
    scanner.Start();
    struct Case {
        const char* name;
        int index;
        const char* profileName;  // null: not stored
        int selected;
    } cases[] = {
        {"index alone", 1, nullptr, 1},
        {"name wins, ignoring case", 0, "gAMMA", 2},
        {"unknown name keeps the index", 1, "Nothing", 1},
        {"index beyond the list", 7, nullptr, 0},
        {"negative index", -3, nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        utRecordingShell shell;
        utScopedAppShell installed(shell);
        ResetSaverShared();
        ProfileWriteInt(kSaverSection, "DefaultPP_Index", c.index);
        if (c.profileName) ProfileWriteString(kSaverSection, "DefaultPP_Name", c.profileName);
        auto saver = Saver();
        EXPECT_EQ(GetSaverShared().selected, c.selected);
        EXPECT_EQ(saver->ComboSelection(), c.selected);
        EXPECT_TRUE(shell.Messages().empty());
    }
}

TEST_F(SaverTest, EmptyFolderShows790AndOutputDoesNothing) {
    scanner.Start();
    Add("a", 1, 10);
    auto saver = Saver();
    EXPECT_TRUE(saver->ComboRows().empty());
    EXPECT_EQ(Texts(), (std::vector<std::string>{rsFormatString(790, GetPostProcessorFolder())}));
    EXPECT_FALSE(saver->OnOutput());
    EXPECT_TRUE(saver->requests.empty());
}

TEST_F(SaverTest, TitleFilterRowsMapToListIndices) {
    Define("RS274_one.pp", GcodeDefinition("A first"));
    Define("grbl.pp", GcodeDefinition("B second"));
    Define("rs274_two.pp", GcodeDefinition("C third"));
    scanner.Start();
    ProfileWriteInt(kSaverSection, "DefaultPP_Index", 1);  // filtered out
    const std::vector<std::string> filter = {"RS", "274"};
    auto saver = Saver(&filter);
    EXPECT_EQ(saver->ComboRows(), (std::vector<int>{0, 2}));
    EXPECT_EQ(saver->ComboSelection(), 0);
    EXPECT_EQ(GetSaverShared().selected, 0);  // what is shown is what is used
    saver->OnComboSelectionChanged(1);
    EXPECT_EQ(saver->GetSelectedPostProcessor()->Name, "C third");
}

TEST_F(SaverTest, DefaultFileNameReplacesEveryReservedCharacter) {
    EXPECT_EQ(DefaultOutputFileName("Pocket: 1?"), "Pocket_ 1_");
    EXPECT_EQ(DefaultOutputFileName(":\"\\/'<>?*|^ok"), "___________ok");
    EXPECT_EQ(PanelOutputPath("/x/job.tap", "A"), "/x/A_job.tap");
    EXPECT_EQ(PanelOutputPath("/x/job.tap", "../../etc/B"), "/x/.._.._etc_B_job.tap");
    EXPECT_EQ(PanelOutputPath("/x/job", "C\\D"), "/x/C_D_job");

    Define("a.pp", GcodeDefinition("G-code"));
    scanner.Start();
    Add("Profile: outer?", 1, 10);
    auto saver = Saver();
    saver->chosen.clear();  // the dialog is cancelled
    EXPECT_FALSE(saver->OnOutput());
    ASSERT_EQ(saver->requests.size(), 1u);
    EXPECT_EQ(saver->requests[0].defaultName, "Profile_ outer_");
    EXPECT_EQ(saver->requests[0].filter, "G-code|*.ngc||");
    EXPECT_EQ(saver->requests[0].defaultExtension, "ngc");
}

TEST_F(SaverTest, OutputFillsParametersAndLinuxCncReadsTheFile) {
    Define("a.pp", GcodeDefinition("G-code"));
    scanner.Start();
    Add("first", 1, 10);
    Add("second", 1, 40);
    Add("third", 2, 70);
    source.documentPath = [] { return std::string("/home/u/jobs/Sign board.ktp"); };
    extra.SetString("_fromForm", "kept");
    auto saver = Saver();
    ASSERT_TRUE(saver->OnOutput()) << ::testing::PrintToString(Texts());
    EXPECT_EQ(Params().GetString("ppToolsUsed", ""), "1 = Mill 1\r\n2 = Mill 2\r\n");
    EXPECT_EQ(Params().GetString("ppToolpathsOutput", ""), "first\r\nsecond\r\nthird\r\n");
    EXPECT_EQ(Params().GetString("ppPostProcessor", ""), "G-code");
    EXPECT_EQ(Params().GetString("FileName", ""), "Sign board");
    EXPECT_EQ(Params().GetString("FilePath", ""), "/home/u/jobs/Sign board.ktp");
    EXPECT_EQ(Params().GetString("_fromForm", ""), "kept");
    EXPECT_EQ(Params().GetString("ppFirstFileOutput", ""), "job.ngc");
    EXPECT_EQ(ProfileGetString(kSaverSection, "DefaultPP_Name", ""), "G-code");
    EXPECT_EQ(ProfileGetInt(kSaverSection, "DefaultPP_Index", -1), 0);
    EXPECT_TRUE(ProfileGetBool(kSaverSection, "OutputVisibleToolpaths", false));
    EXPECT_TRUE(job.shell.Messages().empty()) << job.shell.Messages().at(0).text;
    if (tp::testing::HasGcodeInterpreter()) {
        const tp::testing::ProcessResult run = tp::testing::RunGcodeInterpreter(saver->chosen);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_NE(run.out.find("CHANGE_TOOL(2)"), std::string::npos) << run.out;
    }

    // Hidden toolpaths are left out; only the current one unless visible ones are asked for.
    GetToolpathManager().SetToolpathVisible(1, false, false);
    ASSERT_TRUE(saver->OnOutput());
    EXPECT_EQ(Params().GetString("ppToolpathsOutput", ""), "first\r\nthird\r\n");
    saver->visibleOnly = false;
    ASSERT_TRUE(saver->OnOutput());
    EXPECT_EQ(Params().GetString("ppToolpathsOutput", ""), "third\r\n");
}

// A toolpath the definition cannot start stops the output with 535 and keeps
// no file: the old output went on with the wrong tool or angle.
TEST_F(SaverTest, RefusedNextToolpathStopsWith535) {
    struct Case {
        const char* name;
        std::string definition;
        int secondTool;
        double secondA;
        const char* message;  // shown before 535
    } cases[] = {
        {"second tool, no TOOLCHANGE", GcodeDefinition("G-code", kToolChangeBlock, ""), 2, 0, nullptr},
        {"new A angle, no ROTARY_A_INDEX", GcodeDefinition("G-code"), 1, 90,
         "ERROR: Attempt to output indexed file through non-indexed PP"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        job.shell.ClearRecords();
        ResetToolpathManager();
        ResetSaverShared();
        Define("a.pp", c.definition);
        scanner.Start();
        Add("first", 1, 10);
        Add("second", c.secondTool, 40, c.secondA);
        auto saver = Saver();
        EXPECT_FALSE(saver->OnOutput());
        std::vector<std::string> expected;
        if (c.message) expected.push_back(c.message);
        expected.push_back(rsFormatString(535, saver->chosen));
        EXPECT_EQ(Texts(), expected);
        EXPECT_FALSE(std::filesystem::exists(saver->chosen));
    }
}

// The shipped G-code definition printed a feed to Z = NaN or Z = -1e31 as
// "G1 X20 Y10 Z0.0000" and a lead of 1e30 as a rapid to X0, and the save said it
// had worked. Now the save stops, names the toolpath and the number, writes no
// file and keeps the one that was there.
TEST_F(SaverTest, ANumberNoMachineCanTakeStopsTheSaveAndNamesTheToolpath) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        mcMovePoint feedEnd;  // the cut's second corner; (40, 10, -1) when fit
        float leadX;          // a rapid to this X before the cut when not 0
        double feedRate;
        bool tiled;           // through two panels, which the walk cannot tell why it stopped
        const char* why;
    } cases[] = {
        {"feed to Z NaN", {40, 10, nan, 0}, 0, 1000, false, "feed record: end Z is not a finite number"},
        {"feed to Z -1e31", {40, 10, -1e31f, 0}, 0, 1000, false, "feed record: end Z is out of range"},
        {"lead of 1e30", {40, 10, -1, 0}, 1e30f, 1000, false, "rapid record: end X is out of range"},
        {"feed to Z NaN, tiled", {40, 10, nan, 0}, 0, 1000, true, "feed record: end Z is not a finite number"},
    };
    const auto addCut = [](float leadX, mcMovePoint feedEnd, double feedRate) {
        std::unique_ptr<mcTool> tool = EndMill();
        tool->Data.ToolNumber = 1;
        tool->Data.FeedRate = feedRate;
        auto tp = std::make_unique<mcToolpath>("Outer cut", std::move(tool), mcToolpathPosData{}, nullptr);
        tp->SetMoveData(mcBuildMoveStream([&](auto& sink) {
            mcMovePoint cur = kHome;
            std::size_t at = WritePointMove(sink, mcMoveKind::Start, kHome, 0);
            if (leadX != 0) at = tp->WriteMoveTo(sink, cur, {leadX, 10, 6, 0}, at);
            const mcMovePoint p0{20, 10, -1, 0};
            at = tp->WriteMoveTo(sink, cur, p0, at);
            at += WritePointMove(sink, mcMoveKind::SectionStart, p0, at);
            at += WriteLineMove(sink, mcMoveKind::Feed, p0, feedEnd, at);
            cur = feedEnd;
            at = tp->WriteRetractToSafeZ(sink, cur, at);
            at += WritePointMove(sink, mcMoveKind::SectionEnd, cur, at);
            return at + WritePointMove(sink, mcMoveKind::End, kHome, at);
        }));
        ASSERT_TRUE(GetToolpathManager().AppendToolpath(std::move(tp)));
    };
    Define("a.pp", GcodeDefinition("G-code"));
    scanner.Start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        job.shell.ClearRecords();
        ResetToolpathManager();
        Add("fit", 1, 10);
        addCut(c.leadX, c.feedEnd, c.feedRate);
        folder.Write("out/job.ngc", "previous");
        source.panels.clear();
        if (c.tiled) source.panels = {{"A", 0, 30}, {"B", 30, 100}};
        auto saver = Saver();
        EXPECT_FALSE(saver->OnOutput());
        EXPECT_EQ(Texts(), (std::vector<std::string>{
                               std::string("ERROR: the toolpath \"Outer cut\" cannot be written to a machine file: ") + c.why,
                               rsFormatString(535, saver->chosen)}));
        EXPECT_EQ(ppTestFolder::Read(saver->chosen), "previous");
        std::vector<std::string> left;
        for (const auto& e : std::filesystem::directory_iterator(out)) left.push_back(e.path().filename().string());
        EXPECT_EQ(left, std::vector<std::string>{"job.ngc"});
    }

    // A lead to the edge of the range is written as it is, and LinuxCNC reads it so.
    job.shell.ClearRecords();
    ResetToolpathManager();
    source.panels.clear();
    addCut(999999, {40, 10, -1, 0}, 1000);
    auto saver = Saver();
    ASSERT_TRUE(saver->OnOutput()) << ::testing::PrintToString(Texts());
    EXPECT_NE(ppTestFolder::Read(saver->chosen).find("G0 X999999.0000 Y10.0000 Z6.0000"), std::string::npos);
    if (!tp::testing::HasGcodeInterpreter()) TP_SKIP_MISSING() << "oracle missing: rs274 (package linuxcnc-uspace)";
    const tp::testing::ProcessResult run = tp::testing::RunGcodeInterpreter(saver->chosen);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(std::regex_search(run.out, std::regex("STRAIGHT_TRAVERSE\\(999999\\.0+, 10\\.0+, 6\\.0+"))) << run.out;
}

// A tool without feeds was written as "T0 M6", "S0 M3" and "G1 ... Z-1.0000" with
// no F word, and the save said it had worked; LinuxCNC refuses such a file. Now
// the save stops before any file is begun and names the toolpath, also when the
// tool is a member's of a composite toolpath.
TEST_F(SaverTest, AToolThatCannotCutStopsTheSaveAndNamesTheToolpath) {
    Define("a.pp", GcodeDefinition("G-code"));
    scanner.Start();
    const struct {
        const char* name;
        void (*spoil)(mcToolData&);
        unsigned reason;
        bool member;  // the spoiled tool cuts inside a composite toolpath
    } cases[] = {
        {"feed rate 0", [](mcToolData& d) { d.FeedRate = 0; }, mcToolData::kTextBadFeedRate, false},
        {"plunge rate -1", [](mcToolData& d) { d.PlungeRate = -1; }, mcToolData::kTextBadPlungeRate, false},
        {"spindle speed 0", [](mcToolData& d) { d.SpindleSpeed = 0; }, mcToolData::kTextBadSpindleSpeed, false},
        // Caught here before the definition's own check of the number it prints.
        {"feed rate NaN", [](mcToolData& d) { d.FeedRate = std::numeric_limits<double>::quiet_NaN(); },
         mcToolData::kTextBadFeedRate, false},
        {"a member's feed rate 0", [](mcToolData& d) { d.FeedRate = 0; }, mcToolData::kTextBadFeedRate, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        job.shell.ClearRecords();
        ResetToolpathManager();
        Add("fine", 1, 10);
        mcToolpath* spoiled = Add("Engrave", 2, 40);
        if (c.member) {
            auto composite = std::make_unique<mcCompositeToolpath>("Both", EndMill(), mcToolpathPosData{}, nullptr);
            for (int i = 0; i < 2; ++i)
                ASSERT_TRUE(composite->AddToolpath(mcToolpathManager::CloneToolpath(GetToolpathManager().GetToolpath(i))));
            spoiled = composite->GetChild(1);
            ResetToolpathManager();
            ASSERT_TRUE(GetToolpathManager().AppendToolpath(std::move(composite)));
        }
        c.spoil(spoiled->GetTool()->Data);
        folder.Write("out/job.ngc", "previous");
        auto saver = Saver();
        EXPECT_FALSE(saver->OnOutput());
        const std::string named = c.member ? "Both" : "Engrave";
        EXPECT_EQ(Texts(), (std::vector<std::string>{
                               "ERROR: the toolpath \"" + named + "\" cannot be written to a machine file: " +
                                   rsGetString(mcToolData::kTextProblemsHeading) + "\n" + rsGetString(c.reason) + "\n",
                               rsFormatString(535, saver->chosen)}));
        EXPECT_EQ(ppTestFolder::Read(saver->chosen), "previous");
    }
}

// The saver reopens the chosen definition; one replaced after the scan is held
// to the scanner's limits too, with the same message and no output file.
TEST_F(SaverTest, DefinitionReplacedAfterTheScanIsReadWithinTheSameLimits) {
    struct Case {
        const char* name;
        std::string bytes;
        const char* why;
    } cases[] = {
        {"one huge line", std::string(kMaxDefinitionBytes + 1, 'x'), "is larger than 1 MB and is not read."},
        {"binary", GcodeDefinition("G-code") + std::string(1, '\0'), "is not a text file."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        job.shell.ClearRecords();
        ResetToolpathManager();
        ResetSaverShared();
        Define("a.pp", GcodeDefinition("G-code"));
        scanner.Start();
        Add("first", 1, 10);
        auto saver = Saver();
        Define("a.pp", c.bytes);
        EXPECT_FALSE(saver->OnOutput());
        const std::vector<std::string> texts = Texts();
        ASSERT_FALSE(texts.empty());
        EXPECT_NE(texts[0].find(c.why), std::string::npos) << texts[0];
        EXPECT_FALSE(std::filesystem::exists(saver->chosen));
    }
}

// A definition whose script doubled a group by its clones met no cap during
// Save Toolpaths: 4 GB, then an abort that lost the open document. Under a cap
// of 16 MB it ends with the cap's message (not stopped by the time limit), the
// save fails and says so, and the program saves again with a sound definition.
TEST_F(SaverTest, ADefinitionsScriptThatBuildsContoursPastItsMemoryCapEndsWithTheCapsMessage) {
    ProfileWriteInt(kScriptSettingsSection, kDefinitionMemoryLimitEntry, 16);
    const char* script =
        "SCRIPT\nfunction main(f) return true end\n"
        "local g = ContourGroup(true)\n"
        "g:AddTail(CreateCircle(0, 0, 10, 0.01, 0):CreatePolygonizedCopy(0.01, 0.01))\n"
        "for i = 1, 40 do g:AppendGroup(g:Clone()) end\n"
        "ENDSCRIPT\n";
    Define("a.pp", GcodeDefinition("G-code", "UNITS = MM\n", std::string("UNITS = MM\n") + script));
    scanner.Start();
    Add("first", 1, 10);
    auto saver = Saver();
    EXPECT_FALSE(saver->OnOutput());
    const std::vector<std::string> texts = Texts();
    const std::string capText = DefinitionMemoryLimitText(std::size_t(16) << 20);
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(),
                            [&](const std::string& t) { return t.find(capText) != std::string::npos; }))
        << ::testing::PrintToString(texts);
    ProfileWriteInt(kScriptSettingsSection, kDefinitionMemoryLimitEntry, kDefaultDefinitionMemoryLimitMB);

    job.shell.ClearRecords();
    Define("a.pp", GcodeDefinition("G-code"));
    ResetSaverShared();
    scanner.Start();
    auto again = Saver();
    EXPECT_TRUE(again->OnOutput()) << ::testing::PrintToString(Texts());
    EXPECT_TRUE(std::filesystem::exists(again->chosen));
}

TEST_F(SaverTest, SplitOutputShows719AndRenamedFirstFile720) {
    Add("first", 1, 10, 0, 200);  // 800 feeds: more than one file of 600 lines
    struct Case {
        const char* name;
        const char* tape;
        unsigned id;
    } cases[] = {
        {"split into several files", "TAPE_SPLITTING = 600 0 \"%s-%d.ngc\" 1 NO\n", 719},
        {"one file, renamed", "TAPE_SPLITTING = 100000 0 \"%s-%d.ngc\" 1 YES\n", 720},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        job.shell.ClearRecords();
        ResetSaverShared();
        Define("a.pp", GcodeDefinition("G-code", "UNITS = MM\n", std::string("UNITS = MM\n") + c.tape));
        scanner.Start();
        auto saver = Saver();
        ASSERT_TRUE(saver->OnOutput()) << ::testing::PrintToString(Texts());
        const std::string first = Params().GetString("ppFirstFileOutput", "");
        const int files = Params().GetInt("ppNumFilesOutput", 0);
        const std::string expected = c.id == 719 ? rsFormatString(719, files, first, Params().GetString("ppLastFileOutput", ""))
                                                 : rsFormatString(720, first);
        if (c.id == 719) {
            EXPECT_GE(files, 2);
        } else {
            EXPECT_EQ(first, "job-1.ngc");
        }
        EXPECT_EQ(Texts(), (std::vector<std::string>{expected}));
    }
}

// Tiles A and B, and a panel whose name tries to leave the folder: one file each,
// each read by LinuxCNC's interpreter with every feed inside its panel; the
// after-output script reads each file's name through CadDocument.
TEST_F(SaverTest, TiledOutputWritesOneFilePerPanelInTheChosenFolder) {
    folder.Write("defs/after.lua",
                 "function main(folder)\n"
                 "  local p = CadDocument().PostProcessorParameters\n"
                 "  p:SetString('seen', p:GetString('seen', '') .. p:GetString('ppFirstFileOutput', '') .. ';')\n"
                 "  return true\n"
                 "end\n");
    Define("a.pp", GcodeDefinition("G-code", "UNITS = MM\n", "UNITS = MM\nRUN_SCRIPT_AFTER = \"after.lua\"\n"));
    scanner.Start();
    job.shell.confirmOutsideCode = true;
    source.panels = {{"A", 0, 50}, {"B", 50, 100}, {"../up", 100, 200}, {"empty", 200, 300}};
    Add("a1", 1, 10);   // x 10..30
    Add("b1", 1, 60);   // x 60..80
    Add("up", 1, 110);  // x 110..130
    Add("a2", 2, 20);   // x 20..40, a second tool in A
    auto saver = Saver();
    ASSERT_TRUE(saver->OnOutput()) << ::testing::PrintToString(Texts());
    EXPECT_EQ(Params().GetString("seen", ""), "A_job.ngc;B_job.ngc;.._up_job.ngc;");
    std::vector<std::string> written;
    for (const auto& e : std::filesystem::directory_iterator(out)) written.push_back(e.path().filename().string());
    std::sort(written.begin(), written.end());
    EXPECT_EQ(written, (std::vector<std::string>{".._up_job.ngc", "A_job.ngc", "B_job.ngc"}));
    EXPECT_FALSE(std::filesystem::exists(folder.path + "/up_job.ngc"));

    if (!tp::testing::HasGcodeInterpreter()) TP_SKIP_MISSING() << "oracle missing: rs274 (package linuxcnc-uspace)";
    for (const Panel& p : source.panels) {
        if (p.name == "empty") continue;
        SCOPED_TRACE(p.name);
        const tp::testing::ProcessResult run = tp::testing::RunGcodeInterpreter(PanelOutputPath(out + "/job.ngc", p.name));
        EXPECT_EQ(run.exitCode, 0);
        std::istringstream lines(run.out);
        int feeds = 0;
        std::regex feed("STRAIGHT_FEED\\(([-0-9.]+),");
        for (std::string line; std::getline(lines, line);) {
            std::smatch m;
            if (!std::regex_search(line, m, feed)) continue;
            ++feeds;
            const double x = std::stod(m[1]);
            EXPECT_GE(x, p.minX);
            EXPECT_LT(x, p.maxX);
        }
        EXPECT_GE(feeds, 4);
    }
}

// A tiled save that stops part way, on a disk too small for the second panel
// (the process's file size limit stands in for it) or at Cancel, leaves the
// earlier set of panel files as it was and no temporary beside it; the failure
// names the panel file, not the chosen name that tiling never writes.
TEST_F(SaverTest, ATiledSaveStoppedPartWayKeepsTheEarlierSet) {
    Define("a.pp", GcodeDefinition("G-code", "UNITS = MM\n", "UNITS = MM\n"));
    scanner.Start();
    source.panels = {{"A", 0, 50}, {"B", 50, 100}};
    Add("a1", 1, 10);
    Add("b1", 1, 60, 0, 200);  // many laps: B's file is far larger than A's
    const std::string a = PanelOutputPath(out + "/job.ngc", "A"), b = PanelOutputPath(out + "/job.ngc", "B");
    ASSERT_TRUE(Saver()->OnOutput()) << ::testing::PrintToString(Texts());
    const auto sizeA = std::filesystem::file_size(a), sizeB = std::filesystem::file_size(b);
    ASSERT_LT(2 * sizeA, sizeB);
    enum class Stop { FullDisk, Cancel };
    for (Stop stop : {Stop::FullDisk, Stop::Cancel}) {
        SCOPED_TRACE(stop == Stop::FullDisk ? "full disk" : "cancel");
        folder.Write("out/A_job.ngc", "earlier A\n");
        folder.Write("out/B_job.ngc", "earlier B\n");
        job.shell.ClearRecords();
        auto saver = Saver();
        bool ok = true;
        if (stop == Stop::FullDisk) {
            rlimit before{};
            ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
            rlimit small = before;
            small.rlim_cur = (sizeA + sizeB) / 2;
            auto* oldHandler = std::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails instead
            ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
            ok = saver->OnOutput();
            ::setrlimit(RLIMIT_FSIZE, &before);
            std::signal(SIGXFSZ, oldHandler);
            ASSERT_EQ(Texts().size(), 1u);
            EXPECT_NE(Texts()[0].find(b), std::string::npos) << Texts()[0];
            EXPECT_EQ(Texts()[0].find(out + "/job.ngc"), std::string::npos) << Texts()[0];
        } else {
            job.shell.cancelAfterPumps = 2;  // Cancel pressed once the first panel is written
            ok = saver->OnOutput();
            job.shell.cancelAfterPumps = -1;
            EXPECT_TRUE(Texts().empty()) << "a Cancel is no failure: " << ::testing::PrintToString(Texts());
        }
        EXPECT_FALSE(ok);
        EXPECT_TRUE(folder.Read(a) == "earlier A\n") << "panel A was replaced";
        EXPECT_TRUE(folder.Read(b) == "earlier B\n") << "panel B was replaced";
        int files = 0;
        for (const auto& e : std::filesystem::directory_iterator(out)) ++files, (void)e;
        EXPECT_EQ(files, 2) << "no temporary left behind";
    }
}

// A second tiled save into the same folder with larger panels and one panel
// left with nothing to cut: the first save's last panel file and the empty
// panel's earlier file go, and the message names them; files of other base
// names, or that only look like panel files, stay.
TEST_F(SaverTest, ATiledSaveLeavesNoPanelFileOfAnEarlierSave) {
    ThreePanelsOfOneSquareEach({"T1", "T2", "T3"});
    ASSERT_TRUE(Saver()->OnOutput()) << ::testing::PrintToString(Texts());
    for (const char* keep : {"T3_other.ngc", "T3x_job.ngc", "notes_job.ngc", "T_job.ngc", "empty_job.ngc.bak"})
        folder.Write(std::string("out/") + keep, "keep\n");
    folder.Write("out/empty_job.ngc", "earlier empty panel\n");
    source.panels = {{"T1", 0, 100}, {"T2", 100, 200}, {"empty", 200, 300}};
    job.shell.ClearRecords();
    ASSERT_TRUE(Saver()->OnOutput()) << ::testing::PrintToString(Texts());
    const std::vector<std::string> files = OutFiles();
    EXPECT_EQ(files, (std::vector<std::string>{"T1_job.ngc", "T2_job.ngc", "T3_other.ngc", "T3x_job.ngc", "T_job.ngc",
                                               "empty_job.ngc.bak", "notes_job.ngc"}));
    ASSERT_EQ(Texts().size(), 1u);
    EXPECT_NE(Texts()[0].find("T3_job.ngc"), std::string::npos) << Texts()[0];
    EXPECT_NE(Texts()[0].find("empty_job.ngc"), std::string::npos) << Texts()[0];
}

// A panel file that cannot be put in place when the set is committed (a folder
// took its name while the panels were written), first, in the middle or last:
// the panels already renamed get their earlier files back, the rest keep
// theirs, and the failure names the panel.
TEST_F(SaverTest, ATiledSaveWhoseRenameFailsPartWayKeepsTheEarlierSetWhole) {
    ThreePanelsOfOneSquareEach({"A", "B", "C"});
    const char* names[] = {"A", "B", "C"};
    for (int blocked = 0; blocked < 3; ++blocked) {
        SCOPED_TRACE(names[blocked]);
        const std::string target = PanelOutputPath(out + "/job.ngc", names[blocked]);
        std::filesystem::remove_all(target);
        for (const char* name : names) folder.Write("out/" + std::string(name) + "_job.ngc", "earlier\n");
        // While the last panel is written, every panel's file has been begun.
        source.onPanel = [&](int panel) {
            if (panel != 2 || std::filesystem::is_directory(target)) return;
            std::filesystem::remove(target);
            std::filesystem::create_directory(target);
            folder.Write("out/" + std::string(names[blocked]) + "_job.ngc/inside", "x");  // cannot be replaced
        };
        job.shell.ClearRecords();
        EXPECT_FALSE(Saver()->OnOutput());
        ASSERT_EQ(Texts().size(), 1u);
        EXPECT_NE(Texts()[0].find(target), std::string::npos) << Texts()[0];
        for (int other = 0; other < 3; ++other) {
            if (other == blocked) continue;
            SCOPED_TRACE(names[other]);
            EXPECT_EQ(folder.Read(PanelOutputPath(out + "/job.ngc", names[other])), "earlier\n");
        }
        EXPECT_EQ(OutFiles(), (std::vector<std::string>{"A_job.ngc", "B_job.ngc", "C_job.ngc"}))
            << "no temporary left behind";
        std::filesystem::remove_all(target);
    }
}

// The program's own source over the toolpath list's layout: two panels with an
// overlap, a square on each and one across the split. Each file, moved back by
// its panel's offset, stays inside the panel's clip rectangle.
TEST_F(SaverTest, TheListsTilingLayoutWritesEachPanelInsideItsClipRectangle) {
    folder.Write("defs/RS274_mm.pp", Shipped("RS274_mm.pp"));
    scanner.Start();
    ASSERT_TRUE(job.Block().Setup(true, 100, 50, 20, mcMBXYOrigin::BLC, gePoint2(-5, -3), mcMBZOrigin::Z_TOP));
    Add("left", 1, 0);      // x 0..20
    Add("across", 2, 30);   // x 30..50, over the split at 45
    Add("right", 1, 60);    // x 60..80
    mcDicedBorders borders;
    borders.OverlapX = 2;
    borders.OverlapXOn = true;
    mcDicedPanelManager* layout = GetToolpathManager().GetDicedPanelManager(true);
    ASSERT_TRUE(layout->SetupTiling(50, 50, 0, borders));
    mcManagerToolpathSource real;
    TestSaver saver(real, false, nullptr, nullptr, nullptr, &extra, true, &scanner);
    saver.chosen = out + "/job.ngc";
    saver.OnInitDialog();
    EXPECT_TRUE(saver.View().tiling.checked);
    EXPECT_TRUE(layout->IsEnabled());
    ASSERT_TRUE(saver.OnOutput()) << ::testing::PrintToString(Texts());
    std::vector<std::string> written;
    for (const auto& e : std::filesystem::directory_iterator(out)) written.push_back(e.path().filename().string());
    std::sort(written.begin(), written.end());
    ASSERT_EQ(written, (std::vector<std::string>{"T1_job.ngc", "T2_job.ngc"}));

    if (tp::testing::HasGcodeInterpreter()) {
        for (int i = 0; i < 2; ++i) {
            const mcDicedPanel& panel = *layout->GetPanel(i);
            SCOPED_TRACE(panel.Name);
            const tp::testing::ProcessResult run =
                tp::testing::RunGcodeInterpreter(PanelOutputPath(out + "/job.ngc", panel.Name));
            ASSERT_EQ(run.exitCode, 0);
            std::istringstream lines(run.out);
            std::regex move("(STRAIGHT_FEED|STRAIGHT_TRAVERSE)\\(([-0-9.]+), ([-0-9.]+),");
            int feeds = 0;
            bool first = true;
            for (std::string line; std::getline(lines, line);) {
                std::smatch m;
                if (!std::regex_search(line, m, move)) continue;
                if (m[1] == "STRAIGHT_FEED") ++feeds;
                // The first traverse goes to the toolpath's home, which no panel moves.
                if (std::exchange(first, false)) continue;
                const gePoint2 back(std::stod(m[2]) - panel.Offset.x, std::stod(m[3]) - panel.Offset.y);
                EXPECT_TRUE(panel.ClipRect.IsInsideOrOn(back, 1e-3)) << line;
            }
            EXPECT_GE(feeds, 4);
        }
    }

    // The tiling box follows the layout while the form is open.
    layout->SetEnabled(false);
    EXPECT_FALSE(saver.View().tiling.checked);
    layout->SetEnabled(true);
    EXPECT_TRUE(saver.View().tiling.checked);
    GetToolpathManager().DeletePanelManager();
    EXPECT_FALSE(saver.View().tiling.enabled);
    EXPECT_FALSE(saver.View().tiling.checked);
}

TEST_F(SaverTest, UnknownMachineTargetTurnsDeviceOutputOff) {
    Define("a.pp", GcodeDefinition("Machine", "UNITS = MM\n", "UNITS = MM\nDIRECT_OUTPUT = \"Router\"\n"));
    scanner.Start();
    Add("a", 1, 10);
    ProfileWriteBool(kSaverSection, "OutputToDevice", true);
    auto saver = Saver();
    EXPECT_TRUE(GetSaverShared().outputToDevice);
    EXPECT_TRUE(saver->View().toDevice.checked);
    EXPECT_FALSE(saver->OnOutput());
    EXPECT_FALSE(GetSaverShared().outputToDevice);
    EXPECT_FALSE(saver->View().toDevice.checked);
    ASSERT_FALSE(Texts().empty());
    EXPECT_NE(Texts()[0].find("Cant output to unknown machine"), std::string::npos);
}

// The wrap settings the form asks for reach the post-processor, although the
// record is filled afresh from each toolpath.
TEST_F(SaverTest, WrappedDefinitionNeedsTheFormsRotarySettings) {
    Define("a.pp", GcodeDefinition("Wrapped", "UNITS = MM\n", "UNITS = MM\nROTARY_WRAP_X = YES\n"));
    scanner.Start();
    Add("first", 1, 10);
    Add("second", 1, 40);
    auto saver = Saver();
    EXPECT_FALSE(saver->OnOutput());
    EXPECT_EQ(Texts(), (std::vector<std::string>{"ERROR: selected post processor is NOT supported"}));
    EXPECT_TRUE(saver->requests.empty());
    saver->wrapDiameter = 20;
    ASSERT_TRUE(saver->OnOutput());
    EXPECT_EQ(Params().GetDouble("ppWrapDiameter", 0), 20);
}

// A definition that runs a program after writing: the program's copy over a
// chosen path with blanks, quotes and ";" equals what the definition writes
// directly.
TEST_F(SaverTest, RunProgramAfterGivesTheSameFileAsDirectOutput) {
    folder.Write("defs/copy.txt", "cp\n\"%1\" \"%2\"\n");
    Define("a.pp", GcodeDefinition("Direct"));
    Define("b.pp", GcodeDefinition("Through cp", "UNITS = MM\n", "UNITS = MM\nRUN_EXE_AFTER = \"Copy|copy.txt\"\n"));
    scanner.Start();
    mcConfigPostProcessor::Clock() = [] { return std::time_t(0); };
    job.shell.confirmOutsideCode = true;
    Add("first", 1, 10);
    auto saver = Saver();
    saver->chosen = out + "/a b \"q\";touch canary.ngc";
    ASSERT_TRUE(saver->OnOutput()) << ::testing::PrintToString(Texts());
    const std::string direct = ppTestFolder::Read(saver->chosen);
    saver->OnComboSelectionChanged(1);
    ASSERT_EQ(saver->GetSelectedPostProcessor()->Name, "Through cp");
    std::filesystem::remove(saver->chosen);
    ASSERT_TRUE(saver->OnOutput()) << ::testing::PrintToString(Texts());
    EXPECT_EQ(job.shell.Confirmations().size(), 1u);
    // The header's first two lines name the file and the definition; the rest
    // must match byte for byte.
    auto body = [](const std::string& text) { return text.substr(text.find('\n', text.find('\n') + 1)); };
    const std::string copied = ppTestFolder::Read(saver->chosen);
    EXPECT_NE(direct.find("G1 X30.0000"), std::string::npos);
    EXPECT_EQ(body(copied), body(direct));
    EXPECT_FALSE(std::filesystem::exists(out + "/canary.ngc"));
    EXPECT_FALSE(std::filesystem::exists("canary.ngc"));
}

TEST_F(SaverTest, MachineDriverWithoutAPrinterShows532) {
    source.machinePrinterDriver = [](std::string& driver) {
        driver = "No Such Router Driver";
        return true;
    };
    ProfileWriteBool(kSaverSection, "OutputToDevice", true);
    ProfileWriteString(kSaverSection, "OutputDeviceName", "old queue");
    TestSaver saver(source, false, nullptr, nullptr, nullptr, nullptr, false, &scanner);
    EXPECT_EQ(Texts(), (std::vector<std::string>{rsFormatString(532, "No Such Router Driver")}));
    EXPECT_EQ(GetSaverShared().driverName, "No Such Router Driver");
    EXPECT_EQ(GetSaverShared().deviceName, "");
}

TEST(SaverPanelRules, FollowTheSelectedEntry) {
    utRecordingShell shell;
    utScopedAppShell installed(shell);
    mcPostPInfo printer, direct, plain;
    printer.PrintDirect = true;
    direct.HasDirectOutput = true;
    direct.DirectOutputText = "Router Controller|cmd.txt";
    struct Case {
        const char* name;
        const mcPostPInfo* entry;
        bool deviceOnly, toDevice, hasDevice;
        // expectations
        std::string outputText;
        bool chooseShown, chooseEnabled, nameEnabled, toDeviceShown, toDeviceEnabled, clear;
        std::string nameText;
    } cases[] = {
        {"printer entry, to device", &printer, false, true, true, rsGetString(388), true, true, true, true, true, false, "dev"},
        {"printer entry, to file", &printer, false, false, true, rsGetString(389), true, false, false, true, true, false, "dev"},
        {"printer entry, no device keeps the text", &printer, false, true, false, "old", true, true, true, true, true, false, "dev"},
        {"direct output shows its description", &direct, false, true, true, rsGetString(388), false, true, true, true, true, false,
         "Router Controller"},
        {"plain entry clears the device option", &plain, false, true, true, rsGetString(389), true, false, false, true, false, true,
         "dev"},
        {"device only hides the device controls", &printer, true, true, true, rsGetString(388), false, true, true, false, true, false,
         "dev"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mcSaverPanelView previous;
        previous.output.text = "old";
        previous.deviceName.text = "dev";
        mcSaverPanelState state;
        state.entry = c.entry;
        state.deviceOnly = c.deviceOnly;
        state.outputToDevice = c.toDevice;
        state.hasDeviceName = c.hasDevice;
        state.canOutput = true;
        bool clear = false;
        const mcSaverPanelView v = UpdateSaverPanel(previous, state, clear);
        EXPECT_EQ(v.output.text, c.outputText);
        EXPECT_EQ(v.chooseDevice.shown, c.chooseShown);
        EXPECT_EQ(v.chooseDevice.enabled, c.chooseEnabled);
        EXPECT_EQ(v.deviceName.enabled, c.nameEnabled);
        EXPECT_EQ(v.toDevice.shown, c.toDeviceShown);
        EXPECT_EQ(v.toDevice.enabled, c.toDeviceEnabled);
        EXPECT_EQ(clear, c.clear);
        EXPECT_EQ(v.deviceName.text, c.nameText);
        EXPECT_TRUE(!c.deviceOnly || v.toDevice.checked);
    }
}

}  // namespace

}  // namespace unity_mcToolpathSaverTest
