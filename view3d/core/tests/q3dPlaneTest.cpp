// The plane, cylinder and screen-layout archives byte for byte against forms
// written out here field by field, what they refuse, and the plane's grid and
// the cylinder's mesh.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <span>

#include "arArchive.h"
#include "q3dPlane.h"
#include "q3dScreenLayout.h"

namespace unity_q3dPlaneTest {

// Little-endian fields, appended one by one as the formats list them.
struct Bytes {
    std::vector<std::uint8_t> b;
    // The argument's type alone decides how many bytes are appended, which is why callers spell
    // out std::int32_t{1} or std::uint8_t{0}: a wrong type would shift every later field. The
    // bytes are copied in the host's order, so the forms are little-endian only on such a host.
    template <class T>
    Bytes& operator<<(T v) {
        std::uint8_t raw[sizeof v];
        std::memcpy(raw, &v, sizeof v);
        b.insert(b.end(), raw, raw + sizeof v);
        return *this;
    }
    // Three doubles, 24 bytes, used for points and vectors alike.
    Bytes& Point(double x, double y, double z) { return *this << x << y << z; }
};

// An archive made over a writable vector stores, and one made over a read-only span loads. The
// same Serialize serves both directions, so Store and Load differ only in how the archive is
// built.
template <class T>
std::vector<std::uint8_t> Store(T& object) {
    std::vector<std::uint8_t> out;
    arArchive ar(out);
    object.Serialize(ar);
    return out;
}

template <class T>
void Load(T& object, const std::vector<std::uint8_t>& bytes) {
    // The braces matter: with parentheses this line would declare a function named ar.
    arArchive ar{std::span<const std::uint8_t>(bytes)};
    object.Serialize(ar);
}

// The fields both plane versions share, 143 bytes in all. Version 2 adds one filled byte at the
// end, which the caller appends. The values match those set in the test below, so both must change
// together.
Bytes PlaneBody(std::int32_t version) {
    Bytes f;
    f << version << std::int32_t{1};
    f.Point(0, 0, 2) << std::uint8_t{0} << std::uint32_t{0x0A0B0C} << 0.25f << std::uint8_t{1} << 2.5
                     << std::uint8_t{1} << std::uint32_t{0x102030};
    f.Point(1, 2, 3).Point(0, 1, 0) << 20.0;
    f.Point(-1, 0, 0) << 10.0;
    return f;
}

TEST(q3dPlane, ArchiveVersions2And1) {
    q3dPlane p;
    p.mode = 1;
    // Deliberately not of unit length: the archive has to keep the vector as given.
    p.normal = {0, 0, 2};
    p.line = false;
    p.colour = 0x0A0B0C;
    p.alpha = 0.25f;
    p.grid = true;
    p.gridSpacing = 2.5;
    p.exactGrid = true;
    p.gridColour = 0x102030;
    p.origin = {1, 2, 3};
    p.uAxis = {0, 1, 0};
    p.uLength = 20;
    p.vAxis = {-1, 0, 0};
    p.vLength = 10;
    p.filled = true;
    Bytes v2 = PlaneBody(2);
    v2 << std::uint8_t{1};
    // Checks the hand-written form itself, 143 shared bytes and the filled byte, before it is used
    // as the yardstick.
    ASSERT_EQ(v2.b.size(), 144u);
    EXPECT_EQ(Store(p), v2.b);

    q3dPlane back;
    Load(back, v2.b);
    EXPECT_EQ(Store(back), v2.b);
    // Version 1 has no filled byte: the plane stays unfilled, and is written as 2.
    q3dPlane old;
    Load(old, PlaneBody(1).b);
    EXPECT_FALSE(old.filled);
    // uLength lies near the end of the record, so a right value here shows that the fields before
    // it were read at their proper widths.
    EXPECT_EQ(old.uLength, 20.0);
    Bytes again = PlaneBody(2);
    again << std::uint8_t{0};
    EXPECT_EQ(Store(old), again.b);
}

TEST(q3dCylinder, ArchiveVersion1AndTheMeshBuiltFromTheSegmentCount) {
    q3dCylinder c;
    EXPECT_EQ(c.end.x, 100.0);  // start + length along the axis
    c.axisMode = 2;
    c.axis = {0, 0, 1};
    c.colour = 0x112233;
    c.alpha = 0.5f;
    c.line = false;
    c.start = {0, 0, 0};
    c.end = {0, 0, 30};
    c.radius = 10;
    c.secondRadius = 5;
    c.startOffset = 0;
    c.length = 30;
    c.segments = 16;
    c.hasSecondRadius = true;
    Bytes f;
    f << std::int32_t{1} << std::int32_t{2};
    f.Point(0, 0, 1) << std::uint32_t{0x112233} << 0.5f << std::uint8_t{0};
    f.Point(0, 0, 0).Point(0, 0, 30) << 10.0 << 5.0 << 0.0 << 30.0 << std::int32_t{16} << std::uint8_t{1};
    EXPECT_EQ(Store(c), f.b);

    q3dCylinder back;
    Load(back, f.b);
    EXPECT_EQ(back.TriangleCount(), 0);  // the mesh is not stored
    // Loading leaves the mesh empty, so it has to be built before vertices, triangles or normals
    // are used.
    back.BuildMesh();
    // Two triangles for each of the 16 segments; the ends are left open.
    ASSERT_EQ(back.TriangleCount(), 32);
    // The vertices lie on two rings only: radius 10 at z = 0 and the second radius 5 at the far
    // end.
    for (std::size_t i = 0; i < back.Vertices().size(); ++i) {
        const gePoint3& v = back.Vertices()[i];
        EXPECT_NEAR(std::hypot(v.x, v.y), v.z == 0.0 ? 10.0 : 5.0, 1e-12);
    }
    // Normals face away from the axis; the cone leans them upwards.
    for (int t = 0; t < back.TriangleCount(); ++t) {
        // Triangles() holds three vertex indices per triangle, so 3 * t is the first corner of
        // triangle t, while Normals() holds one entry per triangle.
        const gePoint3& v = back.Vertices()[back.Triangles()[3 * t]];
        const geVector3& n = back.Normals()[t];
        // The axis is z through the origin, so a positive dot product in plan means the normal
        // points outwards. The radius shrinks from 10 to 5 going up, which gives the normal its
        // positive z.
        EXPECT_GT(n.x * v.x + n.y * v.y, 0.0);
        EXPECT_GT(n.z, 0.0);
    }
    const geBox3 box = back.GetBoundingBox();
    EXPECT_EQ(box.MinX, -10.0);
    EXPECT_EQ(box.MaxZ, 30.0);
    // Building the mesh must not change what is stored.
    EXPECT_EQ(Store(back), f.b);
}

TEST(q3dScreenLayout, ArchiveVersion1) {
    q3dScreenLayout layout;
    // Each rectangle is left, top, right, bottom. The second monitor starts above the first, so a
    // negative coordinate is covered as well.
    layout.monitors_ = {{0, 0, 1920, 1080}, {1920, -120, 3200, 904}};
    layout.further_ = {0, -120, 3200, 1080};
    Bytes f;
    f << std::int32_t{1} << std::int32_t{2} << std::int32_t{0} << std::int32_t{0} << std::int32_t{1920}
      << std::int32_t{1080} << std::int32_t{1920} << std::int32_t{-120} << std::int32_t{3200} << std::int32_t{904};
    EXPECT_EQ(Store(layout), f.b);
    q3dScreenLayout back;
    // Loading must replace what the layout held; appending would leave three monitors.
    back.monitors_ = {{1, 1, 2, 2}};
    Load(back, f.b);
    // Equality holds although further_ differs between the two, so it does not take part in the
    // comparison.
    EXPECT_TRUE(back.Equals(layout));
    EXPECT_EQ(back.further_, q3dRect{});  // the desktop is not stored
}

TEST(q3dViewArchives, BadInputIsRefusedWithTheClassText) {
    const auto nan = std::nan("");
    // Each builder starts from a default object, spoils one field and stores it, so a refusal can
    // only come from that field. Storing happens outside the try block below: writing has to let
    // the bad value through, and the check belongs to reading.
    const auto plane = [](auto edit) {
        q3dPlane p;
        edit(p);
        return Store(p);
    };
    const auto cylinder = [](auto edit) {
        q3dCylinder c;
        edit(c);
        return Store(c);
    };
    // The version is the first four bytes of the record, so overwriting them leaves the rest
    // intact.
    const auto withVersion = [](std::vector<std::uint8_t> b, std::int32_t v) {
        std::memcpy(b.data(), &v, 4);
        return b;
    };
    const std::vector<std::uint8_t> goodPlane = plane([](q3dPlane&) {});
    const std::vector<std::uint8_t> goodCylinder = cylinder([](q3dCylinder&) {});
    // Each layout is wrong in one way. The fat one brings all 400 numbers for its 100 monitors, so
    // only the count is at fault; the short one claims three monitors and holds one.
    Bytes layoutFat, layoutShort, layoutNegative;
    layoutFat << std::int32_t{1} << std::int32_t{100};
    for (int i = 0; i < 400; ++i) layoutFat << std::int32_t{0};
    layoutShort << std::int32_t{1} << std::int32_t{3} << std::int32_t{0} << std::int32_t{0} << std::int32_t{1}
                << std::int32_t{1};
    layoutNegative << std::int32_t{1} << std::int32_t{-1};
    Bytes layoutHuge;
    // At 16 bytes a monitor this count overflows a 32-bit size, so the reader has to refuse it by
    // the count and not by a product that has wrapped.
    layoutHuge << std::int32_t{1} << std::int32_t{0x7FFFFFFF} << std::int32_t{0};
    Bytes layoutV2;
    layoutV2 << std::int32_t{2} << std::int32_t{0};

    const struct {
        const char* what;
        int kind;  // 0 plane, 1 cylinder, 2 layout
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {"plane version 3", 0, withVersion(goodPlane, 3)},
        {"plane version 0", 0, withVersion(goodPlane, 0)},
        {"plane NaN alpha", 0, plane([&](q3dPlane& p) { p.alpha = static_cast<float>(nan); })},
        {"plane infinite origin", 0, plane([](q3dPlane& p) { p.origin.y = INFINITY; })},
        {"plane zero normal", 0, plane([](q3dPlane& p) { p.normal = {0, 0, 0}; })},
        {"plane NaN spacing", 0, plane([&](q3dPlane& p) { p.gridSpacing = nan; })},
        {"plane cut short", 0, std::vector<std::uint8_t>(goodPlane.begin(), goodPlane.end() - 2)},
        {"cylinder version 2", 1, withVersion(goodCylinder, 2)},
        {"cylinder 2 segments", 1, cylinder([](q3dCylinder& c) { c.segments = 2; })},
        {"cylinder 100001 segments", 1, cylinder([](q3dCylinder& c) { c.segments = 100001; })},
        {"cylinder axis mode 3", 1, cylinder([](q3dCylinder& c) { c.axisMode = 3; })},
        {"cylinder infinite radius", 1, cylinder([](q3dCylinder& c) { c.radius = INFINITY; })},
        {"cylinder NaN end", 1, cylinder([&](q3dCylinder& c) { c.end.z = nan; })},
        {"layout version 2", 2, layoutV2.b},
        {"layout 100 monitors", 2, layoutFat.b},
        {"layout count beyond the bytes", 2, layoutShort.b},
        {"layout negative count", 2, layoutNegative.b},
        {"layout count of 2^31 - 1", 2, layoutHuge.b},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            if (c.kind == 0) {
                q3dPlane p;
                Load(p, c.bytes);
            } else if (c.kind == 1) {
                q3dCylinder p;
                Load(p, c.bytes);
            } else {
                q3dScreenLayout p;
                Load(p, c.bytes);
            }
            // Reached only when Load returns normally. An exception of another type is not caught
            // here and fails the test too.
            ADD_FAILURE() << "accepted";
        } catch (const arException& e) {
            const std::string text = e.what();
            // Only "plane cut short" contains the word, so its text is left open and any
            // arException will do. The other cases must give the class text, including the layout
            // whose count goes beyond its bytes; renaming a case can change which check it gets.
            if (std::string(c.what).find("short") == std::string::npos) {
                EXPECT_EQ(text, std::string(c.kind == 0   ? "q3dPlane"
                                            : c.kind == 1 ? "q3dCylinder"
                                                          : "q3dScreenLayout") +
                                    "::Serialize - wrong version");
            }
        }
    }
}

TEST(q3dPlane, GridStepsExactOrRoundedUpAndLiftedOffAnUnfilledPlane) {
    // Spacing 3 on length 10 gives 3 whole steps and a remainder of 1. An exact grid stops at 9
    // with 4 lines; otherwise 1 is more than 5 % of the spacing, 0.15, so a fourth step is added
    // and the grid reaches 12, past the plane's edge.
    const struct {
        double length, spacing;
        bool exact, filled;
        std::size_t linesAlongU;  // lines parallel to v
        double extent;            // how far they reach along u
    } cases[] = {
        {10.0, 3.0, true, false, 4, 9.0},     // 3 steps, remainder dropped
        {10.0, 3.0, false, false, 5, 12.0},   // remainder 1 > 5 %: one more step
        {10.1, 2.0, false, true, 6, 10.0},    // remainder 0.1 = 5 %: dropped
        {10.0, 1e-9, false, false, 0, 0.0},   // far too fine: no grid
        {10.0, 0.0, false, false, 0, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.length << '/' << c.spacing << (c.exact ? " exact" : ""));
        q3dPlane p;
        // Equal lengths make both directions give the same number of lines, which the index
        // arithmetic below relies on.
        p.uLength = p.vLength = c.length;
        p.gridSpacing = c.spacing;
        p.exactGrid = c.exact;
        p.filled = c.filled;
        const std::vector<gePoint3> lines = p.GridLines();
        // Two points per line and two directions make four points for each line counted. The lines
        // parallel to v come first.
        ASSERT_EQ(lines.size(), 4 * c.linesAlongU);
        // Needed before the index below: with no lines, 2 * 0 - 2 would wrap round in an unsigned
        // type.
        if (lines.empty()) continue;
        // The first point of the last line parallel to v, whose x is the grid's reach along u.
        // Point 1 is the far end of the first line and gives the reach along v.
        EXPECT_NEAR(lines[2 * c.linesAlongU - 2].x, c.extent, 1e-12);
        EXPECT_NEAR(lines[1].y, c.extent, 1e-12);
        // On an unfilled plane the grid is raised by 1 % of the spacing, 0.03 for a spacing of 3;
        // on a filled one it lies in the plane.
        EXPECT_NEAR(lines[0].z, c.filled ? 0.0 : 0.01 * c.spacing, 1e-12);
    }
}

// The fuzz seeds were packed by Python's struct module from the formats above:
// files written outside this code that today's readers must keep reading.
TEST(q3dViewArchives, StoredSeedsStillRead) {
    // The check inside is an EXPECT because an ASSERT returns without a value and cannot stand in
    // a function that returns one.
    const auto seed = [](const char* name) {
        std::string folder = TP_TEST_DATA_DIR;  // <folder>/tests/data, which need not exist
        // Cuts the path back to the folder above tests/data; the macro's value must contain that
        // part, or erase throws.
        folder.erase(folder.rfind("/tests/data"));
        std::ifstream in(folder + "/fuzz/corpus/q3dViewArchiveFuzz/" + name, std::ios::binary);
        std::vector<std::uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_FALSE(b.empty()) << name;
        // Erasing from an empty vector is undefined, so a missing seed file skips this step and
        // has already been reported.
        if (!b.empty()) b.erase(b.begin());  // the class selector
        return b;
    };
    q3dPlane plane;
    Load(plane, seed("plane-v2"));
    EXPECT_TRUE(plane.filled);
    EXPECT_EQ(plane.gridSpacing, 10.0);
    EXPECT_EQ(plane.gridColour, 0x646464u);
    q3dCylinder cylinder;
    // Kept in a variable because the same bytes serve twice: as the input and as the form the
    // cylinder must write back.
    const std::vector<std::uint8_t> cylinderBytes = seed("cylinder-v1");
    Load(cylinder, cylinderBytes);
    EXPECT_EQ(cylinder.segments, 12);
    EXPECT_EQ(cylinder.end.x, 100.0);
    EXPECT_EQ(Store(cylinder), cylinderBytes);
    q3dScreenLayout layout;
    Load(layout, seed("layout-v1"));
    ASSERT_EQ(layout.monitors_.size(), 2u);
    EXPECT_EQ(layout.monitors_[1].right, 3840);
}

}  // namespace unity_q3dPlaneTest
