// The tracing window offscreen, by control id, over a fake model: the
// sliders' ranges and labels, the corner reset, the hint label without a
// bitmap, the replace box after a trace, and the settle timer firing once
// after the selection has been quiet.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTest>
#include <QTimer>

#include "../core/tests/uiLayerTestSupport.h"
#include "imgTraceFit.h"
#include "vcCadBitmap.h"
#include "vcHandleEditTool.h"
#include "vcSelectTool.h"
#include "uiFitVectorsForm.h"
#include "uiFormTestControls.h"

namespace unity_uiFitVectorsFormTest {

namespace {

using namespace uiFitVectorsId;
using uiFormTestControls::Control;

// The form's view of a model without a document: a bitmap is "there" when
// the test says so, a trace always succeeds.
class FakeTraceModel : public vcTraceFormModel {
public:
    bool hasBitmap = false;
    int settled = 0, traces = 0;

    bool UpdateControlStates() override {
        States s;
        if (hasBitmap) {
            s.modeGroupEnabled = true;
            s.colourGroupShown = Settings().useColours;
            s.nothingToTraceShown = false;
            s.traceEnabled = true;
            s.replaceEnabled = HasTracedBefore();
        }
        states_ = s;
        NotifyControlStates();
        return true;
    }
    void OnSelectionSettled() override {
        ++settled;
        UpdateControlStates();
    }
    bool Trace() override {
        ++traces;
        MarkTraced();
        return true;
    }
};

class FitVectorsFormTest : public ::testing::Test {
protected:
    void SetUp() override {
        vcTraceFormModel::ResetProcessValues();
        ResetTraceBitmapSettings();
        auto fake = std::make_unique<FakeTraceModel>();
        model = fake.get();
        form = std::make_unique<uiFitVectorsForm>(std::move(fake));
        // The profile may hold another test's values: start from the defaults.
        vcTraceFormModel::ResetProcessValues();
        ResetTraceBitmapSettings();
        form->OnInitDialog();
    }
    void TearDown() override {
        form.reset();
        vcTraceFormModel::ResetProcessValues();
        ResetTraceBitmapSettings();
    }
    QString Text(int id) { return Control<QLabel>(*form, id)->text(); }
    QSlider* Slider(int id) { return Control<QSlider>(*form, id); }
    bool Enabled(int id) { return Control<QWidget>(*form, id)->isEnabled(); }

    FakeTraceModel* model = nullptr;
    std::unique_ptr<uiFitVectorsForm> form;
};

}  // namespace

TEST_F(FitVectorsFormTest, SliderRangesAndLabels) {
    model->hasBitmap = true;  // the mode radios are usable only with a bitmap
    model->OnSelectionSettled();
    struct Range {
        int id, lo, hi;
    };
    for (const Range& r : {Range{kModeSlider, 2, 16}, {kCornerSlider, 0, 100}, {kAreaSlider, 1, 10}}) {
        SCOPED_TRACE(r.id);
        EXPECT_EQ(Slider(r.id)->minimum(), r.lo);
        EXPECT_EQ(Slider(r.id)->maximum(), r.hi);
    }
    EXPECT_EQ(Text(kModeLabel), "16");
    Slider(kModeSlider)->setValue(5);
    EXPECT_EQ(Text(kModeLabel), "5");
    EXPECT_EQ(vcTraceFormModel::Settings().numColours, 5);

    Control<QRadioButton>(*form, kThresholdMode)->click();
    EXPECT_EQ(Slider(kModeSlider)->minimum(), 1);
    EXPECT_EQ(Slider(kModeSlider)->maximum(), 99);
    EXPECT_EQ(Text(kModeLabel), "0.50");
    Slider(kModeSlider)->setValue(37);
    EXPECT_EQ(Text(kModeLabel), "0.37");

    EXPECT_EQ(Slider(kCornerSlider)->value(), 82);
    EXPECT_EQ(Text(kCornerLabel), "82%");
    Slider(kCornerSlider)->setValue(30);
    EXPECT_EQ(Text(kCornerLabel), "30%");
    QTest::mouseClick(Control<QPushButton>(*form, kCornerReset), Qt::LeftButton);
    EXPECT_EQ(GetTraceCornerLimit(), 1.0);  // exactly
    EXPECT_EQ(Slider(kCornerSlider)->value(), 82);
    EXPECT_EQ(Text(kCornerLabel), "82%");

    Slider(kAreaSlider)->setValue(7);
    EXPECT_EQ(Text(kAreaLabel), "7");
    QTest::mouseClick(Control<QPushButton>(*form, kAreaReset), Qt::LeftButton);
    EXPECT_EQ(Slider(kAreaSlider)->value(), 2);
    EXPECT_EQ(vcTraceFormModel::Settings().minArea, 2.0);
}

TEST_F(FitVectorsFormTest, HintWithoutABitmapAndReplaceBoxAfterATrace) {
    EXPECT_FALSE(Control<QLabel>(*form, kNothingToTrace)->isHidden());
    EXPECT_FALSE(Enabled(kTrace));
    EXPECT_FALSE(Enabled(kColourMode));
    EXPECT_TRUE(Control<QWidget>(*form, kHiddenControl)->isHidden());
    EXPECT_TRUE(Control<QCheckBox>(*form, kReplace)->isChecked());

    model->hasBitmap = true;
    model->OnSelectionSettled();
    EXPECT_TRUE(Control<QLabel>(*form, kNothingToTrace)->isHidden());
    EXPECT_TRUE(Enabled(kTrace));
    EXPECT_TRUE(Enabled(kColourMode));
    EXPECT_FALSE(Enabled(kReplace));

    QTest::mouseClick(Control<QPushButton>(*form, kTrace), Qt::LeftButton);
    EXPECT_EQ(model->traces, 1);
    EXPECT_TRUE(Enabled(kReplace));
    // A new selection starts a new series.
    model->SelectionChanged();
    model->OnSelectionSettled();
    EXPECT_FALSE(Enabled(kReplace));
}

TEST_F(FitVectorsFormTest, TheSettleTimerFiresOnceAfterTheSelectionIsQuiet) {
    QTimer& timer = form->SettleTimer();
    EXPECT_TRUE(timer.isSingleShot());
    EXPECT_EQ(timer.interval(), 1000);
    // Each change starts the wait again (long interval: nothing fires meanwhile).
    form->SetSettleInterval(5000);
    model->SelectionChanged();
    QTest::qWait(800);
    model->SelectionChanged();
    // A timer left running would have under 4200 ms to go; a restarted one
    // about 5000, less the coarse timer's 5 % slack.
    EXPECT_GT(timer.remainingTime(), 4600);
    // Quiet from here: the model hears of it once.
    const int before = model->settled;
    form->SetSettleInterval(30);
    model->SelectionChanged();
    model->SelectionChanged();
    EXPECT_TRUE(QTest::qWaitFor([&] { return model->settled > before; }, 5000));
    QTest::qWait(100);
    EXPECT_EQ(model->settled, before + 1);
    EXPECT_FALSE(timer.isActive());
}

// The real model behind the form: a two-colour bitmap chosen, its black
// swatch clicked, Trace adds the square as a vector.
class FitVectorsRealFormTest : public uiLayerTest::LayerDocumentTest {
protected:
    void SetUp() override {
        LayerDocumentTest::SetUp();
        vcTraceFormModel::ResetProcessValues();
        ResetTraceBitmapSettings();
        doc.reset();
        vcRegisterSelectTool();
        vcRegisterHandleTools();
        doc = std::make_unique<CorvaneCadDoc>();
        doc->OnNewDocument();
    }
    void TearDown() override {
        vcTraceFormModel::ResetProcessValues();
        ResetTraceBitmapSettings();
        LayerDocumentTest::TearDown();
    }
};

TEST_F(FitVectorsRealFormTest, AClickedSwatchIsTracedIntoTheDocument) {
    auto image = imImage::Create(10, 10, imImage::Kind::Indexed);
    image->Palette()[0] = {255, 255, 255, 0};
    image->Palette()[1] = {0, 0, 0, 0};
    image->SetPaletteSize(2);
    for (int y = 3; y < 7; ++y)
        for (int x = 3; x < 7; ++x) image->SetIndex(x, y, 1);
    auto* bitmap = new vcCadBitmap(std::move(image), {0, 0}, 10.0, 10.0, "logo");
    Layers().GetActiveLayer()->AddObject(bitmap, true);
    doc->GetSelection()->Add(bitmap, true, false);

    uiFitVectorsForm form;
    form.OnInitDialog();
    EXPECT_TRUE(doc->IsToolActive("vcBitmapSelectTool"));
    EXPECT_TRUE(Control<QLabel>(form, kNothingToTrace)->isHidden());
    const int colours = form.Model().ColourCount();
    ASSERT_EQ(colours, 2);
    EXPECT_FALSE(Control<QWidget>(form, kFirstSwatch + 1)->isHidden());
    EXPECT_TRUE(Control<QWidget>(form, kFirstSwatch + 2)->isHidden());
    EXPECT_TRUE(Control<QWidget>(form, CheckBox(2))->isHidden());
    const int black = form.Model().Colour(0).red == 0 ? 0 : 1;
    QTest::mouseClick(Control<QPushButton>(form, kFirstSwatch + black), Qt::LeftButton);
    EXPECT_TRUE(Control<QCheckBox>(form, CheckBox(black))->isChecked());
    // The checked colour shows in the highlight colour on the bitmap.
    const imColour shown = bitmap->GetPalette()[1];
    EXPECT_EQ(shown.red, 200);
    EXPECT_EQ(shown.green, 0);

    QTest::mouseClick(Control<QPushButton>(form, kTrace), Qt::LeftButton);
    int vectors = 0;
    Layers().GetActiveLayer()->GetObjects().ForEach(
        [&](vcCadObject* o) { vectors += dynamic_cast<vcCadContour*>(o) != nullptr; });
    EXPECT_EQ(vectors, 1);
    EXPECT_TRUE(Control<QWidget>(form, kReplace)->isEnabled());
    EXPECT_EQ(bitmap->GetIntParameter("fvfCheckedColours", 0, false), 1 << black);
}

}  // namespace unity_uiFitVectorsFormTest
