/*
 * Checks an outline object that carries member contours, a list of toolpath ids and a small keyed
 * picture: its stored bytes, the refusal of damaged ones, hit testing, tinting, copying and
 * transforms. Most tests start from a 2 by 2 picture whose pixels have four different palette
 * indexes, so a flip or turn shows as a reordered list. Stored data goes to a byte vector, is
 * compared with bytes built by hand or patched at computed offsets, and is read back. The mirror
 * test also lists a toolpath in the global manager, so its fixture empties that manager
 * afterwards.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <sstream>
#include <vector>

#include "../../toolpaths/tests/mcRs274Harness.h"
#include "mcToolpathManager.h"
#include "tpArchiveBytes.h"
#include "tpTestSupport.h"
#include "vcCadContour.h"
#include "vcCadToolpathOutline.h"
#include "vcDesignTestSupport.h"
#include "vcHitTest.h"
#include "vcRecordingView.h"

namespace unity_vcCadToolpathOutlineTest {

using Bytes = std::vector<std::uint8_t>;

// Bottom row: red, background; top row: blue, grey. Index 0 is the background.
std::unique_ptr<imImage> TwoByTwo() {
    auto image = imImage::Create(2, 2, imImage::Kind::Indexed);
    imPalette& p = image->Palette();
    p[0] = {0, 255, 0, 0};
    // Colours hold blue, green and red in that order, so {0, 0, 200, 0} is the red of index 1 and
    // {200, 0, 0, 0} the blue of index 2.
    p[1] = {0, 0, 200, 0};
    p[2] = {200, 0, 0, 0};
    p[3] = {100, 100, 100, 0};
    image->SetPaletteSize(4);
    image->SetTransparentIndex(0);
    // Pixel (0, 0) is the lower left one.
    image->SetIndex(0, 0, 1);
    image->SetIndex(1, 0, 0);
    image->SetIndex(0, 1, 2);
    image->SetIndex(1, 1, 3);
    return image;
}

// Reads the bottom row first, left to right, so the untouched picture gives {1, 0, 2, 3}.
std::vector<int> Indexes(const imImage& image) {
    std::vector<int> out;
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x) out.push_back(image.GetIndex(x, y));
    return out;
}

// The square and the picture both cover (0, 0) to (10, 10), which makes a pixel 5 units wide and
// high. The ids count up from 0x10 and 0x40, so they have no byte in common.
std::unique_ptr<vcCadToolpathOutline> Outline() {
    auto o = std::make_unique<vcCadToolpathOutline>();
    o->AddObject(std::make_unique<vcCadContour>(vcTest::Square(0, 0, 10)));
    o->AddId(vcTest::FixedId(0x10));
    o->AddId(vcTest::FixedId(0x40));
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and does not
    // compile in a function that returns one.
    EXPECT_TRUE(o->SetOutlineImage(TwoByTwo(), {0, 0}, 10, 10, true));
    return o;
}

std::uint32_t U32At(const Bytes& b, std::size_t at) {
    std::uint32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

// Where the image block starts: the u8 "has image" after the frame.
std::size_t ImageFlagAt(const Bytes& bytes, std::size_t bmpLength) { return bytes.size() - 4 - bmpLength - 8 - 1; }

TEST(OutlineStore, WritesVersionTwoByHandAndReadsTheImageBackKeyedGreen) {
    auto o = Outline();
    const Bytes bytes = vcTest::Write(o.get());
    // After the group's fields (tag, object fields, u32 version 1, u32 no members... one member here).
    const std::size_t frame = vcTest::FindClassTag(bytes, "vcCadContour");
    const Bytes bmp = imEncodeBmp8(*o->GetImage());
    // File header, info header, a full palette of 256 entries of 4 bytes although four are in use,
    // then two rows of two pixels, each padded to 4 bytes: 1086 in all.
    ASSERT_EQ(bmp.size(), 14u + 40u + 1024u + 2u * 4u);
    // The member contour is written with the class first, so the frame refers to it.
    const std::size_t ids = bytes.size() - 4 - bmp.size() - 8 - 1;
    ASSERT_LT(frame, ids);
    // The image block ends the stream, so it is built by hand and compared from the back, with no
    // need for its offset from the front: flag, code, length, BMP and tint, 1 + 4 + 4 + 1086 + 4 =
    // 1099 bytes.
    Bytes block;
    block.push_back(1);  // has image
    for (std::uint32_t v : {1u, static_cast<std::uint32_t>(bmp.size())})
        block.insert(block.end(), reinterpret_cast<const std::uint8_t*>(&v), reinterpret_cast<const std::uint8_t*>(&v) + 4);
    block.insert(block.end(), bmp.begin(), bmp.end());
    block.insert(block.end(), {0, 0, 0, 0});  // tint
    EXPECT_EQ(Bytes(bytes.end() - std::ptrdiff_t(block.size()), bytes.end()), block);
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(bmp[1], 'M');
    // The version, the two ids and show image stand right after the group's member.
    Bytes head;
    // The first 2 is the version, the second the number of ids.
    for (std::uint32_t v : {2u, 2u})
        head.insert(head.end(), reinterpret_cast<const std::uint8_t*>(&v), reinterpret_cast<const std::uint8_t*>(&v) + 4);
    // Repeats what FixedId does: 16 bytes counting up, 0x10 to 0x1F and then 0x40 to 0x4F.
    for (std::uint8_t first : {0x10, 0x40})
        for (int i = 0; i < 16; ++i) head.push_back(static_cast<std::uint8_t>(first + i));
    head.push_back(1);
    // Searching for the whole run of 8 + 32 + 1 = 41 bytes avoids working out how long the group
    // and its contour are.
    EXPECT_NE(std::search(bytes.begin(), bytes.end(), head.begin(), head.end()), bytes.end());

    const auto back = vcTest::Read<vcCadToolpathOutline>(bytes);
    ASSERT_TRUE(back && back->GetImage() && back->GetFrame());
    EXPECT_EQ(back->GetIds(), o->GetIds());
    EXPECT_EQ(back->GetCount(), 1);
    // The unchanged order shows that the trip through BMP did not flip the rows.
    EXPECT_EQ(Indexes(*back->GetImage()), (std::vector<int>{1, 0, 2, 3}));
    EXPECT_EQ(back->GetImage()->GetTransparentIndex(), 0);
    EXPECT_EQ(back->GetImage()->GetTransparentColour(), (imColour{0, 255, 0, 0}));
    EXPECT_EQ(back->GetBoundingBox(), (geBox2{gePoint2{0, 0}, gePoint2{10, 10}}));
}

TEST(OutlineStore, RefusesNewerVersionsShortDataAndImagesThatDoNotDecode) {
    auto o = Outline();
    const Bytes good = vcTest::Write(o.get());
    const std::size_t bmpLength = imEncodeBmp8(*o->GetImage()).size();
    const std::size_t flag = ImageFlagAt(good, bmpLength);
    Bytes head;
    for (std::uint32_t v : {2u, 2u})
        head.insert(head.end(), reinterpret_cast<const std::uint8_t*>(&v), reinterpret_cast<const std::uint8_t*>(&v) + 4);
    // Version and id count are found as one pattern of eight bytes, so the version is at this
    // offset and the count four bytes on. Without a match the search gives the end, and the
    // assertion below stops the test before a patch writes out of range.
    const auto at = std::size_t(std::search(good.begin(), good.end(), head.begin(), head.end()) - good.begin());
    ASSERT_LT(at, good.size());
    const std::string prefix = "vcCadToolpathOutline::Serialize - ";
    // Counted from the flag byte, the code is at + 1, the length at + 5 and the first BMP byte at
    // + 9. A count of 0x10000000 ids of 16 bytes asks for 2^32 bytes, far more than the stream
    // has. Writing 0x0000FFFF at + 9 replaces the letters B and M.
    struct Row {
        const char* what;
        std::size_t offset;
        std::uint32_t value;
        const char* error;
    } rows[] = {
        {"version 3", at, 3, "wrong version"},
        {"id count past the end", at + 4, 0x10000000, "failed to allocate memory"},
        {"length past the end", flag + 5, 0x7FFFFFF0, "failed to allocate memory"},
        {"BMP code over a broken header", flag + 9, 0x0000FFFF, "failed to decode bitmap"},
        {"unknown code over bytes of no known signature", flag + 1, 9, "failed to decode bitmap"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        Bytes bad = good;
        // An unknown code alone is not enough for a failure, since the bytes are then decoded from
        // their signature, as code 7 shows after the loop. This row must therefore spoil the
        // signature as well. The rfind at position 0 tests for a prefix.
        if (std::string(r.what).rfind("unknown", 0) == 0) bad[flag + 9] = 'X';
        vcTest::PatchU32(bad, r.offset, r.value);
        EXPECT_EQ(vcTest::ReadError<vcCadToolpathOutline>(bad), prefix + r.error);
    }
    // Another code over BMP bytes decodes from their signature.
    Bytes other = good;
    vcTest::PatchU32(other, flag + 1, 7);
    const auto back = vcTest::Read<vcCadToolpathOutline>(other);
    ASSERT_TRUE(back && back->GetImage());
    EXPECT_EQ(Indexes(*back->GetImage()), (std::vector<int>{1, 0, 2, 3}));
}

// A frame corner that is not a number places the picture nowhere: refused as it
// is read. A cursor that is not a number (the middle of a damaged drawing's
// bounds) hits nothing and is never turned into a pixel index.
TEST(OutlineStore, RefusesAFrameThatIsNotANumberAndACursorThatIsNotOneHitsNothing) {
    auto o = std::make_unique<vcCadToolpathOutline>();
    ASSERT_TRUE(o->SetOutlineImage(TwoByTwo(), {3, 4}, 17.25, 10, true));
    Bytes bytes = vcTest::Write(o.get());
    // Both 17.25 and 20.25 are exact in binary, so the eight bytes searched for are the same as
    // the stored ones.
    const double corner = 20.25;  // 3 + 17.25: only the frame holds it
    const auto* c = reinterpret_cast<const std::uint8_t*>(&corner);
    const auto at = std::search(bytes.begin(), bytes.end(), c, c + sizeof corner);
    ASSERT_NE(at, bytes.end());
    const double nan = std::nan("");
    // Only the stored bytes are damaged; the object itself keeps its good frame for the hit tests
    // below.
    std::memcpy(&*at, &nan, sizeof nan);
    EXPECT_EQ(vcTest::ReadError<vcCadToolpathOutline>(bytes),
              std::string("vcCadToolpathOutline::Serialize - failed to decode bitmap"));

    o->ForEachMember([](vcCadObject* m) { m->SetFlag(vcCadObject::kVisible, true); });
    // Each coordinate is tried alone and then both together. Comparisons with such a value are
    // false, so a check that only rejects "too small" and "too large" would let it through to the
    // pixel lookup.
    for (const gePoint2& p : {gePoint2{nan, 5}, gePoint2{5, nan}, gePoint2{nan, nan}}) {
        vcHitTestRequest request(p, 0.1, vcHitMode::kSpans);
        EXPECT_FALSE(o->HitTest(request));
    }
    // One unit in from the corner (3, 4) is pixel (0, 0): 1 / 17.25 * 2 is about 0.12 and 1 / 10 *
    // 2 is 0.2, both cut to 0. Its index is 1, not the background.
    vcHitTestRequest inside({4, 5}, 0.1, vcHitMode::kSpans);  // the picture's opaque corner still hits
    EXPECT_TRUE(o->HitTest(inside));
}

TEST(OutlineObject, ImageFramingCopyCloneAndTransformKinds) {
    vcCadToolpathOutline o;
    // No image, a zero width, a corner that is not a number and an RGB image in place of an
    // indexed one are refused, and a refusal leaves the object without a picture.
    EXPECT_FALSE(o.SetOutlineImage(nullptr, {0, 0}, 1, 1, true));
    EXPECT_FALSE(o.SetOutlineImage(TwoByTwo(), {0, 0}, 0, 1, true));
    EXPECT_FALSE(o.SetOutlineImage(TwoByTwo(), {std::nan(""), 0}, 1, 1, true));
    EXPECT_FALSE(o.SetOutlineImage(imImage::Create(2, 2, imImage::Kind::Rgb), {0, 0}, 1, 1, true));
    EXPECT_EQ(o.GetImage(), nullptr);
    ASSERT_TRUE(o.SetOutlineImage(TwoByTwo(), {2, 3}, 4, 5, false));
    EXPECT_EQ(o.GetFrame()->GetContour()->Count(), 4);
    // The corner (2, 3) plus the size 4 by 5 gives the far corner (6, 8).
    EXPECT_EQ(o.GetBoundingBox(), (geBox2{gePoint2{2, 3}, gePoint2{6, 8}}));
    EXPECT_FALSE(o.GetShowImage());

    auto full = Outline();
    // Clone gives nothing here while Copy gives a new outline. The copy keeps the member and gets
    // an image of its own, so a tint written to one palette does not show in the other. The ids
    // stay behind, so the copy does not move the toolpaths of the first outline.
    EXPECT_EQ(full->Clone(), nullptr);
    const auto copy = full->Copy();
    ASSERT_TRUE(copy && copy->GetImage() && copy->GetFrame());
    EXPECT_TRUE(copy->GetIds().empty());
    EXPECT_EQ(copy->GetCount(), 1);
    EXPECT_NE(copy->GetImage(), full->GetImage());
    EXPECT_EQ(Indexes(*copy->GetImage()), Indexes(*full->GetImage()));

    // These are the kinds offered for the object. Transform itself still accepts a rotation
    // matrix, as the quarter turn below shows.
    const struct { int kind; bool ok; } kinds[] = {{vcTransformKind::kMove, true}, {vcTransformKind::kRotate, false},
                                                   {vcTransformKind::kOther, true}, {vcTransformKind::kCornerScale, false},
                                                   {vcTransformKind::kEdgeScale, false}};
    for (const auto& k : kinds) EXPECT_EQ(full->CanTransform(k.kind), k.ok) << k.kind;
}

TEST(OutlineObject, HitsOpaquePixelsOnlyAndTintsTheImageBySelection) {
    auto o = Outline();
    o->ForEachMember([](vcCadObject* m) { m->SetFlag(vcCadObject::kVisible, true); });
    // Lower-left quarter is red (opaque), lower-right the background.
    vcHitTestRequest opaque({2.5, 2.5}, 0.1, vcHitMode::kSpans);
    ASSERT_TRUE(o->HitTest(opaque));
    EXPECT_EQ(opaque.hit->GetObject(), o.get());
    // This is pixel (1, 0), index 0. The point is 2.5 units from the nearest edge, far beyond the
    // tolerance of 0.1, so no contour line answers in place of the picture.
    vcHitTestRequest clear({7.5, 2.5}, 0.1, vcHitMode::kSpans);
    EXPECT_FALSE(o->HitTest(clear));

    vcRecordingView view;
    o->SetSelected(true);
    o->UpdateTint(&view);
    // The tint is written into the palette itself: blue goes from 100 to 140 while green and red
    // stay.
    const imColour grey = o->GetImage()->Palette()[3];
    EXPECT_EQ(o->GetTint(), vcCadToolpathOutline::kTintSelected);  // no document, so no select tool
    EXPECT_EQ(grey, (imColour{140, 100, 100, 0}));
    EXPECT_EQ(o->GetImage()->Palette()[0], (imColour{0, 255, 0, 0}));  // the background keeps its key
    o->SetSelected(false);
    // Deselecting must bring back exactly 100, or the colours would drift with repeated selecting.
    o->UpdateTint(&view);
    EXPECT_EQ(o->GetImage()->Palette()[3], (imColour{100, 100, 100, 0}));
    EXPECT_EQ(o->GetTint(), vcCadToolpathOutline::kTintGrey);
}

class OutlineTransform : public ::testing::Test {
protected:
    // Runs even when an ASSERT ends the test early, so the listed toolpath does not reach the next
    // test.
    void TearDown() override { ResetToolpathManager(); }
};

// Mirrored about x = 50: PIL reads the mirrored picture from the stored BMP, and
// the listed toolpath's arcs, mirrored with it, still satisfy the interpreter.
TEST_F(OutlineTransform, MirrorTurnsImageAndToolpathsAndAQuarterTurnTurnsTheImage) {
    auto tp = std::make_unique<mcToolpath>("Arc", mctest::EndMill(), mcToolpathPosData(), nullptr);
    tp->SetMoveData(mctest::ArcStream(*tp));
    // The manager takes ownership on the next line; this pointer serves to look at the toolpath
    // until TearDown.
    mcToolpath* raw = tp.get();
    ASSERT_TRUE(GetToolpathManager().AppendToolpath(std::move(tp)));
    auto o = Outline();
    // Transform reaches the toolpath through this id. The two fixed ids already in the list match
    // no toolpath and must do no harm.
    o->AddId(raw->GetId());
    const float xBefore = mctest::StreamEnds(*raw).back().X;

    geMatrix3 mirror = IdentityMatrix2D();
    // This maps x to 100 - x and leaves y alone, so 0 to 10 becomes 100 to 90. Each row of the
    // picture is reversed: {1, 0} becomes {0, 1} and {2, 3} becomes {3, 2}.
    mirror[0].x = -1.0;
    mirror[0].z = 100.0;
    o->Transform(mirror);
    EXPECT_EQ(Indexes(*o->GetImage()), (std::vector<int>{0, 1, 3, 2}));
    EXPECT_EQ(o->GetBoundingBox(), (geBox2{gePoint2{90, 0}, gePoint2{100, 10}}));
    EXPECT_FLOAT_EQ(mctest::StreamEnds(*raw).back().X, 100.0f - xBefore);
    // A machine without the interpreter fails the test, whereas one without PIL just leaves out
    // the picture check.
    if (access(mctest::kInterpreter, X_OK) == 0) {
        mctest::CheckAgainstInterpreter(*raw, 1);
    } else {
        ADD_FAILURE() << "oracle missing: " << mctest::kInterpreter << " (install linuxcnc-uspace)";
    }

    if (tp::testing::PythonHasModule("PIL")) {
        const Bytes bytes = vcTest::Write(o.get());
        const std::size_t length = imEncodeBmp8(*o->GetImage()).size();
        // The BMP ends right before the 4-byte tint, so counting back finds it. It goes to the
        // script as hex because standard input is read as text there.
        const std::size_t start = bytes.size() - 4 - length;
        const auto r = tp::testing::RunPython(R"(
import io, sys
from PIL import Image
im = Image.open(io.BytesIO(bytes.fromhex(sys.stdin.read())))
print(im.mode, list(im.getdata()))
)",
                                              tp::testing::ToHex(bytes.data() + start, length));
        ASSERT_EQ(r.exitCode, 0) << r.out;
        // PIL reads from the top row: blue and grey swapped, then background and red.
        EXPECT_EQ(r.out, "P [3, 2, 0, 1]\n");
    }

    // A quarter turn counter-clockwise: the left column becomes the bottom row.
    auto turned = Outline();
    // The lower left pixel, 1, moves to the lower right and the upper left one, 2, to the lower
    // left, so the bottom row reads 2, 1. The old right column becomes the top row 3, 0.
    turned->Transform(RotationMatrix2D({5, 5}, 90.0));
    EXPECT_EQ(Indexes(*turned->GetImage()), (std::vector<int>{2, 1, 3, 0}));
    // Forty-five degrees is neither a quarter turn nor a mirror: the picture stays.
    auto slanted = Outline();
    slanted->Transform(RotationMatrix2D({5, 5}, 45.0));
    EXPECT_EQ(Indexes(*slanted->GetImage()), (std::vector<int>{1, 0, 2, 3}));
}

}  // namespace unity_vcCadToolpathOutlineTest
