// Seeds for the paste fuzz target (document/fuzz): blocks our copy wrote, of a
// contour, a group, a bitmap and a text. Runs only when TP_FUZZ_SEEDS names the
// output folder (tpFuzzSeeds.h):
//
//     TP_FUZZ_SEEDS=$PWD/document/fuzz/corpus build/document/tp_document_tests --gtest_filter='ClipboardFuzzSeeds.*'
//
// Every seed must paste back, so that the stored corpus keeps up with the format.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "../../design/tests/vcBitmapTestSupport.h"
#include "../../text/tests/txtTestFont.h"
#include "dcVectorEditingTestSupport.h"
#include "tpFuzzSeeds.h"
#include "txtBlock.h"
#include "vcCadBitmap.h"
#include "tpTestRun.h"

namespace unity_dcClipboardFuzzSeedsTest {

class ClipboardFuzzSeeds : public dcTest::EditingTest {
protected:
    std::vector<std::uint8_t> CopiedBlock() {
        EXPECT_TRUE(doc->CopySelectionToClipboard());
        std::vector<std::uint8_t> bytes = clipboard.Data().at(kVectorDataFormat);
        doc->ClearSelection();
        return bytes;
    }
};

TEST_F(ClipboardFuzzSeeds, dcClipboardPasteFuzz) {
    tp::testing::FuzzSeeds seeds("dcClipboardPasteFuzz");
    if (!seeds) TP_SKIP_BY_DESIGN() << tp::testing::FuzzSeeds::SkipReason();
    Add(vcTest::Square(0, 0, 10));
    seeds.Write("contour", CopiedBlock());

    auto group = std::make_unique<vcCadObjectGroup>();
    group->AddObject(std::make_unique<vcCadContour>(vcTest::Square(0, 0, 10)));
    group->AddObject(std::make_unique<vcCadContour>(vcTest::Open({{0, 20}, {5, 25}, {10, 20}})));
    AddObject(std::move(group));
    seeds.Write("group", CopiedBlock());

    AddObject(std::make_unique<vcCadBitmap>(vcTest::FourColourImage(4, 3), gePoint2{0, 0}, 8, 6, "seed"));
    seeds.Write("bitmap", CopiedBlock());

    txtTestFont font;
    AddObject(std::make_unique<txtBlock>("AB\nC", font, 0, 0, geVector2{1, 0}, false));
    seeds.Write("text", CopiedBlock());

    // Each pastes back.
    for (const char* name : {"contour", "group", "bitmap", "text"}) {
        SCOPED_TRACE(name);
        std::ifstream in(seeds.Folder() / name, std::ios::binary);
        clipboard.PutData(kVectorDataFormat, std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {}));
        const int before = doc->GetCadLayerManager().GetObjectCount();
        EXPECT_TRUE(doc->DoEditPaste(false, true));
        EXPECT_EQ(doc->GetCadLayerManager().GetObjectCount(), before + 1);
    }
}

}  // namespace unity_dcClipboardFuzzSeedsTest
