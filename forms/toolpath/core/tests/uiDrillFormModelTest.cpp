// The drilling form's contract without a window: names, the Calculate road,
// replacing a toolpath in place, re-editing, recalculation, stored parameters and
// the values a new form starts with.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "../../../../tools/tests/mcToolTestSupport.h"
#include "cmMeshModel.h"
#include "mcToolpath.h"
#include "mcToolpathManager.h"
#include "rsStringTable.h"
#include "uiDefaultToolFile.h"
#include "uiDrillFormTestSupport.h"
#include "utMessageBox.h"
#include "utParameterList.h"
#include "vcCadLayer.h"
#include "vcCadToolpathPreview.h"
#include "vdContourGroup.h"
#include "vdSpan.h"

namespace unity_uiDrillFormModelTest {

namespace {

using uiDrillFormTestSupport::Circle;
using uiDrillFormTestSupport::Cutter;

// Drives the drilling form's model over an open document and checks what it leaves behind. A test
// fills a model, then RunCalculate or CreateToolpath turns the selected circles into a toolpath in
// the program-wide manager; the toolpath, its preview in the document and the recorded messages
// are then compared. The model's toolpathId ties a form to the toolpath its next calculation
// replaces. The host here only notes the view calls in order. Manager, name counter, messages and
// call log outlive a single case, so the table tests reset those they depend on before each round.
class RecordingCalculateHost : public uiCalculateHost {
public:
    void Show3dView() override { events.push_back("Show3dView"); }
    void ShowToolpathPreviewForm() override { events.push_back("PreviewForm"); }
    std::vector<std::string> events;
};

class DrillFormTest : public uiDrillFormTestSupport::DrillDocumentTest {
protected:
    // The base SetUp must run first, because Add needs the open document. Add also selects each
    // circle, so a calculation here has two holes to drill.
    void SetUp() override {
        DrillDocumentTest::SetUp();
        Add(Circle(20, 20, 4));
        Add(Circle(70, 30, 4));
    }
    // Copies the moves, so a comparison still works after the toolpath has been replaced. A null
    // toolpath gives an empty vector; a test that compares two results should first check that one
    // is not empty.
    static std::vector<std::uint8_t> Bytes(const mcToolpath* tp) {
        return tp ? std::vector<std::uint8_t>(tp->GetMoveData(), tp->GetMoveData() + tp->GetMoveDataSize())
                  : std::vector<std::uint8_t>();
    }
    // A document without the reserved layer counts as having no previews.
    int PreviewCount() {
        vcCadLayer* reserved = doc->GetCadLayerManager().GetReservedLayer(false);
        return reserved ? reserved->GetCount() : 0;
    }
    RecordingCalculateHost host;
};

TEST_F(DrillFormTest, NamesCountOnWhileTakenAndStopAt99) {
    // The counter moves only past taken names: starting at 1 with "Drill 1" and "Drill 2" present
    // it stops at 3, and with nothing taken it stays at 1, so opening a form alone does not use up
    // a name.
    const struct {
        int counter;
        std::vector<std::string> taken;
        std::string name;
        int counterAfter;
    } cases[] = {
        {1, {}, "Drill 1", 1},
        {1, {"Drill 1", "Drill 2"}, "Drill 3", 3},
        {98, {"Drill 98"}, "Drill 98", 99},  // the 99th stands even though it is taken
        {99, {}, "", 99},                      // past the end: the record's own default
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ResetToolpathManager();
        for (const std::string& n : c.taken)
            GetToolpathManager().AppendToolpath(std::make_unique<mcToolpath>(n, Cutter(6, 3), mcToolpathPosData(), nullptr));
        // The counter is set before the model is built, because the constructor picks the name and
        // moves the counter.
        FormNameCounter(uiFormKind::Drill) = c.counter;
        uiDrillFormModel model;
        EXPECT_EQ(model.params.ToolpathName, c.name);
        EXPECT_EQ(FormNameCounter(uiFormKind::Drill), c.counterAfter);
    }
}

TEST_F(DrillFormTest, CalculateWritesTheKeysThatBringTheToolpathBackToThisForm) {
    // The stored sequence text is compared whole, so a change of its format shows here.
    const struct {
        bool selectionOrder;
        std::string sequence;
    } cases[] = {{false, "V1|4|10|0|2|6|"}, {true, "V1|1|10|"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sequence);
        auto model = Model(5, true);
        model->params.UseSelectionOrder = c.selectionOrder;
        // Model() has already built the sequencing for the default setting, so it must be rebuilt
        // after the flag changes.
        model->RebuildSequencing();
        mcToolpath* tp = model->CreateToolpath(true, true);
        ASSERT_NE(tp, nullptr);
        utParameterList& list = tp->GetParameters();
        EXPECT_EQ(list.GetString("EditingDialog", ""), "uiDrillForm");
        EXPECT_EQ(list.GetString("ToolpathType", ""), "Drill");
        EXPECT_EQ(list.GetInt("_dpdVersion", 0), 3);
        EXPECT_EQ(list.GetString("_mcsdSequenceOptions", ""), c.sequence);
        // The lookup includes the type: the key has to be stored as an integer.
        EXPECT_TRUE(list.ParameterExists("_vcgfVersion", UTP_INT));
        EXPECT_EQ(tp->GetSourceVectors()->GetCount(), 2);
    }
}

TEST_F(DrillFormTest, ASecondCalculateInAKeptOpenFormReplacesTheFirstInItsPlace) {
    auto model = Model(5, false);
    ASSERT_EQ(RunCalculate(*model, KeepOpen(), host), uiCalculateResult::StayedOpen);
    const utUuid id = model->toolpathId;
    ASSERT_FALSE(IsNilUuid(id));
    mcToolpathManager& manager = GetToolpathManager();
    const int number = manager.FindToolpath(id)->GetNumber();
    // A second toolpath behind the first makes position visible: a replacement appended at the end
    // would have index 1 instead of 0.
    manager.AppendToolpath(std::make_unique<mcToolpath>("After", Cutter(6, 3), mcToolpathPosData(), nullptr));

    model->params.CutDepth = 8;
    ASSERT_EQ(RunCalculate(*model, KeepOpen(), host), uiCalculateResult::StayedOpen);
    // The replaced toolpath and "After"; a third would mean the second calculation had added
    // instead of replaced.
    EXPECT_EQ(manager.GetCount(), 2);
    EXPECT_EQ(manager.GetToolpathIndex(id), 0);
    EXPECT_EQ(manager.FindToolpath(id)->GetNumber(), number);
    EXPECT_EQ(model->toolpathId, id);
    EXPECT_NE(doc->FindToolpathPreview(id), nullptr);
    EXPECT_EQ(PreviewCount(), 1);
    // KeepOpen holds Ctrl, so neither calculation may call for a change of view.
    EXPECT_TRUE(host.events.empty());
}

TEST_F(DrillFormTest, AFailedCalculateWhileReEditingKeepsTheToolpathAndItsPreview) {
    auto first = Model(5, false);
    ASSERT_EQ(RunCalculate(*first, KeepOpen(), host), uiCalculateResult::StayedOpen);
    const utUuid id = first->toolpathId;
    // Taken before the failure, as the toolpath itself might be gone or changed afterwards.
    const std::vector<std::uint8_t> before = Bytes(GetToolpathManager().FindToolpath(id));

    // Re-edit in a fresh form; a hole deeper than the 20 mm block is refused at
    // the question (Cancel is its default).
    uiDrillFormModel edit;
    // Loading takes over the id, so a successful Calculate in this form would replace the
    // original.
    ASSERT_TRUE(edit.LoadFromToolpath(*GetToolpathManager().FindToolpath(id)));
    EXPECT_EQ(edit.toolpathId, id);
    edit.params.CutDepth = 25;
    // The message count below has to cover the failed calculation alone.
    appShell.ClearRecords();
    EXPECT_EQ(RunCalculate(edit, KeepOpen(), host), uiCalculateResult::Failed);

    EXPECT_EQ(CountMessages(rsGetString(285)), 1);
    EXPECT_EQ(appShell.Messages().size(), 2u);  // the depth question, then 285
    ASSERT_NE(GetToolpathManager().FindToolpath(id), nullptr);
    EXPECT_EQ(Bytes(GetToolpathManager().FindToolpath(id)), before);
    EXPECT_NE(doc->FindToolpathPreview(id), nullptr);
    // The refused depth stays in the form for the user to correct.
    EXPECT_EQ(edit.params.CutDepth, 25);
}

TEST_F(DrillFormTest, RecalculationGivesTheBytesOfCalculate) {
    auto model = Model(7, true);
    ASSERT_EQ(RunCalculate(*model, KeepOpen(), host), uiCalculateResult::StayedOpen);
    const utUuid id = model->toolpathId;
    const std::vector<std::uint8_t> calculated = Bytes(GetToolpathManager().FindToolpath(id));
    // Guards the comparison at the end: Bytes gives an empty vector for a missing toolpath, and
    // two empty vectors would match.
    ASSERT_FALSE(calculated.empty());

    // Finds the handler by the name that the base SetUp registered, and has only the toolpath's
    // stored parameters to work from, not the form that made it. Equal bytes therefore show that
    // those parameters hold everything the calculation needs.
    ASSERT_TRUE(RecalculateWithEditingDialog("uiDrillForm", *GetToolpathManager().FindToolpath(id),
                                             JobToolpathPosData(), nullptr));
    EXPECT_EQ(GetToolpathManager().GetCount(), 1);
    EXPECT_EQ(Bytes(GetToolpathManager().FindToolpath(id)), calculated);
}

TEST_F(DrillFormTest, CalculateSwapsTo3dUnlessCtrlIsHeldOrTheOptionIsOff) {
    int shown = 0;
    // The hook refers to a local variable, so it has to be removed before the test returns.
    SetShow3dViewHook([&] { ++shown; });
    const struct {
        bool ctrl, swap, previews;
        uiCalculateResult result;
        std::vector<std::string> events;
        int hookCalls;  // a calculation without previews shows the 3D view itself
    } cases[] = {
        {false, true, true, uiCalculateResult::SwappedTo3d, {"Show3dView", "PreviewForm"}, 0},
        {true, true, true, uiCalculateResult::StayedOpen, {}, 0},
        {false, false, true, uiCalculateResult::StayedOpen, {}, 0},
        {true, true, false, uiCalculateResult::StayedOpen, {}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.ctrl << c.swap << c.previews);
        ResetToolpathManager();
        host.events.clear();
        shown = 0;
        dcTest::Log().clear();
        // A new model for each case starts with a nil id, which lets the check below tell whether
        // this calculation handed its toolpath to the form.
        auto model = Model(5, false);
        uiCalculateInputs in;
        in.ctrlHeld = c.ctrl;
        in.swapTo3d = c.swap;
        in.createPreviews = c.previews;
        EXPECT_EQ(RunCalculate(*model, in, host), c.result);
        EXPECT_EQ(host.events, c.events);
        EXPECT_EQ(shown, c.hookCalls);
        EXPECT_EQ(GetToolpathManager().GetCount(), 1);
        // A form that stays takes the toolpath, so its next Calculate replaces it.
        EXPECT_EQ(IsNilUuid(model->toolpathId), c.result == uiCalculateResult::SwappedTo3d);
        // The simulation runs when the form swaps to 3D, and also when previews are off, even if
        // the form stays open.
        EXPECT_EQ(Logged("SimulateToolpath"), c.result == uiCalculateResult::SwappedTo3d || !c.previews);
    }
    SetShow3dViewHook(nullptr);
}

TEST_F(DrillFormTest, TheDepthQuestionMeasuresFromTheSurfaceWhateverTheZOrigin) {
    // With Z zero at mid-thickness the block reaches from Z 10 down to Z -10. Depths are still
    // compared with the full 20 mm, not with the 10 mm below zero, so cuts of 10 and 20 raise no
    // question and 20.001 does.
    SetBlock(mcMBZOrigin::Z_CENTRE, 20);
    const struct {
        double cut;
        int answer;
        bool asked, made;
    } cases[] = {
        {10, utIDOK, false, true},        // half the thickness: the surface is at Z 10
        {20, utIDOK, false, true},        // through the block exactly
        {20.001, utIDCANCEL, true, false},
        {20.001, utIDOK, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cut << " answer " << c.answer);
        ResetToolpathManager();
        appShell.ClearRecords();
        if (c.asked) appShell.PresetAnswer(c.answer);  // an unused answer would stay queued
        auto model = Model(c.cut, false);
        const bool made = model->CreateToolpath(true, true) != nullptr;
        EXPECT_EQ(made, c.made);
        // The question quotes the block's thickness and the depth asked for, so matching the full
        // text also checks both numbers.
        EXPECT_EQ(CountMessages(rsFormatString(127, 20.0, c.cut)), c.asked ? 1 : 0);
        // Declining the question also brings up the general failure message; accepting it brings
        // up neither that nor a second question.
        EXPECT_EQ(CountMessages(rsGetString(285)), c.made ? 0 : 1);
        EXPECT_EQ(GetToolpathManager().GetCount(), c.made ? 1 : 0);
    }
}

TEST_F(DrillFormTest, PreviewMarkersAreAsWideAsTheToolCutsBelowWhereTheHoleStarts) {
    // A 90-degree V-bit: the width at a height is twice the height. The hole starts
    // 2 below the surface and ends 5 below it, so the tool cuts 3 deep: 6 wide.
    auto model = Model(3, false);
    // Replaces the end mill from Model(), whose width is the same at every height and would hide a
    // wrong depth.
    model->tool = uiDrillFormTestSupport::VBit(90);
    model->params.StartDepth = 2;
    mcToolpath* tp = model->CreateToolpath(true, true);
    ASSERT_NE(tp, nullptr);
    const vcCadToolpathPreview* preview = doc->FindToolpathPreview(tp->GetId());
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->GetKind(), 2);
    ASSERT_EQ(preview->GetContours()->Count(), 2);
    // In a preview contour the z value carries the width to draw, not a height.
    EXPECT_NEAR(preview->GetContours()->GetHead()->StartPoint3D().z, 6.0, 1e-4);
}

TEST_F(DrillFormTest, AProjectedToolpathKeepsTheDepthBelowTheModelAndTheSettings) {
    auto model = Model(5, false);
    mcToolpath* flat = model->CreateToolpath(false, true);
    ASSERT_NE(flat, nullptr);
    // The model's surface 3 below the material's top: every hole goes 3 deeper.
    std::unique_ptr<cmMeshModel> relief = mctest::FlatGrid(100, 100, 1.0f, -3.0f);
    std::unique_ptr<mcToolpath> projected = ProjectToolpathOntoModel(flat, relief.get(), 0.01, false, nullptr);
    ASSERT_NE(projected, nullptr);
    // The lowest point moves down by the relief's 3 mm; the flat toolpath remains available for
    // the comparison.
    EXPECT_NEAR(projected->GetBoundingBox().MinZ, flat->GetBoundingBox().MinZ - 3, 1e-3);
    EXPECT_EQ(projected->GetParameters().GetString("EditingDialog", ""), "uiDrillForm");
    EXPECT_EQ(projected->GetName(), flat->GetName());
    // Without a model there is nothing to project onto, and the result is null.
    EXPECT_EQ(ProjectToolpathOntoModel(flat, nullptr, 0.01, false, nullptr), nullptr);
}

TEST_F(DrillFormTest, RefinedPreviewsCarryTheBallsWidthAndSplitWhereTheProfileCurves) {
    // A ball nose of radius 3: half-width sqrt(6 d - d^2) at depth d; a line going
    // from 0.5 down to 3 deep bends far from a straight width.
    mcToolData d = Cutter(6, 1)->Data;
    mcBallNoseTool ball(d);
    auto contours = std::make_unique<vdContourGroup>();
    auto line = std::make_unique<vdContour>(0.001);
    // At the ends the half-width is sqrt(3 - 0.25) = 1.658 and sqrt(18 - 9) = 3. Halfway, at depth
    // 1.75, it is 2.727, while a straight line between the ends would give 2.329; the difference
    // of about 0.4 forces a split.
    line->AppendLine(gePoint3{0, 0, -0.5}, gePoint3{10, 0, -3});
    contours->AddTail(std::move(line));
    auto flat = std::make_unique<vdContour>(0.001);
    flat->AppendLine(gePoint3{0, 5, -2}, gePoint3{10, 5, -2});
    contours->AddTail(std::move(flat));
    // Works in place: each z that held a negative height comes back as the half-width there. The
    // group keeps its order, so the sloping line is still the head and the level one the tail.
    RefinePreviewContours(contours.get(), &ball);

    // The tool tabulates its profile: within 0.01 of the circle.
    const auto width = [](double depth) { return std::sqrt(6 * depth - depth * depth); };
    const vdContour* bent = contours->GetHead();
    EXPECT_GT(bent->Count(), 1);
    for (int i = 0; i < bent->Count(); ++i) {
        const vdSpan* span = bent->GetSpanAt(i);
        SCOPED_TRACE(i);
        // The line's depth is linear in x: 0.5 + 0.25 x.
        EXPECT_NEAR(span->StartPoint3D().z, width(0.5 + 0.25 * span->StartPoint3D().x), 0.01);
        EXPECT_NEAR(span->EndPoint3D().z, width(0.5 + 0.25 * span->EndPoint3D().x), 0.01);
        if (i > 0) {
            EXPECT_EQ(span->StartPoint3D().x, bent->GetSpanAt(i - 1)->EndPoint3D().x);  // still joined
        }
    }
    const vdContour* level = contours->GetTail();
    ASSERT_EQ(level->Count(), 1);  // an even depth needs no split
    // At depth 2 the half-width is sqrt(12 - 4), about 2.828, at both ends.
    EXPECT_NEAR(level->GetSpanAt(0)->StartPoint3D().z, width(2), 0.01);
}

TEST_F(DrillFormTest, AStrayPeckCountIsRefusedNotDrilled) {
    // The stepdown is the third argument: 19 mm in steps of 0.00001 gives 1.9 million pecks.
    auto model = Model(19, true, 0.00001);  // about two million pecks a hole
    EXPECT_EQ(model->CreateToolpath(true, true), nullptr);
    EXPECT_EQ(CountMessages(rsGetString(285)), 1);
    EXPECT_EQ(GetToolpathManager().GetCount(), 0);
}

TEST_F(DrillFormTest, LegacyFlatKeysInMillimetresReadIntoAnInchJob) {
    // The first argument selects the unit; false makes this an inch job.
    ASSERT_TRUE(GetAppMaterialBlock().Setup(false, 4, 4, 1, mcMBXYOrigin::BLC, {0, 0}, mcMBZOrigin::Z_TOP));
    mcToolpath old("Old drill ", Cutter(6, 3), mcToolpathPosData(), nullptr);
    // Keys without a prefix, and no _dpdVersion among them, make this a legacy record. InMM
    // describes the stored lengths, so each is divided by 25.4 on reading: 50.8 becomes 2 inches.
    utParameterList& list = old.GetParameters();
    list.SetDouble("StartDepth", 25.4);
    list.SetDouble("CutDepth", 50.8);
    list.SetDouble("RetractGap", 2.54);
    list.SetBool("PeckDrill", true);
    list.SetBool("InMM", true);
    list.SetString("EditingDialog", "uiDrillForm");

    uiDrillFormModel model;
    ASSERT_TRUE(model.LoadFromToolpath(old));
    EXPECT_NEAR(model.params.StartDepth, 1.0, 1e-9);
    EXPECT_NEAR(model.params.CutDepth, 2.0, 1e-9);
    EXPECT_NEAR(model.params.PeckRetractGap, 0.1, 1e-9);
    EXPECT_TRUE(model.params.DoPeckDrill);
    // The trailing space of the old name is dropped.
    EXPECT_EQ(model.params.ToolpathName, "Old drill");
    ASSERT_NE(model.tool, nullptr);
    // The form holds a tool object of its own, so editing it leaves the toolpath's tool as it was.
    EXPECT_NE(model.tool.get(), old.GetTool());
}

TEST_F(DrillFormTest, StoredValuesThatCannotShapeAToolpathAreRefused) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        const char* what;
        // A plain function pointer accepts only lambdas without captures, so the two bad numbers
        // are passed in as arguments.
        void (*spoil)(utParameterList&, double, double);
    } cases[] = {
        {"record depth not a number", [](utParameterList& l, double n, double) { l.SetDouble("_dpdCutDepth", n); }},
        {"record gap infinite", [](utParameterList& l, double, double i) { l.SetDouble("_dpdRetractGap", i); }},
        {"legacy depth infinite",
         [](utParameterList& l, double, double i) {
             // With the version key gone the reader turns to the legacy keys, which puts the
             // infinite CutDepth in its way.
             l.DeleteParameterA("_dpdVersion", UTP_INT);
             l.SetDouble("CutDepth", i);
         }},
        {"layer count beyond the names", [](utParameterList& l, double, double) { l.SetInt("_vcgfNumLayers", 1000000000); }},
        {"layer count with a name missing",
         [](utParameterList& l, double, double) {
             // Two layers are announced but only the name for index 0 is stored, so the second
             // lookup finds nothing.
             l.SetInt("_vcgfNumLayers", 2);
             l.SetString("_vcgfLayerName0", "Holes");
         }},
        {"filter diameter not a number", [](utParameterList& l, double n, double) { l.SetDouble("_vcgfToolDia", n); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        mcToolpath tp("Drill", Cutter(6, 3), mcToolpathPosData(), nullptr);
        mcDrillParameterData stored;
        stored.CutDepth = 4;
        // Starts from a complete valid record, so the one spoiled value is the only cause of the
        // refusal.
        uiDrillFormModel::SaveToolpathParameters("Drill", tp, stored, mcSequencingData(), vcGeometryFilter());
        c.spoil(tp.GetParameters(), nan, inf);

        mcDrillParameterData params;
        // Differs from the stored 4, so a partly applied record would show: a refused read must
        // leave the caller's values alone.
        params.CutDepth = 1.5;
        mcSequencingData sequencing;
        vcGeometryFilter filter;
        EXPECT_FALSE(uiDrillFormModel::ReadToolpathParameters(tp, params, sequencing, filter));
        EXPECT_EQ(params.CutDepth, 1.5);
        // Loading into the form refuses the same record and takes no tool from it either.
        uiDrillFormModel model;
        EXPECT_FALSE(model.LoadFromToolpath(tp));
        EXPECT_EQ(model.tool, nullptr);
    }
}

TEST_F(DrillFormTest, ANewFormStartsFromTheLastCalculatedValuesAndTool) {
    uiDrillFormModel fresh;
    fresh.LoadLastUsedValues();  // nothing stored yet: no tool and no message
    EXPECT_EQ(fresh.tool, nullptr);
    EXPECT_EQ(fresh.params.CutDepth, uiDrillFormModel::kDefaultCutDepth);
    EXPECT_TRUE(appShell.Messages().empty());

    auto model = Model(6.5, true, 2, 1.25);
    // The successful calculation is what stores the values; the first form above found none.
    ASSERT_EQ(RunCalculate(*model, KeepOpen(), host), uiCalculateResult::StayedOpen);
    uiDrillFormModel next;
    next.LoadLastUsedValues();
    EXPECT_EQ(next.params.CutDepth, 6.5);
    EXPECT_TRUE(next.params.DoPeckDrill);
    EXPECT_EQ(next.params.PeckRetractGap, 1.25);
    ASSERT_NE(next.tool, nullptr);
    // The tool comes back through the default tool file as a separate object, so it is compared by
    // content. Its stepdown of 2 differs from the helper's usual 3.
    EXPECT_TRUE(next.tool->IsEqual(model->tool.get()));
    EXPECT_EQ(next.params.StartDepth, 0);  // not kept
}

}  // namespace

}  // namespace unity_uiDrillFormModelTest
