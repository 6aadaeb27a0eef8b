// The job setup form's headless half: the settings comparisons, the openers'
// switches, the design transform against Shapely's affinity functions, and the
// preview, OK and Cancel on a real document.
#include "SheetFormModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "tpTestSupport.h"
#include "uiJobSetupTestSupport.h"
#include "utProfile.h"

namespace unity_SheetFormModelTest {

namespace {

using uiJobTest::JobDocumentTest;

// Fields not set here keep their defaults, and the cases below lean on them: setting zZeroOnTop or
// inMM to false counts as a change only if both start out true. The offsets 1 and 2 are filled in
// while useOffset stays off, so switching it on alone brings a real offset into play.
SheetSettings Base() {
    SheetSettings s;
    s.valid = true;
    s.width = 100;
    s.height = 50;
    s.thickness = 20;
    s.offsetX = 1;
    s.offsetY = 2;
    return s;
}

// A refused Setup is recorded as a test failure, but the block is still returned and the test goes
// on. ASSERT_TRUE cannot be used here, because it returns without a value and the function returns
// a block.
mcMaterialBlock Block(bool inMM, double w, double h, double t, std::int32_t xy, gePoint2 origin,
                      std::int32_t z = mcMBZOrigin::Z_TOP) {
    mcMaterialBlock b;
    EXPECT_TRUE(b.Setup(inMM, w, h, t, xy, origin, z));
    return b;
}

class SheetFormModelTest : public JobDocumentTest {
protected:
    // Copies the block over the application's own one. The models below get a pointer to that same
    // object, so the tests read previews, OK and Cancel back through GetAppMaterialBlock().
    void SetUpBlock(const mcMaterialBlock& b) { GetAppMaterialBlock() = b; }
};

}  // namespace

TEST(SheetSettings, ComparisonsTellOriginPlacementAndZApart) {
    struct Case {
        const char* what;
        // A plain function pointer is enough because the lambdas capture nothing. Each one edits
        // only the second of two equal settings, so a reported difference comes from that single
        // change.
        void (*change)(SheetSettings&);
        bool origin, placement, z;
    };
    // An offset counts only while it is in use: offsetX going from 1 to 9 with useOffset off
    // differs in nothing, while switching useOffset on moves the origin although the numbers stay
    // 1 and 2. A changed origin is also a changed placement, but a new width is a placement change
    // alone. Thickness and Z zero show up only in the Z comparison.
    const Case cases[] = {
        {"nothing", [](SheetSettings&) {}, false, false, false},
        {"width", [](SheetSettings& s) { s.width = 101; }, false, true, false},
        {"height", [](SheetSettings& s) { s.height = 51; }, false, true, false},
        {"origin kind", [](SheetSettings& s) { s.xyOriginKind = 4; }, true, true, false},
        {"offset unused", [](SheetSettings& s) { s.offsetX = 9; }, false, false, false},
        {"offset switched on", [](SheetSettings& s) { s.useOffset = true; }, true, true, false},
        {"centre", [](SheetSettings& s) { s.centreDesign = true; }, false, true, false},
        {"scale", [](SheetSettings& s) { s.scaleDesign = true; }, false, true, false},
        {"units", [](SheetSettings& s) { s.inMM = false; }, false, true, false},
        {"Z zero", [](SheetSettings& s) { s.zZeroOnTop = false; }, false, false, true},
        {"thickness", [](SheetSettings& s) { s.thickness = 21; }, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh pair for each case keeps one case's change out of the next.
        SheetSettings a = Base(), b = Base();
        c.change(b);
        EXPECT_EQ(SheetSettings::OriginDiffers(a, b), c.origin);
        EXPECT_EQ(SheetSettings::PlacementDiffers(a, b), c.placement);
        EXPECT_EQ(SheetSettings::ZDiffers(a, b), c.z);
    }
    // Both using an offset: a moved offset is a moved origin.
    SheetSettings a = Base(), b = Base();
    a.useOffset = b.useOffset = true;
    b.offsetY = 2.5;
    EXPECT_TRUE(SheetSettings::OriginDiffers(a, b));
    EXPECT_TRUE(SheetSettings::PlacementDiffers(a, b));
}

TEST(SheetFormOptions, OpenersSetTheirSwitches) {
    struct Case {
        const char* opener;
        SheetFormOptions o;
        bool newDoc, cancel, units, scaleUnits, design, noMark;
    };
    // The argument of ForFileWithoutMaterial decides only the design options here; its other
    // switches match in both rows. Scaling on a unit change belongs to the job setup command
    // alone.
    const Case cases[] = {
        {"job setup command", SheetFormOptions::ForJobSetupCommand(), false, true, true, true, true, false},
        {"new document", SheetFormOptions::ForNewDocument(), true, true, true, false, false, true},
        {"imported file", SheetFormOptions::ForFileWithoutMaterial(true), false, false, true, false, true, false},
        {"native file", SheetFormOptions::ForFileWithoutMaterial(false), false, false, true, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.opener);
        EXPECT_EQ(c.o.newDocument, c.newDoc);
        // The same for all four openers, so it is checked as a constant and has no column. It is
        // the command that OK posts for the job setup opener; a new document's OK posts another
        // one.
        EXPECT_EQ(c.o.pendingCommand, 32800);
        EXPECT_EQ(c.o.cancelAllowed, c.cancel);
        EXPECT_EQ(c.o.unitsChangeable, c.units);
        EXPECT_EQ(c.o.scaleOnUnitChange, c.scaleUnits);
        EXPECT_EQ(c.o.designOptions, c.design);
        EXPECT_EQ(c.o.noModifiedMark, c.noMark);
        // Only a new document's setup holds the drawing commands back.
        {
            // The model is built on a null block, so its constructor and destructor must manage
            // without one. The inner scope matters: the flag has to drop when the model is
            // destroyed, which is checked right after the closing brace.
            SheetFormModel m(nullptr, c.o);
            EXPECT_EQ(SheetFormModel::IsNewDocumentSetupOpen(), c.newDoc);
        }
        EXPECT_FALSE(SheetFormModel::IsNewDocumentSetupOpen());
    }
}

// The design's points moved by our transform and by Shapely's affinity
// functions (scale about a point, translate by the bounds' centre) agree.
TEST(SheetTransform, MatchesShapelyAffinity) {
    TP_REQUIRE_PYTHON_MODULE("shapely");
    // The bounds come to x 10 to 40 and y 5 to 25, with the centre at (25, 15). The fifth point
    // lies inside them, so it tests the mapping without affecting the bounds.
    const std::vector<gePoint2> design = {{10, 5}, {40, 5}, {40, 25}, {10, 25}, {22.5, 17.25}};
    geBox2 bounds;
    for (const gePoint2& p : design) bounds.Merge(p);
    struct Case {
        const char* what;
        mcMaterialBlock initial, working;
        SheetTransformOptions options;
        std::string shapely;  // applied to MultiPoint g; block centre (cx, cy)
    };
    // The origin point (5, 3) is the block's low corner, so a 200 x 200 block placed there has its
    // centre at (5 + 100, 3 + 100) = (105, 103), the target in the centring case.
    const mcMaterialBlock mm100x50 = Block(true, 100, 50, 20, mcMBXYOrigin::BLC, {5, 3});
    mcMaterialBlock inches = mm100x50;
    inches.SetUnits(false, true);
    const mcMaterialBlock mm200x200 = Block(true, 200, 200, 20, mcMBXYOrigin::BLC, {5, 3});
    // The fit uses the smaller of the two size ratios for both axes, which keeps the design's
    // proportions: 100 x 50 to 200 x 200 gives min(2, 4) = 2. Centring then takes the scaled
    // bounds, x 15 to 75 and y 7 to 47, from centre (45, 27) to (105, 103). In the last case the
    // total scale is min(8 / 100, 8 / 50) = 0.08; the unit change already supplies 0.03937, so the
    // fit adds the rest, about 2.032.
    const Case cases[] = {
        {"units alone", mm100x50, inches, {true, false, false},
         "g = affinity.scale(g, 0.03937007874, 0.03937007874, origin=(0, 0))"},
        {"fit about the origin point", mm100x50, mm200x200, {false, true, false},
         "g = affinity.scale(g, 2, 2, origin=(5, 3))"},
        {"fit and centre", mm100x50, mm200x200, {false, true, true},
         "g = affinity.scale(g, 2, 2, origin=(5, 3))\n"
         "b = g.bounds\n"
         "g = affinity.translate(g, 105 - (b[0] + b[2]) / 2, 103 - (b[1] + b[3]) / 2)"},
        {"units, fit and centre", mm100x50, Block(false, 8, 8, 1, mcMBXYOrigin::CENTRE, {0, 0}),
         {true, true, true},
         "g = affinity.scale(g, 0.03937007874, 0.03937007874, origin=(0, 0))\n"
         "g = affinity.scale(g, 0.08 / 0.03937007874, 0.08 / 0.03937007874, origin=(5, 3))\n"
         "b = g.bounds\n"
         "g = affinity.translate(g, -(b[0] + b[2]) / 2, -(b[1] + b[3]) / 2)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const geMatrix3 t = ComputeDesignTransform(c.initial, c.working, c.options, bounds);
        // Checked before Python runs, so an unusable matrix is reported as such and not as a set
        // of wrong coordinates.
        ASSERT_TRUE(IsUsableDesignTransform(t));
        std::ostringstream in;
        // Seventeen significant digits carry a double through text unchanged, so Shapely starts
        // from the same coordinates. On the way back repr does the same job.
        in.precision(17);
        for (const gePoint2& p : design) in << p.x << ' ' << p.y << '\n';
        const std::string program =
            "import sys\nfrom shapely.geometry import MultiPoint\nfrom shapely import affinity\n"
            "pts = [tuple(map(float, l.split())) for l in sys.stdin if l.strip()]\n"
            "g = MultiPoint(pts)\n" +
            c.shapely + "\nfor p in g.geoms: print(repr(p.x), repr(p.y))\n";
        const auto result = tp::testing::RunPython(program, in.str());
        ASSERT_EQ(result.exitCode, 0) << result.out;
        std::istringstream out(result.out);
        // The program prints one line for each point in input order, so the two lists are compared
        // by position. A short or unreadable answer stops the test at the ASSERT instead of
        // comparing against the zeros.
        for (const gePoint2& p : design) {
            double x = 0, y = 0;
            ASSERT_TRUE(out >> x >> y);
            const gePoint2 q = t * p;
            EXPECT_NEAR(q.x, x, 1e-9);
            EXPECT_NEAR(q.y, y, 1e-9);
        }
    }
}

TEST(SheetTransform, UnusableTransformsAreRecognised) {
    EXPECT_TRUE(IsUsableDesignTransform(IdentityMatrix2D()));
    EXPECT_FALSE(IsUsableDesignTransform(ScalingMatrix2D(geVector2(1e-7, 1e-7))));  // det 1e-14
    // One axis scaled to zero flattens the design onto a line; the determinant is 0 and no inverse
    // exists to bring the points back.
    EXPECT_FALSE(IsUsableDesignTransform(ScalingMatrix2D(geVector2(0, 1))));
    geMatrix3 t = IdentityMatrix2D();
    // The rest of the matrix stays identity, so a single infinite entry has to be enough for a
    // refusal.
    t[0].z = std::numeric_limits<double>::infinity();
    EXPECT_FALSE(IsUsableDesignTransform(t));
    // A block with no size leaves the fit out.
    mcMaterialBlock empty;
    const geMatrix3 fit = ComputeDesignTransform(empty, Block(true, 10, 10, 1, 0, {0, 0}), {false, true, false},
                                                 geBox2({0, 0}, {1, 1}));
    // A tolerance of 0.0 asks for the exact identity: the fit must be skipped, not computed from a
    // division by the empty block's size.
    EXPECT_TRUE(fit.IsIdentity(0.0));
}

TEST_F(SheetFormModelTest, TypedSizeScalesTheDesignAndCancelPutsEverythingBack) {
    SetUpBlock(Block(true, 100, 50, 20, mcMBXYOrigin::BLC, {0, 0}));
    vcCadContour* square = AddSquare(10, 10, 20);
    const std::vector<gePoint2> before = Points(square);
    {
        // The inner scope ends the model's life before the checks below it, which expect the form
        // to count as closed.
        SheetFormModel m(&GetAppMaterialBlock(), SheetFormOptions::ForJobSetupCommand());
        EXPECT_TRUE(SheetFormModel::IsJobSetupFormOpen());
        EXPECT_TRUE(m.OnInitDialog());
        // Several previews: 200 x 200 scaled, then centred, then 300 wide.
        m.controls.scaleDesign = true;
        m.controls.width = 200;
        m.controls.widthTyped = true;
        m.controls.height = 200;
        m.controls.heightTyped = true;
        m.UpdatePreview();
        EXPECT_EQ(GetAppMaterialBlock().GetWidth(), 200.0);
        // The ratios are 200 / 100 = 2 and 200 / 50 = 4; the smaller one applies, so the corner at
        // x 10 goes to 20.
        EXPECT_NEAR(Points(square)[0].x, 20.0, 1e-12);  // scaled by 2 about (0, 0)
        m.controls.centreDesign = true;
        m.UpdatePreview();
        m.controls.width = 300;
        m.UpdatePreview();
        // Only makes sure the design really is displaced, so that the Cancel below has something
        // to put back.
        EXPECT_NE(Points(square)[0].x, before[0].x);
        // A calculator result of infinity is no size: no preview, OK disabled.
        m.controls.width = std::numeric_limits<double>::infinity();
        EXPECT_FALSE(m.OnSelectionChanged());
        // Called directly, past the answer of OnSelectionChanged, so UpdatePreview has to refuse
        // the infinite width itself and leave the last good one, 300, in the block.
        m.UpdatePreview();
        EXPECT_EQ(GetAppMaterialBlock().GetWidth(), 300.0);
        m.OnCancel();
        // Cancel closes the form and posts no command.
        EXPECT_EQ(host.events, std::vector<std::string>{"CloseLeft"});
    }
    EXPECT_FALSE(SheetFormModel::IsJobSetupFormOpen());
    EXPECT_EQ(GetAppMaterialBlock().GetWidth(), 100.0);
    const std::vector<gePoint2> after = Points(square);
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < before.size(); ++i) {
        // The points went through three previews and back, so a little rounding is allowed. The
        // sizes are compared first because the loop indexes both lists.
        EXPECT_NEAR(after[i].x, before[i].x, 1e-9);
        EXPECT_NEAR(after[i].y, before[i].y, 1e-9);
    }
}

// A fit from a block of 1e-300 to one of 100 scales by 1e302: the plan
// determinant overflows, and such a transform could not be undone exactly.
TEST_F(SheetFormModelTest, AnUnusableFitLeavesTheDesignWhereItIs) {
    SetUpBlock(Block(true, 1e-300, 1e-300, 20, mcMBXYOrigin::BLC, {0, 0}));
    vcCadContour* square = AddSquare(10, 10, 20);
    const std::vector<gePoint2> before = Points(square);
    SheetFormModel m(&GetAppMaterialBlock(), SheetFormOptions::ForJobSetupCommand());
    m.OnInitDialog();
    m.controls.scaleDesign = true;
    m.controls.width = m.controls.height = 100;
    m.controls.widthTyped = m.controls.heightTyped = true;
    m.UpdatePreview();
    // Only the design's part of the preview is dropped; the block itself still takes the new size.
    EXPECT_EQ(GetAppMaterialBlock().GetWidth(), 100.0);
    EXPECT_TRUE(m.AppliedTransform().IsIdentity(0.0));
    // Exact equality is right here, unlike after a real scaling: with an identity transform
    // applied, no coordinate may pick up rounding, neither now nor after Cancel.
    EXPECT_EQ(Points(square), before);
    m.OnCancel();
    EXPECT_EQ(Points(square), before);
}

TEST_F(SheetFormModelTest, UnitSwitchConvertsTheNumbersOnlyWhereTheOpenerAllows) {
    SetUpBlock(Block(true, 100, 100, 20, mcMBXYOrigin::BLC, {0, 0}));
    vcCadContour* square = AddSquare(10, 10, 20);
    {
        SheetFormModel m(&GetAppMaterialBlock(), SheetFormOptions::ForJobSetupCommand());
        m.OnInitDialog();
        EXPECT_EQ(m.OnUnitsClicked(false), 0);  // already millimetres
        // The return value is the delay in milliseconds before the preview should run; 0, as for
        // the click on the units already in force, asks for none.
        EXPECT_EQ(m.OnUnitsClicked(true), kPreviewAfterUnitsMs);
        EXPECT_EQ(m.controls.unitsIndex, 0);
        EXPECT_NEAR(m.controls.width, 3.937007874, 1e-12);
        m.UpdatePreview();
        // This opener has scaleOnUnitChange set, so the design follows the block: x 10 becomes
        // 0.3937007874, just as the width 100 became 3.937007874.
        EXPECT_NEAR(Points(square)[0].x, 10 * 0.03937007874, 1e-12);
        m.OnOK(false);
        EXPECT_EQ(host.Posted(), std::vector<std::string>{"Post 32800"});
    }
    EXPECT_FALSE(GetAppMaterialBlock().InMM);
    EXPECT_TRUE(doc->IsModified());

    // The first half left the application's block in inches, so the second half needs a new one in
    // millimetres.
    SetUpBlock(Block(true, 100, 100, 20, mcMBXYOrigin::BLC, {0, 0}));
    SheetFormModel fresh(&GetAppMaterialBlock(), SheetFormOptions::ForNewDocument());
    fresh.OnInitDialog();
    EXPECT_EQ(fresh.OnUnitsClicked(true), 0);
    // Without scaleOnUnitChange the number stays and only its unit changes: a width of 100 mm
    // becomes 100 inches, and no preview delay is asked for.
    EXPECT_EQ(fresh.controls.width, 100.0);
    EXPECT_FALSE(fresh.Working().InMM);
}

TEST_F(SheetFormModelTest, OpeningReadsOriginKindsAndOffsets) {
    struct Case {
        std::int32_t zOrigin;
        gePoint2 origin;
        int zIndex;
        bool offsetChecked;
    };
    // The first two rows bracket the tolerance for an origin that counts as unmoved: 0.00005
    // leaves the offset box clear, 0.0002 ticks it.
    const Case cases[] = {
        {mcMBZOrigin::Z_TOP, {0, 0.00005}, 0, false},
        {mcMBZOrigin::Z_TOP, {0, 0.0002}, 0, true},
        {mcMBZOrigin::Z_CENTRE, {0, 0}, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.origin.y);
        SetUpBlock(Block(true, 100, 50, 20, mcMBXYOrigin::BLC, c.origin, c.zOrigin));
        SheetFormModel m(&GetAppMaterialBlock(), SheetFormOptions::ForJobSetupCommand());
        m.OnInitDialog();
        EXPECT_EQ(m.controls.zZeroIndex, c.zIndex);
        EXPECT_EQ(m.controls.useOffset, c.offsetChecked);
        if (c.zOrigin == mcMBZOrigin::Z_CENTRE) {
            EXPECT_EQ(m.Initial().ZOrigin, mcMBZOrigin::Z_CENTRE);
            // Index 1 also stands for the bottom, so a centred Z zero cannot survive being stored
            // from the controls. Initial() still holds the centre.
            EXPECT_EQ(m.Working().ZOrigin, mcMBZOrigin::Z_BOTTOM);  // the first store
        }
    }
}

TEST_F(SheetFormModelTest, OKRunsAPendingPreviewSoATypedSizeReachesTheDesign) {
    SetUpBlock(Block(true, 100, 50, 20, mcMBXYOrigin::BLC, {0, 0}));
    vcCadContour* square = AddSquare(10, 10, 20);
    SheetFormModel m(&GetAppMaterialBlock(), SheetFormOptions::ForJobSetupCommand());
    m.OnInitDialog();
    m.controls.scaleDesign = true;
    m.controls.width = 200;
    m.controls.widthTyped = true;
    m.controls.height = 100;
    m.controls.heightTyped = true;
    // No UpdatePreview comes before this, so passing true must make OK run it. The fit is min(200
    // / 100, 100 / 50) = 2, which takes x 10 to 20.
    m.OnOK(true);  // typed less than 500 ms ago: the timer was still running
    EXPECT_EQ(GetAppMaterialBlock().GetWidth(), 200.0);
    EXPECT_NEAR(Points(square)[0].x, 20.0, 1e-12);
}

TEST_F(SheetFormModelTest, NewDocumentOKAndCancel) {
    SetUpBlock(Block(true, 600, 400, 18, mcMBXYOrigin::CENTRE, {0, 0}));
    doc->SetModifiedFlag(false);
    {
        SheetFormModel m(&GetAppMaterialBlock(), SheetFormOptions::ForNewDocument());
        m.OnInitDialog();
        m.OnOK(false);
    }
    EXPECT_FALSE(doc->IsModified());  // no modified mark
    // A 600 wide block centred on 0 reaches from -300 to 300. The fallback of 0 cannot pass for a
    // stored value.
    EXPECT_EQ(ProfileGetDouble("NewFileMaterialBlock", "MaxX", 0), 300.0);
    // The order is part of the check: painting is off before the startup page closes and comes
    // back on only after the command is posted.
    EXPECT_EQ(host.events, (std::vector<std::string>{"Paint off", "CloseStartup", "Layout 0", "Post 33250",
                                                     "Paint on"}));
    host.events.clear();
    appShell.ClearRecords();
    {
        SheetFormModel m(&GetAppMaterialBlock(), SheetFormOptions::ForNewDocument());
        m.OnInitDialog();
        // Marked as modified on purpose, so that the false expected below can only come from
        // Cancel clearing it.
        doc->SetModifiedFlag(true);
        m.OnCancel();
    }
    // Cancelling a new document's setup leaves no block defined, where the job setup command's
    // Cancel restores the earlier one.
    EXPECT_FALSE(IsMaterialBlockDefined());
    EXPECT_FALSE(doc->IsModified());
    EXPECT_FALSE(doc->GetLayoutFlag());
    EXPECT_TRUE(appShell.Messages().empty());
    EXPECT_EQ(host.Posted(), std::vector<std::string>{"Post 57602"});
}

TEST_F(SheetFormModelTest, DefaultPositionAndTheApplyingGuard) {
    // Both origins start away from the defaults, Z at the bottom and XY at the corner, so the two
    // checks after ApplySettings show real changes.
    SetUpBlock(Block(true, 100, 50, 20, mcMBXYOrigin::BLC, {0, 0}, mcMBZOrigin::Z_BOTTOM));
    SheetFormModel m(&GetAppMaterialBlock(), SheetFormOptions::ForJobSetupCommand());
    m.OnInitDialog();
    m.OnDefaultPosition();
    m.ApplySettings();
    EXPECT_EQ(GetAppMaterialBlock().ZOrigin, mcMBZOrigin::Z_TOP);
    EXPECT_EQ(GetAppMaterialBlock().XYOrigin, mcMBXYOrigin::CENTRE);
    EXPECT_EQ(GetAppMaterialBlock().Box.MinX, -50.0);  // the origin point stays at (0, 0)
    // The guard must be released once ApplySettings has returned.
    EXPECT_FALSE(m.IsApplying());
    EXPECT_EQ(ProfileGetInt("uiSheetForm", "PlateOrCylinder", -1), 0);
}

}  // namespace unity_SheetFormModelTest
