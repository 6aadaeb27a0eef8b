// Guide lines and their manager, and the stored forms of guides, manager and
// snap grid, against bytes written by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>

#include "tpByteWriter.h"
#include "tpFuzzSeeds.h"
#include "vcDesignTestSupport.h"
#include "vcSnapTestSupport.h"
#include "../undo/tests/umTestDocument.h"
#include "tpTestRun.h"

namespace unity_vcGuideLineTest {

using tp::testing::Bytes;
using tp::testing::ByteWriter;
using vcTest::SnapTest;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The fields stand in the order they are stored. Direction and angle are stored side by side, so a
// test can spoil one and leave the other good.
struct GuideFields {
    double x, y, dx, dy, angle;
    std::int32_t kind;
    std::uint8_t locked;
    std::uint8_t idFirst;  // id bytes idFirst, idFirst + 1, ...
};

// A guide's fields after its class tag, version 2.
void GuideBody(ByteWriter& w, const GuideFields& g) {
    // The leading 2 is the version. A version 1 body has the same fields up to the kind and then
    // stops: the locked byte and the id came with version 2.
    w.i32(2).f64(g.x).f64(g.y).f64(g.dx).f64(g.dy).f64(g.angle).i32(g.kind).u8(g.locked);
    // An idFirst of 0x10 gives the id bytes 0x10 to 0x1F, so starting values 0x10 apart never
    // share a byte.
    for (int i = 0; i < 16; ++i) w.u8(static_cast<std::uint8_t>(g.idFirst + i));
}

// A manager (class index 1, object 2) of the guides: the first guide brings its
// class (index 3), the later ones refer to it; objects count on from 4.
Bytes ManagerBytes(const std::vector<GuideFields>& guides, bool visible = true) {
    ByteWriter w;
    // The count is taken from the list, so a test that needs a wrong one has to patch the bytes
    // afterwards.
    w.newClass("vcGuideLineManager").i32(1).u8(visible ? 1 : 0).i32(static_cast<std::int32_t>(guides.size()));
    for (std::size_t i = 0; i < guides.size(); ++i) {
        // In 0x8003 the high bit says that a class is meant and the rest is its index, 3. The
        // class name goes out once, with the first guide; repeating it would break the byte
        // comparison with what the archive writes.
        if (i == 0) w.newClass("vcGuideLine"); else w.u16(0x8003);
        GuideBody(w, guides[i]);
    }
    return w.b;
}

// One guide of each kind: 1 is vertical, 2 horizontal, 3 angled. Only the second is locked, so a
// reader that loses the flag or mixes up the order shows up.
const std::vector<GuideFields> kThreeGuides = {
    {12.5, 0.0, 0.0, 1.0, 90.0, 1, 0, 0x10},
    {0.0, -4.25, 1.0, 0.0, 0.0, 2, 1, 0x20},
    {1.0, 2.0, std::sqrt(0.5), std::sqrt(0.5), 45.0, 3, 0, 0x30},
};

// Compares the doubles exactly, with no tolerance, because storing and reading must return the
// same values.
void ExpectGuide(const vcGuideLine& g, const GuideFields& f) {
    EXPECT_EQ(g.GetPoint(), (gePoint2{f.x, f.y}));
    EXPECT_EQ(g.GetDirection(), (geVector2{f.dx, f.dy}));
    EXPECT_EQ(g.GetAngle(), f.angle);
    EXPECT_EQ(static_cast<int>(g.GetKind()), f.kind);
    EXPECT_EQ(g.IsLocked(), f.locked != 0);
    EXPECT_EQ(g.GetId(), vcTest::FixedId(f.idFirst));
}

// Expects a hidden manager, so the bytes must be made with visible false. A new manager is
// visible, which proves that the flag was read. The count is asserted first: a mismatch leaves
// this function before an index past the end is used.
void ExpectThreeGuides(const vcGuideLineManager& m) {
    EXPECT_FALSE(m.IsVisible());
    ASSERT_EQ(m.GetCount(), 3);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        ExpectGuide(*m.GetGuide(i), kThreeGuides[static_cast<std::size_t>(i)]);
    }
}

std::unique_ptr<vcGuideLineManager> ReadManager(const Bytes& bytes) {
    return vcTest::Read<vcGuideLineManager>(bytes);
}

// The error of reading one object of any class; empty when it read.
std::string ReadAnyError(const Bytes& bytes) {
    return tp::testing::LoadError(bytes, [](arArchive& ar) { ar.ReadObject(nullptr); });
}

}  // namespace

// ---- one guide -------------------------------------------------------------------------------

TEST(vcGuideLine, SetAngleNormalisesTheAngleAndOnlyExactHorizontalsAreHorizontal) {
    // The table pins the edges. -90 gains one turn and is stored as 270, but 400 and -400 do not
    // wrap to 40 and 320: both are stored as 0. 360 stays 360 and counts as angled. Vertical has a
    // small tolerance, which takes 90.005 and leaves out 90.02; horizontal has none that would
    // take 180.001.
    struct Case {
        double angle, stored;
        vcGuideKind kind;
    };
    const Case cases[] = {
        {-90, 270, vcGuideKind::Vertical},        {400, 0, vcGuideKind::Horizontal},
        {-400, 0, vcGuideKind::Horizontal},       {90.005, 90.005, vcGuideKind::Vertical},
        {269.995, 269.995, vcGuideKind::Vertical}, {90.02, 90.02, vcGuideKind::Angled},
        {180, 180, vcGuideKind::Horizontal},      {180.001, 180.001, vcGuideKind::Angled},
        {360, 360, vcGuideKind::Angled},          {30, 30, vcGuideKind::Angled},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle);
        vcGuideLine g(1, 2, c.angle);
        EXPECT_EQ(g.GetAngle(), c.stored);
        EXPECT_EQ(g.GetKind(), c.kind);
        // Vertical and horizontal guides must carry an exact axis direction, not the cosine and
        // sine of their angle: 90.005 still gives (0, 1), and 180 gives (1, 0), not (-1, 0).
        if (c.kind == vcGuideKind::Vertical) {
            EXPECT_EQ(g.GetDirection(), (geVector2{0, 1}));
        } else if (c.kind == vcGuideKind::Horizontal) {
            EXPECT_EQ(g.GetDirection(), (geVector2{1, 0}));
        }
    }
    vcGuideLine angled(0, 0, 30);
    // The cosine of 30 degrees is half the root of 3 and its sine is 0.5; 1e-15 leaves room for
    // rounding and nothing more.
    EXPECT_NEAR(angled.GetDirection().x, std::sqrt(3.0) / 2, 1e-15);
    EXPECT_NEAR(angled.GetDirection().y, 0.5, 1e-15);
    EXPECT_FALSE(angled.IsLocked());
    EXPECT_NE(angled.GetId(), vcGuideLine(0, 0, 30).GetId()) << "every guide gets a new id";
}

TEST(vcGuideLine, SnapPointIncludesTheToleranceAndAngledGuidesNeverSnap) {
    const vcGuideLine vertical(2, 7, 90), horizontal(7, 2, 0), angled(2, 2, 45);
    gePoint2 out{-1, -1};
    // The point is exactly 1.0 from x = 2, so the limit itself still counts. The result 1 means
    // that x was snapped, and y passes through as 50; a horizontal guide answers 2 and changes y
    // instead.
    EXPECT_EQ(vertical.SnapPoint({3, 50}, 1.0, &out), 1);
    EXPECT_EQ(out, (gePoint2{2, 50}));
    EXPECT_EQ(horizontal.SnapPoint({50, 1}, 1.0, &out), 2);
    EXPECT_EQ(out, (gePoint2{50, 2}));
    // Values that no snap here could give, so the check after the two misses proves that a miss
    // leaves the output alone.
    out = {-1, -1};
    EXPECT_EQ(vertical.SnapPoint({3.0001, 50}, 1.0, &out), 0);
    // The point lies on the angled guide itself, at distance 0, and still gets no snap.
    EXPECT_EQ(angled.SnapPoint({2, 2}, 1.0, &out), 0);
    EXPECT_EQ(out, (gePoint2{-1, -1}));
    // A caller that needs just the answer may pass no output point.
    EXPECT_EQ(vertical.SnapPoint({2.5, 0}, 1.0, nullptr), 1);
}

// ---- the manager ----------------------------------------------------------------------------

TEST_F(SnapTest, ManagerFindsTheNearestGuideHiddenOrNotAndRemovesOnlyItsOwn) {
    vcGuideLineManager m;
    EXPECT_TRUE(m.IsVisible());
    // The manager takes the guides over; the plain pointers it returns are kept to tell the guides
    // apart. a stands at x = 10, b lies at y = 10.5 and c stands at x = 10.5.
    vcGuideLine* a = m.AddGuide(std::make_unique<vcGuideLine>(10.0, 0, 90));
    vcGuideLine* b = m.AddGuide(std::make_unique<vcGuideLine>(0, 10.5, 0));
    vcGuideLine* c = m.AddGuide(std::make_unique<vcGuideLine>(10.5, 0, 90));
    EXPECT_EQ(m.AddGuide(nullptr), nullptr);
    EXPECT_EQ(m.GetCount(), 3);

    // Hidden from here on, so the finds and the snap below also show that visibility does not
    // matter to them.
    m.SetVisible(false);
    // x = 10.3 is 0.3 from a and 0.2 from c. Both are within 0.4, and the nearer one wins although
    // a was added first.
    EXPECT_EQ(m.FindGuideNear({10.3, 0}, 0.4), c);
    EXPECT_EQ(m.FindGuideNear({10.25, 10.25}, 0.4), a) << "three hits 0.25 away: the first stays";
    EXPECT_EQ(m.FindGuideNear({20, 20}, 0.4), nullptr);
    gePoint2 out;
    // Each axis takes its own nearest guide: x goes to c, 0.1 away, and y to b, 0.2 away. Snapping
    // on both axes answers 4, not the sum of 1 and 2.
    EXPECT_EQ(m.Snap({10.4, 10.3}, 0.4, out), 4);
    EXPECT_EQ(out, (gePoint2{10.5, 10.5}));

    vcGuideLine stranger(0, 0, 0);
    EXPECT_FALSE(m.RemoveGuide(&stranger));
    EXPECT_FALSE(m.RemoveGuide(nullptr));
    EXPECT_TRUE(m.RemoveGuide(b));
    EXPECT_FALSE(m.RemoveGuide(b));
    EXPECT_EQ(m.GetCount(), 2);
    // Removing b closes the gap, so c moves from index 2 to index 1, and index 2 now gives null.
    EXPECT_EQ(m.GetGuide(1), c);
    EXPECT_EQ(m.GetGuide(2), nullptr);
}

TEST_F(SnapTest, ManagerVisibilityComesFromTheProfileAndGoesBack) {
    vcGuideLineManager m;
    m.SetVisible(false);
    // Changing the flag is followed by an explicit save; the next manager built takes its
    // visibility from the profile in its constructor, which is why temporaries are enough to read
    // it back.
    m.SaveSettings();
    EXPECT_EQ(GetProfileInt("vcGuideManager", "vcGLM_Version", 0), 1);
    EXPECT_FALSE(vcGuideLineManager().IsVisible());
    WriteProfileInt("vcGuideManager", "vcGLM_GuidesVisible", 1);
    EXPECT_TRUE(vcGuideLineManager().IsVisible());
}

TEST(vcGuideLineUndo, GuideEditsRecordNoUndo) {
    umTest::Document doc;
    vcGuideLineManager m;
    vcGuideLine* g = m.AddGuide(std::make_unique<vcGuideLine>(1, 1, 90));
    // The edits go straight to the guide through the pointer, and the removal comes last because
    // the guide belongs to the manager until then.
    g->SetAngle(0);
    g->SetPoint({3, 4});
    g->SetLocked(true);
    m.RemoveGuide(g);
    EXPECT_EQ(doc.Undo().GetUndoCount(), 0);
}

// ---- stored forms --------------------------------------------------------------------------

TEST_F(SnapTest, ManagerReadsHandWrittenBytesAndWritesThemBackUnchanged) {
    const Bytes bytes = ManagerBytes(kThreeGuides, false);
    std::unique_ptr<vcGuideLineManager> m = ReadManager(bytes);
    ASSERT_TRUE(m);
    ExpectThreeGuides(*m);
    // Comparing all bytes covers what the getters cannot show, such as the class tags and the
    // versions.
    EXPECT_EQ(vcTest::Write(m.get()), bytes);
}

TEST_F(SnapTest, AVersion1GuideGetsANewIdAndStaysUnlocked) {
    ByteWriter w;
    w.newClass("vcGuideLineManager").i32(1).u8(1).i32(2);
    // A version 1 body: point, direction, angle and kind, with no locked flag and no id.
    w.newClass("vcGuideLine").i32(1).f64(3).f64(0).f64(0).f64(1).f64(90).i32(1);
    w.u16(0x8003).i32(1).f64(0).f64(4).f64(1).f64(0).f64(0).i32(2);
    std::unique_ptr<vcGuideLineManager> m = ReadManager(w.b);
    ASSERT_TRUE(m);
    ASSERT_EQ(m->GetCount(), 2);
    const vcGuideLine& a = *m->GetGuide(0);
    const vcGuideLine& b = *m->GetGuide(1);
    EXPECT_EQ(a.GetPoint(), (gePoint2{3, 0}));
    EXPECT_EQ(a.GetKind(), vcGuideKind::Vertical);
    EXPECT_EQ(b.GetKind(), vcGuideKind::Horizontal);
    EXPECT_FALSE(a.IsLocked() || b.IsLocked());
    EXPECT_FALSE(IsNilUuid(a.GetId()));
    EXPECT_NE(a.GetId(), b.GetId());
    // The same bytes read twice give different ids, so the id is made anew at each reading and not
    // worked out from the stored fields.
    EXPECT_NE(a.GetId(), ReadManager(w.b)->GetGuide(0)->GetId());
}

TEST_F(SnapTest, ReadersRefuseVersionsTheyDoNotKnowAndCountsTheBytesCannotHold) {
    const auto guide = [](std::int32_t version) {
        ByteWriter w;
        w.newClass("vcGuideLineManager").i32(1).u8(1).i32(1);
        // The body keeps the version 2 layout whatever version is named, so the version number is
        // the one thing that differs between the refused bytes and those that read.
        w.newClass("vcGuideLine").i32(version).f64(3).f64(0).f64(0).f64(1).f64(90).i32(1).u8(0);
        for (int i = 0; i < 16; ++i) w.u8(0);
        return w.b;
    };
    const auto manager = [](std::int32_t version, std::int32_t count) {
        ByteWriter w;
        // No guides follow the count, so a count above 0 promises more than the bytes hold.
        w.newClass("vcGuideLineManager").i32(version).u8(1).i32(count);
        return w.b;
    };
    const auto grid = [](std::int32_t version) {
        ByteWriter w;
        w.newClass("vcSnapGrid").i32(version).u8(1).u8(1).f64(10);
        return w.b;
    };
    struct Case {
        const char* what;
        Bytes bytes;
        const char* error;
    };
    // A negative count gives the same message as an unknown version. A count of 1000000 has its
    // own, which names the number and comes from comparing it with the data that is left.
    const Case cases[] = {
        {"guide v3", guide(3), "vcGuideLine::Serialize - wrong version"},
        {"guide v0", guide(0), "vcGuideLine::Serialize - wrong version"},
        {"manager v2", manager(2, 0), "vcGuideLineManager::Serialize - wrong version"},
        {"negative count", manager(1, -1), "vcGuideLineManager::Serialize - wrong version"},
        {"count beyond the bytes", manager(1, 1000000),
         "Archive: vcGuideLineManager::Serialize count 1000000 is larger than the data that remains"},
        {"grid v2", grid(2), "vcSnapGrid::Serialize - wrong version"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ReadAnyError(c.bytes), c.error);
    }
    // The same builders with known versions read without error, which shows that the refusals
    // above come from the version and not from a slip in the layout.
    EXPECT_EQ(ReadAnyError(guide(2)), "");
    EXPECT_EQ(ReadAnyError(grid(1)), "");
}

TEST_F(SnapTest, ASecondReferenceToAGuideIsRefused) {
    // The count to be patched starts at byte 29: class tag 2, schema 2, name length 2, the 18
    // letters of vcGuideLineManager, version 4 and the visible byte 1.
    Bytes bytes = ManagerBytes({kThreeGuides[0], kThreeGuides[1]});
    // Count 3: the third entry refers back to the first guide (object index 4).
    vcTest::PatchU32(bytes, 2 + 2 + 2 + 18 + 4 + 1, 3);
    ByteWriter w;
    w.b = bytes;
    // Without the high bit the tag names an object that was already read, not a class. The manager
    // owns its guides, so one guide in two entries would have two owners.
    w.u16(0x0004);
    EXPECT_NE(vcTest::ReadError<vcGuideLineManager>(w.b), "");
}

TEST_F(SnapTest, AGuideThatIsNoNumberIsDroppedAndAnUnknownKindReadsAsAngled) {
    struct Case {
        const char* what;
        GuideFields bad;
    };
    // Each case spoils one field, so each field has to be checked by itself.
    const Case cases[] = {
        {"x NaN", {kNaN, 0, 0, 1, 90, 1, 0, 0x40}},
        {"y infinite", {5, kInf, 0, 1, 90, 1, 0, 0x40}},
        {"direction NaN", {5, 0, kNaN, 1, 90, 1, 0, 0x40}},
        {"direction infinite", {5, 0, 0, -kInf, 90, 1, 0, 0x40}},
        {"angle NaN", {5, 0, 0, 1, kNaN, 1, 0, 0x40}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The bad guide stands between two good ones. The guide after it reads correctly only if
        // the bad one was consumed to its last byte before it was dropped.
        std::unique_ptr<vcGuideLineManager> m = ReadManager(ManagerBytes({kThreeGuides[0], c.bad, kThreeGuides[1]}));
        ASSERT_TRUE(m);
        ASSERT_EQ(m->GetCount(), 2);
        ExpectGuide(*m->GetGuide(0), kThreeGuides[0]);
        ExpectGuide(*m->GetGuide(1), kThreeGuides[1]);
    }

    GuideFields odd = kThreeGuides[0];
    odd.kind = 7;
    std::unique_ptr<vcGuideLineManager> m = ReadManager(ManagerBytes({odd}));
    ASSERT_EQ(m->GetCount(), 1);
    EXPECT_EQ(m->GetGuide(0)->GetKind(), vcGuideKind::Angled);
    gePoint2 out;
    // The point lies on the guide, whose direction is still vertical. The kind decides, and an
    // angled guide does not snap.
    EXPECT_EQ(m->Snap({12.5, 0}, 1.0, out), 0);
    // The unknown 7 is not kept: writing gives 3 for the kind and leaves the other fields as they
    // were.
    odd.kind = 3;
    EXPECT_EQ(vcTest::Write(m.get()), ManagerBytes({odd}));
}

TEST_F(SnapTest, TheGridIsStoredAsItsSharedValuesAndReadingChangesEveryGrid) {
    vcSnapGrid mine;
    mine.SetVisible(true);
    mine.SetSnapOn(false);
    mine.SetSpacing(10.0);
    ByteWriter w;
    w.newClass("vcSnapGrid").i32(1).u8(1).u8(0).f64(10.0);
    EXPECT_EQ(vcTest::Write(&mine), w.b);

    ByteWriter other;
    other.newClass("vcSnapGrid").i32(1).u8(0).u8(1).f64(2.5);
    // The object read here is gone at the end of the statement, yet the values of mine change,
    // since the grids share them.
    ASSERT_TRUE(vcTest::Read<vcSnapGrid>(other.b));
    EXPECT_FALSE(mine.IsVisible());
    EXPECT_TRUE(mine.IsSnapping());
    EXPECT_EQ(mine.GetSpacing(), 2.5);

    // A spacing that is infinite, no number or negative does not fail the read. It becomes 0, and
    // the grid no longer snaps although the stored flag says 1.
    for (double spacing : {kInf, kNaN, -1.0}) {
        SCOPED_TRACE(spacing);
        ByteWriter bad;
        bad.newClass("vcSnapGrid").i32(1).u8(1).u8(1).f64(spacing);
        ASSERT_TRUE(vcTest::Read<vcSnapGrid>(bad.b));
        EXPECT_EQ(mine.GetSpacing(), 0.0);
        EXPECT_FALSE(mine.IsSnapping());
    }
}

TEST_F(SnapTest, TheStoredManagerOfThreeGuidesStillReads) {
    // These bytes come from a file and not from ManagerBytes, so a change made to the reader and
    // that helper together would still be noticed here.
    std::ifstream in(std::string(TP_TEST_DATA_DIR) + "/guides-three.bin", std::ios::binary);
    ASSERT_TRUE(in) << "design/tests/data/guides-three.bin";
    // Stream buffer iterators take the bytes as they are; formatted input would skip those that
    // look like white space.
    const Bytes bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::unique_ptr<vcGuideLineManager> m = ReadManager(bytes);
    ASSERT_TRUE(m);
    ExpectThreeGuides(*m);
}

// Seeds of design/fuzz/vcGuideLineManagerFuzz: a manager then a grid, from the
// hand-written bytes above (run with TP_FUZZ_SEEDS, see vcFuzzSeedsTest.cpp).
TEST(FuzzSeeds, vcGuideLineManagerFuzz) {
    tp::testing::FuzzSeeds seeds("vcGuideLineManagerFuzz");
    if (!seeds) TP_SKIP_BY_DESIGN() << tp::testing::FuzzSeeds::SkipReason();
    // Takes the manager's bytes by value and adds the grid behind them. The grid's class has not
    // appeared before, so its name is written in full.
    const auto withGrid = [](Bytes bytes, bool visible, bool snap, double spacing) {
        ByteWriter w;
        w.b = std::move(bytes);
        w.newClass("vcSnapGrid").i32(1).u8(visible ? 1 : 0).u8(snap ? 1 : 0).f64(spacing);
        return w.b;
    };
    // The seeds lead into different branches of the reader: all three kinds, an unknown kind, and
    // a version 1 guide without flag and id.
    seeds.Write("three-guides-grid-5", withGrid(ManagerBytes(kThreeGuides, false), true, true, 5.0));
    GuideFields odd = kThreeGuides[1];
    odd.kind = 7;
    seeds.Write("odd-kind-grid-0.25", withGrid(ManagerBytes({kThreeGuides[0], odd}), false, true, 0.25));
    ByteWriter v1;
    v1.newClass("vcGuideLineManager").i32(1).u8(1).i32(1);
    v1.newClass("vcGuideLine").i32(1).f64(3).f64(0).f64(0).f64(1).f64(90).i32(1);
    seeds.Write("version-1-guide-grid-10", withGrid(v1.b, true, false, 10.0));
}

}  // namespace unity_vcGuideLineTest
