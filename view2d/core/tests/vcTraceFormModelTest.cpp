// The tracing window's model on a real document: the sliders' maps and
// labels, the images handed to the engine, a traced square where the bitmap
// shows it with one undo step, replacing the previous trace (never the user's
// other work), colours traced together, each bitmap's own settings, refusals
// and cancel.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "imgIndexedImage.h"
#include "imgTraceFit.h"
#include "rsStringTable.h"
#include "utProfile.h"
#include "vcCadBitmap.h"
#include "vcCadToolpathOutline.h"
#include "vcSelectToolTestSupport.h"
#include "vcTraceFormModel.h"
#include "vdContour.h"
#include "vdContourGroup.h"

namespace unity_vcTraceFormModelTest {

namespace {

// Drives the tracing window's model without a window: a test puts a small synthetic image on the
// active layer, selects it, adjusts settings or sliders, calls Trace and inspects the contours
// that appear on the same layer. Images are built from index functions with known cell sizes, so
// the expected outlines can be worked out by hand. Settings exist at three levels, in process
// values, in the stored profile and in each bitmap, and the fixture puts the first two back around
// each test. The model has to exist before a bitmap is chosen, because choosing calls it directly.
constexpr imColour kBlack{0, 0, 0, 0}, kWhite{255, 255, 255, 0};

// Tests create the model themselves with MakeModel, so slider, selection and trace cases can
// decide what is on the layer first. Teardown destroys it before the base fixture's own teardown,
// so it never outlives what that takes down.
class TraceFormTest : public vcSelectToolTestSupport::SelectToolTest {
protected:
    void SetUp() override {
        SelectToolTest::SetUp();
        ResetSettings();
    }
    void TearDown() override {
        model.reset();
        ResetSettings();
        SelectToolTest::TearDown();
    }
    // The process values and what the models store of them back to the start.
    static void ResetSettings() {
        // The profile outlasts a single test, so resetting the values in memory alone would let a
        // later model read back what an earlier test stored. The fresh vcTraceSettings supplies
        // the defaults written here.
        vcTraceFormModel::ResetProcessValues();
        ResetTraceBitmapSettings();
        const vcTraceSettings s;
        ProfileWriteBool("uiFitVectorsForm", "fvfUseColours", s.useColours);
        ProfileWriteInt("uiFitVectorsForm", "fvfNumColours", s.numColours);
        ProfileWriteDouble("uiFitVectorsForm", "fvfThresholdValue", s.threshold);
        ProfileWriteDouble("uiFitVectorsForm", "fvfMinBoundaryArea", s.minArea);
        SaveTraceBitmapSettings();
    }
    vcCadLayer& Layer() { return *doc->GetCadLayerManager().GetActiveLayer(); }
    // A w x h bitmap over the world box (x, y, x + w * cell, y + h * cell); pixel
    // (px, py), rows from the bottom, takes index(px, py) of the palette.
    template <class Index>
    vcCadBitmap* AddBitmap(int w, int h, std::vector<imColour> palette, Index index, gePoint2 corner, double cell,
                           int transparent = -1) {
        auto image = imImage::Create(w, h, imImage::Kind::Indexed);
        image->SetTransparentIndex(transparent);
        for (std::size_t i = 0; i < palette.size(); ++i) image->Palette()[i] = palette[i];
        image->SetPaletteSize(static_cast<int>(palette.size()));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) image->SetIndex(x, y, static_cast<std::uint8_t>(index(x, y)));
        // The test keeps only a borrowed pointer and never deletes the bitmap. Adding it straight
        // to the layer records no undo step, which is why the tests can expect a count of exactly
        // 1 after the first trace.
        auto* b = new vcCadBitmap(std::move(image), corner, w * cell, h * cell, "test");
        Layer().AddObject(b, true);
        return b;
    }
    // 20 x 20 white with a black square over pixels 5..14 in both directions.
    vcCadBitmap* AddSquareBitmap(gePoint2 corner = {10, 10}) {
        // The image covers 40 x 40 units and the square 20 x 20 of them, starting 10 units in from
        // the given corner on both axes.
        return AddBitmap(20, 20, {kWhite, kBlack},
                         [](int x, int y) { return x >= 5 && x < 15 && y >= 5 && y < 15 ? 1 : 0; }, corner, 2.0);
    }
    // Clearing first makes this a new selection even when the same object is chosen again; the
    // replace test relies on that to start a new series of traces.
    void Choose(vcCadObject* o) {
        Sel().Clear();
        Sel().Add(o, true, false);
        model->OnSelectionSettled();
    }
    // The cast leaves out the traced bitmap or toolpath outline, which sits on the same layer. The
    // pointers are borrowed, so collect them again after another trace, since a replacing trace
    // removes earlier contours.
    std::vector<vcCadContour*> Vectors() {
        std::vector<vcCadContour*> v;
        Layer().GetObjects().ForEach([&](vcCadObject* o) {
            if (auto* c = dynamic_cast<vcCadContour*>(o)) v.push_back(c);
        });
        return v;
    }
    int UndoCount() { return doc->GetUndoManager()->GetUndoCount(); }
    static void ExpectBox(const vcCadContour& c, double minX, double minY, double maxX, double maxY) {
        const geBox2& box = c.GetContour()->BoundingBox2D();
        EXPECT_NEAR(box.MinX, minX, 1e-6);
        EXPECT_NEAR(box.MinY, minY, 1e-6);
        EXPECT_NEAR(box.MaxX, maxX, 1e-6);
        EXPECT_NEAR(box.MaxY, maxY, 1e-6);
    }
    void MakeModel() { model = std::make_unique<vcTraceFormModel>(); }

    std::unique_ptr<vcTraceFormModel> model;
};

}  // namespace

// The map is linear, limit = 5.0 - 0.049 * position, with positions outside 0..100 held at the
// ends. Going back rounds to whole percent: a limit of 1.0 gives 4.0 / 0.049 = 81.6, so 82, yet 82
// maps to 0.982. The round trip is therefore not exact. NaN falls back to 82, the position of 1.0.
TEST(TraceFormSliders, CornerMapModeSliderAndLabels) {
    // 100 % is the sharpest (0.1), 0 % the smoothest (5.0); 1.0 shows as 82 %.
    for (auto [position, limit] : {std::pair{100, 0.1}, {82, 0.982}, {0, 5.0}, {-3, 5.0}, {140, 0.1}}) {
        SCOPED_TRACE(position);
        EXPECT_NEAR(vcTraceFormModel::CornerLimitFromSlider(position), limit, 1e-12);
    }
    for (auto [limit, position] : {std::pair{1.0, 82}, {0.1, 100}, {5.0, 0}, {0.982, 82}, {50.0, 0}, {0.0, 100}}) {
        SCOPED_TRACE(limit);
        EXPECT_EQ(vcTraceFormModel::CornerSliderFromLimit(limit), position);
    }
    EXPECT_EQ(vcTraceFormModel::CornerSliderFromLimit(std::numeric_limits<double>::quiet_NaN()), 82);
}

// One slider serves both modes: it counts colours from 2 to 16, or hundredths of the threshold
// from 1 to 99. Positions beyond either end are held there, so 40 colours become 16 and a
// threshold position of 0 becomes 0.01.
TEST_F(TraceFormTest, SlidersKeepTheirBoundsAndShowTheirLabels) {
    MakeModel();
    model->ChooseColourMode(true);
    EXPECT_EQ(model->ModeSliderMin(), 2);
    EXPECT_EQ(model->ModeSliderMax(), 16);
    for (auto [position, text] : {std::pair{1, "2"}, {7, "7"}, {40, "16"}}) {
        model->SetModeSlider(position);
        EXPECT_EQ(model->ModeSliderText(), text);
    }
    model->ChooseColourMode(false);
    EXPECT_EQ(model->ModeSliderMin(), 1);
    EXPECT_EQ(model->ModeSliderMax(), 99);
    for (auto [position, text] : {std::pair{0, "0.01"}, {37, "0.37"}, {100, "0.99"}}) {
        model->SetModeSlider(position);
        EXPECT_EQ(model->ModeSliderText(), text);
    }
    model->SetCornerSlider(82);
    EXPECT_DOUBLE_EQ(GetTraceCornerLimit(), 0.982);
    model->SetCornerSlider(40);
    EXPECT_EQ(model->CornerText(), "40%");
    // Reset has to store 1.0 itself. Going through the slider position 82 would leave 0.982,
    // although both show the same label.
    model->ResetCornerLimit();
    EXPECT_EQ(GetTraceCornerLimit(), 1.0);  // exactly
    EXPECT_EQ(model->CornerText(), "82%");
    for (auto [position, text] : {std::pair{0, "1"}, {7, "7"}, {12, "10"}}) {
        model->SetAreaSlider(position);
        EXPECT_EQ(model->AreaText(), text);
    }
    model->ResetMinArea();
    EXPECT_EQ(vcTraceFormModel::Settings().minArea, 2.0);
}

TEST_F(TraceFormTest, ThresholdImageTracesDarkEntriesAndNeverTheTransparentOne) {
    // Entry 0 has luminance exactly 128 (traced at 0.5), 1 is 129 (background),
    // 2 black but transparent.
    auto* b = AddBitmap(3, 1, {{128, 128, 128, 0}, {129, 129, 129, 0}, kBlack},
                        [](int x, int) { return x; }, {0, 0}, 1.0, 2);
    MakeModel();
    vcTraceFormModel::Settings().threshold = 0.5;
    // Starting from a value the call would not return shows that it really writes the index.
    unsigned index = 99;
    auto doubled = model->BuildThresholdImage(*b, index);
    ASSERT_NE(doubled, nullptr);
    EXPECT_EQ(index, 0u);
    ASSERT_EQ(doubled->Width(), 6);
    ASSERT_EQ(doubled->Height(), 2);
    for (int y = 0; y < 2; ++y) {
        SCOPED_TRACE(y);
        const std::uint8_t* row = doubled->Row(y);
        // Each source pixel becomes a 2 x 2 block. In the result 0 marks what is traced and 1 the
        // background, whatever the palette entry was: the grey of 128 gives 0, while the grey of
        // 129 and the transparent black both give 1.
        EXPECT_EQ(std::vector<int>(row, row + 6), (std::vector<int>{0, 0, 1, 1, 1, 1}));
    }
}

TEST_F(TraceFormTest, NothingTraceableShowsTheHintAndTraceDoesNothing) {
    MakeModel();
    ASSERT_TRUE(model->UpdateControlStates());
    EXPECT_TRUE(model->GetStates().nothingToTraceShown);
    EXPECT_FALSE(model->GetStates().traceEnabled);
    EXPECT_FALSE(model->GetStates().modeGroupEnabled);
    // With nothing selected the trace fails silently, unlike a trace with no colour checked, which
    // shows a message.
    EXPECT_FALSE(model->Trace());
    EXPECT_TRUE(appShell.Messages().empty());
    EXPECT_EQ(UndoCount(), 0);
}

TEST_F(TraceFormTest, AThresholdTracePlacesTheSquareWhereTheBitmapShowsItInOneUndoStep) {
    vcCadBitmap* b = AddSquareBitmap();
    MakeModel();
    vcTraceFormModel::Settings().useColours = false;
    Choose(b);
    EXPECT_EQ(model->GetRememberedBitmap(), b->GetId());
    EXPECT_TRUE(model->GetStates().traceEnabled);
    EXPECT_FALSE(model->GetStates().nothingToTraceShown);
    EXPECT_FALSE(model->GetStates().replaceEnabled);
    // Taken after choosing the bitmap, so the comparison after undo covers only what Trace itself
    // changed.
    const auto before = dcTest::DocumentLayerBytes(*doc);
    ASSERT_TRUE(model->Trace());
    EXPECT_EQ(UndoCount(), 1);
    EXPECT_TRUE(model->GetStates().replaceEnabled);
    const auto vectors = Vectors();
    ASSERT_EQ(vectors.size(), 1u);
    // Pixels 5..14 of 2-unit cells from (10, 10): the square (20, 20)-(40, 40).
    ExpectBox(*vectors[0], 20, 20, 40, 40);
    // The sign of the area depends on the direction the contour runs, which the test leaves open.
    // The square is 10 x 10 pixels of 4 square units each, hence 400.
    EXPECT_NEAR(std::fabs(vectors[0]->GetContour()->Area()), 400.0, 1e-6);
    ASSERT_FALSE(appShell.ProgressBars().empty());
    EXPECT_EQ(appShell.ProgressBars().back().caption, rsGetString(kTraceProgressText));
    // The settings went into the bitmap with it.
    EXPECT_FALSE(b->GetBoolParameter("fvfUseColours", true, false));
    ASSERT_TRUE(doc->GetUndoManager()->UndoLastState(doc.get()));
    EXPECT_EQ(dcTest::DocumentLayerBytes(*doc), before);
}

TEST_F(TraceFormTest, ReplaceTakesBackOnlyThePreviousTraceOfTheSameSelection) {
    vcCadBitmap* b = AddSquareBitmap();
    MakeModel();
    vcTraceFormModel::Settings().useColours = false;
    Choose(b);
    ASSERT_TRUE(model->Trace());
    // The second trace takes back the first before adding its own, so both the contour count and
    // the undo count stay at 1.
    ASSERT_TRUE(model->Trace());
    EXPECT_EQ(Vectors().size(), 1u);
    EXPECT_EQ(UndoCount(), 1);

    // Other work since (a command adding vectors without touching the
    // selection): a replacing trace must not undo it.
    auto other = std::make_unique<vdContourGroup>(true);
    auto line = std::make_unique<vdContour>(-1, 0.001);
    line->AppendLine(gePoint2{0, 0}, gePoint2{5, 0});
    other->AddTail(std::move(line));
    ASSERT_NE(doc->AddContoursAsObjects(std::move(other), false, true, 0, false, nullptr, -1), nullptr);
    // The model still remembers a trace here, so that alone must not decide whether to undo: the
    // latest step now belongs to the added line. The count goes from 1 to 2 with the line and to 3
    // with the next trace.
    ASSERT_TRUE(model->HasTracedBefore());
    ASSERT_TRUE(model->Trace());
    EXPECT_EQ(Vectors().size(), 3u);  // the line and both traces
    EXPECT_EQ(UndoCount(), 3);

    // A new selection starts a new series: the traces stay.
    Choose(b);
    EXPECT_FALSE(model->GetStates().replaceEnabled);
    ASSERT_TRUE(model->Trace());
    EXPECT_EQ(Vectors().size(), 4u);
}

TEST_F(TraceFormTest, CheckedColoursAreTracedTogetherAsOneRegion) {
    const imColour red{0, 0, 255, 0}, green{0, 255, 0, 0}, blue{255, 0, 0, 0};
    // Three touching bands of red, green and blue across a white 30 x 10 bitmap.
    vcCadBitmap* b = AddBitmap(30, 10, {kWhite, red, green, blue},
                               [](int x, int y) { return y >= 3 && y < 7 && x >= 3 && x < 27 ? 1 + (x - 3) / 8 : 0; },
                               {0, 0}, 1.0);
    MakeModel();
    vcTraceFormModel::Settings().numColours = 4;
    Choose(b);
    ASSERT_EQ(model->ColourCount(), 4);
    // The order of the model's colour list is not assumed, so the background is recognised by
    // value and the other three entries are checked.
    for (int i = 0; i < 4; ++i)
        if (!(model->Colour(i) == kWhite)) model->SetColourChecked(i, true);
    ASSERT_TRUE(model->Trace());
    // One outline round all three bands (24 x 4 pixels of 1 unit): the fit
    // rounds the thin rectangle's corners a little.
    const auto vectors = Vectors();
    // Tracing each colour separately would give three outlines, one for each band of 8 x 4 pixels.
    ASSERT_EQ(vectors.size(), 1u);
    const geBox2& box = vectors[0]->GetContour()->BoundingBox2D();
    EXPECT_NEAR(box.MinX, 3, 0.5);
    EXPECT_NEAR(box.MaxX, 27, 0.5);
    EXPECT_NEAR(std::fabs(vectors[0]->GetContour()->Area()), 24.0 * 4.0, 5.0);
}

TEST_F(TraceFormTest, NoCheckedColourShowsTheMessageAndAddsNothing) {
    vcCadBitmap* b = AddSquareBitmap();
    MakeModel();
    Choose(b);
    EXPECT_TRUE(model->GetStates().colourGroupShown);
    // Colour mode is the default and choosing a bitmap checks no colour, so there is no region to
    // trace.
    EXPECT_FALSE(model->Trace());
    EXPECT_EQ(appShell.MessageTexts(), std::vector<std::string>{rsGetString(kTraceFailedMessage)});
    EXPECT_TRUE(Vectors().empty());
}

TEST_F(TraceFormTest, ACancelledTraceAddsNothing) {
    vcCadBitmap* b = AddSquareBitmap();
    MakeModel();
    vcTraceFormModel::Settings().useColours = false;
    Choose(b);
    appShell.cancelAfterPumps = 0;
    EXPECT_FALSE(model->Trace());
    EXPECT_TRUE(Vectors().empty());
    // A cancelled trace must not leave an empty undo step behind, and the buttons have to come
    // back so that the user can try again or close.
    EXPECT_EQ(UndoCount(), 0);
    EXPECT_TRUE(model->GetStates().traceEnabled);
    EXPECT_TRUE(model->GetStates().closeEnabled);
}

TEST_F(TraceFormTest, EachBitmapKeepsItsOwnSettingsAndStoredNonsenseKeepsTheDefaults) {
    vcCadBitmap* first = AddSquareBitmap({0, 0});
    vcCadBitmap* second = AddSquareBitmap({50, 0});
    MakeModel();
    Choose(first);
    model->ChooseColourMode(false);
    model->SetModeSlider(30);
    model->SetAreaSlider(6);
    // The 0.3 threshold set for the first bitmap must not carry over to the second, and must
    // return when the first is chosen again.
    Choose(second);  // no settings of its own: the defaults where they are missing
    EXPECT_EQ(vcTraceFormModel::Settings().numColours, 16);
    EXPECT_DOUBLE_EQ(vcTraceFormModel::Settings().threshold, 0.5);
    Choose(first);
    EXPECT_FALSE(vcTraceFormModel::Settings().useColours);
    EXPECT_DOUBLE_EQ(vcTraceFormModel::Settings().threshold, 0.3);
    EXPECT_EQ(vcTraceFormModel::Settings().minArea, 6.0);

    const double nan = std::numeric_limits<double>::quiet_NaN();
    // NaN has no nearest bound, so the threshold returns to its default of 0.5. Finite values out
    // of range go to the nearest bound instead: the area of 1e9 becomes 10, not the default 2, and
    // -4 colours become 2.
    second->SetDouble("fvfThresholdValue", nan);
    second->SetDouble("fvfMinBoundaryArea", 1e9);
    second->SetInt("fvfNumColours", -4);
    second->SetDouble("fvfCornerLimit", nan);
    second->SetInt("fvfLinkColourRed", 999);
    Choose(second);
    const vcTraceSettings& s = vcTraceFormModel::Settings();
    EXPECT_DOUBLE_EQ(s.threshold, 0.5);
    EXPECT_EQ(s.minArea, 10.0);
    EXPECT_EQ(s.numColours, 2);
    EXPECT_EQ(s.highlightRed, 255);
    EXPECT_TRUE(std::isfinite(GetTraceCornerLimit()));
}

TEST_F(TraceFormTest, AToolpathOutlineImageTracesItsIndexZeroPixels) {
    auto image = imImage::Create(10, 10, imImage::Kind::Indexed);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) image->SetIndex(x, y, x >= 2 && x < 6 && y >= 4 && y < 8 ? 0 : 1);
    auto* outline = new vcCadToolpathOutline();
    ASSERT_TRUE(outline->SetOutlineImage(std::move(image), {100, 0}, 20.0, 20.0, true));
    Layer().AddObject(outline, true);
    MakeModel();
    Choose(outline);
    EXPECT_FALSE(model->GetStates().nothingToTraceShown);
    EXPECT_TRUE(model->GetStates().traceEnabled);
    // The outline image already separates traced pixels from background, so there is no colour or
    // threshold mode to choose, yet tracing stays available.
    EXPECT_FALSE(model->GetStates().modeGroupEnabled);
    ASSERT_TRUE(model->Trace());
    const auto vectors = Vectors();
    ASSERT_EQ(vectors.size(), 1u);
    // Pixels 2..5 x 4..7 of 2-unit cells from (100, 0).
    ExpectBox(*vectors[0], 104, 8, 112, 16);
}

}  // namespace unity_vcTraceFormModelTest
