// Switching the document's tools by name: a table of steps, each run from the
// state the step before left.
#include <gtest/gtest.h>

#include <functional>

#include "dcDocumentTestSupport.h"

namespace unity_CorvaneCadDocToolsTest {

namespace {

using dcTest::Log;

class DocumentToolsTest : public dcTest::DocumentTest {};

TEST_F(DocumentToolsTest, SwitchingTable) {
    dcTest::RegisterRecordingTools({"vcSelectTool", "vcHandleEditTool", "vcArcTool"});
    CorvaneCadDoc doc;
    vcRecordingView view;
    doc.AttachView(&view);
    struct Step {
        const char* what;
        std::function<bool()> run;  // the call's answer (true for calls without one)
        bool answer;
        std::vector<std::string> log;
        const char* activeAfter;
        int redraws;
    };
    const std::vector<Step> steps = {
        {"capitals find the tool", [&] { return doc.SetActiveTool("VCHANDLEEDITTOOL"); }, false,
         {"Deactivate vcSelectTool", "Activate vcHandleEditTool"}, "vcHandleEditTool", 0},
        {"an unknown name changes nothing", [&] { return doc.SetActiveTool("vcNoSuchTool"); }, false, {},
         "vcHandleEditTool", 0},
        {"an empty name finds nothing", [&] { return doc.SetActiveTool(""); }, false, {}, "vcHandleEditTool", 0},
        {"the active tool's own name", [&] { return doc.SetActiveTool("vchandleedittool"); }, true, {},
         "vcHandleEditTool", 0},
        {"handle edit again deactivates and activates",
         [&] { doc.ActivateHandleEditTool(); return true; }, true,
         {"Deactivate vcHandleEditTool", "Activate vcHandleEditTool"}, "vcHandleEditTool", 0},
        {"select in its own mode: no redraw", [&] { doc.ActivateSelectTool(0, false); return true; }, true,
         {"Deactivate vcHandleEditTool", "Activate vcSelectTool"}, "vcSelectTool", 0},
        {"select in another mode switches and redraws", [&] { doc.ActivateSelectTool(1, true); return true; },
         true, {"SetSelectMode 1 1"}, "vcSelectTool", 1},
        {"the same mode again: nothing", [&] { doc.ActivateSelectTool(1, true); return true; }, true, {},
         "vcSelectTool", 0},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        Log().clear();
        view.events.clear();
        EXPECT_EQ(step.run(), step.answer);
        EXPECT_EQ(Log(), step.log);
        EXPECT_TRUE(doc.IsToolActive(step.activeAfter));
        EXPECT_EQ(std::count(view.events.begin(), view.events.end(), "Invalidate(erase)"), step.redraws);
    }
    unsigned char mode = 0;
    EXPECT_TRUE(doc.IsSelectToolActive(&mode));
    EXPECT_EQ(mode, 1);
    EXPECT_TRUE(doc.IsSelectToolActive(1));
    EXPECT_FALSE(doc.IsSelectToolActive(0));
    EXPECT_FALSE(doc.IsHandleEditToolActive());
}

// Without registered tools every name still has a tool, and the select tool
// keeps its mode bytes.
TEST_F(DocumentToolsTest, StandInsKeepTheSelectModes) {
    CorvaneCadDoc doc;
    EXPECT_TRUE(doc.IsSelectToolActive(0));
    doc.ActivateSelectTool(1, false);
    EXPECT_TRUE(doc.IsSelectToolActive(1));
    auto* select = dynamic_cast<vcStandInSelectTool*>(doc.GetActiveTool());
    ASSERT_NE(select, nullptr);
    EXPECT_EQ(select->GetSecondByte(), 0);
    EXPECT_FALSE(doc.SetActiveTool("vcArcTool"));
    unsigned char mode = 7;
    EXPECT_FALSE(doc.IsSelectToolActive(&mode));
    EXPECT_EQ(mode, 7);
}

// What start-up installs once for the whole process, as a program's
// application object does before its tests run: a document test runs with
// stand-ins and recorders, and gives the program's own back when it ends, so
// that a later test of the same process makes the program's select tool (the
// one that drags guides out of the rulers), paints the guides, reaches the
// program's document shell and sees the switches as start-up left them.
TEST(DocumentTestFixture, GivesBackWhatStartUpInstalledForTheProcess) {
    class RealTool : public vcCadTool {
        using vcCadTool::vcCadTool;
    };
    // A document test's life: its fixture made, set up, used, torn down.
    class Inside : public dcTest::DocumentTest {
    public:
        void TestBody() override {}
        void Live() {
            SetUp();
            EXPECT_TRUE(CadToolRegistrations().empty());
            EXPECT_EQ(dynamic_cast<RealTool*>(CreateCadTool("vcSelectTool", nullptr).get()), nullptr);
            EXPECT_EQ(&GetDocumentShell(), &documentShell);
            dcTest::RegisterRecordingTools({"vcSelectTool", "vcArcTool"});
            SetDocumentPaintHooks(nullptr);
            SetIncrementalRedraw(true);
            TearDown();
        }
    };
    static const dcPaintHooks hooks;
    dcDocumentShell shell;
    const dcPaintHooks* hooksBefore = GetDocumentPaintHooks();
    dcDocumentShell* shellBefore = &GetDocumentShell();
    RegisterCadTool("vcSelectTool",
                    [](const std::string& n, CorvaneCadDoc* d) { return std::make_unique<RealTool>(n, d); });
    SetDocumentPaintHooks(&hooks);
    SetDocumentShell(&shell);
    SetTimingOutput(true);
    {
        Inside inside;
        inside.Live();
    }
    EXPECT_NE(dynamic_cast<RealTool*>(CreateCadTool("vcSelectTool", nullptr).get()), nullptr);
    EXPECT_EQ(CadToolRegistrations().size(), 1u) << "nothing a test registered stays";
    EXPECT_EQ(GetDocumentPaintHooks(), &hooks);
    EXPECT_EQ(&GetDocumentShell(), &shell);
    EXPECT_TRUE(IsTimingOutputOn());
    EXPECT_FALSE(IsIncrementalRedrawOn());
    ResetCadToolRegistry();
    SetDocumentPaintHooks(hooksBefore);
    SetDocumentShell(shellBefore);
    SetTimingOutput(false);
}

}  // namespace

}  // namespace unity_CorvaneCadDocToolsTest
