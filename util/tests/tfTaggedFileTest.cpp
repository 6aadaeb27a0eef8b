// Tagged-record files: streams, value encodings, the record header, the reader
// and the thumbnail search. Files are written here byte by byte from the format's
// tables, so the reader is checked against the format rather than our writer.
#include "tfPrimitives.h"
#include "tfRecordFactory.h"
#include "tfStreamIO.h"
#include "tfTaggedFile.h"
#include "tfUnknownRecord.h"
#include "tpTestSupport.h"
#include "utUuid.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace unity_tfTaggedFileTest {

namespace {

using Bytes = std::vector<std::uint8_t>;

// ---------------------------------------------------------------------------
// Building files by hand

Bytes operator+(Bytes a, const Bytes& b)
{
    // The left operand is taken by value, so named operands stay unchanged and a chain of + keeps
    // appending to the same temporary buffer.
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Each field goes out low byte first, the casts keeping the low 8 bits: a length of 0x01020304
// ends the header as 04 03 02 01. The caller states the length, including these 10 bytes, and can
// state a wrong one on purpose.
Bytes Header(std::uint16_t tag, std::uint16_t subKind, std::uint16_t version, std::uint32_t length)
{
    return {std::uint8_t(tag), std::uint8_t(tag >> 8),       std::uint8_t(subKind), std::uint8_t(subKind >> 8),
            std::uint8_t(version), std::uint8_t(version >> 8), std::uint8_t(length), std::uint8_t(length >> 8),
            std::uint8_t(length >> 16), std::uint8_t(length >> 24)};
}

const Bytes kSignature = {0x7D, 0x82, 0xAE, 0xA4, 0x91, 0x69, 0xF7, 0x43,
                          0xA3, 0x75, 0x09, 0xDD, 0xF9, 0x13, 0x59, 0xE7};

// 10 bytes of header and 16 of signature give the length 26.
Bytes Identifier()
{
    return Header(2, 0, 1, 26) + kSignature;
}

// The tag must be one with no registered factory, such as 99, if the record is to be read back as
// a tfUnknownRecord.
Bytes Unknown(std::uint16_t tag, const Bytes& payload)
{
    return Header(tag, 0, 1, std::uint32_t(10 + payload.size())) + payload;
}

// The payload is the image's 32-bit size and then the image, so the length is 10 + 4 + n:
// Thumbnail(1, {7}) states 15. The thumbnail search takes only records of subKind 1.
Bytes Thumbnail(std::uint16_t subKind, const Bytes& image)
{
    const auto n = std::uint32_t(image.size());
    return Header(6, subKind, 1, 14 + n)
         + Bytes{std::uint8_t(n), std::uint8_t(n >> 8), std::uint8_t(n >> 16), std::uint8_t(n >> 24)} + image;
}

// ---------------------------------------------------------------------------
// Stand-ins for the identifier and thumbnail kinds, with the payloads the
// format gives them, registered for the duration of each test.

class TestIdentifierRecord : public tfTaggedRecord {
public:
    TestIdentifierRecord() : tfTaggedRecord(tfTagFileIdentifier) { length = 26; }
    // Tells two failures apart: fewer than 16 bytes left is a failed read, while 16 bytes that
    // differ from the signature mean that this is no identifier.
    int ReadPayload(tfStreamIO* stream)
    {
        std::uint8_t signature[16];
        if (!stream->Read(signature, 16))
            return tfResultReadFailed;
        return std::memcmp(signature, kSignature.data(), 16) == 0 ? tfResultOK : tfResultNotIdentifier;
    }
};

class TestThumbnailRecord : public tfTaggedRecord {
public:
    // Length 14 is the header and the size field with no image after it.
    TestThumbnailRecord() : tfTaggedRecord(tfTagThumbnail, 1) { length = 14; }
    // How much to read comes from the size field in the payload, not from the record's length. The
    // value may be absurd in a damaged file, and tfReadBytes has to cope with it.
    int ReadPayload(tfStreamIO* stream)
    {
        std::uint32_t size = 0;
        if (!tfReadDword(stream, size))
            return tfResultReadFailed;
        return tfReadBytes(stream, size, image);
    }
    Bytes image;
};

class TfTaggedFileTest : public ::testing::Test {
protected:
    tfRecordFactoryRegistration m_identifier{tfTagFileIdentifier,
                                             &tfMakeRecord<TestIdentifierRecord, tfTagFileIdentifier>};
    tfRecordFactoryRegistration m_thumbnail{tfTagThumbnail, &tfMakeRecord<TestThumbnailRecord, tfTagThumbnail>};
};

// A temporary file that removes itself.
struct TempFile {
    explicit TempFile(const Bytes& bytes)
        : path(tp::testing::WriteTempFile(std::string(bytes.begin(), bytes.end()), ".tf"))
    {
    }
    // One object stands for one file: a copy would remove the path while the other still uses it.
    // Objects are therefore kept as locals or behind a unique_ptr.
    ~TempFile() { std::filesystem::remove(path); }
    Bytes Contents() const
    {
        std::ifstream in(path, std::ios::binary);
        // Reads the file through its own stream, so a writer must be closed first or its last
        // bytes may still be buffered.
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }
    std::string path;
};

// The reader must behave alike over a file and over memory: both kinds of
// stream are run through the same cases.
enum class StreamKind { Memory, File };

struct OpenStream {
    // For memory no file is made and the pointer stays null. The file variant is opened for
    // reading only, so tests that write need a stream of their own.
    OpenStream(StreamKind kind, const Bytes& bytes)
    {
        if (kind == StreamKind::Memory) {
            stream = std::make_unique<tfMemoryIO>(bytes);
        } else {
            file = std::make_unique<TempFile>(bytes);
            stream = std::make_unique<tfFileIO>(file->path, false);
        }
    }
    std::unique_ptr<TempFile> file;
    std::unique_ptr<tfStreamIO> stream;   // declared after the file: closed before it is removed
};

// A stream that reads from memory but can neither seek nor write.
class NoSeekStream : public tfMemoryIO {
public:
    using tfMemoryIO::tfMemoryIO;
    // Reading still works, so the tests can tell tfResultSeekFailed and tfResultWriteFailed from a
    // failed read.
    bool Seek(std::int64_t, bool) override { return false; }
    bool Write(const void*, std::int64_t) override { return false; }
};

// ---------------------------------------------------------------------------
// Streams

TEST(TfStreamTest, FileStreamsKeepToTheirDirection)
{
    TempFile temp(Bytes{});
    std::uint8_t byte = 0x5A;
    {
        // The inner block closes the writer before Contents opens the same path.
        tfFileIO out(temp.path, true);
        ASSERT_FALSE(out.IsInvalid());
        EXPECT_FALSE(out.Read(&byte, 1));
        // Zero bytes and a null buffer are refused without touching the file, as the exact
        // contents checked below show.
        EXPECT_FALSE(out.Write(&byte, 0));
        EXPECT_FALSE(out.Write(nullptr, 1));
        EXPECT_TRUE(out.Write("abc", 3));
    }
    EXPECT_EQ(temp.Contents(), (Bytes{'a', 'b', 'c'}));

    tfFileIO in(temp.path, false);
    ASSERT_FALSE(in.IsInvalid());
    EXPECT_FALSE(in.Write(&byte, 1));
    // A refused size does not move the position: the next read still gets the first byte, 'a'.
    EXPECT_FALSE(in.Read(&byte, 0));
    EXPECT_FALSE(in.Read(&byte, -1));
    EXPECT_TRUE(in.Read(&byte, 1));
    EXPECT_EQ(byte, 'a');

    // A null path, an empty path and a path that cannot be opened all give an object marked
    // invalid, with no exception.
    EXPECT_TRUE(tfFileIO(nullptr, false).IsInvalid());
    EXPECT_TRUE(tfFileIO("", false).IsInvalid());
    EXPECT_TRUE(tfFileIO("/nonexistent/dir/file.tf", false).IsInvalid());
    tfFileIO none("", false);
    EXPECT_FALSE(none.Read(&byte, 1));
    EXPECT_FALSE(none.Seek(0, false));
    // An unopened stream is not at end-of-file, so a loop that waits for IsEOF alone would never
    // end on it. IsInvalid is the check to use.
    EXPECT_FALSE(none.IsEOF());
}

// Both streams follow stdio's rule: a short read takes what is there, fails and
// sets end-of-file; a seek clears it.
TEST(TfStreamTest, ShortReadSetsEndOfFileAndSeekClearsIt)
{
    for (StreamKind kind : {StreamKind::Memory, StreamKind::File}) {
        SCOPED_TRACE(kind == StreamKind::Memory ? "memory" : "file");
        OpenStream s(kind, Bytes{1, 2, 3, 4, 5});
        std::uint8_t buf[8] = {};
        EXPECT_TRUE(s.stream->Read(buf, 5));
        EXPECT_FALSE(s.stream->IsEOF());   // exactly at the end is not yet end-of-file
        // The second argument selects the origin: true counts from the current position, false
        // from the start. From 5 this goes back to 3, leaving two bytes for a read of three.
        EXPECT_TRUE(s.stream->Seek(-2, true));
        EXPECT_FALSE(s.stream->Read(buf, 3));
        // The two bytes that were there are delivered even though the read as a whole fails.
        EXPECT_EQ(buf[0], 4);
        EXPECT_EQ(buf[1], 5);
        EXPECT_TRUE(s.stream->IsEOF());
        EXPECT_TRUE(s.stream->Seek(1, false));
        EXPECT_FALSE(s.stream->IsEOF());
        EXPECT_TRUE(s.stream->Read(buf, 1));
        EXPECT_EQ(buf[0], 2);
        // The position is 2 here, so going back 10 would end before the start.
        EXPECT_FALSE(s.stream->Seek(-10, true));
    }
}

TEST(TfStreamTest, MemoryStreamOverwritesGrowsAndRefusesHoles)
{
    tfMemoryIO s(Bytes{1, 2, 3});
    EXPECT_TRUE(s.Seek(2, false));
    // The write begins at the last byte: 9 replaces the 3 and 8 is appended.
    EXPECT_TRUE(s.Write("\x09\x08", 2));
    EXPECT_EQ(s.Bytes(), (Bytes{1, 2, 9, 8}));
    // The end itself, offset 4, is a valid position, since that is where appending starts. One
    // further would leave a gap on the next write, so it is refused, and a refused seek leaves the
    // position alone.
    EXPECT_TRUE(s.Seek(4, false));
    EXPECT_FALSE(s.Seek(5, false));
    EXPECT_FALSE(s.Seek(1, true));
    EXPECT_EQ(s.Position(), 4u);
}

// ---------------------------------------------------------------------------
// Value encodings

TEST(TfPrimitivesTest, WritersProduceTheDocumentedBytes)
{
    tfMemoryIO s;
    utUuid guid;
    // Sixteen different bytes, so that a writer swapping any of them would be noticed.
    for (int i = 0; i < 16; ++i)
        guid.bytes[i] = std::uint8_t(0xF0 + i);
    ASSERT_TRUE(tfWriteByte(&s, 0xAB));
    ASSERT_TRUE(tfWriteWord(&s, 0x1234));
    ASSERT_TRUE(tfWriteDword(&s, 0xDEADBEEF));
    ASSERT_TRUE(tfWriteDouble(&s, 1.5));
    ASSERT_TRUE(tfWriteGuid(&s, guid));
    ASSERT_TRUE(tfWriteSizedInt(&s, -2));
    ASSERT_TRUE(tfWritePoint3(&s, {1.0, -2.0, 0.5}));

    // Numbers go out low byte first: 1.5 is 0x3FF8000000000000 and so ends in F8 3F. The GUID is
    // copied in array order. A sized int has its width in front as a 16-bit word, here 04 00,
    // followed by -2 as FE FF FF FF.
    const Bytes expected = Bytes{0xAB, 0x34, 0x12, 0xEF, 0xBE, 0xAD, 0xDE}
                         + Bytes{0, 0, 0, 0, 0, 0, 0xF8, 0x3F}
                         + Bytes{0xF0, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7,
                                 0xF8, 0xF9, 0xFA, 0xFB, 0xFC, 0xFD, 0xFE, 0xFF}
                         + Bytes{0x04, 0x00, 0xFE, 0xFF, 0xFF, 0xFF}
                         + Bytes{0, 0, 0, 0, 0, 0, 0xF0, 0x3F, 0, 0, 0, 0, 0, 0, 0x00, 0xC0,
                                 0, 0, 0, 0, 0, 0, 0xE0, 0x3F};
    EXPECT_EQ(s.Bytes(), expected);

    // And the readers take the same bytes back.
    ASSERT_TRUE(s.Seek(0, false));
    std::uint8_t b = 0;
    std::uint16_t w = 0;
    std::uint32_t d = 0;
    double x = 0;
    utUuid g;
    std::int32_t i = 0;
    std::array<double, 3> p{};
    // The chain stops at the first reader that fails and leaves the later variables at zero, so
    // the comparisons below show how far it got.
    EXPECT_TRUE(tfReadByte(&s, b) && tfReadWord(&s, w) && tfReadDword(&s, d) && tfReadDouble(&s, x)
                && tfReadGuid(&s, g) && tfReadSizedInt(&s, i) && tfReadPoint3(&s, p));
    EXPECT_EQ(b, 0xAB);
    EXPECT_EQ(w, 0x1234);
    EXPECT_EQ(d, 0xDEADBEEFu);
    EXPECT_EQ(x, 1.5);
    EXPECT_EQ(g, guid);
    EXPECT_EQ(i, -2);
    EXPECT_EQ(p, (std::array<double, 3>{1.0, -2.0, 0.5}));
}

TEST(TfPrimitivesTest, BoxAndMatrixAreRawBlocksInFieldOrder)
{
    tfMemoryIO s;
    ASSERT_TRUE(tfWriteBox2(&s, {1, 2, 3, 4}));
    ASSERT_TRUE(tfWriteMatrix3(&s, {1, 0, 0, 0, 1, 0, 10, 20, 1}));
    // Four doubles for the box and nine for the matrix, with nothing between or around them.
    ASSERT_EQ(s.Bytes().size(), 32u + 72u);
    // 10.0 is 0x4024000000000000: the seventh double of the matrix, at byte 32 + 48.
    EXPECT_EQ(Bytes(s.Bytes().begin() + 80, s.Bytes().begin() + 88), (Bytes{0, 0, 0, 0, 0, 0, 0x24, 0x40}));

    ASSERT_TRUE(s.Seek(0, false));
    std::array<double, 4> box{};
    std::array<double, 9> m{};
    EXPECT_TRUE(tfReadBox2(&s, box) && tfReadMatrix3(&s, m));
    EXPECT_EQ(box, (std::array<double, 4>{1, 2, 3, 4}));
    EXPECT_EQ(m[6], 10);
    EXPECT_EQ(m[7], 20);

    // A block cut short fails as a whole and leaves the target alone.
    tfMemoryIO shortStream(Bytes(71, 0));
    // 71 bytes are one short of the nine doubles. The array still holds the matrix read above, so
    // m[6] would turn 0 if the bytes that did arrive were copied.
    EXPECT_FALSE(tfReadMatrix3(&shortStream, m));
    EXPECT_EQ(m[6], 10);
}

TEST(TfPrimitivesTest, TaggedStringIsUtf16WithCount)
{
    tfMemoryIO s;
    // The first three characters take one UTF-16 unit each and the emoji two, D83D and DE00. That
    // makes the count 5 and the size 1 + 2 + 2 * 5 = 13.
    const std::string text = "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";   // A é € 😀
    ASSERT_TRUE(tfWriteString(&s, text));
    const Bytes expected = {0x01, 0x05, 0x00, 0x41, 0x00, 0xE9, 0x00, 0xAC, 0x20, 0x3D, 0xD8, 0x00, 0xDE};
    EXPECT_EQ(s.Bytes(), expected);
    EXPECT_EQ(tfStringSize(text), 13u);

    std::string back = "old";
    tfMemoryIO in(expected);
    EXPECT_TRUE(tfReadString(&in, back));
    EXPECT_EQ(back, text);
}

TEST(TfPrimitivesTest, TaggedStringRefusals)
{
    struct Case {
        const char* name;
        Bytes bytes;
    };
    // Only encoding byte 1 is accepted: the first two strings are complete apart from that byte.
    // The others break off in the characters, inside the count and before the first byte.
    const Case cases[] = {
        {"encoding byte 2", {0x02, 0x01, 0x00, 0x41, 0x00}},
        {"encoding byte 0", {0x00, 0x01, 0x00, 0x41, 0x00}},
        {"count past the end", {0x01, 0x03, 0x00, 0x41, 0x00}},
        {"no count", {0x01, 0x03}},
        {"nothing", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tfMemoryIO in(c.bytes);
        // A preset value shows that a refused read leaves the caller's string as it was.
        std::string target = "kept";
        EXPECT_FALSE(tfReadString(&in, target));
        EXPECT_EQ(target, "kept");
    }
    std::string target;
    EXPECT_FALSE(tfReadString(nullptr, target));
    EXPECT_FALSE(tfWriteString(nullptr, "x"));
}

// The u16 count wraps: only the characters it counts are written, and the size
// agrees with what is written.
TEST(TfPrimitivesTest, LongStringCountWrapsModulo65536)
{
    const std::string text(70000, 'x');
    tfMemoryIO s;
    ASSERT_TRUE(tfWriteString(&s, text));
    // 70000 - 65536 = 4464 characters remain, at two bytes each after the 3 bytes of encoding and
    // count.
    ASSERT_EQ(s.Bytes().size(), 3u + 2 * 4464);
    // 4464 is 0x1170, so the count is stored as 70 11.
    EXPECT_EQ(s.Bytes()[1], 4464 & 0xFF);
    EXPECT_EQ(s.Bytes()[2], 4464 >> 8);
    EXPECT_EQ(tfStringSize(text), 3u + 2 * 4464);

    ASSERT_TRUE(s.Seek(0, false));
    std::string back;
    EXPECT_TRUE(tfReadString(&s, back));
    EXPECT_EQ(back, std::string(4464, 'x'));
}

// A file stream refuses transfers of zero bytes; the empty string's encoding
// (01 00 00) must still go out and come back through one.
TEST(TfPrimitivesTest, EmptyStringThroughFileStream)
{
    TempFile temp(Bytes{});
    {
        tfFileIO out(temp.path, true);
        EXPECT_TRUE(tfWriteString(&out, ""));
    }
    EXPECT_EQ(temp.Contents(), (Bytes{0x01, 0x00, 0x00}));
    EXPECT_EQ(tfStringSize(""), 3u);
    tfFileIO in(temp.path, false);
    // Starts with text, so the check shows that reading an empty string clears the target and does
    // not merely succeed.
    std::string back = "not empty";
    EXPECT_TRUE(tfReadString(&in, back));
    EXPECT_EQ(back, "");
}

TEST(TfPrimitivesTest, SizedIntAcceptsOnlyWidthFour)
{
    // The value must come through all three refusals below unchanged.
    std::int32_t value = 7;
    tfMemoryIO two(Bytes{0x02, 0x00, 0x01, 0x00});
    EXPECT_FALSE(tfReadSizedInt(&two, value));
    tfMemoryIO eight(Bytes{0x08, 0x00, 1, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_FALSE(tfReadSizedInt(&eight, value));
    // The width is right this time, but only two of the four value bytes are there.
    tfMemoryIO cut(Bytes{0x04, 0x00, 1, 0});
    EXPECT_FALSE(tfReadSizedInt(&cut, value));
    EXPECT_EQ(value, 7);
    tfMemoryIO four(Bytes{0x04, 0x00, 0x78, 0x56, 0x34, 0x12});
    EXPECT_TRUE(tfReadSizedInt(&four, value));
    EXPECT_EQ(value, 0x12345678);
}

// A length field from a damaged file must not decide how much memory is taken.
TEST(TfPrimitivesTest, ReadBytesGrowsOnlyWithWhatArrives)
{
    // Starts with old contents to show that a failed read clears them too, along with the three
    // bytes that did arrive.
    Bytes out{1, 2};
    tfMemoryIO s(Bytes{9, 9, 9});
    EXPECT_EQ(tfReadBytes(&s, 0xFFFFFFF0ull, out), tfResultReadFailed);   // ASan would flag a 4 GiB allocation
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(s.IsEOF());
    EXPECT_EQ(tfReadBytes(nullptr, 1, out), tfResultNoStream);
    // The failed read left the stream at its end with end-of-file set. The seek clears that and
    // leaves exactly two bytes to read.
    ASSERT_TRUE(s.Seek(1, false));
    EXPECT_EQ(tfReadBytes(&s, 2, out), tfResultOK);
    EXPECT_EQ(out, (Bytes{9, 9}));
    // Zero bytes is a success that empties the target, although a file stream refuses a read of
    // zero bytes.
    EXPECT_EQ(tfReadBytes(&s, 0, out), tfResultOK);
    EXPECT_TRUE(out.empty());
}

// Python's own codec and struct module read what the writers produce.
TEST(TfPrimitivesTest, PythonReadsTheEncodings)
{
    TP_REQUIRE_PYTHON_MODULE("struct");
    // The literal is split before the "e" because a hex escape takes in every hex digit that
    // follows: \x9Fe would be read as one escape. The text also has a character outside the 16-bit
    // range, which needs two units.
    const std::string text = "Gr\xC3\xBC\xC3\x9F" "e \xE2\x80\x94 \xF0\x9D\x84\x9E \xE4\xB8\xAD";
    tfMemoryIO s;
    ASSERT_TRUE(tfWriteString(&s, text) && tfWriteSizedInt(&s, -123456) && tfWriteDouble(&s, -0.1));
    // The '<' in the formats means low byte first and no padding. The string ends at 3 + 2 * n,
    // and the sized int after it takes 2 + 4 bytes, so the double is found 6 further on.
    const auto r = tp::testing::RunPython(
        "import sys, struct\n"
        "b = sys.stdin.buffer.read()\n"
        "enc, n = struct.unpack_from('<BH', b, 0)\n"
        "s = b[3:3 + 2 * n].decode('utf-16-le')\n"
        "w, v = struct.unpack_from('<Hi', b, 3 + 2 * n)\n"
        "d, = struct.unpack_from('<d', b, 3 + 2 * n + 6)\n"
        "sys.stdout.buffer.write(('%d|%s|%d|%d|%r|%d' % (enc, s, w, v, d, len(b))).encode('utf-8'))\n",
        std::string(s.Bytes().begin(), s.Bytes().end()));
    ASSERT_EQ(r.exitCode, 0);
    // Python's %r prints the shortest text that gives the same double, so -0.1 shows that no bit
    // was lost. The total length at the end catches stray bytes after the last value.
    EXPECT_EQ(r.out, "1|" + text + "|4|-123456|-0.1|" + std::to_string(s.Bytes().size()));
}

// ---------------------------------------------------------------------------
// The record header

TEST(TfRecordTest, HeaderBytes)
{
    tfTaggedRecord record(5, 7, 1);
    EXPECT_EQ(record.length, 10u);
    EXPECT_EQ(record.CalculateRecordSize(), 10u);
    // Four different bytes make the byte order visible. Write puts out the length as it stands in
    // the field, even though this record has no payload.
    record.length = 0x01020304;
    tfMemoryIO s;
    ASSERT_EQ(record.Write(&s), tfResultOK);
    EXPECT_EQ(s.Bytes(), (Bytes{0x05, 0x00, 0x07, 0x00, 0x01, 0x00, 0x04, 0x03, 0x02, 0x01}));

    ASSERT_TRUE(s.Seek(0, false));
    tfTaggedRecord back(0);
    ASSERT_EQ(back.ReadHeader(&s), tfResultOK);
    EXPECT_EQ(back.tag, 5);
    EXPECT_EQ(back.subKind, 7);
    EXPECT_EQ(back.version, 1);
    EXPECT_EQ(back.length, 0x01020304u);

    tfTaggedRecord copy(0);
    // The length is copied along with the tag, which a payload reader needs to know where its
    // record ends.
    copy.CopyHeader(back);
    EXPECT_EQ(copy.tag, 5);
    EXPECT_EQ(copy.length, 0x01020304u);
}

TEST(TfRecordTest, HeaderResultCodes)
{
    tfTaggedRecord record(9);
    EXPECT_EQ(record.ReadHeader(nullptr), tfResultNoStream);
    EXPECT_EQ(record.Write(nullptr), tfResultNoStream);
    EXPECT_EQ(record.SkipPayload(nullptr), tfResultNoStream);

    // The header states two payload bytes that are not there. That does not matter here, because
    // the refused seek is met first.
    NoSeekStream readOnly(Header(9, 0, 1, 12));
    EXPECT_EQ(record.Write(&readOnly), tfResultWriteFailed);
    // The refused write consumed nothing, so the header is still read from the start of the
    // stream.
    EXPECT_EQ(record.ReadHeader(&readOnly), tfResultOK);
    EXPECT_EQ(record.SkipPayload(&readOnly), tfResultSeekFailed);

    // Seven of the header's ten bytes.
    tfMemoryIO cut(Bytes{9, 0, 0, 0, 1, 0, 10});
    EXPECT_EQ(record.ReadHeader(&cut), tfResultReadFailed);

    // Lengths below the header's own size cannot be stepped over.
    for (std::uint32_t length : {0u, 1u, 9u}) {
        tfMemoryIO s(Header(9, 0, 1, length) + Bytes(16, 0));
        EXPECT_EQ(record.ReadHeader(&s), tfResultReadFailed) << length;
        // SkipPayload has to refuse by itself even after ReadHeader did: the distance to step,
        // length - 10, would be negative and lead back into the header.
        EXPECT_EQ(record.SkipPayload(&s), tfResultSeekFailed) << length;
    }

    // Stepping over a payload that runs past the end of memory fails to seek.
    tfMemoryIO past(Header(9, 0, 1, 30) + Bytes(5, 0));
    ASSERT_EQ(record.ReadHeader(&past), tfResultOK);
    EXPECT_EQ(record.SkipPayload(&past), tfResultSeekFailed);
    tfMemoryIO exact(Header(9, 0, 1, 15) + Bytes(5, 0) + Header(4, 0, 1, 10));
    ASSERT_EQ(record.ReadHeader(&exact), tfResultOK);
    EXPECT_EQ(record.SkipPayload(&exact), tfResultOK);
    // 10 + 5: the stream now stands on the first byte of the next header.
    EXPECT_EQ(exact.Position(), 15u);
}

// An unknown kind is kept byte for byte and written back as it came.
TEST(TfRecordTest, UnknownRecordRoundTripsItsBytes)
{
    const Bytes file = Header(99, 0, 3, 16) + Bytes{1, 2, 3, 4, 5, 6};
    tfMemoryIO in(file);
    auto record = tfReadRecord(&in);
    ASSERT_TRUE(record);
    auto* unknown = dynamic_cast<tfUnknownRecord*>(record.get());
    ASSERT_TRUE(unknown);
    // In memory the record carries tfTagUnknown, and the tag from the file is kept apart for
    // GetFileTag and for writing back. Code looking for a particular unknown kind must therefore
    // compare GetFileTag, not tag.
    EXPECT_EQ(unknown->tag, tfTagUnknown);
    EXPECT_EQ(unknown->GetFileTag(), 99);
    EXPECT_EQ(unknown->version, 3);
    EXPECT_EQ(unknown->GetPayload(), (Bytes{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(unknown->CalculateRecordSize(), 16u);

    tfMemoryIO out;
    EXPECT_EQ(unknown->Write(&out), tfResultOK);
    EXPECT_EQ(out.Bytes(), file);

    // Exactly 10 bytes long: no payload, and it still writes back.
    tfMemoryIO bare(Header(42, 5, 1, 10));
    auto empty = tfReadRecord(&bare);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(static_cast<tfUnknownRecord*>(empty.get())->GetPayload().empty());
    tfMemoryIO out2;
    EXPECT_EQ(empty->Write(&out2), tfResultOK);
    EXPECT_EQ(out2.Bytes(), Header(42, 5, 1, 10));
    EXPECT_EQ(empty->Write(nullptr), tfResultNoStream);
}

// ---------------------------------------------------------------------------
// The factory registry

std::unique_ptr<tfTaggedRecord> RefuseEverything(const tfTaggedRecord&, tfStreamIO*)
{
    // Plays a factory that rejects its record.
    return nullptr;
}

TEST(TfRegistryTest, LaterRegistrationStandsInWhileItLives)
{
    // May be null or a factory registered elsewhere. The test only asks that it is back once both
    // registrations are gone.
    const tfRecordFactoryFunction before = tfFindRecordFactory(tfTagThumbnail);
    {
        tfRecordFactoryRegistration first(tfTagThumbnail, &tfMakeRecord<TestThumbnailRecord, tfTagThumbnail>);
        {
            tfRecordFactoryRegistration second(tfTagThumbnail, &RefuseEverything);
            EXPECT_EQ(tfFindRecordFactory(tfTagThumbnail), &RefuseEverything);
            tfMemoryIO s(Thumbnail(1, {7}));
            // The refusal is final: tfReadRecord neither tries the earlier registration nor falls
            // back to an unknown record.
            EXPECT_FALSE(tfReadRecord(&s));
        }
        // The extra parentheses keep the comma between the template arguments from splitting the
        // macro's arguments.
        EXPECT_EQ(tfFindRecordFactory(tfTagThumbnail), (&tfMakeRecord<TestThumbnailRecord, tfTagThumbnail>));
    }
    EXPECT_EQ(tfFindRecordFactory(tfTagThumbnail), before);
    EXPECT_EQ(tfFindRecordFactory(4321), nullptr);
}

TEST_F(TfTaggedFileTest, FactoriesRefuseOtherTagsAndNoStream)
{
    // The stream holds the payload alone, because a factory is called after the header has been
    // read.
    tfMemoryIO s(kSignature);
    tfTaggedRecord header(tfTagThumbnail);
    header.length = 26;
    EXPECT_FALSE((tfMakeRecord<TestIdentifierRecord, tfTagFileIdentifier>(header, &s)));
    header.tag = tfTagFileIdentifier;
    EXPECT_FALSE((tfMakeRecord<TestIdentifierRecord, tfTagFileIdentifier>(header, nullptr)));
    // Both refusals come before any reading, so the payload is still there for the call that
    // succeeds.
    EXPECT_EQ(s.Position(), 0u);
    auto record = tfMakeRecord<TestIdentifierRecord, tfTagFileIdentifier>(header, &s);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->length, 26u);
}

// ---------------------------------------------------------------------------
// Reading whole files

TEST_F(TfTaggedFileTest, NoStreamAndAlreadyLoaded)
{
    tfTaggedFile file;
    EXPECT_EQ(file.ReadIdentifier(nullptr), tfResultNoStream);
    EXPECT_EQ(file.ReadAll(nullptr), tfResultNoStream);

    tfMemoryIO s(Identifier() + Unknown(99, {1}));
    ASSERT_EQ(file.ReadIdentifier(&s), tfResultOK);
    // The identifier is already held, so the stream is not looked at for another.
    EXPECT_EQ(file.ReadIdentifier(&s), tfResultAlreadyLoaded);
    ASSERT_EQ(file.ReadAll(&s), tfResultOK);
    EXPECT_EQ(file.ReadAll(&s), tfResultAlreadyLoaded);   // two records held

    // A single held record that is not an identifier.
    tfTaggedFile other;
    // ReadAll starts only on an object that is empty or holds just an identifier. Two records
    // count as already loaded, and a single record of another kind gives this separate code.
    ASSERT_EQ(other.AddRecord(std::make_unique<tfTaggedRecord>(5)), tfResultOK);
    tfMemoryIO s2(Unknown(99, {1}));
    EXPECT_EQ(other.ReadAll(&s2), tfResultNotIdentifier);
}

TEST_F(TfTaggedFileTest, AddRecordOrdersIdentifierFirst)
{
    tfTaggedFile file;
    // A null record gets the code for running out of memory, so the result of a failed creation
    // can be passed straight in.
    EXPECT_EQ(file.AddRecord(nullptr), tfResultOutOfMemory);
    ASSERT_EQ(file.AddRecord(std::make_unique<tfTaggedRecord>(5)), tfResultOK);
    ASSERT_EQ(file.AddRecord(std::make_unique<tfTaggedRecord>(7)), tfResultOK);
    // The identifier moves to the front although two records are already held, while other kinds
    // keep the order in which they were added. The refused second identifier is not counted, which
    // leaves four.
    ASSERT_EQ(file.AddRecord(std::make_unique<TestIdentifierRecord>()), tfResultOK);
    EXPECT_EQ(file.AddRecord(std::make_unique<TestIdentifierRecord>()), tfResultSecondIdentifier);
    ASSERT_EQ(file.AddRecord(std::make_unique<tfTaggedRecord>(9)), tfResultOK);

    std::vector<int> tags;
    for (auto* e = file.GetFirstEntry(); e; e = tfTaggedFile::GetNextEntry(e))
        tags.push_back(tfTaggedFile::GetRecord(e)->tag);
    EXPECT_EQ(tags, (std::vector<int>{2, 5, 7, 9}));
    EXPECT_TRUE(tfTaggedFile::IsTag(file.GetFirstEntry(), tfTagFileIdentifier));
    // A null entry has no tag, so the end of the list can be tested without a check beforehand.
    EXPECT_FALSE(tfTaggedFile::IsTag(nullptr, tfTagFileIdentifier));
    EXPECT_EQ(file.GetRecordCount(), 4u);

    // An identifier added to an empty file is both first and last.
    tfTaggedFile single;
    // If adding to the front of an empty list did not also set its end, the record added next
    // would be lost.
    ASSERT_EQ(single.AddRecord(std::make_unique<TestIdentifierRecord>()), tfResultOK);
    ASSERT_EQ(single.AddRecord(std::make_unique<tfTaggedRecord>(3)), tfResultOK);
    EXPECT_EQ(tfTaggedFile::GetRecord(tfTaggedFile::GetNextEntry(single.GetFirstEntry()))->tag, 3);
}

TEST_F(TfTaggedFileTest, ReadsAWholeFile)
{
    // Covers an unknown kind with a payload, a kind with its own factory, and an unknown kind
    // without payload as the last record, where the stream ends right after a header.
    const Bytes bytes = Identifier() + Unknown(99, {0xDE, 0xAD, 0xBE, 0xEF}) + Thumbnail(1, {0x89, 'P', 'N', 'G'})
                      + Unknown(17, {});
    for (StreamKind kind : {StreamKind::Memory, StreamKind::File}) {
        OpenStream s(kind, bytes);
        tfTaggedFile file;
        ASSERT_EQ(file.ReadIdentifier(s.stream.get()), tfResultOK);
        // ReadIdentifier takes just the first 26 bytes and leaves the stream on the next header,
        // where ReadAll goes on.
        EXPECT_EQ(file.GetRecordCount(), 1u);
        ASSERT_EQ(file.ReadAll(s.stream.get()), tfResultOK);
        ASSERT_EQ(file.GetRecordCount(), 4u);

        auto* e = file.GetFirstEntry();
        EXPECT_TRUE(dynamic_cast<TestIdentifierRecord*>(tfTaggedFile::GetRecord(e)));
        e = tfTaggedFile::GetNextEntry(e);
        auto* unknown = dynamic_cast<tfUnknownRecord*>(tfTaggedFile::GetRecord(e));
        ASSERT_TRUE(unknown);
        EXPECT_EQ(unknown->GetFileTag(), 99);
        EXPECT_EQ(unknown->GetPayload(), (Bytes{0xDE, 0xAD, 0xBE, 0xEF}));
        e = tfTaggedFile::GetNextEntry(e);
        auto* thumb = dynamic_cast<TestThumbnailRecord*>(tfTaggedFile::GetRecord(e));
        ASSERT_TRUE(thumb);
        EXPECT_EQ(thumb->image, (Bytes{0x89, 'P', 'N', 'G'}));
        e = tfTaggedFile::GetNextEntry(e);
        EXPECT_TRUE(tfTaggedFile::IsTag(e, tfTagUnknown));
        EXPECT_TRUE(static_cast<tfUnknownRecord*>(tfTaggedFile::GetRecord(e))->GetPayload().empty());
    }
}

// Damaged and unusual files: what ReadIdentifier, then ReadAll (when the
// identifier was read), give and how many records stay held. Each runs over
// memory and over a file, which must agree.
TEST_F(TfTaggedFileTest, DamagedFiles)
{
    Bytes badSignature = Identifier();
    badSignature.back() = 0xE6;
    const Bytes id = Identifier();

    struct Case {
        const char* name;
        Bytes bytes;
        int identifierResult;
        int readAllResult;   // -1: not reached
        // Records read before the damage stay held, so this is also the count after a failure.
        std::size_t records;
    };
    // A record whose data runs out at the end of the stream is dropped and ReadAll still succeeds.
    // A length below 10, a bad signature or a second identifier stops it with an error, and a bad
    // length does so even in the very last header. In "thumbnail size 4 GiB" the record's length
    // is a plain 14 and only the size inside the payload is wrong, so that case tests the payload
    // reader.
    const Case cases[] = {
        {"empty file", {}, tfResultReadFailed, -1, 0},
        {"half a header", {2, 0, 0, 0, 1}, tfResultReadFailed, -1, 0},
        {"identifier cut short", Bytes(id.begin(), id.begin() + 20), tfResultReadFailed, -1, 0},
        {"signature ends in E6", badSignature, tfResultReadFailed, -1, 0},
        {"identifier length 0", Header(2, 0, 1, 0) + kSignature, tfResultReadFailed, -1, 0},
        {"thumbnail first", Thumbnail(1, {1, 2}) + id, tfResultNotIdentifier, -1, 0},
        {"unknown kind first", Unknown(99, {1}) + id, tfResultNotIdentifier, -1, 0},
        {"identifier only", id, tfResultOK, tfResultOK, 1},
        {"second identifier", id + id, tfResultOK, tfResultSecondIdentifier, 1},
        {"second identifier after others", id + Unknown(99, {}) + id, tfResultOK, tfResultSecondIdentifier, 2},
        {"bad identifier in the middle", id + Unknown(99, {}) + badSignature, tfResultOK, tfResultReadFailed, 2},
        {"record of length 0", id + Header(99, 0, 1, 0) + Unknown(98, {}), tfResultOK, tfResultReadFailed, 1},
        {"record of length 9", id + Header(99, 0, 1, 9) + Bytes{0}, tfResultOK, tfResultReadFailed, 1},
        {"record of length 0 at the end", id + Header(99, 0, 1, 0), tfResultOK, tfResultReadFailed, 1},
        // Cut short by the end of the file: dropped, and the file still reads.
        {"length past the end", id + Unknown(99, {1}) + Header(99, 0, 1, 20) + Bytes{1, 2, 3}, tfResultOK,
         tfResultOK, 2},
        {"length 4 GiB", id + Header(99, 0, 1, 0xFFFFFFFF) + Bytes(64, 7), tfResultOK, tfResultOK, 1},
        {"thumbnail size 4 GiB", id + Header(6, 1, 1, 14) + Bytes{0xFF, 0xFF, 0xFF, 0xFF, 1}, tfResultOK,
         tfResultOK, 1},
        {"trailing partial header", id + Bytes{7, 0, 0, 0}, tfResultOK, tfResultOK, 1},
    };
    for (const Case& c : cases) {
        for (StreamKind kind : {StreamKind::Memory, StreamKind::File}) {
            SCOPED_TRACE(std::string(c.name) + (kind == StreamKind::Memory ? " (memory)" : " (file)"));
            OpenStream s(kind, c.bytes);
            tfTaggedFile file;
            EXPECT_EQ(file.ReadIdentifier(s.stream.get()), c.identifierResult);
            // ReadAll is left out where the identifier failed: the object would be empty and the
            // stream somewhere inside the damage.
            if (c.readAllResult >= 0) {
                EXPECT_EQ(file.ReadAll(s.stream.get()), c.readAllResult);
            }
            EXPECT_EQ(file.GetRecordCount(), c.records);
        }
    }
}

// ReadAll on its own: the identifier may come through it too, and a stream with
// no records at all is reported as empty.
TEST_F(TfTaggedFileTest, ReadAllWithoutReadIdentifier)
{
    tfTaggedFile empty;
    tfMemoryIO none;
    // No records at all is a result of its own, neither success nor a read error.
    EXPECT_EQ(empty.ReadAll(&none), tfResultNothingToWrite);

    tfTaggedFile file;
    // The identifier comes second in the stream and must still end up first in the list.
    tfMemoryIO s(Unknown(50, {1}) + Identifier());
    EXPECT_EQ(file.ReadAll(&s), tfResultOK);
    ASSERT_EQ(file.GetRecordCount(), 2u);
    EXPECT_TRUE(tfTaggedFile::IsTag(file.GetFirstEntry(), tfTagFileIdentifier));
}

// The list is torn down without recursion, however many records a file holds.
TEST_F(TfTaggedFileTest, ManyTinyRecords)
{
    Bytes bytes = Identifier();
    const Bytes tiny = Header(99, 0, 1, 10);
    // A teardown that called itself for each following record would need 300000 nested calls,
    // enough to exhaust a usual stack. The bytes themselves come to only about 3 MB.
    const std::size_t count = 300000;
    bytes.reserve(bytes.size() + count * tiny.size());
    for (std::size_t i = 0; i < count; ++i)
        bytes.insert(bytes.end(), tiny.begin(), tiny.end());
    auto file = std::make_unique<tfTaggedFile>();
    tfMemoryIO s(std::move(bytes));
    ASSERT_EQ(file->ReadIdentifier(&s), tfResultOK);
    ASSERT_EQ(file->ReadAll(&s), tfResultOK);
    EXPECT_EQ(file->GetRecordCount(), count + 1);
    // Destroys the list here, inside the test, since this is the step being tested.
    file.reset();
}

// ---------------------------------------------------------------------------
// Thumbnail search

TEST_F(TfTaggedFileTest, ThumbnailSearchTakesTheFirstWithSubKindOne)
{
    // The thumbnail of subKind 0 has to be passed over, and the last one must not replace the
    // first match.
    const Bytes bytes = Identifier() + Unknown(99, {1, 2, 3}) + Thumbnail(0, {0xAA}) + Thumbnail(1, {0xBB, 0xCC})
                      + Thumbnail(1, {0xDD});
    for (StreamKind kind : {StreamKind::Memory, StreamKind::File}) {
        OpenStream s(kind, bytes);
        std::uint8_t skip[5];
        // Five bytes leave the stream in the middle of a header, so a search that began here would
        // read nonsense.
        ASSERT_TRUE(s.stream->Read(skip, 5));   // the search starts from the beginning wherever the stream is
        auto record = tfFindThumbnailRecord(s.stream.get());
        auto* thumb = dynamic_cast<TestThumbnailRecord*>(record.get());
        ASSERT_TRUE(thumb);
        EXPECT_EQ(thumb->subKind, 1);
        EXPECT_EQ(thumb->image, (Bytes{0xBB, 0xCC}));
    }
}

TEST_F(TfTaggedFileTest, ThumbnailSearchStopsOnDamage)
{
    const Bytes id = Identifier();
    struct Case {
        const char* name;
        Bytes bytes;
    };
    // In the four length cases an intact thumbnail follows the damaged record. Finding nothing
    // therefore shows that the search gives up there and does not look for the next plausible
    // header. In the last case the size says 6 and only two image bytes follow, so the factory's
    // refusal ends the search.
    const Case cases[] = {
        {"no thumbnail", id + Unknown(99, {1}) + Thumbnail(0, {1})},
        {"empty", {}},
        // A record of length 0 would send the search back onto its own header.
        {"length 0 before it", id + Header(99, 0, 1, 0) + Thumbnail(1, {1})},
        {"length 5 before it", id + Header(99, 0, 1, 5) + Thumbnail(1, {1})},
        {"length past the end", id + Header(99, 0, 1, 1000) + Thumbnail(1, {1})},
        {"length 4 GiB", id + Header(99, 0, 1, 0xFFFFFFFF) + Thumbnail(1, {1})},
        {"thumbnail cut short", id + Header(6, 1, 1, 20) + Bytes{6, 0, 0, 0, 1, 2}},
    };
    for (const Case& c : cases) {
        for (StreamKind kind : {StreamKind::Memory, StreamKind::File}) {
            SCOPED_TRACE(std::string(c.name) + (kind == StreamKind::Memory ? " (memory)" : " (file)"));
            OpenStream s(kind, c.bytes);
            EXPECT_FALSE(tfFindThumbnailRecord(s.stream.get()));
        }
    }
    EXPECT_FALSE(tfFindThumbnailRecord(nullptr));
    // The very first record would match, but the search needs to seek to the beginning and gives
    // up when it cannot.
    NoSeekStream noSeek(Thumbnail(1, {1}));
    EXPECT_FALSE(tfFindThumbnailRecord(&noSeek));
}

}  // namespace

}  // namespace unity_tfTaggedFileTest
