// Bulge polylines: the block layout byte for byte, records from points and
// contours, damaged blocks from files, walking, scaling and comparison.
#include "vdBulgePolyline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "arArchive.h"
#include "geTestPrinters.h"
#include "tpTestSupport.h"
#include "vdBezierSpan.h"
#include "vdContour.h"
#include "tpTestRun.h"

namespace unity_vdBulgePolylineTest {

namespace {

using Block = std::vector<std::uint8_t>;
constexpr double kPi = std::numbers::pi;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Bytes from hex text, one or more bytes a line; "#" starts a comment.
Block FromHex(const std::string& text) {
    Block out;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        // A line without a '#' makes find return npos, and substr then keeps the whole line. A
        // blank line yields no words and adds nothing.
        std::istringstream words(line.substr(0, line.find('#')));
        std::string w;
        while (words >> w) out.push_back(static_cast<std::uint8_t>(std::stoi(w, nullptr, 16)));
    }
    return out;
}

// Writes expected blocks field by field, little-endian by shifting (not by the
// host's memory order).
struct BlockWriter {
    // The block grows strictly at its end and no call takes an offset, so the writers must be
    // called in the order of the layout.
    Block b;
    void U32(std::uint32_t v) {
        // The shift brings byte i down and the cast drops the rest, so the lowest byte goes first:
        // 272 is 0x110 and comes out as 10 01 00 00.
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    // The conversion to unsigned is modulo 2^32, which gives a negative number its two's
    // complement bytes: -1 becomes FF FF FF FF.
    void I32(std::int32_t v) { U32(static_cast<std::uint32_t>(v)); }
    void F64(double v) {
        // Takes the bit pattern of the double, not its value. 1.0 is 0x3FF0000000000000 and is
        // written as six zero bytes, then F0 3F.
        const auto u = std::bit_cast<std::uint64_t>(v);
        for (int i = 0; i < 8; ++i) b.push_back(static_cast<std::uint8_t>(u >> (8 * i)));
    }
    void Raw(const std::uint8_t* p, std::size_t n) { b.insert(b.end(), p, p + n); }
    void Zeros(std::size_t n) { b.insert(b.end(), n, 0); }
    // Writes the 104 bytes in front of the vertices: two words, the UUID at 8, the segment count
    // at 24, z at 32, seven cached doubles from 40, and two closing words from 96.
    void Header(int n, const utUuid& uuid, double z) {
        // The stated size counts two vertex slots more than there are segments: the terminator and
        // a spare one. Three segments give 104 + 56 * 5 = 384.
        I32(104 + 56 * (n + 2));
        I32(1);
        Raw(uuid.bytes, 16);
        I32(n);
        I32(0);
        F64(z);
        // DBL_MAX marks a cached value as not computed. A fresh record and a scaled one both carry
        // it in all seven places.
        for (int i = 0; i < 7; ++i) F64(DBL_MAX);
        I32(0);
        I32(0);
    }
    // One slot of 56 bytes: six doubles, the flag word at offset 48 and four bytes of padding.
    // What d2 to d5 hold depends on the kind in the flags: for an arc d2 is the bulge, with the
    // midpoint's storage after it, and for a Bézier they are the two control points.
    void Vertex(double x, double y, double d2, double d3, double d4, double d5, std::uint32_t flags) {
        for (double d : {x, y, d2, d3, d4, d5}) F64(d);
        U32(flags);
        U32(0);
    }
};

// A copy, so a test can change these bytes and leave the record as it was.
Block BytesOf(const vdBulgePolyline& p) { return {p.Bytes().begin(), p.Bytes().end()}; }

// Both helpers overwrite in place and do not check the range: the whole number must lie inside the
// block. They never change the block's size, which lets a test spoil one field alone.
void PutI32(Block& b, std::size_t at, std::int32_t v) { std::memcpy(b.data() + at, &v, 4); }
void PutF64(Block& b, std::size_t at, double v) { std::memcpy(b.data() + at, &v, 8); }
// Byte offset of vertex slot i: V(0) is 104, V(1) is 160 and V(3) is 272. Within a slot the point
// is at 0 and 8, the four further doubles from 16, and the flags at 48.
constexpr std::size_t V(int i) { return 104 + 56 * static_cast<std::size_t>(i); }

// One callback of a walk. The role is 0 for the start of a segment, 1 for a point inside it and 2
// for its end. The vertex is the one the segment starts from, even for the end point, so a joint
// between two segments appears twice: as an end and then as a start.
struct Emitted {
    gePoint2 p;
    int role;
    int vertex;
    bool wholeArc;
};

// Collects what ForEachPoint emits. The callback never refuses, so a false result comes from the
// polyline itself, and the points emitted before the failure are still returned.
std::vector<Emitted> Walk(const vdBulgePolyline& p, double tol, bool keepArcs, bool* result = nullptr) {
    std::vector<Emitted> out;
    const bool ok = p.ForEachPoint(
        [&](const gePoint2& q, int role, int vertex, bool whole) {
            out.push_back({q, role, vertex, whole});
            return true;
        },
        tol, keepArcs);
    if (result) *result = ok;
    return out;
}

// The closed profile of the layout test: an arc, a Bézier and a line at z -1.5.
std::unique_ptr<vdBulgePolyline> ArcBezierLine() {
    // A vertex carries the segment that leaves it, and that segment ends at the next vertex's
    // point. The setters for vertex i and the point of vertex i + 1 therefore describe one segment
    // together. The third segment returns to (0, 0), which suits the closed end.
    auto p = NewBulgePolyline(3, 0.0, 0.0, -1.5);
    p->SetArc(0, 0.5);
    p->SetVertexPoint(1, {2, 0});
    p->SetBezier(1, {2, 1}, {1, 2});
    p->SetVertexPoint(2, {0, 2});
    p->SetLine(2);
    // The end mark goes in before the point, because setting an end leaves the vertex's point
    // invalid, as SettersTouchOnlyTheKindBits checks for an open end. In the other order the last
    // point would be lost.
    p->SetEnd(3, true);
    p->SetVertexPoint(3, {0, 0});
    return p;
}

// ---- the block ----------------------------------------------------------------------------

TEST(BulgePolylineLayout, TwoPointsGiveTheHandWrittenBlock) {
    auto p = BulgePolylineFromPoints({{0, 0}, {1, 2}});
    ASSERT_TRUE(p);
    Block expected = FromHex(R"(
        10 01 00 00  01 00 00 00  # size 272, 1
        00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00  # UUID (taken from the record)
        01 00 00 00  00 00 00 00  # one segment, padding
        00 00 00 00 00 00 00 00  # z 0
        FF FF FF FF FF FF EF 7F  FF FF FF FF FF FF EF 7F  # cached point
        FF FF FF FF FF FF EF 7F  FF FF FF FF FF FF EF 7F  # cached box
        FF FF FF FF FF FF EF 7F  FF FF FF FF FF FF EF 7F
        FF FF FF FF FF FF EF 7F  # cached value
        00 00 00 00  00 00 00 00  # 0, padding
        00 00 00 00 00 00 00 00  00 00 00 00 00 00 00 00  # vertex 0: (0, 0)
        00 00 00 00 00 00 00 00  00 00 00 00 00 00 00 00
        00 00 00 00 00 00 00 00  00 00 00 00 00 00 00 00
        00 00 00 00  00 00 00 00  # line
        00 00 00 00 00 00 F0 3F  00 00 00 00 00 00 00 40  # vertex 1: (1, 2)
        00 00 00 00 00 00 00 00  00 00 00 00 00 00 00 00
        00 00 00 00 00 00 00 00  00 00 00 00 00 00 00 00
        03 00 00 00  00 00 00 00  # open end
    )");
    // The text spells out the header and two vertices, 104 + 2 * 56 = 216 bytes. The stated size
    // of 272, the bytes 10 01, includes one more slot of 56 bytes.
    ASSERT_EQ(expected.size(), 216u);
    expected.resize(272, 0);  // the spare slot
    // A new record gets a UUID that cannot be known beforehand, so it is copied into the expected
    // block and checked separately for not being nil.
    const utUuid u = p->Uuid();
    std::memcpy(expected.data() + 8, u.bytes, 16);
    EXPECT_FALSE(IsNilUuid(u));
    EXPECT_EQ(BytesOf(*p), expected);
    EXPECT_EQ(p->ByteSize(), 272);
    EXPECT_EQ(p->SegmentCount(), 1);
}

TEST(BulgePolylineLayout, ArcsBeziersAndClosedEndFromAContour) {
    vdContour c(0.001);
    ASSERT_TRUE(c.AppendArc(gePoint3{0, 0, -1.5}, gePoint3{2, 0, -1.5}, 0.5));
    ASSERT_TRUE(c.AppendBezier(gePoint3{2, 0, -1.5}, gePoint3{0, 2, -1.5}, {2, 1}, {1, 2}));
    ASSERT_TRUE(c.AppendLine(gePoint3{0, 2, -1.5}, gePoint3{0, 0, -1.5}));
    ASSERT_TRUE(c.IsClosed());
    auto p = BulgePolylineFromContour(&c);
    ASSERT_TRUE(p);

    // The contour's three spans become three vertices, and the closed contour adds a terminator of
    // kind 4. The kinds in the last column are 1 for the arc, 2 for the Bézier and 0 for the line.
    // The z shared by the spans moves into the header.
    BlockWriter w;
    w.Header(3, p->Uuid(), -1.5);
    w.Vertex(0, 0, 0.5, 0, 0, 0, 1);
    w.Vertex(2, 0, 2, 1, 1, 2, 2);
    w.Vertex(0, 2, 0, 0, 0, 0, 0);
    w.Vertex(0, 0, 0, 0, 0, 0, 4);
    w.Zeros(56);
    ASSERT_EQ(w.b.size(), 384u);
    EXPECT_EQ(BytesOf(*p), w.b);

    // The same record built vertex by vertex differs only in its UUID.
    auto q = ArcBezierLine();
    Block qb = BytesOf(*q);
    // Bytes 8 to 23 are the UUID. It is replaced in the copy qb and not in q, so the last check
    // still compares the two records' own UUIDs.
    std::memcpy(qb.data() + 8, w.b.data() + 8, 16);
    EXPECT_EQ(qb, w.b);
    EXPECT_NE(p->Uuid(), q->Uuid());
}

// Reads the block with a second, independent description of the layout. The '<' in the formats
// turns off Python's own alignment, which is why the padding word after the count is named there
// explicitly.
TEST(BulgePolylineLayout, PythonStructReadsTheFields) {
    if (tp::testing::DebianPython().empty()) TP_SKIP_MISSING() << "oracle missing: Debian python3";
    auto p = ArcBezierLine();
    std::ostringstream hex;
    // Two separate nibbles keep the leading zero that fromhex needs: 0x0A goes out as 0a. The
    // shift and the mask also turn the byte into an int, which a stream prints as a number and not
    // as a character.
    for (std::uint8_t b : p->Bytes()) hex << std::hex << (b >> 4) << (b & 15);
    const auto r = tp::testing::RunPython(R"(
import struct, sys
b = bytes.fromhex(sys.stdin.read().strip())
size, one, uuid, n, pad, z = struct.unpack_from('<ii16siid', b, 0)
caches = struct.unpack_from('<7d', b, 40)
print(size, len(b), one, n, repr(z), all(c == 1.7976931348623157e308 for c in caches))
for i in range(n + 1):
    x, y, d2, d3, d4, d5, flags = struct.unpack_from('<6dI', b, 104 + 56 * i)
    print(repr(x), repr(y), repr(d2), repr(d3), repr(d4), repr(d5), flags & 15)
)",
                                         hex.str());
    ASSERT_EQ(r.exitCode, 0);
    // The first row is the stated size, the real size, the second word, the count, z and whether
    // all seven caches are DBL_MAX. One row for each of the n + 1 vertices follows, with the
    // terminator last. The spare slot is not printed.
    EXPECT_EQ(r.out,
              "384 384 1 3 -1.5 True\n"
              "0.0 0.0 0.5 0.0 0.0 0.0 1\n"
              "2.0 0.0 2.0 1.0 1.0 2.0 2\n"
              "0.0 2.0 0.0 0.0 0.0 0.0 0\n"
              "0.0 0.0 0.0 0.0 0.0 0.0 4\n");
}

TEST(BulgePolylineLayout, RoundTripsThroughBytesArchivesAndClones) {
    auto p = ArcBezierLine();
    // Bits above the kind and the working storage travel untouched.
    Block bytes = BytesOf(*p);
    // 0xC0 sets the two upper bits of the lowest flag byte and leaves the low four at 0, so vertex
    // 2 is still a line. Offset 51 is the highest byte of the same word.
    bytes[V(2) + 48] |= 0xC0;
    bytes[V(2) + 51] = 0x5A;
    // The second double after an arc's point belongs to the storage for its midpoint. A stale
    // number there must neither be refused nor cleaned up on reading.
    PutF64(bytes, V(0) + 24, 123.25);
    std::string error;
    auto read = vdBulgePolyline::FromBytes(bytes, &error);
    ASSERT_TRUE(read) << error;
    EXPECT_EQ(BytesOf(*read), bytes);
    EXPECT_EQ(read->VertexKind(2), vdBulgePolyline::kLine);

    // A record in a tool file is its length in four bytes and then its block. A null record is the
    // length 0 with nothing after it, which is the lone 4 in the sum below: 4 + 384 + 4 + 4 + 384
    // = 780.
    Block file;
    {
        arArchive out(file);
        WriteBulgePolyline(out, read.get());
        WriteBulgePolyline(out, nullptr);
        WriteBulgePolyline(out, p.get());
    }
    ASSERT_EQ(file.size(), 4 + 384 + 4 + 4 + 384u);
    arArchive in{std::span<const std::uint8_t>(file)};
    auto a = ReadBulgePolyline(in);
    auto none = ReadBulgePolyline(in);
    auto b = ReadBulgePolyline(in);
    // Nothing may remain: a reader that took too few or too many bytes for one record would
    // misread the length of the next.
    EXPECT_EQ(in.Remaining(), 0u);
    ASSERT_TRUE(a && b);
    EXPECT_FALSE(none);
    EXPECT_EQ(BytesOf(*a), bytes);
    EXPECT_EQ(BytesOf(*b), BytesOf(*p));

    auto clone = a->Clone();
    ASSERT_TRUE(clone);
    EXPECT_EQ(BytesOf(*clone), bytes);
    // A clone keeps the UUID and so stands for the same record. Polygonized and approximated
    // copies get a new one.
    EXPECT_EQ(clone->Uuid(), a->Uuid());
}

// ---- damaged blocks ----------------------------------------------------------------------------

TEST(BulgePolylineDamage, RefusesBlocksThatDisagreeWithThemselves) {
    const Block good = BytesOf(*ArcBezierLine());  // arc, Bézier, line, closed end
    struct Case {
        const char* name;
        // The lambdas in the table capture nothing and so convert to plain function pointers. They
        // take the block by reference and may also change its length.
        void (*damage)(Block&);
        const char* message;
    };
    // Most rows spoil one field and leave the others right, so the message shows which check
    // spoke. The false sizes 328 and 440 are themselves valid for two and four segments and fail
    // just because the block holds 384 bytes. The count must fit exactly: two segments are refused
    // in a block made for three, as four are. For a count of 0x7FFFFFFF, 104 + 56 * (n + 2) no
    // longer fits in 32 bits.
    const Case cases[] = {
        {"empty", [](Block& b) { b.clear(); }, "shorter than the smallest"},
        {"header only", [](Block& b) { b.resize(104); }, "shorter than the smallest"},
        {"size too small", [](Block& b) { PutI32(b, 0, 328); }, "states 328 bytes but holds 384"},
        {"size too large", [](Block& b) { PutI32(b, 0, 440); }, "states 440 bytes but holds 384"},
        {"size negative", [](Block& b) { PutI32(b, 0, -384); }, "states -384 bytes"},
        {"last byte missing", [](Block& b) { b.pop_back(); }, "states 384 bytes but holds 383"},
        {"count too large", [](Block& b) { PutI32(b, 24, 4); }, "cannot hold 4 segments"},
        {"count far too large", [](Block& b) { PutI32(b, 24, 0x7FFFFFFF); }, "cannot hold 2147483647"},
        {"count too small", [](Block& b) { PutI32(b, 24, 2); }, "cannot hold 2 segments"},
        {"count negative", [](Block& b) { PutI32(b, 24, -1); }, "negative segment count (-1)"},
        {"count most negative", [](Block& b) { PutI32(b, 24, INT32_MIN); }, "negative segment count"},
        {"NaN control x", [](Block& b) { PutF64(b, V(1) + 16, kNaN); }, "vertex 1 holds a coordinate"},
        {"infinite control y", [](Block& b) { PutF64(b, V(1) + 40, -INFINITY); }, "vertex 1 holds a coordinate"},
        {"NaN bulge", [](Block& b) { PutF64(b, V(0) + 16, kNaN); }, "vertex 0 holds a coordinate"},
        {"NaN point", [](Block& b) { PutF64(b, V(3) + 8, kNaN); }, "vertex 3 holds a coordinate"},
        {"NaN z", [](Block& b) { PutF64(b, 32, kNaN); }, "height that is not a number"},
        {"unknown kind", [](Block& b) { b[V(1) + 48] = 7; }, "vertex 1 has kind 7"},
        {"terminator in the middle", [](Block& b) { b[V(1) + 48] = 3; }, "vertex 1 has kind 3"},
        {"no terminator", [](Block& b) { b[V(3) + 48] = 0; }, "vertex 3 ends the polyline but has kind 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Block b = good;
        c.damage(b);
        std::string error;
        EXPECT_FALSE(vdBulgePolyline::FromBytes(b, &error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        EXPECT_FALSE(vdBulgePolyline::FromBytes(b));  // without asking for the reason

        // In a tool file the same block is refused with the same reason.
        Block file;
        {
            arArchive out(file);
            // The length in front states the damaged block's true size, so the reader accepts the
            // length and the refusal has to come from the block itself. The next test does the
            // reverse: a good block behind a false length.
            out << static_cast<std::int32_t>(b.size());
            out.Write(b.data(), b.size());
        }
        if (b.empty()) continue;  // a length of 0 means "no profile"
        arArchive in{std::span<const std::uint8_t>(file)};
        try {
            ReadBulgePolyline(in);
            ADD_FAILURE() << "read a damaged block";
        } catch (const arException& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
    // Untouched, the block reads (the table damages a good block).
    EXPECT_TRUE(vdBulgePolyline::FromBytes(good));
}

TEST(BulgePolylineDamage, ToolFileLengthsBeyondTheFileAreRefusedBeforeReading) {
    // The block behind the length has 384 bytes, so 385 is the smallest length that runs over the
    // end. The largest one must be refused by comparison with what remains, before memory is taken
    // for it.
    const struct {
        std::int32_t length;
        const char* message;
    } cases[] = {
        {-1, "negative length"},
        {385, "385 bytes runs past the end (384 bytes remain)"},
        {0x7FFFFFFF, "2147483647 bytes runs past the end"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        Block file;
        {
            arArchive out(file);
            out << c.length;
            const Block good = BytesOf(*ArcBezierLine());
            out.Write(good.data(), good.size());
        }
        arArchive in{std::span<const std::uint8_t>(file)};
        try {
            ReadBulgePolyline(in);
            ADD_FAILURE() << "read past the end";
        } catch (const arException& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

// ---- making records ----------------------------------------------------------------------------

TEST(BulgePolylineMaking, FromPoints) {
    // A segment needs two points, so an empty list and a single point both give no record.
    EXPECT_FALSE(BulgePolylineFromPoints({}));
    EXPECT_FALSE(BulgePolylineFromPoints({{1, 1}}));

    auto open = BulgePolylineFromPoints({{0, 0}, {3, 4}});
    ASSERT_TRUE(open);
    EXPECT_EQ(open->SegmentCount(), 1);
    EXPECT_EQ(open->VertexKind(1), vdBulgePolyline::kOpenEnd);
    EXPECT_FALSE(open->IsClosed());

    // The last point lies 0.5e-8 from the first, near enough for the end to count as closed. The
    // point is stored as given and not moved onto the start. With a gap of 2e-8, further down, the
    // end is open.
    auto closed = BulgePolylineFromPoints({{0, 0}, {3, 4}, {0.5e-8, 0}});
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->SegmentCount(), 2);
    EXPECT_EQ(closed->VertexKind(0), vdBulgePolyline::kLine);
    EXPECT_EQ(closed->VertexKind(1), vdBulgePolyline::kLine);
    EXPECT_EQ(closed->VertexKind(2), vdBulgePolyline::kClosedEnd);
    EXPECT_EQ(closed->VertexPoint(2), (gePoint2{0.5e-8, 0}));
    EXPECT_EQ(closed->Z(), 0.0);

    auto nearly = BulgePolylineFromPoints({{0, 0}, {3, 4}, {2e-8, 0}});
    EXPECT_EQ(nearly->VertexKind(2), vdBulgePolyline::kOpenEnd);
    EXPECT_NE(open->Uuid(), closed->Uuid());
}

TEST(BulgePolylineMaking, FromContour) {
    EXPECT_FALSE(BulgePolylineFromContour(nullptr));
    vdContour empty(0.001);
    EXPECT_FALSE(BulgePolylineFromContour(&empty));
    // A contour with a start point and no span has nothing to turn into a segment and is refused
    // like an empty one.
    vdContour point(0.001);
    ASSERT_TRUE(point.AppendPoint(1.0, 2.0, 3.0));
    EXPECT_FALSE(BulgePolylineFromContour(&point));

    // An open profile whose lead-in arc keeps its curve.
    vdContour c(0.001);
    ASSERT_TRUE(c.AppendArc(gePoint3{0, 0, 7}, gePoint3{1, 1, 7}, -0.25, +vdSpanType::LeadInArc));
    ASSERT_TRUE(c.AppendLine(gePoint3{1, 1, 7}, gePoint3{4, 1, 7}, +vdSpanType::TabLine));
    auto p = BulgePolylineFromContour(&c);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->SegmentCount(), 2);
    EXPECT_EQ(p->Z(), 7.0);
    EXPECT_EQ(p->VertexKind(0), vdBulgePolyline::kArc);
    EXPECT_EQ(p->Bulge(0), -0.25);
    // The tab span's special type is not carried over: it arrives as a plain line, just as the
    // lead-in arc arrives as a plain arc.
    EXPECT_EQ(p->VertexKind(1), vdBulgePolyline::kLine);
    EXPECT_EQ(p->VertexKind(2), vdBulgePolyline::kOpenEnd);
    EXPECT_EQ(p->VertexPoint(2), (gePoint2{4, 1}));
}

TEST(BulgePolylineMaking, NewRecordsAndTheStartPoint) {
    EXPECT_FALSE(NewBulgePolyline(-1, 0, 0, 0));
    EXPECT_FALSE(NewBulgePolyline(vdBulgePolyline::kMaxSegments + 1, 0, 0, 0));

    // DBL_MAX in both coordinates stands for a start point that is not set yet. Even without a
    // segment the record holds the terminator and the spare slot: 104 + 2 * 56 = 216 bytes.
    auto p = NewBulgePolyline(0, DBL_MAX, DBL_MAX, 2.5);
    ASSERT_TRUE(p);
    EXPECT_TRUE(p->IsEmpty());
    EXPECT_EQ(p->ByteSize(), 216);
    // The start can be set while it is still unset, there is no segment and the sole vertex is an
    // open end. The three refusals that follow break these conditions in turn, and a refused call
    // leaves the point as it was.
    EXPECT_TRUE(p->SetStartPoint(1, 2));
    EXPECT_EQ(p->VertexPoint(0), (gePoint2{1, 2}));
    EXPECT_FALSE(p->SetStartPoint(3, 4));  // already set
    EXPECT_EQ(p->VertexPoint(0), (gePoint2{1, 2}));

    auto q = NewBulgePolyline(1, DBL_MAX, DBL_MAX, 0);
    EXPECT_FALSE(q->SetStartPoint(1, 2));  // has a segment
    auto r = NewBulgePolyline(0, DBL_MAX, DBL_MAX, 0);
    r->SetEnd(0, true);
    EXPECT_FALSE(r->SetStartPoint(1, 2));  // not an open end
}

TEST(BulgePolylineMaking, SettersTouchOnlyTheKindBits) {
    Block b = BytesOf(*ArcBezierLine());
    b[V(2) + 48] = 0xA0;  // line, with bits of someone else's above the kind
    // Byte 50 is bits 16 to 23 of the little-endian flag word. Together with 0xA0 in the lowest
    // byte the word is 0x001100A0, and the setters below change just its last hex digit: A1, A2,
    // A3.
    b[V(2) + 50] = 0x11;
    auto p = vdBulgePolyline::FromBytes(b);
    ASSERT_TRUE(p);
    EXPECT_TRUE(p->SetArc(2, 0.75));
    EXPECT_EQ(p->FlagWord(2), 0x001100A1u);
    EXPECT_TRUE(p->SetBezier(2, {1, 1}, {0, 1}));
    EXPECT_EQ(p->FlagWord(2), 0x001100A2u);
    EXPECT_TRUE(p->SetEnd(2, false));
    EXPECT_EQ(p->FlagWord(2), 0x001100A3u);
    EXPECT_TRUE(p->VertexPoint(2).IsInvalid());
    // Unlike the setters, ClearFlags wipes the whole word, including the bits above the kind.
    EXPECT_TRUE(p->ClearFlags(2));
    EXPECT_EQ(p->FlagWord(2), 0u);
    // Vertex 4 is the spare slot: not addressable.
    EXPECT_FALSE(p->SetLine(4));
    EXPECT_FALSE(p->SetVertexPoint(-1, {0, 0}));
    // The spare slot takes part in the size but is no vertex: asking for its kind gives -1, and
    // the setters return false for it.
    EXPECT_EQ(p->VertexKind(4), -1);
}

// ---- points of the vertices ----------------------------------------------------------------------

TEST(BulgePolylinePoints, CountsIndicesAndTheStoredArcMidpoint) {
    auto p = NewBulgePolyline(3, 0, 0, 0);
    p->SetLine(0);
    p->SetVertexPoint(1, {1, 0});
    p->SetArc(1, 1.0);  // half circle to (3, 0), counter-clockwise: midpoint below
    p->SetVertexPoint(2, {3, 0});
    p->SetBezier(2, {3, 1}, {4, 1});
    p->SetEnd(3, false);
    p->SetVertexPoint(3, {5, 0});

    // The count is the vertex's own point plus what its segment adds: one midpoint for an arc, two
    // control points for a Bézier. The spare slot has none. A closed end counts 0, as the last
    // check shows, because its point repeats the start.
    EXPECT_EQ(p->PointCount(0), 1);
    EXPECT_EQ(p->PointCount(1), 2);
    EXPECT_EQ(p->PointCount(2), 3);
    EXPECT_EQ(p->PointCount(3), 1);
    EXPECT_EQ(p->PointCount(4), 0);
    // PointAt numbers the points of all vertices in one run. The counts 1 + 2 + 3 + 1 make seven,
    // so index 4 is the first control point of vertex 2, given as the pair 2, 1.
    const int expected[][2] = {{0, 0}, {1, 0}, {1, 1}, {2, 0}, {2, 1}, {2, 2}, {3, 0}};
    for (int i = 0; i < 7; ++i) {
        int vertex = -1, sub = -1;
        EXPECT_TRUE(p->PointAt(i, vertex, sub));
        EXPECT_EQ(vertex, expected[i][0]) << i;
        EXPECT_EQ(sub, expected[i][1]) << i;
    }
    // The first index on either side of the range. Both outputs start at -1 to show that a failed
    // lookup still writes 0 to them.
    for (int i : {-1, 7}) {
        int vertex = -1, sub = -1;
        EXPECT_FALSE(p->PointAt(i, vertex, sub));
        EXPECT_EQ(vertex, 0);
        EXPECT_EQ(sub, 0);
    }

    EXPECT_EQ(p->GetPoint(1, 0), (gePoint2{1, 0}));
    const gePoint2 mid = p->GetPoint(1, 1);
    EXPECT_NEAR(mid.x, 2.0, 1e-15);
    EXPECT_NEAR(mid.y, -1.0, 1e-15);
    // The midpoint is kept in the record, in the two doubles right after the bulge. They must
    // equal what GetPoint returned exactly, so the comparison allows no tolerance.
    double stored[2];
    std::memcpy(stored, p->Bytes().data() + V(1) + 24, 16);
    EXPECT_EQ(stored[0], mid.x);
    EXPECT_EQ(stored[1], mid.y);
    EXPECT_EQ(p->GetPoint(2, 1), (gePoint2{3, 1}));
    EXPECT_EQ(p->GetPoint(2, 2), (gePoint2{4, 1}));
    // A sub-index past the vertex's own points falls back to the vertex point, whereas a vertex
    // past the end gives an invalid point.
    EXPECT_EQ(p->GetPoint(3, 1), (gePoint2{5, 0}));
    EXPECT_TRUE(p->GetPoint(4, 0).IsInvalid());
    EXPECT_TRUE(p->ContainsBeziers());
    p->SetLine(2);
    EXPECT_FALSE(p->ContainsBeziers());

    p->SetEnd(3, true);
    EXPECT_EQ(p->PointCount(3), 0);
}

// ---- arc formulas ------------------------------------------------------------------------------------

TEST(BulgePolylineArcs, FormulasAgreeWithEzdxf) {
    TP_REQUIRE_PYTHON_MODULE("ezdxf");
    struct Arc {
        gePoint2 p0, p1;
        double b;
    };
    // The bulge is the tangent of a quarter of the sweep: 1 is a half circle, 0.414 a quarter
    // turn, and beyond 1 in size the arc is longer than a half circle. A negative bulge runs
    // clockwise. The last arc is almost flat, with a radius near 28 over a chord of 1.1, so the
    // tolerances below scale with the radius.
    const Arc arcs[] = {
        {{1, 0}, {-1, 0}, 1.0},      {{0, 0}, {10, 0}, 0.41421356237309515},
        {{0, 0}, {10, 0}, -0.2},     {{3, -2}, {-1, 5}, 2.5},
        {{-4, 1}, {2, 2}, -3.0},     {{100, 100}, {100.5, 99}, 0.01},
    };
    std::ostringstream in;
    // Seventeen significant digits bring a double through text unchanged, so both sides compute
    // from the same numbers.
    in.precision(17);
    for (const Arc& a : arcs) in << a.p0.x << ' ' << a.p0.y << ' ' << a.p1.x << ' ' << a.p1.y << ' ' << a.b << '\n';
    // The angles from bulge_to_arc run counter-clockwise for either sign of the bulge. The modulo
    // brings their difference into 0 to 2 pi, and half of it added to the first angle gives the
    // middle of the arc.
    const auto r = tp::testing::RunPython(R"(
import sys, math
from ezdxf.math import bulge_to_arc
for line in sys.stdin:
    sx, sy, ex, ey, b = [float(v) for v in line.split()]
    c, a0, a1, r = bulge_to_arc((sx, sy), (ex, ey), b)
    sweep = (a1 - a0) % (2 * math.pi)
    mid = a0 + sweep / 2
    print(repr(c.x), repr(c.y), repr(r), repr(c.x + r * math.cos(mid)), repr(c.y + r * math.sin(mid)))
)",
                                         in.str());
    ASSERT_EQ(r.exitCode, 0);
    std::istringstream out(r.out);
    for (const Arc& a : arcs) {
        SCOPED_TRACE(a.b);
        double cx, cy, radius, mx, my;
        ASSERT_TRUE(out >> cx >> cy >> radius >> mx >> my);
        gePoint2 centre;
        EXPECT_NEAR(vdBulgePolyline::ArcCentreAndRadius(a.p0, a.p1, a.b, centre), radius, 1e-9 * radius);
        EXPECT_NEAR(centre.x, cx, 1e-9 * radius);
        EXPECT_NEAR(centre.y, cy, 1e-9 * radius);
        const gePoint2 mid = vdBulgePolyline::ArcMidPoint(a.p0, a.p1, a.b);
        EXPECT_NEAR(mid.x, mx, 1e-9 * radius);
        EXPECT_NEAR(mid.y, my, 1e-9 * radius);
        // The bulge back from the midpoint, unclamped for major arcs.
        EXPECT_NEAR(BulgeFromMidPoint(a.p0, a.p1, mid), a.b, 1e-12 * std::fabs(a.b) + 1e-15);
        // Every parameter lands on the circle.
        for (double t : {0.1, 0.25, 0.7, 0.99}) {
            const gePoint2 q = vdBulgePolyline::ArcPointAtParameter(a.p0, a.p1, a.b, t);
            EXPECT_NEAR(std::hypot(q.x - cx, q.y - cy), radius, 1e-9 * radius) << t;
        }
    }
}

TEST(BulgePolylineArcs, SpecialCases) {
    const gePoint2 s{1, 0}, e{-1, 0};
    // The parameter is not proportional to the angle. A quarter of this half circle by angle would
    // be (0.707, 0.707), but t = 0.25 gives (0.8, 0.6), about 37 degrees from the start. The two
    // agree at the ends and the middle.
    const gePoint2 q = vdBulgePolyline::ArcPointAtParameter(s, e, 1.0, 0.25);
    EXPECT_NEAR(q.x, 0.8, 1e-15);
    EXPECT_NEAR(q.y, 0.6, 1e-15);
    // Parameters outside 0 to 1 are held at the ends, and the ends come back exactly as given, not
    // recomputed from the circle.
    EXPECT_EQ(vdBulgePolyline::ArcPointAtParameter(s, e, 1.0, -0.5), s);
    EXPECT_EQ(vdBulgePolyline::ArcPointAtParameter(s, e, 1.0, 1.0), e);
    gePoint2 centre;
    // A flat segment and a pair of equal points have no circle. The radius is then 0 and not
    // infinite or NaN, so callers must not take 0 for a real radius.
    EXPECT_EQ(vdBulgePolyline::ArcCentreAndRadius(s, e, 0.0, centre), 0.0);
    EXPECT_EQ(centre, (gePoint2{0, 0}));
    EXPECT_EQ(vdBulgePolyline::ArcCentreAndRadius(s, s, 0.5, centre), 0.0);
    EXPECT_EQ(centre, s);
    EXPECT_EQ(BulgeFromMidPoint(s, s, {0, 5}), 0.0);
    // The bulge is the height of the arc over half its chord, here 3 / 1. It is positive because
    // the midpoint lies to the right of the direction from start to end, which makes the arc
    // counter-clockwise.
    EXPECT_DOUBLE_EQ(BulgeFromMidPoint({0, 0}, {2, 0}, {1, -3}), 3.0);  // not clamped
}

// ---- walking -----------------------------------------------------------------------------------------

TEST(BulgePolylineWalk, QuarterCircleInEvenParameterSteps) {
    const double b = std::tan(kPi / 8);  // a quarter turn
    const double tol = 0.01;
    // A chord that spans twice the angle a strays r * (1 - cos a) from the circle. With r = 10 the
    // divisor 20 aims at half the tolerance: acos(0.9995) is 0.0316, so a step is 0.0632 and the
    // quarter turn needs 24.8, rounded up to 25. Even parameter steps give slightly uneven angles,
    // so some chords are longer than the average; the loop below holds them to the full tolerance.
    const int k = static_cast<int>(std::ceil((kPi / 2) / (2 * std::acos(1 - tol / 20))));
    ASSERT_EQ(k, 25);
    for (double sign : {1.0, -1.0}) {
        SCOPED_TRACE(sign);
        // Radius 10 about (0, 0): from (10, 0) to (0, 10 sign).
        auto p = BulgePolylineFromPoints({{10, 0}, {0, 10 * sign}});
        p->SetArc(0, b * sign);
        bool ok = false;
        const auto pts = Walk(*p, tol, false, &ok);
        ASSERT_TRUE(ok);
        ASSERT_EQ(pts.size(), static_cast<std::size_t>(k + 1));
        EXPECT_EQ(pts.front().p, (gePoint2{10, 0}));
        EXPECT_EQ(pts.back().p, (gePoint2{0, 10 * sign}));
        EXPECT_EQ(pts.front().role, 0);
        EXPECT_EQ(pts.back().role, 2);
        double prevAngle = 0;
        for (int i = 0; i <= k; ++i) {
            const Emitted& e = pts[i];
            EXPECT_EQ(e.vertex, 0);
            EXPECT_FALSE(e.wholeArc);
            if (i > 0 && i < k) {
                EXPECT_EQ(e.role, 1);
            }
            EXPECT_NEAR(std::hypot(e.p.x, e.p.y), 10.0, 1e-12);
            // Multiplying y by the sign mirrors the clockwise arc onto the counter-clockwise one,
            // so the angles must grow in both runs.
            const double angle = std::atan2(e.p.y * sign, e.p.x);
            if (i > 0) {
                EXPECT_GT(angle, prevAngle);
                // Every chord within the tolerance of the circle.
                const double half = std::hypot(e.p.x - pts[i - 1].p.x, e.p.y - pts[i - 1].p.y) / 2;
                EXPECT_LE(10.0 - std::sqrt(100.0 - half * half), tol);
            }
            prevAngle = angle;
            // Even parameters: points i and k - i mirror each other about the diagonal.
            const gePoint2 m = pts[k - i].p;
            EXPECT_NEAR(e.p.x, m.y * sign, 1e-12);
            EXPECT_NEAR(e.p.y * sign, m.x, 1e-12);
        }
        // Exact equality: inner point i is the arc at parameter i / k, computed by the same
        // function.
        EXPECT_EQ(pts[7].p, p->ArcPointAtParameter(0, 7.0 / 25));

        // With arcs kept, the walk emits just the two ends, both marked as belonging to a whole
        // arc, so the receiver has to take the curve from the bulge.
        const auto whole = Walk(*p, tol, true);
        ASSERT_EQ(whole.size(), 2u);
        EXPECT_TRUE(whole[0].wholeArc && whole[1].wholeArc);
    }
}

TEST(BulgePolylineWalk, ArcsThatNeedNoPieces) {
    struct Case {
        const char* name;
        double bulge;
        double tol;
    };
    // These rows upset the step formula of the quarter-circle test. At a radius of 5e20, 1 - tol /
    // (2 r) rounds to 1 and the step angle becomes 0. With a radius of 10 and a tolerance of 50
    // the argument is -1.5, outside the range of acos. In the last row the arc rises 0.001 * 10 =
    // 0.01 above its chord, less than the tolerance, so one chord is enough.
    const Case cases[] = {
        {"flat", 0.0, 0.01},
        {"nearly flat, radius 5e20", 1e-20, 0.001},  // the tolerance is lost in the radius
        {"tolerance beyond the circle", 1.0, 50.0},
        {"tolerance beyond the sagitta", 0.001, 0.03},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto p = BulgePolylineFromPoints({{0, 0}, {20, 0}});
        p->SetArc(0, c.bulge);
        bool ok = false;
        const auto pts = Walk(*p, c.tol, false, &ok);
        EXPECT_TRUE(ok);
        ASSERT_EQ(pts.size(), 2u);
        EXPECT_EQ(pts[1].p, (gePoint2{20, 0}));
    }
}

TEST(BulgePolylineWalk, ExtremeArcsAndBeziersStayBounded) {
    // A half circle whose tolerance is below what its radius resolves.
    auto arc = BulgePolylineFromPoints({{0, 0}, {2e10, 0}});
    arc->SetArc(0, 1.0);
    bool ok = false;
    // Here too the tolerance vanishes in the rounding, but this arc rises 1e10 above its chord and
    // cannot be drawn as one line. The walk ends at the limit instead, and the limit counts the
    // start and end points.
    EXPECT_EQ(Walk(*arc, 1e-300, false, &ok).size(), static_cast<std::size_t>(vdBulgePolyline::kMaxSegmentPoints));
    EXPECT_TRUE(ok);

    // A Bézier near the end of the double range never measures flat.
    auto huge = BulgePolylineFromPoints({{-1e300, 0}, {1e300, 0}});
    huge->SetBezier(0, {0, 1e300}, {0, -1e300});
    EXPECT_EQ(Walk(*huge, 1e-6, false, &ok).size(), static_cast<std::size_t>(vdBulgePolyline::kMaxSegmentPoints));
    EXPECT_TRUE(ok);
}

TEST(BulgePolylineWalk, NonFiniteNumbersFailAtOnce) {
    struct Case {
        const char* name;
        // The setters take such numbers as they come, while FromBytes refuses them, so the walk
        // has to find them itself.
        void (*spoil)(vdBulgePolyline&);
    };
    const Case cases[] = {
        {"NaN control", [](vdBulgePolyline& p) { p.SetBezier(1, {kNaN, 0}, {1, 1}); }},
        {"infinite control", [](vdBulgePolyline& p) { p.SetBezier(1, {1, 0}, {1, INFINITY}); }},
        {"NaN bulge", [](vdBulgePolyline& p) { p.SetArc(1, kNaN); }},
        {"NaN point", [](vdBulgePolyline& p) { p.SetVertexPoint(2, {kNaN, 1}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Three lines. The spoiled part belongs to the second one, so the first may still deliver
        // its two points before the walk fails.
        auto p = BulgePolylineFromPoints({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
        c.spoil(*p);
        // An arc that is passed on whole is not flattened, yet a NaN in its bulge must be found
        // there as well.
        for (bool keepArcs : {false, true}) {
            bool ok = true;
            const auto pts = Walk(*p, 0.001, keepArcs, &ok);
            EXPECT_FALSE(ok);
            EXPECT_LE(pts.size(), 2u);  // only the first segment's points
        }
        std::vector<gePoint2> out;
        EXPECT_FALSE(p->Polygonize(out, 0.001));
        EXPECT_FALSE(p->CreatePolygonizedCopy(true, 0.001));
    }
}

TEST(BulgePolylineWalk, Beziers) {
    // Control points on the chord: flat at once, start and end only.
    for (gePoint2 c1 : {gePoint2{1, 1}, gePoint2{2.8, 2.8}}) {
        // The second choice of c1 lies beyond c2, so the handles cross. The four control points
        // still lie on the chord between its ends, and a Bézier curve never leaves their hull, so
        // one line covers it.
        auto p = BulgePolylineFromPoints({{0, 0}, {3, 3}});
        p->SetBezier(0, c1, {2, 2});
        const auto pts = Walk(*p, 1e-9, false);
        ASSERT_EQ(pts.size(), 2u);
        EXPECT_EQ(pts[1].p, (gePoint2{3, 3}));
        EXPECT_EQ(pts[1].role, 2);
    }
    // Everything within the tolerance of the start: one step.
    auto tiny = BulgePolylineFromPoints({{0, 0}, {0.001, 0}});
    tiny->SetBezier(0, {0, 0.001}, {0.001, 0.001});
    EXPECT_EQ(Walk(*tiny, 0.01, false).size(), 2u);

    // A curved one stays within the tolerance of the curve everywhere.
    const vdBezierRecord r{gePoint2{0, 0}, gePoint2{0, 10}, gePoint2{10, 10}, gePoint2{10, 0}};
    auto p = BulgePolylineFromPoints({r[0], r[3]});
    p->SetBezier(0, r[1], r[2]);
    const double tol = 0.001;
    const auto pts = Walk(*p, tol, false);
    // Guards the distance check below against passing on a walk that was hardly subdivided.
    ASSERT_GT(pts.size(), 10u);
    EXPECT_EQ(pts.back().p, r[3]);
    EXPECT_EQ(pts.back().role, 2);
    for (std::size_t i = 1; i + 1 < pts.size(); ++i) EXPECT_EQ(pts[i].role, 1);
    for (int s = 0; s <= 1000; ++s) {
        const gePoint2 q = BezierEvaluate(r, s / 1000.0);
        double best = INFINITY;
        for (std::size_t i = 1; i < pts.size(); ++i) {
            const geVector2 d = pts[i].p - pts[i - 1].p, w = q - pts[i - 1].p;
            // Projects the sample onto the chord and stops at its ends. Without the clamp the
            // distance would be to the endless line through the chord, and a far segment could
            // seem near.
            const double t = std::clamp(w.Dot(d) / d.LengthSq(), 0.0, 1.0);
            best = std::min(best, (w - d * t).Length());
        }
        ASSERT_LE(best, tol) << s;
    }
}

TEST(BulgePolylineWalk, RefusalsAndStops) {
    auto p = ArcBezierLine();
    EXPECT_FALSE(p->ForEachPoint([](const gePoint2&, int, int, bool) { return true; }, 0.0, false));
    EXPECT_FALSE(p->ForEachPoint([](const gePoint2&, int, int, bool) { return true; }, -1.0, false));
    EXPECT_FALSE(p->ForEachPoint([](const gePoint2&, int, int, bool) { return true; }, kNaN, false));
    EXPECT_FALSE(NewBulgePolyline(0, 0, 0, 0)->ForEachPoint(
        [](const gePoint2&, int, int, bool) { return true; }, 0.1, false));

    // The callback returns false at its third call. No further call may follow, and the stopped
    // walk reports false like a failed one.
    int calls = 0;
    EXPECT_FALSE(p->ForEachPoint([&](const gePoint2&, int, int, bool) { return ++calls < 3; }, 0.01, false));
    EXPECT_EQ(calls, 3);

    // A terminator inside the polyline is no segment.
    p->SetEnd(1, false);
    // Setting the end made the point invalid. It is put back so that the arc from vertex 0 is
    // complete and gives its two points, and the walk then fails because of the terminator alone.
    p->SetVertexPoint(1, {2, 0});
    bool ok = true;
    const auto pts = Walk(*p, 0.01, true, &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(pts.size(), 2u);
}

TEST(BulgePolylineWalk, PolygonizeOpenAndClosed) {
    auto open = BulgePolylineFromPoints({{0, 0}, {1, 0}, {1, 1}});
    // The point (9, 9) is left over on purpose: Polygonize must replace the vector's content, not
    // add to it.
    std::vector<gePoint2> out{{9, 9}};
    ASSERT_TRUE(open->Polygonize(out, 0.01));
    EXPECT_EQ(out, (std::vector<gePoint2>{{0, 0}, {1, 0}, {1, 1}}));

    auto closed = BulgePolylineFromPoints({{0, 0}, {1, 0}, {1, 1}, {0, 0}});
    ASSERT_TRUE(closed->Polygonize(out, 0.01));
    // A closed polyline is listed without its start, since the last point already repeats it. An
    // open one keeps its start.
    EXPECT_EQ(out, (std::vector<gePoint2>{{1, 0}, {1, 1}, {0, 0}}));

    EXPECT_FALSE(closed->Polygonize(out, 0.0));
    // A refused call leaves the output empty, not with the points of the call before.
    EXPECT_TRUE(out.empty());

    // Arcs are flattened: the points of the walk less the repeated starts.
    auto arcs = ArcBezierLine();
    ASSERT_TRUE(arcs->Polygonize(out, 0.001));
    const auto pts = Walk(*arcs, 0.001, false);
    std::size_t inner = 0;
    // The comparison adds 0 or 1. Leaving out the points of role 0 drops the start of each
    // segment, which repeats the end of the one before or, in a closed polyline, the last point.
    for (const Emitted& e : pts) inner += e.role != 0;
    EXPECT_EQ(out.size(), inner);
    EXPECT_EQ(out.back(), (gePoint2{0, 0}));
}

TEST(BulgePolylineWalk, PolygonizedCopies) {
    auto p = ArcBezierLine();
    EXPECT_FALSE(p->CreatePolygonizedCopy(true, 0.0));
    EXPECT_FALSE(NewBulgePolyline(0, 0, 0, 0)->CreatePolygonizedCopy(true, 0.1));

    const auto checkCommon = [&](const vdBulgePolyline& c) {
        EXPECT_EQ(c.Z(), -1.5);
        EXPECT_EQ(c.VertexPoint(0), p->VertexPoint(0));
        EXPECT_NE(c.Uuid(), p->Uuid());
        const int m = c.SegmentCount();
        // Compares the whole 56 bytes of the terminator. The copy has another number of segments,
        // so its terminator stands at slot m and the source's at slot 3.
        EXPECT_TRUE(std::equal(c.Bytes().begin() + V(m), c.Bytes().begin() + V(m + 1),
                               p->Bytes().begin() + V(3)));
        EXPECT_FALSE(c.ContainsBeziers());
    };

    // The first argument decides about arcs: false keeps them with their bulge, true turns them
    // into lines. Béziers become lines either way.
    auto kept = p->CreatePolygonizedCopy(false, 0.01);
    ASSERT_TRUE(kept);
    checkCommon(*kept);
    EXPECT_EQ(kept->VertexKind(0), vdBulgePolyline::kArc);
    EXPECT_EQ(kept->Bulge(0), 0.5);
    EXPECT_EQ(kept->VertexPoint(1), (gePoint2{2, 0}));
    EXPECT_EQ(kept->VertexKind(kept->SegmentCount() - 1), vdBulgePolyline::kLine);
    EXPECT_EQ(kept->VertexPoint(kept->SegmentCount() - 1), (gePoint2{0, 2}));

    auto flat = p->CreatePolygonizedCopy(true, 0.01);
    ASSERT_TRUE(flat);
    checkCommon(*flat);
    EXPECT_GT(flat->SegmentCount(), kept->SegmentCount());
    for (int i = 0; i < flat->SegmentCount(); ++i) EXPECT_EQ(flat->VertexKind(i), vdBulgePolyline::kLine) << i;
    // Its points are the flattened polyline's, in order.
    std::vector<gePoint2> pts;
    p->Polygonize(pts, 0.01);
    ASSERT_EQ(pts.size(), static_cast<std::size_t>(flat->SegmentCount()));
    // The polyline is closed, so its point list leaves out the start. Vertex 0 of the copy has no
    // entry there, and vertex i matches entry i - 1.
    for (int i = 1; i <= flat->SegmentCount(); ++i) EXPECT_EQ(flat->VertexPoint(i), pts[i - 1]) << i;
}

// ---- replacing Béziers by lines and arcs ---------------------------------------------------------------

namespace fit {
// What the recording fitter was handed, and how it answers.
struct Call {
    gePoint2 start, end;
    int spans;
    bool allBeziers;
    double tolerance;
};
// LineAndArc is the answer that must be accepted. The others are to be refused: no contour, the
// curves handed back unchanged, and a contour that ends too far from the run.
enum class Answer { LineAndArc, Null, Bezier, FarEnd };
// The fitter is installed as a plain function and cannot carry state, so its log and its next
// answer live here. They outlast a test, which is why Recorder resets both.
std::vector<Call> calls;
Answer answer = Answer::LineAndArc;

// A line to the chord's midpoint and an arc of bulge 0.2 on to (a hair off) the end.
std::unique_ptr<vdContour> Record(const vdContour& curves, double tolerance) {
    bool allBeziers = true;
    for (vdContour::Position pos = curves.GetHeadPosition(); pos;)
        allBeziers = allBeziers && curves.GetNext(pos)->IsBezierType();
    const gePoint2 s = curves.StartPoint2D(), e = curves.EndPoint2D();
    calls.push_back({s, e, curves.Count(), allBeziers, tolerance});
    if (answer == Answer::Null) return nullptr;
    if (answer == Answer::Bezier) return curves.Clone();
    const gePoint2 mid{(s.x + e.x) / 2, (s.y + e.y) / 2};
    // With a tolerance of 0.01 the accepted answer ends 0.0001 beside the run's end, close enough
    // to be joined to it, and FarEnd misses it by 0.1.
    const double off = answer == Answer::FarEnd ? 10 * tolerance : tolerance / 100;
    auto c = std::make_unique<vdContour>(tolerance);
    c->AppendPoint(s);
    c->LineTo(mid);
    c->ArcTo(gePoint2{e.x + off, e.y}, 0.2);
    return c;
}

// Installs the recorder for one test and puts back what was there.
struct Recorder {
    // Initialised before the constructor's body runs, so it holds the fitter that was there before
    // Record was installed.
    vdBezierFitFn previous = GetBezierFitter();
    Recorder() {
        calls.clear();
        answer = Answer::LineAndArc;
        SetBezierFitter(&Record);
    }
    // Runs when a fatal assertion leaves the test early too, so the recorder cannot stay installed
    // for later tests.
    ~Recorder() { SetBezierFitter(previous); }
};
}  // namespace fit

// A line, two Béziers, an arc and a Bézier: two runs of curves.
std::unique_ptr<vdBulgePolyline> TwoBezierRuns() {
    auto p = NewBulgePolyline(5, 0.0, 0.0, 0.5);
    p->SetLine(0);
    p->SetVertexPoint(1, {1, 0});
    p->SetBezier(1, {2, 0}, {3, 1});
    p->SetVertexPoint(2, {3, 2});
    p->SetBezier(2, {3, 3}, {2, 4});
    p->SetVertexPoint(3, {3, 4});
    p->SetArc(3, 0.3);
    p->SetVertexPoint(4, {1, 4});
    p->SetBezier(4, {1, 5}, {0, 5});
    p->SetEnd(5, false);
    p->SetVertexPoint(5, {0, 6});
    return p;
}

TEST(BulgePolylineApproximate, EachRunOfBeziersGoesToTheFitterAndLinesAndArcsStayExact) {
    fit::Recorder recorder;
    auto p = TwoBezierRuns();
    std::string reason;
    auto a = p->ApproximateBeziers(vdBulgePolyline::kApproximateLinesAndArcs, 0.01, &reason);
    ASSERT_TRUE(a) << reason;

    // Neighbouring Béziers go to the fitter together: vertices 1 and 2 make one call from (1, 0)
    // to (3, 4) with two spans. The arc at vertex 3 breaks the run, so vertex 4 makes a second
    // call.
    ASSERT_EQ(fit::calls.size(), 2u);
    EXPECT_EQ(fit::calls[0].start, (gePoint2{1, 0}));
    EXPECT_EQ(fit::calls[0].end, (gePoint2{3, 4}));
    EXPECT_EQ(fit::calls[0].spans, 2);
    EXPECT_EQ(fit::calls[1].start, (gePoint2{1, 4}));
    EXPECT_EQ(fit::calls[1].spans, 1);
    for (const fit::Call& c : fit::calls) {
        EXPECT_TRUE(c.allBeziers);
        EXPECT_EQ(c.tolerance, 0.01);
    }

    // line | line, arc (run 1) | the arc kept | line, arc (run 2) | the terminator
    ASSERT_EQ(a->SegmentCount(), 6);
    // One line, two fitted pieces, the kept arc and two more fitted pieces make six segments. The
    // points (2, 2) and (0.5, 5) are the midpoints of the runs' chords, where the recorder changes
    // from line to arc.
    const int kinds[] = {0, 0, 1, 1, 0, 1};
    const gePoint2 points[] = {{0, 0}, {1, 0}, {2, 2}, {3, 4}, {1, 4}, {0.5, 5}, {0, 6}};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(a->VertexKind(i), kinds[i]) << i;
    for (int i = 0; i <= 6; ++i) EXPECT_EQ(a->VertexPoint(i), points[i]) << i;   // run ends exact, not off by a hair
    // Vertex 2 has the bulge the recorder gave its arc, and vertex 3 the bulge of the source's own
    // arc.
    EXPECT_EQ(a->Bulge(2), 0.2);
    EXPECT_EQ(a->Bulge(3), 0.3);
    EXPECT_EQ(a->VertexKind(6), vdBulgePolyline::kOpenEnd);
    EXPECT_EQ(a->Z(), 0.5);
    EXPECT_NE(a->Uuid(), p->Uuid());
    EXPECT_FALSE(a->ContainsBeziers());

    // Without Béziers the fitter is not asked and the copy is the same shape.
    fit::calls.clear();
    auto plain = a->ApproximateBeziers(vdBulgePolyline::kApproximateLinesAndArcs, 0.01);
    ASSERT_TRUE(plain);
    EXPECT_TRUE(fit::calls.empty());
    EXPECT_TRUE(plain->IsEqual(a.get(), 1e-12));
}

TEST(BulgePolylineApproximate, RefusalsKeepTheirReason) {
    fit::Recorder recorder;
    const double nan = kNaN, inf = std::numeric_limits<double>::infinity();
    auto notFinite = TwoBezierRuns();
    notFinite->SetBezier(1, {nan, 0}, {3, 1});
    struct Case {
        const char* name;
        const vdBulgePolyline* polyline;
        int mode;
        double tol;
        fit::Answer answer;
        bool installed;
    };
    auto p = TwoBezierRuns();
    auto empty = NewBulgePolyline(0, 0, 0, 0);
    // Each row changes one thing from a call that would succeed, so no other check can hide the
    // one meant. The mode 1 is the known one and 2 is not.
    const Case cases[] = {
        {"unknown mode", p.get(), 2, 0.01, fit::Answer::LineAndArc, true},
        {"zero tolerance", p.get(), 1, 0.0, fit::Answer::LineAndArc, true},
        {"NaN tolerance", p.get(), 1, nan, fit::Answer::LineAndArc, true},
        {"infinite tolerance", p.get(), 1, inf, fit::Answer::LineAndArc, true},
        {"no segments", empty.get(), 1, 0.01, fit::Answer::LineAndArc, true},
        {"control point not finite", notFinite.get(), 1, 0.01, fit::Answer::LineAndArc, true},
        {"no fitter", p.get(), 1, 0.01, fit::Answer::LineAndArc, false},
        {"fit failed", p.get(), 1, 0.01, fit::Answer::Null, true},
        {"fit answered Béziers", p.get(), 1, 0.01, fit::Answer::Bezier, true},
        {"fit ends off the run", p.get(), 1, 0.01, fit::Answer::FarEnd, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fit::answer = c.answer;
        // Set anew for each row, because one row runs without a fitter. The recorder's destructor
        // puts back the fitter from before the test in the end.
        SetBezierFitter(c.installed ? &fit::Record : nullptr);
        std::string reason;
        EXPECT_FALSE(c.polyline->ApproximateBeziers(c.mode, c.tol, &reason));
        EXPECT_FALSE(reason.empty());
    }
}

// ---- scaling and comparison ------------------------------------------------------------------------------

TEST(BulgePolylineScale, InchesToMillimetres) {
    // A form-tool profile in inches: an arc, a Bézier and a line.
    auto inch = NewBulgePolyline(3, 0.0, 0.0, 0.125);
    inch->SetArc(0, 0.41421356237309515);
    inch->SetVertexPoint(1, {0.25, 0.25});
    inch->SetBezier(1, {0.25, 0.5}, {0.5, 0.5});
    inch->SetVertexPoint(2, {0.5, 0.75});
    inch->SetLine(2);
    inch->SetEnd(3, false);
    inch->SetVertexPoint(3, {0.5, 1.0});

    // Points and control points are multiplied by 25.4: 0.25 becomes 6.35. The bulge is a ratio of
    // two lengths and stays as it is, and z is expected to stay at 0.125 too.
    auto mm = NewBulgePolyline(3, 0.0, 0.0, 0.125);
    mm->SetArc(0, 0.41421356237309515);
    mm->SetVertexPoint(1, {6.35, 6.35});
    mm->SetBezier(1, {6.35, 12.7}, {12.7, 12.7});
    mm->SetVertexPoint(2, {12.7, 19.05});
    mm->SetLine(2);
    mm->SetEnd(3, false);
    mm->SetVertexPoint(3, {12.7, 25.4});

    // Caches left over in a record from a file are reset.
    Block b = BytesOf(*inch);
    // The offsets 40 to 88 are the seven cached doubles. They are filled with a number that is not
    // DBL_MAX, so the check after scaling can tell a reset from a value that was never touched.
    for (std::size_t at = 40; at < 96; at += 8) PutF64(b, at, 1.0);
    auto scaled = vdBulgePolyline::FromBytes(b);
    ASSERT_TRUE(scaled);
    EXPECT_FALSE(scaled->IsEqual(mm.get(), 1e-9));
    scaled->Scale(25.4);
    EXPECT_TRUE(scaled->IsEqual(mm.get(), 1e-9));
    EXPECT_EQ(scaled->Bulge(0), 0.41421356237309515);
    EXPECT_EQ(scaled->Z(), 0.125);
    for (std::size_t at = 40; at < 96; at += 8) {
        double v;
        std::memcpy(&v, scaled->Bytes().data() + at, 8);
        EXPECT_EQ(v, DBL_MAX) << at;
    }
    // And back.
    scaled->Scale(1 / 25.4);
    EXPECT_TRUE(scaled->IsEqual(inch.get(), 1e-12));

    // An unset point stays unset.
    auto unset = NewBulgePolyline(0, DBL_MAX, DBL_MAX, 0);
    // DBL_MAX times 25.4 would overflow to infinity and no longer mean unset. That the start point
    // can still be set afterwards shows that the mark survived.
    unset->Scale(25.4);
    EXPECT_TRUE(unset->VertexPoint(0).IsInvalid());
    EXPECT_TRUE(unset->SetStartPoint(1, 1));
}

TEST(BulgePolylineCompare, IsEqual) {
    auto p = ArcBezierLine();
    auto clone = p->Clone();
    // A record compared with itself is equal without measuring, even at tolerance 0. The clone two
    // lines below has the same numbers but fails there, because a distance of 0 is not less than
    // 0.
    EXPECT_TRUE(p->IsEqual(p.get(), 0.0));  // the same record, whatever the tolerance
    EXPECT_TRUE(p->IsEqual(clone.get(), 1e-9));
    EXPECT_FALSE(p->IsEqual(clone.get(), 0.0));  // coincidence is strict
    EXPECT_FALSE(p->IsEqual(nullptr, 1.0));

    const double tol = 1e-4;
    struct Case {
        const char* name;
        void (*change)(vdBulgePolyline&);
        bool equal;
    };
    // The tolerance is 1e-4, and the rows move a value by half or by twice as much, or further. It
    // applies to bulges as to points. The kinds of the segments must match, but in the last row an
    // open end at the same place equals a closed one.
    const Case cases[] = {
        {"point moved within", [](vdBulgePolyline& q) { q.SetVertexPoint(2, {0.5e-4, 2}); }, true},
        {"point moved beyond", [](vdBulgePolyline& q) { q.SetVertexPoint(2, {2e-4, 2}); }, false},
        {"last point moved", [](vdBulgePolyline& q) { q.SetVertexPoint(3, {0, 2e-4}); }, false},
        {"bulge within", [](vdBulgePolyline& q) { q.SetArc(0, 0.5 + 0.5e-4); }, true},
        {"bulge beyond", [](vdBulgePolyline& q) { q.SetArc(0, 0.5 + 2e-4); }, false},
        {"control moved", [](vdBulgePolyline& q) { q.SetBezier(1, {2, 1}, {1, 2.001}); }, false},
        {"kind changed", [](vdBulgePolyline& q) { q.SetLine(0); }, false},
        {"open instead of closed", [](vdBulgePolyline& q) { q.SetEnd(3, false); q.SetVertexPoint(3, {0, 0}); },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto q = p->Clone();
        c.change(*q);
        // Asked in both directions, since the answer must not depend on which record is the one
        // asked.
        EXPECT_EQ(p->IsEqual(q.get(), tol), c.equal);
        EXPECT_EQ(q->IsEqual(p.get(), tol), c.equal);
    }
    // Two segments against three: a different count is never equal, however wide the tolerance.
    auto shorter = BulgePolylineFromPoints({{0, 0}, {2, 0}, {0, 2}});
    EXPECT_FALSE(p->IsEqual(shorter.get(), 1.0));
}

}  // namespace

}  // namespace unity_vdBulgePolylineTest
