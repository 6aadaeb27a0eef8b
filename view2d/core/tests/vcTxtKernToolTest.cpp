// The text editing tool through the design view's routing: the arc layout it
// gives a straight text, kerning clicks and their steps, arc-handle drags as
// one undo step, gestures that change nothing recording nothing, nudges and Esc.
#include <gtest/gtest.h>

#include <memory>

#include "../../../design/tests/vcRecordingView.h"
#include "../../../text/tests/txtTestFont.h"
#include "txtArcText.h"
#include "txtBlock.h"
#include "vcEditingToolTestSupport.h"
#include "vcTxtKernTool.h"

namespace unity_vcTxtKernToolTest {

using namespace vcSelectToolTestSupport;
using namespace vcEditingToolTestSupport;

class TxtKernToolTest : public EditingToolTest {
protected:
    void SetUp() override {
        EditingToolTest::SetUp();
        vcRegisterTextTools();
        view.SetDocument(nullptr);
        doc.reset();
        doc = std::make_unique<CorvaneCadDoc>();
        view.SetDocument(doc.get());
    }
    // Test-font text scaled x10 and standing at (10, 10): glyph A covers x 11..17,
    // B 19..25, each 10 high; a second line's base lies 15 lower.
    txtBlock* AddText(const char* words) {
        auto block = std::make_unique<txtBlock>(words, font, 0.0, 0.0, geVector2{1, 0}, false);
        block->SetStraightBaseLine(block->GetMaxLineLength());
        block->Transform(TranslationMatrix2D({10, 10}) * ScalingMatrix2D(geVector2{10, 10}));
        txtBlock* raw = block.release();
        doc->GetCadLayerManager().GetActiveLayer()->AddObject(raw, true);
        return raw;
    }
    void Select(vcCadObject* object) { Sel().Add(object, true, false); }
    // A new text, selected, with the editing tool current.
    txtBlock* EditText(const char* words) {
        txtBlock* block = AddText(words);
        Select(block);
        doc->SetActiveTool("vcTextEditTool");
        return block;
    }
    const umUndoRedoState* Top() { return doc->GetUndoManager()->GetUndoState(0); }
    txtTestFont font;
};

TEST_F(TxtKernToolTest, AStraightOneLineTextGetsItsArcLayoutAndColouredHandles) {
    txtBlock* block = EditText("AB");
    ASSERT_TRUE(block->HasArcText());
    EXPECT_EQ(view.GetSelectionColour(), 0xFF00FF);
    EXPECT_FALSE(view.IsSelectionDotted());

    // Straight, the arc has no centre: only the bend, apex and move handles stand.
    vcRecordingView straight;
    doc->GetActiveTool()->RedrawFeedback(&straight, false);
    EXPECT_EQ(straight.markers.size(), 3u);

    const gePoint2 bend = block->GetArcText()->GetHandle(txtArcText::kBend);
    Drag(bend, {bend.x, bend.y + 8});
    vcRecordingView recorder;
    doc->GetActiveTool()->RedrawFeedback(&recorder, true);
    EXPECT_TRUE(recorder.markers.empty());  // only after the objects
    doc->GetActiveTool()->RedrawFeedback(&recorder, false);
    // Bent up, every handle but the apex (which bends down) stands.
    ASSERT_EQ(recorder.markers.size(), 6u);
    const std::uint32_t fills[] = {0x00C800, 0x00C800, 0x0000C8, 0x0000C8, 0xC80000, 0xC80000};
    std::size_t next = 0;
    for (int kind = 1; kind <= 7; ++kind) {
        SCOPED_TRACE(kind);
        const gePoint2 at = block->GetArcText()->GetHandle(kind);
        if (at.IsInvalid()) continue;
        const auto& m = recorder.markers[next++];
        EXPECT_EQ(m.point, at);
        EXPECT_EQ(m.halfSize, 3);
        EXPECT_EQ(m.outline, 0u);
        EXPECT_FALSE(m.xorMode);
        EXPECT_EQ(m.filled, kind < 7);
        if (kind < 7) {
            EXPECT_EQ(m.fill, fills[kind - 1]);
        }
    }
}

TEST_F(TxtKernToolTest, TextOnAVectorGetsNoArcLayout) {
    auto line = std::make_unique<vdContour>(-1, 0.001);
    line->AppendLine(gePoint2{0, 0}, gePoint2{100, 0});
    vcCadContour vector(std::move(line));
    txtBlock* block = AddText("AB");
    ASSERT_TRUE(block->AttachToCurve(&vector, false, 1, false, 0, 2.0));
    Select(block);
    Use("vcTextEditTool");
    EXPECT_FALSE(block->HasArcText());
    Click({20, 5});
    EXPECT_FALSE(block->HasArcText());
}

TEST_F(TxtKernToolTest, KerningClicksStepByAFiftiethOrAFifthAndShiftNarrows) {
    struct Case {
        unsigned keys;
        double step;
        bool narrow;
    };
    const Case cases[] = {{0, 0.05, false}, {V::kControl, 0.2, false}, {V::kShift, 0.05, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        doc->ClearSelection();
        doc->SetActiveTool("vcSelectTool");
        txtBlock* block = EditText("AB");
        // What the click should do, done by hand on a copy.
        std::unique_ptr<vcCadObject> expected = block->Clone();
        auto* copy = dynamic_cast<txtBlock*>(expected.get());
        txtKernTarget target;
        ASSERT_TRUE(copy->FindKernTarget({15, 12}, &target));
        ASSERT_EQ(target.kind, txtKernTarget::kCharacter);
        ASSERT_TRUE(copy->ApplyKern(&target, c.narrow, c.step, c.step));

        const auto before = dcTest::DocumentLayerBytes(*doc);
        const int undo = Undos();
        Click({15, 12}, c.keys);
        EXPECT_EQ(Undos(), undo + 1);
        EXPECT_EQ(Top()->GetKind(), vcTxtKernTool::kKernUndoId);
        const double extra = block->GetLine(0)->GetWord(0)->GetChar(0)->GetExtraSpacing();
        EXPECT_NE(extra, 0.0);
        EXPECT_DOUBLE_EQ(extra, copy->GetLine(0)->GetWord(0)->GetChar(0)->GetExtraSpacing());
        EXPECT_EQ(extra < 0, c.narrow);
        ASSERT_TRUE(doc->GetUndoManager()->UndoLastState(doc.get()));
        EXPECT_EQ(dcTest::DocumentLayerBytes(*doc), before);
    }
}

// A narrowing click on a letter pair already at its tightest (a cell keeps a
// tenth of its advance) changes nothing, though the kerning call answers true:
// it must not leave an empty undo step behind.
TEST_F(TxtKernToolTest, AKerningClickThatChangesNothingRecordsNoUndoStep) {
    txtBlock* block = EditText("AB");
    const gePoint2 at = view.ScreenToWorld(Px({12, 15}));
    txtKernTarget pair;
    ASSERT_TRUE(block->FindKernTarget({15, 12}, &pair));
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(block->ApplyKern(&pair, true, 0.5, 0.5));
    ASSERT_TRUE(block->FindKernTarget(at, &pair));
    ASSERT_EQ(pair.kind, txtKernTarget::kCharacter);
    const auto before = dcTest::DocumentLayerBytes(*doc);
    const int undo = Undos();
    Click({12, 15}, V::kShift);
    EXPECT_EQ(Undos(), undo);
    EXPECT_EQ(dcTest::DocumentLayerBytes(*doc), before);
    Click({12, 15});  // widening does change it
    EXPECT_EQ(Undos(), undo + 1);
}

TEST_F(TxtKernToolTest, AHandleDragIsOneUndoStepAndUndoGivesTheBytesBack) {
    txtBlock* block = EditText("AB");
    const gePoint2 bend = block->GetArcText()->GetHandle(txtArcText::kBend);
    const auto before = dcTest::DocumentLayerBytes(*doc);
    const int undo = Undos();
    Drag(bend, {bend.x, bend.y + 8});
    EXPECT_NE(block->GetArcText()->GetRadius(), 0.0);
    EXPECT_EQ(Undos(), undo + 1);
    EXPECT_EQ(Top()->GetKind(), vcTxtKernTool::kArcUndoId);
    EXPECT_EQ(dynamic_cast<vcTxtKernTool&>(*doc->GetActiveTool()).GetDraggedHandle(), 0);
    ASSERT_TRUE(doc->GetUndoManager()->UndoLastState(doc.get()));
    EXPECT_EQ(dcTest::DocumentLayerBytes(*doc), before);
}

// Pulling the bend handle of a straight text below its base line straightens
// it: a drag step that answers success and changes nothing.
TEST_F(TxtKernToolTest, AHandleDragThatMovesNothingRecordsNoUndoStep) {
    txtBlock* block = EditText("AB");
    const gePoint2 bend = block->GetArcText()->GetHandle(txtArcText::kBend);
    const auto before = dcTest::DocumentLayerBytes(*doc);
    const int undo = Undos();
    Press(bend);
    Move({bend.x, 2});
    EXPECT_TRUE(dynamic_cast<vcTxtKernTool&>(*doc->GetActiveTool()).IsMoved());
    Release({bend.x, 2});
    EXPECT_EQ(Undos(), undo);
    EXPECT_EQ(dcTest::DocumentLayerBytes(*doc), before);
}

TEST_F(TxtKernToolTest, ArrowsNudgeByThePickDistanceAndEscReturnsToSelect) {
    txtBlock* block = EditText("AB");
    struct Case {
        unsigned flags;
        double dx;
    };
    // 4 pixels at 4 pixels a unit: 1, x5 with Shift, /5 with Ctrl.
    const Case cases[] = {{0, 1.0}, {V::kShift, 5.0}, {V::kControl, 0.2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        const double x0 = block->GetBoundingBox().MinX;
        const int undo = Undos();
        doc->GetActiveTool()->OnKeyDown(&view, 0x27, 1, c.flags, {}, {});
        EXPECT_NEAR(block->GetBoundingBox().MinX - x0, c.dx, 1e-9);
        EXPECT_EQ(Undos(), undo + 1);
        EXPECT_EQ(Top()->GetKind(), vcSelectUndoText::kNudge);
    }
    doc->GetActiveTool()->OnKeyDown(&view, 0x1B, 1, 0, {}, {});
    EXPECT_TRUE(Sel().IsEmpty());
    EXPECT_TRUE(doc->IsToolActive("vcSelectTool"));
}

TEST_F(TxtKernToolTest, CursorsFollowTheTargetAndShift) {
    auto& tool = dynamic_cast<vcTxtKernTool&>([&]() -> vcCadTool& {
        doc->SetActiveTool("vcTextEditTool");
        return *doc->GetActiveTool();
    }());
    struct Case {
        int kind;
        bool shift;
        int cursor;
    };
    const Case kern[] = {{1, false, 309}, {1, true, 310}, {2, false, 311}, {2, true, 312},
                         {3, false, 307}, {3, true, 308}, {0, false, 346}, {9, true, 346}};
    for (const Case& c : kern) {
        tool.SetKernCursor(&view, c.shift, false, c.kind);
        EXPECT_EQ(shell.cursor, c.cursor) << c.kind << c.shift;
    }
    const int handles[] = {346, 305, 304, 316, 316, 315, 315, vcSelectCursor::kSizeAll, 346};
    for (int k = 0; k <= 8; ++k) {
        tool.SetHandleKindCursor(&view, false, false, k);
        EXPECT_EQ(shell.cursor, handles[k]) << k;
    }
}

}  // namespace unity_vcTxtKernToolTest
