// The clipboard of design objects: the block copy writes, what paste accepts and
// refuses, units, fresh ids, the busy and refusing clipboard, and gadget scripts.
#include <gtest/gtest.h>

#include <cstring>

#include "dcVectorEditingTestSupport.h"
#include "luaClipboardScript.h"
#include "vcCadModelPreview.h"
#include "vcCadToolpathOutline.h"

namespace unity_dcClipboardTest {

// A component preview that counts the transforms it is given (a real one moves
// its component node, which these tests have none of).
class dcCountingPreview : public vcCadModelPreview {
    // The block names the class of each object it holds, so the preview needs a serial record of
    // its own for paste to create one from the bytes.
    AR_DECLARE_SERIAL(dcCountingPreview)
public:
    void Transform(const geMatrix3& matrix) override {
        ++transforms;
        vcCadModelPreview::Transform(matrix);
    }
    // Static because paste reads a new preview from the block instead of using the one the test
    // holds. The count therefore carries over between objects and must be set to zero before the
    // step being measured.
    static inline int transforms = 0;
};
AR_IMPLEMENT_SERIAL(dcCountingPreview, vcCadModelPreview, 1)


using tp::testing::FromHex;

class ClipboardTest : public dcTest::EditingTest {
protected:
    // Gives the design data held by the clipboard, or no bytes when that format is absent. A
    // caller must check the size before it indexes into the result.
    std::vector<std::uint8_t> Block() const {
        const auto it = clipboard.Data().find(kVectorDataFormat);
        return it == clipboard.Data().end() ? std::vector<std::uint8_t>{} : it->second;
    }
    // A block as a copy in the given units would write it.
    static std::vector<std::uint8_t> BlockOf(std::initializer_list<const vcCadObject*> objects, bool mm,
                                             std::int32_t version = 2) {
        // The list does not own its objects, so the callers' local contours outlive it. The
        // const_cast serves AddTail's parameter type.
        vcCadObjectList list(false);
        for (const vcCadObject* o : objects) list.AddTail(const_cast<vcCadObject*>(o));
        return tp::testing::StoreBytes([&](arArchive& ar) {
            // The header is six bytes: a four-byte version, a reserved byte and the unit byte.
            // Both single bytes are typed explicitly, because a plain int would take four bytes
            // and shift the list behind them.
            ar << version << std::uint8_t{0} << std::uint8_t{mm ? std::uint8_t{1} : std::uint8_t{0}};
            ar.WriteObject(&list);
        });
    }
};

TEST_F(ClipboardTest, OneContourInAMillimetreJobWritesTheGoldenBlock) {
    vcCadContour* square = Add(vcTest::Square(0, 0, 10));
    ASSERT_TRUE(doc->CopySelectionToClipboard());
    // version 2, reserved 0, millimetres 1, then the list's class record and its
    // stored form: version 1, owns 0, one object; then the object as the list
    // writes it (its class indices count on from the list's).
    const std::vector<std::uint8_t> head = FromHex(
        "02000000 00 01"
        "FFFF 0100 0F00 7663436164 4F626A656374 4C697374"
        "01000000 00 01000000");
    const std::vector<std::uint8_t> block = Block();
    // Strictly greater, since the object's own bytes must follow the head. It also keeps the
    // iterator arithmetic below inside the block.
    ASSERT_GT(block.size(), head.size());
    EXPECT_EQ(std::vector<std::uint8_t>(block.begin(), block.begin() + std::ssize(head)), head);
    // The expected remainder is built by storing an equal list on its own. Everything after the
    // six header bytes must match it, so the block is the header plus a plain object write.
    vcCadObjectList list(false);
    list.AddTail(square);
    const std::vector<std::uint8_t> listRecord = vcTest::Write(&list);
    EXPECT_EQ(std::vector<std::uint8_t>(block.begin() + 6, block.end()), listRecord);
    EXPECT_EQ(clipboard.openCount, 1);
    EXPECT_FALSE(clipboard.IsOpen());
}

TEST_F(ClipboardTest, PastingTwiceGivesDistinctIdsAndOneUndoRemovesTheLastSet) {
    vcCadContour* square = Add(vcTest::Square(0, 0, 10));
    ASSERT_TRUE(doc->CopySelectionToClipboard());
    const auto beforePastes = LayerBytes();
    ASSERT_TRUE(doc->DoEditPaste(false, true));
    const auto afterFirst = LayerBytes();
    // Taken after the first paste, so the check below proves that the second paste adds exactly
    // one undo step, however many steps came before.
    const int undoCount = Undo().GetUndoCount();
    ASSERT_TRUE(doc->DoEditPaste(false, true));
    EXPECT_EQ(Undo().GetUndoCount(), undoCount + 1);

    const std::vector<vcCadObject*> objects = OnLayer();
    ASSERT_EQ(objects.size(), 3u);
    // All three pairs are compared: a paste that kept the stored id would clash with the original,
    // and two pastes of one block could clash with each other.
    EXPECT_NE(objects[0]->GetId(), objects[1]->GetId());
    EXPECT_NE(objects[1]->GetId(), objects[2]->GetId());
    EXPECT_NE(objects[0]->GetId(), objects[2]->GetId());
    // Paste replaces the selection, so the square and the first copy are no longer in it.
    EXPECT_EQ(Selected(), std::vector<vcCadObject*>{objects[2]});
    EXPECT_EQ(objects[0], square);

    ASSERT_TRUE(UndoLast());
    EXPECT_EQ(LayerBytes(), afterFirst);
    ASSERT_TRUE(UndoLast());
    EXPECT_EQ(LayerBytes(), beforePastes);
    ASSERT_TRUE(RedoLast());
    EXPECT_EQ(LayerBytes(), afterFirst);
    EXPECT_EQ(Undo().GetBatchDepth(), 0);
}

TEST_F(ClipboardTest, MillimetreDataPastedIntoAnInchJobScalesAboutTheOriginButNotAComponentPreview) {
    // The numbers divide evenly: 254 / 25.4 = 10, 127 / 25.4 = 5, and the side of 25.4 becomes 1.
    // The expected box is therefore 10..11 by 5..6 inches.
    vcCadContour square(vcTest::Square(254, 127, 25.4));
    dcCountingPreview preview;
    clipboard.PutData(kVectorDataFormat, BlockOf({&square, &preview}, true));
    GetAppMaterialBlock().InMM = false;
    dcCountingPreview::transforms = 0;
    const auto before = LayerBytes();
    ASSERT_TRUE(doc->DoEditPaste(false, true));
    EXPECT_EQ(Undo().GetUndoCount(), 1);
    const auto after = LayerBytes();
    ASSERT_TRUE(UndoLast());
    EXPECT_EQ(LayerBytes(), before);
    ASSERT_TRUE(RedoLast());
    EXPECT_EQ(LayerBytes(), after);
    // Checked after the redo as well as the paste, so neither of them may move the preview,
    // although the contour next to it is scaled.
    EXPECT_EQ(dcCountingPreview::transforms, 0);
    const std::vector<vcCadObject*> pasted = OnLayer();
    ASSERT_EQ(pasted.size(), 2u);
    // The order of the two pasted objects is left open; whichever one is a contour gives the box.
    const geBox2 box = (dynamic_cast<vcCadContour*>(pasted[0]) ? pasted[0] : pasted[1])->GetBoundingBox();
    EXPECT_NEAR(box.MinX, 10.0, 1e-12);
    EXPECT_NEAR(box.MinY, 5.0, 1e-12);
    EXPECT_NEAR(box.MaxX, 11.0, 1e-12);
    EXPECT_NEAR(box.MaxY, 6.0, 1e-12);

    // And inch data into a millimetre job grows by 25.4.
    vcCadContour inches(vcTest::Square(1, 2, 1));
    clipboard.PutData(kVectorDataFormat, BlockOf({&inches}, false));
    GetAppMaterialBlock().InMM = true;
    ASSERT_TRUE(doc->DoEditPaste(false, true));
    // The layer still holds the objects of the first paste, so the new contour is found through
    // the selection. Its left edge is 1 x 25.4 = 25.4 and its top (2 + 1) x 25.4 = 76.2.
    const geBox2 grown = Selected().at(0)->GetBoundingBox();
    EXPECT_NEAR(grown.MinX, 25.4, 1e-12);
    EXPECT_NEAR(grown.MaxY, 76.2, 1e-12);
}

TEST_F(ClipboardTest, ForeignOrDamagedBlocksPasteNothingAndShowNothing) {
    vcCadContour square(vcTest::Square(0, 0, 10));
    const std::vector<std::uint8_t> good = BlockOf({&square}, true);
    std::vector<std::uint8_t> unknownClass = good;
    // A class record starts with FFFF, a two-byte schema and a two-byte name length, so the first
    // letter of the name lies 6 bytes after the tag.
    const std::size_t tag = vcTest::FindClassTag(unknownClass, "vcCadContour");
    ASSERT_GT(tag, 0u);
    unknownClass[tag + 6] = 'x';  // "xcCadContour"
    std::vector<std::uint8_t> notAList = tp::testing::StoreBytes([&](arArchive& ar) {
        ar << std::int32_t{2} << std::uint8_t{0} << std::uint8_t{1};
        ar.WriteObject(&square);
    });
    std::vector<std::uint8_t> hugeCount = good;
    // The offset adds the 6 header bytes, 6 bytes of class record, the 15 letters of
    // vcCadObjectList, then the list's 4-byte version and its owns byte. That is 32, where the
    // object count begins.
    vcTest::PatchU32(hugeCount, 6 + 6 + 15 + 5, 0x7FFFFFFF);
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {"version 3", BlockOf({&square}, true, 3)},
        {"version 1", BlockOf({&square}, true, 1)},
        {"cut short", std::vector<std::uint8_t>(good.begin(), good.end() - 7)},
        {"only the header", std::vector<std::uint8_t>(good.begin(), good.begin() + 6)},
        {"empty", {}},
        {"unknown class", unknownClass},
        {"a contour, not a list", notAList},
        {"a count beyond the bytes", hugeCount},
    };
    // One snapshot serves all the cases, because no refused block may change the layer or the undo
    // history.
    const auto before = LayerBytes();
    const int undoCount = Undo().GetUndoCount();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clipboard.PutData(kVectorDataFormat, c.bytes);
        EXPECT_FALSE(doc->DoEditPaste(false, true));
        EXPECT_EQ(LayerBytes(), before);
        EXPECT_EQ(Undo().GetUndoCount(), undoCount);
        EXPECT_TRUE(appShell.Messages().empty());
        EXPECT_FALSE(clipboard.IsOpen());
    }
}

TEST_F(ClipboardTest, BytesAfterTheListArePadding) {
    vcCadContour square(vcTest::Square(0, 0, 10));
    std::vector<std::uint8_t> padded = BlockOf({&square}, true);
    // The list's own count says where reading ends, so the filler must be neither read as objects
    // nor taken for damage.
    padded.resize(padded.size() + 4096, 0xCD);
    clipboard.PutData(kVectorDataFormat, padded);
    ASSERT_TRUE(doc->DoEditPaste(false, true));
    EXPECT_EQ(OnLayer().size(), 1u);
}

TEST_F(ClipboardTest, CopyWithOnlyOutlinesSelectedLeavesTheClipboardAsItWas) {
    AddObject(std::make_unique<vcCadToolpathOutline>());
    // Some text is put there first, so a copy that emptied the clipboard before finding nothing to
    // write would be noticed.
    clipboard.SetText("kept");
    EXPECT_FALSE(doc->CopySelectionToClipboard());
    EXPECT_EQ(clipboard.GetText(), "kept");
    EXPECT_EQ(clipboard.openCount, 0);
}

TEST_F(ClipboardTest, CopyNeedsAView) {
    Add(vcTest::Square(0, 0, 10));
    // The square is there to be copied, so the detached view is what makes the copy fail.
    doc->DetachView(&view);
    EXPECT_FALSE(doc->CopySelectionToClipboard());
    EXPECT_TRUE(clipboard.Data().empty());
}

TEST_F(ClipboardTest, CutWithARefusingClipboardDeletesNothing) {
    Add(vcTest::Square(0, 0, 10));
    const auto before = LayerBytes();
    clipboard.refuseData = true;
    EXPECT_FALSE(doc->CutSelectionToClipboard());
    EXPECT_EQ(LayerBytes(), before);
    // Cut copies first and deletes only once the copy has succeeded. When the data is refused, the
    // user gets message 321 and there is nothing to undo.
    EXPECT_EQ(MessageTexts(), Texts({321}));
    EXPECT_EQ(Undo().GetUndoCount(), 0);
    EXPECT_FALSE(clipboard.IsOpen());

    // The same selection is cut again without selecting anew, so the refused attempt must also
    // have left the selection in place.
    clipboard.refuseData = false;
    ASSERT_TRUE(doc->CutSelectionToClipboard());
    EXPECT_TRUE(OnLayer().empty());
    EXPECT_EQ(Undo().GetUndoCount(), 1);
    ASSERT_TRUE(UndoLast());
    EXPECT_EQ(LayerBytes(), before);
}

TEST_F(ClipboardTest, ABusyClipboardIsTriedOnceMore500MillisecondsLater) {
    vcCadContour square(vcTest::Square(0, 0, 10));
    clipboard.PutData(kVectorDataFormat, BlockOf({&square}, true));
    clipboard.failOpens = 1;
    EXPECT_TRUE(doc->DoEditPaste(false, true));
    EXPECT_EQ(clock.waits, std::vector<int>{500});
    EXPECT_TRUE(appShell.Messages().empty());

    clock.waits.clear();
    // Two failures use up the first try and the single retry. There is one wait of 500, then
    // message 323, and the layer keeps just the contour from the paste above.
    clipboard.failOpens = 2;
    EXPECT_FALSE(doc->DoEditPaste(false, true));
    EXPECT_EQ(clock.waits, std::vector<int>{500});
    EXPECT_EQ(MessageTexts(), Texts({323}));
    EXPECT_EQ(OnLayer().size(), 1u);
}

TEST_F(ClipboardTest, AScriptOnTheClipboardIsOfferedToRunAndNothingIsPasted) {
    const auto before = LayerBytes();
    clipboard.SetText(std::string(kClipboardScriptMarker) + "\nfunction main() return true end\n");
    EXPECT_FALSE(doc->DoEditPaste(false, true));
    EXPECT_EQ(appShell.Confirmations().size(), 1u);  // asked (and refused headless)
    EXPECT_EQ(LayerBytes(), before);

    clipboard.SetText("plain text");
    // The confirmations add up over the test, so a count that stays at 1 means that plain text
    // raised no question.
    EXPECT_FALSE(doc->DoEditPaste(false, true));
    EXPECT_EQ(appShell.Confirmations().size(), 1u);
    EXPECT_EQ(clipboard.openCount, 0);
}

TEST_F(ClipboardTest, PasteShowsTheHiddenActiveLayerAndShiftKeepsOwnLayers) {
    vcCadLayer* other = doc->GetCadLayerManager().GetLayerWithName("Other");
    doc->GetCadLayerManager().SetActiveLayer(layer);
    // The contour goes on the other layer while the first one is active, so the two pastes below
    // can be told apart by where their copies land.
    vcCadContour* onOther = Add(vcTest::Square(0, 0, 10), true, other);
    ASSERT_TRUE(doc->CopySelectionToClipboard());
    layer->SetVisible(false);
    ASSERT_TRUE(doc->DoEditPaste(false, true));
    EXPECT_TRUE(layer->IsVisible());
    EXPECT_EQ(OnLayer().size(), 1u);

    // With true as the first argument the copy returns to the layer it came from, giving two
    // objects there. With false, above, it went to the active layer.
    ASSERT_TRUE(doc->DoEditPaste(true, true));
    EXPECT_EQ(OnLayer(other).size(), 2u);
    EXPECT_NE(OnLayer(other).back()->GetId(), onOther->GetId());
}

}  // namespace unity_dcClipboardTest
