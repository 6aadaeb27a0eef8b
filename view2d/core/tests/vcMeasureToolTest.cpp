// The measuring tool and its form's model, driven through the design view's
// routing on a real document: points, angles, node snapping, clicked spans of
// vectors and of text, the monitor list and closing by right click or Esc.
#include <gtest/gtest.h>

#include <cmath>

#include "../../../text/tests/txtTestFont.h"
#include "CorvaneModelManager.h"
#include "cmMeshModel.h"
#include "rlfDrawableRelief.h"
#include "rsStringTable.h"
#include "txtBlock.h"
#include "uiMeasureFormModel.h"
#include "vcMeasureTool.h"
#include "vcSelectToolTestSupport.h"
#include "vcSnapManager.h"
#include "vdArcSpan.h"

namespace unity_vcMeasureToolTest {

using namespace vcSelectToolTestSupport;

// Checks what the measuring form shows after clicks in the design view. SetUp registers the tool,
// makes a new document and opens the form's model, which activates the tool; the model hears of
// each change as a monitor and fills its read-outs. Point mode takes two clicks, vector mode one
// click on a span, and cross-section mode hands its two points to the document. Units, snap
// settings and the monitor list are shared by the whole program, so they are set before each test
// and put back afterwards.
class MeasureToolTest : public SelectToolTest {
protected:
    void SetUp() override {
        SelectToolTest::SetUp();
        vcMeasureToolMonitor::ResetForTests();
        vcSnapManager::ResetForTests();
        // With these two off, a click lands where the test puts it unless a node is near.
        vcSnapManager::Get().Settings().snapGeometry = false;
        vcSnapManager::Get().Settings().snapConstraints = false;
        savedInMM_ = GetAppMaterialBlock().InMM;
        GetAppMaterialBlock().InMM = true;
        // The document makes its tools when it is made: again, with ours registered.
        vcRegisterMeasureTool();
        view.SetDocument(nullptr);
        doc.reset();
        doc = std::make_unique<CorvaneCadDoc>();
        view.SetDocument(doc.get());
        // Made after the new document, because opening it activates the tool there.
        model = std::make_unique<uiMeasureFormModel>();
        model->Open();
    }
    void TearDown() override {
        // The model is one of the linked monitors, so it goes first, while the list and the
        // document still exist.
        model.reset();
        GetAppMaterialBlock().InMM = savedInMM_;
        vcSnapManager::ResetForTests();
        vcMeasureToolMonitor::ResetForTests();
        SelectToolTest::TearDown();
    }
    vcMeasureTool& Measure() { return *dynamic_cast<vcMeasureTool*>(doc->GetActiveTool()); }
    void Hover(const gePoint2& w) { view.OnMouseMove(0, Px(w)); }
    // A whole point-to-point measurement. The move between the clicks takes the cursor to the
    // second point, as a user would.
    void Measure(const gePoint2& a, const gePoint2& b) {
        Click(a);
        Hover(b);
        Click(b);
    }
    const std::string& Text(int id) const { return model->ReadoutText(id); }
    // The layer is handed the raw object; the pointer returned is only for looking at it.
    vcCadContour* AddContour(std::unique_ptr<vdContour> c) {
        auto* object = new vcCadContour(std::move(c));
        doc->GetCadLayerManager().GetActiveLayer()->AddObject(object, true);
        return object;
    }

    std::unique_ptr<uiMeasureFormModel> model;
    bool savedInMM_ = false;
};

std::string Unit(int id) { return " " + rsGetString(static_cast<unsigned>(id)); }

TEST_F(MeasureToolTest, OpeningActivatesTheToolInPointModeWithEmptyReadouts) {
    // The test itself does nothing first: opening the model in SetUp was enough to activate the
    // tool.
    ASSERT_NE(dynamic_cast<vcMeasureTool*>(doc->GetActiveTool()), nullptr);
    EXPECT_EQ(Measure().GetMode(), vcMeasureTool::kPointToPoint);
    EXPECT_EQ(Measure().GetState(), vcMeasureTool::kNoPoint);
    EXPECT_EQ(shell.cursor, vcMeasureCursor::kPoint);
    EXPECT_EQ(Text(uiMeasureId::kDistance), "");
    EXPECT_FALSE(model->IsGroupShown(uiMeasureFormModel::kSpanGroup));
}

TEST_F(MeasureToolTest, AnglesReadInTheHalfOpenRangeAboveMinus180) {
    struct Case {
        gePoint2 to;
        std::string angle;
    };
    const Case cases[] = {
        {{10, 20}, "180.0"},   // left
        {{30, 40}, "90.0"},    // up
        {{50, 19.75}, "-0.7"},  // just below the X axis to the right
        {{50, 20}, "0.0"},
        {{10, 0}, "-135.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle);
        // No reset is needed between cases, since the first click after a finished measurement
        // starts a new one.
        Measure({30, 20}, c.to);
        EXPECT_EQ(Text(uiMeasureId::kAngle), c.angle + Unit(uiMeasureText::kAngleUnit));
    }
}

TEST_F(MeasureToolTest, TwoClicksGiveDistanceDifferencesAndKeepTheLineDrawn) {
    // The differences are 3 and 4, so the distance is 5.
    Measure({10, 10}, {13, 14});
    EXPECT_EQ(Measure().GetState(), vcMeasureTool::kNoPoint);
    EXPECT_TRUE(Measure().IsDrawn());  // stays until the next first click
    EXPECT_EQ(Text(uiMeasureId::kDistance), "5.0 mm");
    EXPECT_EQ(Text(uiMeasureId::kDeltaX), "3.0");
    EXPECT_EQ(Text(uiMeasureId::kDeltaY), "4.0");
    EXPECT_EQ(Text(uiMeasureId::kFirstX), "10.0");
    // The finished read-outs stay while the cursor moves on, but for 1302/1303.
    Hover({40, 30});
    EXPECT_EQ(Text(uiMeasureId::kDistance), "5.0 mm");
    EXPECT_EQ(Text(uiMeasureId::kSecondX), "40.0");
    // This click starts the next measurement: it removes the old line and clears the distance.
    Click({20, 20});
    EXPECT_FALSE(Measure().IsDrawn());
    EXPECT_EQ(Measure().GetState(), vcMeasureTool::kFirstPoint);
    EXPECT_EQ(Text(uiMeasureId::kDistance), "");
}

// 1.23456 has more digits than the formats keep. In mm a distance is rounded to three decimals, an
// area to one and a vector length to two; in inches each keeps one more. Round values keep one
// decimal, so 5 reads as 5.0 in the other tests.
TEST_F(MeasureToolTest, DecimalsFollowTheJobUnits) {
    struct Case {
        bool inMM;
        std::string distance, area, length;
    };
    const Case cases[] = {
        {true, "1.235 mm", "1.2" + Unit(uiMeasureText::kAreaMM), "1.23 mm"},
        {false, "1.2346 inches", "1.23" + Unit(uiMeasureText::kAreaInch), "1.235 inches"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.inMM);
        // The formatters read the units from the shared material block at each call. TearDown
        // restores the setting.
        GetAppMaterialBlock().InMM = c.inMM;
        EXPECT_EQ(uiMeasureFormModel::FormatDistance(1.23456), c.distance);
        EXPECT_EQ(uiMeasureFormModel::FormatArea(1.23456), c.area);
        EXPECT_EQ(uiMeasureFormModel::FormatVectorLength(1.23456), c.length);
    }
}

TEST_F(MeasureToolTest, OverANodeTheCursorShowsTheSnapAndThePointLandsOnIt) {
    AddRect(10, 10, 20, 10);
    Hover({40, 40});
    EXPECT_EQ(shell.cursor, vcMeasureCursor::kPoint);
    Hover({30.5, 20.25});  // within the pick tolerance of the corner (30, 20)
    EXPECT_EQ(shell.cursor, vcMeasureCursor::kPointSnap);
    Click({30.5, 20.25});
    // The point is the node itself, not the place clicked about 0.56 units away.
    EXPECT_EQ(Measure().GetFirstPoint(), (gePoint2{30, 20}));
}

TEST_F(MeasureToolTest, VectorModeShowsWhatTheClickedSpanIs) {
    AddRect(10, 10, 20, 10);  // closed, area 200
    auto d = std::make_unique<vdContour>(0.001);
    d->AppendArc(gePoint2{40, 10}, gePoint2{60, 10}, 1.0);  // a half circle, radius 10, centre (50, 10)
    d->LineTo({40, 10});
    // Taken from the arc itself, so the test need not know to which side the half circle bulges.
    // It must be read before the contour is moved away.
    const gePoint3 mid = dynamic_cast<const vdArcSpan&>(*d->GetSpanAt(0)).ArcMidPoint();
    const gePoint2 onArc = {mid.x, mid.y};
    AddContour(std::move(d));
    auto open = std::make_unique<vdContour>(0.001);
    open->AppendLine(gePoint2{10, 40}, gePoint2{30, 40});
    open->LineTo({30, 45});
    AddContour(std::move(open));

    model->ChooseMode(true);
    EXPECT_EQ(Measure().GetState(), vcMeasureTool::kVectorState);
    EXPECT_FALSE(model->IsPointGroupEnabled());

    Click({20, 10});  // the rectangle's bottom line
    EXPECT_EQ(Text(uiMeasureId::kSpanKind), rsGetString(uiMeasureText::kLine));
    EXPECT_TRUE(model->IsGroupShown(uiMeasureFormModel::kSpanGroup));
    EXPECT_FALSE(model->IsGroupShown(uiMeasureFormModel::kCentreGroup));
    EXPECT_FALSE(model->IsGroupShown(uiMeasureFormModel::kRadiusGroup));
    EXPECT_FALSE(vcMeasureTool::IsSet(Measure().GetArcCentre()));
    // The span is 20 long, while the whole rectangle has the area 20 * 10 and the outline 2 * (20
    // + 10) = 60.
    EXPECT_EQ(Text(uiMeasureId::kSpanLength), "20.0 mm");
    EXPECT_EQ(Text(uiMeasureId::kArea), "200.0" + Unit(uiMeasureText::kAreaMM));
    EXPECT_EQ(Text(uiMeasureId::kVectorLength), "60.0 mm");
    EXPECT_EQ(Text(uiMeasureId::kSpanCount), "4");
    EXPECT_EQ(model->ImageState(373), 1);
    EXPECT_EQ(model->ImageState(376), 1);

    Click(onArc);
    EXPECT_EQ(Text(uiMeasureId::kSpanKind), rsGetString(uiMeasureText::kArc));
    EXPECT_TRUE(model->IsGroupShown(uiMeasureFormModel::kCentreGroup));
    EXPECT_TRUE(model->IsGroupShown(uiMeasureFormModel::kRadiusGroup));
    EXPECT_EQ(Measure().GetArcCentre(), (gePoint2{50, 10}));
    EXPECT_EQ(Text(uiMeasureId::kCentreX), "50.0");
    EXPECT_EQ(Text(uiMeasureId::kRadius), "10.0 mm");
    // The half circle and the line that closes it.
    EXPECT_EQ(Text(uiMeasureId::kSpanCount), "2");
    EXPECT_EQ(model->ImageState(373), 0);
    EXPECT_EQ(model->ImageState(375), 1);

    Click({20, 40});  // the open vector: no area
    // An open vector has no area, so a text takes the place of the number.
    EXPECT_EQ(Text(uiMeasureId::kArea), rsGetString(uiMeasureText::kOpenVector));
    EXPECT_FALSE(model->IsGroupShown(uiMeasureFormModel::kCentreGroup));

    // The open vector is still being shown, so this also proves that a miss clears the earlier
    // result.
    Click({80, 45});  // nothing there: the empty state
    EXPECT_EQ(Measure().GetSpan(), nullptr);
    EXPECT_EQ(Text(uiMeasureId::kSpanKind), "");
    EXPECT_FALSE(model->IsGroupShown(uiMeasureFormModel::kVectorGroup));
    EXPECT_EQ(model->ImageState(376), 0);
}

TEST_F(MeasureToolTest, ASinglePointVectorLeavesTheReadoutsEmpty) {
    auto dot = std::make_unique<vdContour>(0.001);
    // The contour holds a point but no span with a length, so the click has nothing to measure.
    ASSERT_TRUE(dot->AppendPoint(gePoint2{20, 20}));
    AddContour(std::move(dot));
    model->ChooseMode(true);
    Click({20, 20});
    EXPECT_EQ(Text(uiMeasureId::kSpanKind), "");
    EXPECT_EQ(Text(uiMeasureId::kSpanLength), "");
    EXPECT_FALSE(model->IsGroupShown(uiMeasureFormModel::kSpanGroup));
    EXPECT_FALSE(model->IsGroupShown(uiMeasureFormModel::kVectorGroup));
}

TEST_F(MeasureToolTest, ACharacterHitMeasuresTheOutlineSpanWhereTheCharacterStands) {
    // The document is destroyed in TearDown, after the test body has ended, so a font local to the
    // body would be gone too early.
    static txtTestFont font;  // outlives the document's blocks
    auto* block = new txtBlock("H", font, 60, 20, {1, 0}, false);
    doc->GetCadLayerManager().GetActiveLayer()->AddObject(block, true);
    const geBox2 box = block->GetBoundingBox();
    ASSERT_FALSE(box.IsInvalid());
    model->ChooseMode(true);
    // The middle of the box's left side, where the letter is expected to have a straight edge.
    const gePoint2 at = {box.MinX, (box.MinY + box.MaxY) / 2};
    Click(at);
    const vdSpan* span = Measure().GetSpan();
    ASSERT_NE(span, nullptr);
    // The outline lies near the origin in the character's own coordinates: the
    // measured span must stand where the character is drawn, by the click.
    const double tol = view.GetPickDistance();
    // Both sides are squared distances, so the tolerance is squared as well.
    EXPECT_LE(span->ClosestDistSq(at, nullptr, nullptr, tol / 10), tol * tol);
    // Both ends must lie in the block's box, which a span left in the character's own coordinates
    // would not satisfy.
    for (const gePoint2& end : {span->StartPoint2D(), span->EndPoint2D()}) {
        EXPECT_GE(end.x, box.MinX - 1e-9);
        EXPECT_LE(end.x, box.MaxX + 1e-9);
        EXPECT_GE(end.y, box.MinY - 1e-9);
        EXPECT_LE(end.y, box.MaxY + 1e-9);
    }
    EXPECT_EQ(Text(uiMeasureId::kSpanKind), rsGetString(uiMeasureText::kLine));
}

TEST_F(MeasureToolTest, SwitchingBackToPointModeForgetsTheSpan) {
    AddRect(10, 10, 20, 10);
    model->ChooseMode(true);
    Click({20, 10});
    ASSERT_NE(Measure().GetSpan(), nullptr);
    EXPECT_TRUE(Measure().IsDrawn());
    // Leaving vector mode must drop the span and its highlight, not just hide the read-outs.
    model->ChooseMode(false);
    EXPECT_EQ(Measure().GetSpan(), nullptr);
    EXPECT_FALSE(Measure().IsDrawn());
    EXPECT_EQ(Measure().GetState(), vcMeasureTool::kNoPoint);
    EXPECT_EQ(Text(uiMeasureId::kSpanKind), "");
}

TEST_F(MeasureToolTest, ARightClickOrEscClosesTheFormAndTheSelectToolReturns) {
    view.OnRButtonDown(V::kRightButton, Px({20, 20}));
    view.OnRButtonUp(0, Px({20, 20}));
    ASSERT_EQ(shell.calls.size(), 1u);
    EXPECT_EQ(shell.calls[0], "CloseDrawingForm");
    EXPECT_TRUE(doc->IsSelectToolActive(0));

    // The right click has already gone back to the select tool, so the measuring tool is activated
    // again for the key.
    doc->SetActiveTool("vcMeasureTool");
    // The key message carries no position, so the cursor is placed over the view beforehand.
    window.cursor = Px({20, 20});
    view.OnKeyDown(0x1B, 1, 0);
    EXPECT_EQ(shell.calls.size(), 2u);
}

// The second click of the cross-section mode hands the two points to the
// document: over a 2 high slab the section stands 2 off the line to its left;
// with a 3D model without heights the document warns and nothing is added.
TEST_F(MeasureToolTest, CrossSectionModeAddsTheDocumentsSectionOfTheModel) {
    Measure().SetMode(vcMeasureTool::kCrossSection, &view);
    vcCadLayer* layer = doc->GetCadLayerManager().GetActiveLayer();
    const int before = layer->GetObjects().GetCount();
    CorvaneModelManager& manager = *doc->GetModelManager();
    // Both models exist but have no heights yet, so the first measurement ends in the warning.
    ASSERT_TRUE(manager.CreateWorkingModel(50000, false, false));
    ASSERT_TRUE(manager.CreateCompositeModel(false));
    Measure({5, 20}, {60, 20});
    EXPECT_EQ(layer->GetObjects().GetCount(), before);
    EXPECT_EQ(appShell.MessageTexts(), std::vector<std::string>{CorvaneCadDoc::kNoModelForCrossSection});

    const rlfDrawableRelief& w = *manager.GetExistingWorkingModel();
    // The slab copies the working model's grid, size and origin, so that their cells coincide.
    cmMeshModel slab(w.GetColumns(), w.GetRows(), w.GetSizeX(), w.GetSizeY());
    slab.SetOrigin(w.GetOriginX(), w.GetOriginY(), w.GetOriginZ());
    // Cells start without data, so only the strip filled below has material.
    slab.FillAndInvalidate(cmNoDataHeight);
    // A cell counts by its centre, origin + (c + 0.5) * cell width. Columns with centres between x
    // = 20 and x = 40 get height 2 in every row, so the line at y = 20 crosses the strip.
    for (std::int32_t r = 0; r < slab.GetRows(); ++r)
        for (std::int32_t c = 0; c < slab.GetColumns(); ++c)
            if (w.GetOriginX() + (c + 0.5) * w.GetCellX() > 20 && w.GetOriginX() + (c + 0.5) * w.GetCellX() < 40)
                slab.SetHeight(c, r, 2.0f);
    ASSERT_NE(manager.AddComponent(slab, 0, true, "slab", 0, utUuid{}, false, false), nullptr);

    Measure({5, 20}, {60, 20});
    ASSERT_EQ(layer->GetObjects().GetCount(), before + 1);
    // A new object is added at the tail of the layer's list.
    const vdContour* section = layer->GetObjects().GetTail()->GetContour();
    ASSERT_NE(section, nullptr);
    EXPECT_EQ(*doc->GetUndoManager()->GetUndoDescription(), rsGetString(910));
    const geBox2 box = section->BoundingBox2D();
    // The section stands on the measured line at y = 20 and rises by the slab's height to 22.
    EXPECT_NEAR(box.MinY, 20.0, 1e-9);
    EXPECT_NEAR(box.MaxY, 22.0, 1e-4);  // the left of a line running +X is +Y
    EXPECT_EQ(Measure().GetState(), vcMeasureTool::kNoPoint);
}

TEST_F(MeasureToolTest, MonitorsLinkThemselvesAndEveryOneHearsTheTool) {
    // A monitor that only counts. Constructing it links it into the list and leaving the scope
    // unlinks it, so the count goes from 1 to 3 and back to 1.
    struct Counter : vcMeasureToolMonitor {
        int changes = 0;
        void OnMeasureChanged(vcMeasureTool&) override { ++changes; }
        bool OnMeasureRightButtonUp(vcMeasureTool&) override { return false; }
    };
    EXPECT_EQ(vcMeasureToolMonitor::CountForTests(), 1);  // the form's model
    {
        Counter a, b;
        EXPECT_EQ(vcMeasureToolMonitor::CountForTests(), 3);
        Click({10, 10});
        // One click is reported exactly once to each monitor.
        EXPECT_EQ(a.changes, 1);
        EXPECT_EQ(b.changes, 1);
    }
    EXPECT_EQ(vcMeasureToolMonitor::CountForTests(), 1);
    // This empties the list while the form's model is still alive; TearDown destroys the model
    // afterwards.
    vcMeasureToolMonitor::ResetForTests();
    EXPECT_EQ(vcMeasureToolMonitor::CountForTests(), 0);
}

}  // namespace unity_vcMeasureToolTest
