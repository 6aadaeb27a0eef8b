// The configurable post-processor: which section each event writes, units,
// wrapping, line numbers, tool changes, tape splitting and failed writes.
#include "mcConfigPostProcessor.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <chrono>
#include <functional>
#include <limits>
#include <optional>

#include "CorvaneScriptInterface.h"
#include "luaScriptEngine.h"
#include "ppTestFolder.h"
#include "../../platform/lua/tests/lbRunawayLoops.h"
#include "utAppShell.h"
#include "utParameterList.h"
#include "utProfile.h"
#include "utRecordingShell.h"
#include "mcMoveStream.h"
#include "mcTool.h"
#include "mcToolpath.h"
#include "tpTestSupport.h"
#include "veEntityGroup.h"

namespace unity_mcConfigPostProcessorTest {

namespace {

// Every section prints its own name and the positions and feed.
std::string NamingDefinition(const std::string& extra = "", const char* skip = "") {
    std::string text = "UNITS = MM\nPOST_NAME = \"Names\"\nFILE_EXTENSION = \"txt\"\nLINE_ENDING = \"[10]\"\n" + extra;
    for (const char* name : kPPSectionNames) {
        if (std::string(skip).find(std::string(" ") + name + " ") != std::string::npos) continue;
        text += std::string("BEGIN ") + name + "\n\"" + name + " [X] [Y] [Z] [F]\"\n";
    }
    return text;
}

mcToolpathMove Move(int kind, double x, double y, double z) {
    mcToolpathMove m;
    m.Kind = kind, m.X = x, m.Y = y, m.Z = z;
    return m;
}

class PPEngine : public ::testing::Test {
protected:
    void SetUp() override {
        InitToolpathOutputInfo(info);
        info.FileName = folder.path + "/out.tap";
        info.InMM = true;
        info.ToolData.FeedRate = 1000;
        info.ToolData.PlungeRate = 300;
        info.ToolData.RateUnits = mcFeedRateUnits::MM_MIN;
        info.ToolData.ToolNumber = 1;
        info.ToolData.SpindleSpeed = 12000;
        info.PosData.HomeX = 0, info.PosData.HomeY = 0, info.PosData.HomeZ = 20;
        mcConfigPostProcessor::Clock() = [] { return std::time_t(0); };
    }
    std::unique_ptr<mcConfigPostProcessor> Post(const std::string& text, luaScriptEngine* engine = nullptr) {
        auto post = std::make_unique<mcConfigPostProcessor>(folder.Write("def.pp", text), engine,
                                                            [this](const mcPPDiagnostic& d) { errors.push_back(d); });
        EXPECT_FALSE(post->IsInvalid()) << (errors.empty() ? "" : errors[0].message);
        return post;
    }
    // Begin, the moves, End: the file's text.
    std::string Run(const std::string& text, const std::vector<mcToolpathMove>& moves) {
        auto post = Post(text);
        EXPECT_TRUE(post->Begin(&info, nullptr, nullptr));
        for (const auto& m : moves) EXPECT_TRUE(post->OutputMove(m, false));
        EXPECT_TRUE(post->End());
        return ppTestFolder::Read(info.FileName);
    }
    utRecordingShell shell;
    utScopedAppShell installed{shell};
    ppTestFolder folder;
    ToolpathOutputInfo info;
    std::vector<mcPPDiagnostic> errors;
};

TEST_F(PPEngine, SectionChoiceTable) {
    struct Case {
        const char* name;
        std::string skip;  // sections left out, each between spaces
        std::vector<mcToolpathMove> moves;
        std::string body;  // the lines between HEADER and FOOTER
    } cases[] = {
        {"first move repeats home, then kinds in turn", "",
         {Move(0, 0, 0, 20), Move(0, 5, 0, 20), Move(4, 5, 0, -1), Move(1, 6, 0, -1), Move(1, 7, 0, -1),
          Move(5, 7, 0, 20)},
         "FEED_RATE_CHANGE 0.000 0.000 20.000 2000\n"
         "INITIAL_RAPID_MOVE 0.000 0.000 20.000 2000\n"
         "RAPID_MOVE 5.000 0.000 20.000 2000\n"
         "FEED_RATE_CHANGE 5.000 0.000 -1.000 300\n"
         "FIRST_PLUNGE_MOVE 5.000 0.000 -1.000 300\n"
         "FEED_RATE_CHANGE 6.000 0.000 -1.000 1000\n"
         "FIRST_FEED_MOVE 6.000 0.000 -1.000 1000\n"
         "FEED_MOVE 7.000 0.000 -1.000 1000\n"
         "FEED_RATE_CHANGE 7.000 0.000 20.000 2000\n"
         "RETRACT_MOVE 7.000 0.000 20.000 2000\n"},
        {"no rapid sections: rapids are feeds at twice the rate", " RAPID_MOVE FIRST_RAPID_MOVE INITIAL_RAPID_MOVE "
         "FEED_RATE_CHANGE RETRACT_MOVE ",
         {Move(0, 1, 0, 20), Move(0, 2, 0, 20), Move(1, 3, 0, 20), Move(5, 3, 0, 30)},
         "FIRST_FEED_MOVE 1.000 0.000 20.000 2000\n"
         "FEED_MOVE 2.000 0.000 20.000 2000\n"
         "FEED_MOVE 3.000 0.000 20.000 1000\n"
         "FEED_MOVE 3.000 0.000 30.000 2000\n"},
        {"no plunge sections: FIRST_FEED_MOVE", " FIRST_PLUNGE_MOVE PLUNGE_MOVE FEED_RATE_CHANGE ",
         {Move(1, 1, 0, 0), Move(4, 1, 0, -2), Move(4, 1, 0, -3)},
         "FIRST_FEED_MOVE 1.000 0.000 0.000 1000\n"
         "FIRST_FEED_MOVE 1.000 0.000 -2.000 300\n"
         "FIRST_FEED_MOVE 1.000 0.000 -3.000 300\n"},
        {"a rapid to the same place writes nothing", " FEED_RATE_CHANGE ",
         {Move(1, 1, 0, 0), Move(0, 1, 0, 0), Move(0, 1.0001, 0, 0), Move(1, 2, 0, 0)},
         "FIRST_FEED_MOVE 1.000 0.000 0.000 1000\n"
         "FEED_MOVE 2.000 0.000 0.000 1000\n"},   // the unwritten rapids' rate was set back
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string out = Run(NamingDefinition("", c.skip.c_str()), c.moves);
        EXPECT_EQ(out, "HEADER 0.000 0.000 20.000 1000\n" + c.body + "FOOTER " + out.substr(out.rfind("FOOTER ") + 7));
    }
}

TEST_F(PPEngine, UnitsWrapSpindleMapAndLineNumbers) {
    const std::string base = "UNITS = MM\nPOST_NAME = x\nFILE_EXTENSION = tap\nLINE_ENDING = \"[10]\"\n";
    info.InMM = false;  // an inch job into a millimetre post
    EXPECT_EQ(Run(base + "BEGIN FEED_MOVE\n\"[X] [F]\"\n", {Move(1, 1.0, 0, 0)}), "25.400 1000\n");
    info.InMM = true;
    info.Reserved[0] = 20;  // wrap diameter: X 31.416 mm is half a turn
    EXPECT_EQ(Run(base + "ROTARY_WRAP_X = YES\nBEGIN FEED_MOVE\n\"[X]\"\n", {Move(1, 31.416, 0, 0)}), "180.000\n");
    info.Reserved[0] = 0;
    EXPECT_EQ(Run(base + "SPINDLE_SPEED_RANGE = 0 1000 6000 24000\nBEGIN HEADER\n\"[S]\"\nBEGIN FEED_MOVE\n\"\"\n",
                  {}),
              "333\n");
    EXPECT_EQ(Run(base + "LINE_NUMBER_START = 10\nLINE_NUMBER_INCREMENT = 10\nLINE_NUMBER_MAXIMUM = 100\n"
                         "BEGIN FEED_MOVE\n\"[N]\"\n",
                  {Move(1, 1, 0, 0), Move(1, 2, 0, 0), Move(1, 3, 0, 0), Move(1, 4, 0, 0), Move(1, 5, 0, 0),
                   Move(1, 6, 0, 0), Move(1, 7, 0, 0), Move(1, 8, 0, 0), Move(1, 9, 0, 0), Move(1, 10, 0, 0),
                   Move(1, 11, 0, 0)}),
              "10\n20\n30\n40\n50\n60\n70\n80\n90\n100\n10\n");
    auto post = Post(base + "BEGIN FEED_MOVE\n\"[X]\"\n");
    EXPECT_EQ(post->MapSpindleSpeed(5000), 5000);
}

TEST_F(PPEngine, ToolChangesAndNewSegments) {
    const std::string base = "UNITS = MM\nPOST_NAME = x\nFILE_EXTENSION = tap\nLINE_ENDING = \"[10]\"\n"
                             "BEGIN FEED_MOVE\n\"[X]\"\n";
    ToolpathOutputInfo second = info;
    second.ToolData.ToolNumber = 2;
    {
        auto post = Post(base);
        ASSERT_TRUE(post->Begin(&info, nullptr, nullptr));
        EXPECT_FALSE(post->StartNextToolpath(&second));  // no TOOLCHANGE section
        EXPECT_TRUE(post->StartNextToolpath(&second));   // same tool again
        EXPECT_TRUE(post->End());
    }
    auto post = Post(base + "BEGIN TOOLCHANGE\n\"M6 [T] from [TP]\"\nBEGIN NEW_SEGMENT\n\"new\"\n");
    utParameterList params;
    ASSERT_TRUE(post->Begin(&info, nullptr, &params));
    ASSERT_TRUE(post->OutputMove(Move(1, 1, 0, 0), false));
    EXPECT_TRUE(post->StartNextToolpath(&second));
    ASSERT_TRUE(post->OutputMove(Move(1, 1, 0, 0), false));  // positions print again after the change
    ASSERT_TRUE(post->End());
    EXPECT_EQ(ppTestFolder::Read(info.FileName), "1.000\nM6 2 from 1\nnew\n1.000\n");
    EXPECT_EQ(params.GetInt("ppNumToolpathsOutput", 0), 2);
    EXPECT_EQ(params.GetInt("ppToolpathPrevToolNo_2", 0), 1);
    EXPECT_EQ(params.GetString("ppFirstFileOutput", ""), "out.tap");
    EXPECT_EQ(params.GetString("ppOutputDirectory", ""), folder.path);
}

TEST_F(PPEngine, TapeSplittingNamesAndPoints) {
    const std::string def = "UNITS = MM\nPOST_NAME = x\nFILE_EXTENSION = tap\nLINE_ENDING = \"[10]\"\n"
                            "TAPE_SPLITTING = 1000 100 \"%s-%d.tap\" 1 NO\n"
                            "BEGIN HEADER\n\"start [TP_FILENAME]\"\nBEGIN FOOTER\n\"end\"\n"
                            "BEGIN RAPID_MOVE\n\"G0 [X] [Z]\"\nBEGIN FEED_MOVE\n\"G1 [X] [Z]\"\n"
                            "BEGIN RETRACT_MOVE\n\"up [X] [Z]\"\nBEGIN PLUNGE_MOVE\n\"down [X] [Z]\"\n";
    // An old split file: replaced after one question (answered Yes).
    folder.Write("out-2.tap", "old");
    auto post = Post(def);
    ASSERT_TRUE(post->Begin(&info, nullptr, nullptr));
    for (int i = 1; i <= 899; ++i) ASSERT_TRUE(post->OutputMove(Move(1, i, 0, -1), false));  // lines 2..900
    ASSERT_TRUE(post->OutputMove(Move(5, 899, 0, -1), false));   // a retract never splits (no change here)
    ASSERT_TRUE(post->OutputMove(Move(1, 900, 0, -1), false));   // feed: no split before line 1000
    ASSERT_TRUE(post->OutputMove(Move(0, 900, 0, 6), false));    // a rapid after line 900 splits
    ASSERT_TRUE(post->End());
    const std::string first = ppTestFolder::Read(info.FileName);
    const std::string second = ppTestFolder::Read(folder.path + "/out-2.tap");
    // Up to safe Z before the split, back down to the last point after it.
    EXPECT_EQ(first.substr(first.size() - 39), "G1 900.000 -1.000\nup 900.000 6.000\nend\n");
    EXPECT_EQ(second, "start out-2\nG0 900.000 6.000\ndown 900.000 -1.000\nG0 900.000 6.000\nend\n");
    EXPECT_EQ(shell.Messages().size(), 1u);
}

// A header that fills most of the tape makes each split's own moves pass the
// split point: they never split again, and the output ends. A header and footer
// longer than the tape are refused before any file is kept.
TEST_F(PPEngine, TapeSplittingEndsWhateverTheHeaderLength) {
    const std::string def = "UNITS = MM\nPOST_NAME = x\nFILE_EXTENSION = tap\nLINE_ENDING = \"[10]\"\n"
                            "TAPE_SPLITTING = 1000 100 \"%s-%d\" 1 NO\n"
                            "BEGIN HEADER\n\"([FILE_NOTES])\"\nBEGIN FOOTER\n\"end\"\n"
                            "BEGIN RAPID_MOVE\n\"G0 [X] [Z]\"\nBEGIN FEED_MOVE\n\"G1 [X] [Z]\"\n";
    struct Case {
        int noteLines;
        bool ok;
    } cases[] = {{950, true}, {998, true}, {999, false}, {5000, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.noteLines);
        ppTestFolder out;
        info.FileName = out.path + "/part.tap";
        std::string notes;
        for (int i = 0; i < c.noteLines; ++i) notes += "note\n";
        utParameterList params;
        params.SetString("Notes", notes);
        shell.ClearRecords();
        auto post = Post(def);
        bool ok = post->Begin(&info, nullptr, &params);
        for (int i = 0; ok && i < 50; ++i)
            ok = post->OutputMove(Move(0, i, 0, 6), false) && post->OutputMove(Move(1, i, 1, -1), false);
        ok = post->End() && ok;
        EXPECT_EQ(ok, c.ok);
        std::size_t files = 0;
        for ([[maybe_unused]] const auto& f : std::filesystem::directory_iterator(out.path)) ++files;
        if (c.ok) {
            // A file per move at most: no split starts another.
            EXPECT_GT(files, 1u);
            EXPECT_LE(files, 101u);
            EXPECT_TRUE(shell.Messages().empty());
        } else {
            EXPECT_EQ(files, 0u);
            ASSERT_EQ(shell.Messages().size(), 1u);
            EXPECT_NE(shell.Messages()[0].text.find("longer than its tape splitting length"), std::string::npos);
        }
    }
}

// With a wrapped axis the split's synthetic moves go to the last point itself,
// not to printed degrees read back as lengths.
TEST_F(PPEngine, TapeSplitWithAWrappedAxis) {
    const std::string def = "UNITS = MM\nPOST_NAME = x\nFILE_EXTENSION = tap\nLINE_ENDING = \"[10]\"\n"
                            "ROTARY_WRAP_X = YES\nTAPE_SPLITTING = 600 0 \"%s-%d\" 1 NO\n"
                            "BEGIN RAPID_MOVE\n\"G0 [X] [Z]\"\nBEGIN FEED_MOVE\n\"G1 [X] [Z]\"\n"
                            "BEGIN PLUNGE_MOVE\n\"down [X] [Z]\"\nBEGIN RETRACT_MOVE\n\"up [X] [Z]\"\n";
    info.Reserved[0] = 20;  // diameter: 31.416 mm is 180 degrees
    auto post = Post(def);
    ASSERT_TRUE(post->Begin(&info, nullptr, nullptr));
    for (int i = 0; i < 600; ++i) ASSERT_TRUE(post->OutputMove(Move(1, i % 2 ? 31.416 : 0.0, 0, -1), false));
    ASSERT_TRUE(post->OutputMove(Move(1, 0, 0, -1), false));  // line 600 reached: splits
    ASSERT_TRUE(post->End());
    EXPECT_EQ(ppTestFolder::Read(folder.path + "/out-2"),
              "G0 180.000 6.000\ndown 180.000 -1.000\nG1 0.000 -1.000\n");
}

TEST_F(PPEngine, DateAndTimeInTheCLocale) {
    const char* oldTz = std::getenv("TZ");
    const std::string saved = oldTz ? oldTz : "";
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    mcConfigPostProcessor::Clock() = [] { return std::time_t(86400 * 45 + 3600 * 13 + 60 * 5); };
    const std::string out = Run("UNITS = MM\nPOST_NAME = x\nFILE_EXTENSION = tap\nLINE_ENDING = \"[10]\"\n"
                                "BEGIN HEADER\n\"[DATE] [TIME]\"\nBEGIN FEED_MOVE\n\"G1\"\n",
                                {});
    if (oldTz) ::setenv("TZ", saved.c_str(), 1);
    else ::unsetenv("TZ");
    ::tzset();
    EXPECT_EQ(out, "Sunday, February 15, 1970 01:05 PM\n");
}

TEST_F(PPEngine, FailedWritesKeepTheOldFile) {
    folder.Write("out.tap", "previous");
    auto post = Post("UNITS = MM\nPOST_NAME = x\nFILE_EXTENSION = tap\nBEGIN FEED_MOVE\n\"G1 [X] [Y] [Z]\"\n");
    struct rlimit old {};
    ::getrlimit(RLIMIT_FSIZE, &old);
    auto previousHandler = ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = 2000;
    ::setrlimit(RLIMIT_FSIZE, &small);
    bool ok = post->Begin(&info, nullptr, nullptr);
    for (int i = 0; ok && i < 2000; ++i) ok = post->OutputMove(Move(1, i, i, -1), false);
    bool ended = post->End();
    ::setrlimit(RLIMIT_FSIZE, &old);
    ::signal(SIGXFSZ, previousHandler);
    EXPECT_FALSE(ok && ended);
    EXPECT_EQ(ppTestFolder::Read(info.FileName), "previous");
    for (const auto& entry : std::filesystem::directory_iterator(folder.path))
        EXPECT_TRUE(entry.path().filename() == "out.tap" || entry.path().filename() == "def.pp") << entry.path();
}

// A number no machine can take, from a move, the tool or the position data,
// fails the output with the reason and keeps the old file: nothing printed it
// as 0 in its place. So does a walk that stopped at such a record.
TEST_F(PPEngine, NumbersNoMachineCanTakeFailTheOutputAndKeepTheOldFile) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    mcToolpathMove arc = Move(3, 30, 10, -1);
    arc.StartX = 20, arc.StartY = 10, arc.CentreX = nan, arc.CentreY = 10, arc.Radius = 5, arc.SweepDegrees = 180;
    struct Case {
        const char* name;
        std::function<void(ToolpathOutputInfo&)> setup;
        std::optional<mcToolpathMove> bad;  // after one good feed
        const char* fault;
    } cases[] = {
        {"feed to Z NaN", {}, Move(1, 20, 10, nan), "feed move: Z is not a finite number"},
        {"rapid lead of 1e30", {}, Move(0, 1e30, 10, 6), "rapid move: X is out of range"},
        {"plunge below the range", {}, Move(4, 20, 10, -1.5e6), "plunge move: Z is out of range"},
        {"arc centre NaN", {}, arc, "counter-clockwise arc move: centre X is not a finite number"},
        {"feed rate NaN", [&](ToolpathOutputInfo& i) { i.ToolData.FeedRate = nan; }, std::nullopt,
         "the value of FEED_RATE (nan) is not a finite number"},
        {"home X NaN", [&](ToolpathOutputInfo& i) { i.PosData.HomeX = static_cast<float>(nan); }, std::nullopt,
         "position data: home X is not a finite number"},
        {"home Y out of range", [](ToolpathOutputInfo& i) { i.PosData.HomeY = 2e6f; }, std::nullopt,
         "position data: home Y is out of range"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        folder.Write("out.tap", "previous");
        ToolpathOutputInfo record = info;
        if (c.setup) c.setup(record);
        auto post = Post(NamingDefinition());
        const bool began = post->Begin(&record, nullptr, nullptr);
        EXPECT_EQ(began, c.bad.has_value());  // the header prints the home position and the feed
        if (began) {
            EXPECT_TRUE(post->OutputMove(Move(1, 20, 10, -1), false));
            EXPECT_FALSE(post->OutputMove(*c.bad, false));
            EXPECT_FALSE(post->End());
        }
        EXPECT_EQ(post->ValueFault, c.fault);
        EXPECT_EQ(ppTestFolder::Read(info.FileName), "previous");
        for (const auto& entry : std::filesystem::directory_iterator(folder.path))
            EXPECT_TRUE(entry.path().filename() == "out.tap" || entry.path().filename() == "def.pp") << entry.path();
    }

    // The walk refused a record: the moves before it are not kept as a file either.
    folder.Write("out.tap", "previous");
    auto post = Post(NamingDefinition());
    ASSERT_TRUE(post->Begin(&info, nullptr, nullptr));
    ASSERT_TRUE(post->OutputMove(Move(1, 20, 10, -1), false));
    post->ValueFault = "feed record: end Z is not a finite number";
    EXPECT_FALSE(post->End());
    EXPECT_EQ(ppTestFolder::Read(info.FileName), "previous");
}

TEST_F(PPEngine, ArcsWithoutTheirSectionAreRefused) {
    auto post = Post("UNITS = MM\nPOST_NAME = x\nFILE_EXTENSION = tap\nBEGIN FEED_MOVE\n\"G1 [X]\"\n");
    EXPECT_FALSE(post->QueryCapability(1));
    ASSERT_TRUE(post->Begin(&info, nullptr, nullptr));
    EXPECT_FALSE(post->OutputMove(Move(2, 1, 1, 0), false));
    EXPECT_FALSE(post->OutputMove(Move(7, 1, 1, 0), false));
    EXPECT_TRUE(post->End());
}

TEST_F(PPEngine, ScriptLinesNeedAnEngine) {
    const std::string def = "UNITS = MM\nPOST_NAME = x\nFILE_EXTENSION = tap\nLINE_ENDING = \"[10]\"\n"
                            "SCRIPT\nfunction main(f) return true end\ncount = 0\nENDSCRIPT\n"
                            "BEGIN HEADER\n\"<!>count = count + 1\"\n\"head\"\nBEGIN FEED_MOVE\n\"G1\"\n";
    {
        auto post = Post(def);
        EXPECT_EQ(GetCurrentPostProcessor(), nullptr);  // only one with an engine is the scripts'
        EXPECT_FALSE(post->Begin(&info, nullptr, nullptr));
    }
    CorvaneScriptInterface scriptInterface;
    luaScriptEngine engine;
    ASSERT_TRUE(engine.OpenScriptEngine(lbProfile::Restricted));
    ASSERT_TRUE(engine.BindScriptInterface(&scriptInterface));
    auto post = Post(def, &engine);
    EXPECT_EQ(GetCurrentPostProcessor(), post.get());
    ASSERT_TRUE(post->Begin(&info, nullptr, nullptr));
    EXPECT_TRUE(post->End());
    EXPECT_EQ(ppTestFolder::Read(info.FileName), "head\n");
    EXPECT_EQ(engine.RunScriptCommand("assert(count == 1)", false), kScriptSucceeded);
    post.reset();
    EXPECT_EQ(GetCurrentPostProcessor(), nullptr);

    // A script error: usable for listing (no engine), not for output.
    const std::string broken = folder.Write("broken.pp", "UNITS = MM\nPOST_NAME = x\nFILE_EXTENSION = tap\n"
                                                         "SCRIPT\nx = = 1\nENDSCRIPT\nBEGIN FEED_MOVE\n\"G1\"\n");
    EXPECT_FALSE(mcConfigPostProcessor(broken, nullptr).IsInvalid());
    EXPECT_TRUE(mcConfigPostProcessor(broken, &engine).IsInvalid());
}

// What `main` answers is reported but does not stop the output: only code that
// cannot load or run does.
TEST_F(PPEngine, ScriptSectionMainIsReportedButKeepsTheDefinitionUsable) {
    struct Case {
        const char* name;
        const char* script;
        bool valid;
        const char* message;  // part of the one message shown, or null for none
    } cases[] = {
        {"no main", "count = 0", true, "the script has no function main"},
        {"main answers nothing", "function main(f) end", true, "Have you forgotten to return true or false"},
        {"main answers false", "function main(f) return false end", true, nullptr},
        {"main answers true", "function main(f) return true end", true, nullptr},
        {"syntax error", "x = = 1", false, "Error Message"},
        {"run-time error", "error('stop here')", false, "stop here"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CorvaneScriptInterface scriptInterface;
        luaScriptEngine engine;
        ASSERT_TRUE(engine.OpenScriptEngine(lbProfile::Restricted));
        ASSERT_TRUE(engine.BindScriptInterface(&scriptInterface));
        shell.ClearRecords();
        const std::string path = folder.Write("s.pp", std::string("UNITS = MM\nPOST_NAME = x\nFILE_EXTENSION = tap\n"
                                                                  "LINE_ENDING = \"[10]\"\nSCRIPT\n") +
                                                          c.script + "\nENDSCRIPT\nBEGIN FEED_MOVE\n\"G1 [X]\"\n");
        mcConfigPostProcessor post(path, &engine);
        EXPECT_EQ(post.IsInvalid(), !c.valid);
        const auto messages = shell.Messages();
        if (c.message) {
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_NE(messages[0].text.find(c.message), std::string::npos) << messages[0].text;
        } else {
            EXPECT_TRUE(messages.empty());
        }
        if (!c.valid) continue;
        ASSERT_TRUE(post.Begin(&info, nullptr, nullptr));
        EXPECT_TRUE(post.OutputMove(Move(1, 5, 0, 0), false));
        EXPECT_TRUE(post.End());
        EXPECT_EQ(ppTestFolder::Read(info.FileName), "G1 5.000\n");
    }
}

// A definition's script that runs away, in its section's code or in a script
// line, is stopped by Cancel on the status bar or by the definitions' time limit
// (a setting) within about a second, says "Script stopped", and no file is
// written: the definition is unusable, or the file's output fails and the
// earlier file stays.
TEST_F(PPEngine, ARunawayDefinitionScriptIsStoppedByCancelOrItsTimeLimitAndWritesNothing) {
    using Clock = std::chrono::steady_clock;
    // Far beyond the second a stop takes, so that a loaded machine stays green.
    constexpr auto kBound = std::chrono::seconds(5 * tp::testing::kBuildSlowdown);
    const auto& loops = lbtest::kRunawayLoops;
    const std::string head = "UNITS = MM\nPOST_NAME = x\nFILE_EXTENSION = tap\nLINE_ENDING = \"[10]\"\n";
    // The loops themselves are the state's tests; here each way in and each way out.
    const struct Case {
        const char* loop;
        bool inLine, byCancel;
    } cases[] = {
        {loops[0], false, false}, {loops[1], false, false}, {loops[2], false, false},
        {loops[1], false, true},  {loops[0], true, false},  {loops[2], true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.loop);
        SCOPED_TRACE(std::string(c.inLine ? "script line, " : "section code, ") + (c.byCancel ? "Cancel" : "time limit"));
        // Cancel is pressed at the bar's first pump, about half a second in; the
        // time limit is then far away.
        shell.cancelAfterPumps = c.byCancel ? 1 : -1;
        const auto expected = std::chrono::milliseconds(c.byCancel ? 600 : 200);
        ProfileWriteDouble(kScriptSettingsSection, kDefinitionTimeLimitEntry, c.byCancel ? 600 : 0.2);
        // The memory the loops build up to fits a raised cap: what ends them is the stop.
        ProfileWriteInt(kScriptSettingsSection, kDefinitionMemoryLimitEntry, 1024);
        CorvaneScriptInterface scriptInterface;
        luaScriptEngine engine;
        ASSERT_TRUE(engine.OpenScriptEngine(lbProfile::Restricted));
        ASSERT_TRUE(engine.BindScriptInterface(&scriptInterface));
        shell.ClearRecords();
        folder.Write("out.tap", "previous");
        const std::string path =
            c.inLine ? folder.Write("s.pp", head + "BEGIN HEADER\n\"<!>" + c.loop + "\"\n\"head\"\n"
                                            "BEGIN FEED_MOVE\n\"G1 [X]\"\n")
                     : folder.Write("s.pp", head + "SCRIPT\n" + c.loop + "\nENDSCRIPT\nBEGIN FEED_MOVE\n\"G1\"\n");
        const Clock::time_point start = Clock::now();
        mcConfigPostProcessor post(path, &engine);
        if (c.inLine) {
            ASSERT_FALSE(post.IsInvalid());
            EXPECT_FALSE(post.Begin(&info, nullptr, nullptr));
        } else {
            EXPECT_TRUE(post.IsInvalid());
        }
        EXPECT_LT(Clock::now() - start, expected + kBound);
        const auto texts = shell.MessageTexts();
        ASSERT_FALSE(texts.empty());
        EXPECT_NE(texts[0].find("Script stopped"), std::string::npos) << texts[0];
        EXPECT_EQ(ppTestFolder::Read(info.FileName), "previous");
        if (c.byCancel) {
            ASSERT_FALSE(shell.ProgressBars().empty());
            EXPECT_EQ(shell.ProgressBars().back().withCancel, 1);
        }
    }
}

// A definition's script whose error handler Lua would run with hooks off: a
// scan of metamethod depths where, at one depth, a collection calls the
// finaliser of a Point2D just as the C call depth reaches its limit ("C stack
// overflow" with hooks off), and one deeper the metamethods overflow with
// hooks on. The handler loops at either, and gives up after a count of its
// own, where no limit counted it. The instruction limit decides the moment:
// the definition ends with "Script stopped" and is unusable.
TEST_F(PPEngine, ADefinitionScriptsHandlerRunsOnlyWhereItsLimitReachesIt) {
    const std::string scan =
        "local T = setmetatable({}, {__index = function(t, k) if k > 0 then return t[k - 1] end "
        "local keep = {} for i = 1, 50 do keep[i] = Point2D() end keep = nil collectgarbage() return 0 end}) "
        "local function handler(m) if not escaped and tostring(m):find('stack overflow') then "
        "local n = 0 while n < 1e8 do n = n + 1 end escaped = true end return m end "
        "for d = 100, 230 do xpcall(function() return T[d] end, handler) end "
        "if escaped then error('a handler ran where no limit reached it') end";
    CorvaneScriptInterface scriptInterface;
    luaScriptEngine engine;
    ASSERT_TRUE(engine.OpenScriptEngine(lbProfile::Restricted));
    ASSERT_TRUE(engine.BindScriptInterface(&scriptInterface));
    engine.GetState()->SetInstructionLimit(1'000'000);
    shell.ClearRecords();
    const std::string path = folder.Write("s.pp", "UNITS = MM\nPOST_NAME = x\nFILE_EXTENSION = tap\n"
                                                  "LINE_ENDING = \"[10]\"\nSCRIPT\n" + scan +
                                                      "\nENDSCRIPT\nBEGIN FEED_MOVE\n\"G1\"\n");
    mcConfigPostProcessor post(path, &engine);
    EXPECT_TRUE(post.IsInvalid());
    const auto texts = shell.MessageTexts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NE(texts[0].find("Script stopped"), std::string::npos) << texts[0];
}

}  // namespace

namespace {

// A drilling toolpath built as a move stream and walked into a definition.
TEST_F(PPEngine, WalksADrillingToolpath) {
    mcToolData data;
    data.InMM = true;
    data.FeedRate = 600, data.PlungeRate = 200, data.RateUnits = mcFeedRateUnits::MM_MIN, data.ToolNumber = 3;
    mcToolpathPosData pos;
    const mcMovePoint home{0, 0, 20, 0};
    const std::vector<mcMovePoint> holes = {{10, 10, 0, 0}, {30, 10, 0, 0}};
    std::vector<std::uint8_t> stream = mcBuildMoveStream([&](auto& sink) {
        std::size_t at = 0;
        at += WritePointMove(sink, mcMoveKind::Start, home, at);
        mcMovePoint last = home;
        for (const mcMovePoint& h : holes) {
            mcMovePoint above{h.X, h.Y, 5, 0}, bottom{h.X, h.Y, -4, 0};
            at += WriteLineMove(sink, mcMoveKind::Rapid, last, above, at);
            at += WriteLineMove(sink, mcMoveKind::Plunge, above, bottom, at);
            at += WriteLineMove(sink, mcMoveKind::Retract, bottom, above, at);
            last = above;
        }
        at += WritePointMove(sink, mcMoveKind::End, last, at);
        return at;
    });
    ASSERT_FALSE(stream.empty());
    mcToolpath tp("Drill", std::make_unique<mcTool>(mcToolType::END_MILL, data), pos, nullptr);
    tp.SetMoveData(std::move(stream));
    auto post = Post("UNITS = MM\nPOST_NAME = x\nFILE_EXTENSION = tap\nLINE_ENDING = \"[10]\"\n"
                     "BEGIN RAPID_MOVE\n\"G0 [X] [Y] [Z]\"\nBEGIN PLUNGE_MOVE\n\"G1 [X] [Y] [Z] [F]\"\n"
                     "BEGIN RETRACT_MOVE\n\"G0 [Z]\"\nBEGIN FEED_MOVE\n\"G1 [X] [Y] [Z] [F]\"\n");
    std::unique_ptr<ToolpathOutputCursor> cursor = OpenToolpathOutputCursor(&tp, post.get(), nullptr);
    ASSERT_FALSE(cursor->Invalid);
    SetOutputFileName(cursor->Info, info.FileName);
    ASSERT_TRUE(post->Begin(&cursor->Info, &tp, nullptr));
    ASSERT_TRUE(tp.Output(post.get(), 0, cursor.get(), 0));
    ASSERT_TRUE(post->End());
    const std::string out = ppTestFolder::Read(info.FileName);
    for (const char* line : {"G0 10.000 10.000 5.000\n", "G1 10.000 10.000 -4.000 200\n", "G0 5.000\n",
                             "G0 30.000 10.000 5.000\n", "G1 30.000 10.000 -4.000 200\n"})
        EXPECT_NE(out.find(line), std::string::npos) << line << " in\n" << out;
}

}  // namespace

}  // namespace unity_mcConfigPostProcessorTest
