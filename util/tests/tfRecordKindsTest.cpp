// The record kinds of component files, against bytes written by hand from the
// format's tables.
#include "tfKinectRecords.h"
#include "tfPrimitives.h"
#include "tfRecordFactory.h"
#include "tfRecordKinds.h"
#include "tfStreamIO.h"
#include "tfTaggedFile.h"
#include "tfUnknownRecord.h"
#include "tpByteWriter.h"

#include <gtest/gtest.h>

namespace unity_tfRecordKindsTest {

using tp::testing::Bytes;
using tp::testing::ByteWriter;

namespace {

// Checks the record kinds in both directions: what a record writes is compared with bytes put
// together by hand, written records are read back through the factory, and malformed payloads go
// both to a kind's own reader and to the factory. Header builds the 10-byte record header, Written
// captures a record's bytes and holds them against its reported size, and ReadOne with As turns
// bytes back into a typed record. The factory answers a refusal with null and no reason, which is
// why the refusal test also calls ReadPayload directly.
ByteWriter Header(std::uint16_t tag, std::uint32_t length, std::uint16_t subKind = 0, std::uint16_t version = 1)
{
    ByteWriter w;
    // The fields go out in file order, which is not the parameter order: Header(6, 17, 1) is tag
    // 6, length 17, subKind 1. The length counts these 10 bytes too and is not checked against
    // what is appended, which the refusal cases rely on.
    w.u16(tag).u16(subKind).u16(version).u32(length);
    return w;
}

const Bytes kSignature = {0x7D, 0x82, 0xAE, 0xA4, 0x91, 0x69, 0xF7, 0x43,
                          0xA3, 0x75, 0x09, 0xDD, 0xF9, 0x13, 0x59, 0xE7};

std::unique_ptr<tfTaggedRecord> ReadOne(const Bytes& bytes)
{
    // The stream ends with this call, so the record returned has to hold its payload itself.
    tfMemoryIO in(bytes);
    return tfReadRecord(&in);
}

Bytes Written(tfTaggedRecord& record)
{
    tfMemoryIO out;
    // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function
    // returning void.
    EXPECT_EQ(record.Write(&out), tfResultOK);
    EXPECT_EQ(out.Bytes().size(), record.CalculateRecordSize());
    return out.Bytes();
}

template <class Kind>
Kind* As(const std::unique_ptr<tfTaggedRecord>& record)
{
    // Null both for a record of another kind and for no record at all. The unique_ptr keeps
    // ownership, so the result must not outlive it.
    return dynamic_cast<Kind*>(record.get());
}

}  // namespace

TEST(tfRecordKinds, SmallKindsMatchTheirGoldenBytes)
{
    tfFileIdentifierRecord identifier(0);
    EXPECT_EQ(Written(identifier), Header(2, 26).raw(kSignature.data(), 16).b);

    tfVersionInfoRecord version(3, 7, 12);
    // The first constructor argument lands in the header's subKind field, the other two are 16-bit
    // payload words: 10 + 2 + 2 = 14.
    EXPECT_EQ(Written(version), Header(4, 14, 3).u16(7).u16(12).b);

    tfUnitsRecord units(0, 1);
    EXPECT_EQ(Written(units), Header(16, 14).u32(1).b);

    tfTimeRecord time;
    time.seconds = -2;
    EXPECT_EQ(Written(time), Header(3, 18).i64(-2).b);

    tfThumbnailRecord thumbnail(1, Bytes{9, 8, 7});
    // The image is preceded by its 32-bit size, so the length is 10 + 4 + 3 = 17.
    EXPECT_EQ(Written(thumbnail), Header(6, 17, 1).u32(3).u8(9).u8(8).u8(7).b);

    // Three characters: count 3, length 19.
    tfCategoryRecord category(0, "abc");
    EXPECT_EQ(category.GetCount(), 3);
    EXPECT_EQ(category.length, 19u);
    EXPECT_EQ(Written(category), Header(7, 19).u8(1).u16(3).u16('a').u16('b').u16('c').b);
    tfAppNameRecord name(0, "Caf\xC3\xA9 \xF0\x9F\x98\x80");  // the emoji takes two UTF-16 units
    // "Café" and the blank give 5 units, the emoji 2 more.
    EXPECT_EQ(name.GetCount(), 7);
}

TEST(tfRecordKinds, EveryKindReadsBackThroughItsFactory)
{
    tfTimeRecord now(0);
    // The record takes the current time, so only a lower bound can be checked.
    EXPECT_GT(now.seconds, 1600000000);
    tfAppNameRecord name(2, "Tapercut \xE2\x82\xAC");
    auto read = ReadOne(Written(name));
    ASSERT_NE(As<tfAppNameRecord>(read), nullptr);
    EXPECT_EQ(As<tfAppNameRecord>(read)->GetText(), "Tapercut \xE2\x82\xAC");
    EXPECT_EQ(read->subKind, 2);

    read = ReadOne(Written(now));
    ASSERT_NE(As<tfTimeRecord>(read), nullptr);
    EXPECT_EQ(As<tfTimeRecord>(read)->seconds, now.seconds);

    for (std::uint32_t value : {0u, 1u, 2u}) {
        tfUnitsRecord units(0, value);
        read = ReadOne(Written(units));
        ASSERT_NE(As<tfUnitsRecord>(read), nullptr);
        EXPECT_EQ(As<tfUnitsRecord>(read)->IsMillimetres(), value == 1);
    }

    auto depth = std::make_unique<KinectDepthData>();
    depth->width = 3;
    depth->height = 2;
    depth->extra = 77;
    depth->samples = {1, 2, 3, 400, 500, 65535};
    tfKinectDepthDataRecord depthRecord(std::move(depth));
    // 10 bytes of header and four 16-bit words make 18; the 3 x 2 samples of two bytes make 12.
    EXPECT_EQ(depthRecord.length, 18u + 12u);
    read = ReadOne(Written(depthRecord));
    ASSERT_NE(As<tfKinectDepthDataRecord>(read), nullptr);
    EXPECT_EQ(As<tfKinectDepthDataRecord>(read)->GetData()->samples, (std::vector<std::uint16_t>{1, 2, 3, 400, 500, 65535}));
    EXPECT_EQ(As<tfKinectDepthDataRecord>(read)->GetData()->extra, 77);

    auto image = std::make_unique<KinectImageData>();
    image->width = 1;
    image->height = 2;
    image->pixels = {1, 2, 3, 4, 5, 6};
    tfKinectImageDataRecord imageRecord(std::move(image));
    // Three words come before the pixels, and each pixel takes three bytes: 10 + 6 + 1 * 2 * 3 =
    // 22.
    EXPECT_EQ(Written(imageRecord), Header(15, 22).u16(1).u16(1).u16(2).u8(1).u8(2).u8(3).u8(4).u8(5).u8(6).b);
    // The temporary record lives until the end of this statement, so its pointer may be compared
    // here but not kept.
    EXPECT_NE(As<tfKinectImageDataRecord>(ReadOne(Written(imageRecord))), nullptr);

    tfKinectDepthDataRecord empty;
    tfMemoryIO out;
    // Without data there is nothing to write, and the size falls back to the bare header.
    EXPECT_EQ(empty.Write(&out), tfResultNothingToWrite);
    EXPECT_EQ(empty.CalculateRecordSize(), 10u);
}

TEST(tfRecordKinds, PayloadReadersRefuseWhatTheFormatForbids)
{
    struct Case {
        const char* what;
        Bytes bytes;
        int code;  // of the kind's payload reader
    };
    Bytes badSignature = kSignature;
    badSignature.back() = 0xE6;
    // In "text beyond its record" the second character is present in the stream, but length 15
    // leaves only 5 payload bytes: encoding, count and one character. The reader must therefore
    // stop at the record's length, not at the end of the stream.
    const Case cases[] = {
        {"identifier ending E6", Header(2, 26).raw(badSignature.data(), 16).b, tfResultNotIdentifier},
        {"text encoding 2", Header(5, 15).u8(2).u16(1).u16('x').b, tfResultVersionTooNew},
        {"text cut short", Header(7, 17).u8(1).u16(2).u16('x').b, tfResultReadFailed},
        {"text beyond its record", Header(7, 15).u8(1).u16(2).u16('x').u16('y').b, tfResultReadFailed},
        {"thumbnail beyond its record", Header(6, 20).u32(0x7FFFFFFF).u32(0).u16(0).b, tfResultReadFailed},
        {"depth width 0", Header(14, 18).u16(1).u16(0).u16(0).u16(5).b, tfResultReadFailed},
        {"depth version 2", Header(14, 20).u16(2).u16(0).u16(1).u16(1).u16(9).b, tfResultVersionTooNew},
        {"depth size header cut", Header(14, 14).u16(1).u16(0).b, tfResultWriteFailed},
        {"depth beyond its record", Header(14, 20).u16(1).u16(0).u16(0xFFFF).u16(0xFFFF).u16(9).b, tfResultOutOfMemory},
        {"image beyond its record", Header(15, 20).u16(1).u16(100).u16(100).u32(0).b, tfResultReadFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tfMemoryIO in(c.bytes);
        tfTaggedRecord header(0);
        ASSERT_EQ(header.ReadHeader(&in), tfResultOK);
        // Stays at -1 if a case is added whose tag the switch does not handle.
        int code = -1;
        // ReadPayload starts where ReadHeader left the stream, and CopyHeader must come first
        // because the payload is checked against the record's length.
        switch (header.tag) {
        case 2: { tfFileIdentifierRecord r; r.CopyHeader(header); code = r.ReadPayload(&in); break; }
        case 5: { tfAppNameRecord r; r.CopyHeader(header); code = r.ReadPayload(&in); break; }
        case 7: { tfCategoryRecord r; r.CopyHeader(header); code = r.ReadPayload(&in); break; }
        case 6: { tfThumbnailRecord r; r.CopyHeader(header); code = r.ReadPayload(&in); break; }
        case 14: { tfKinectDepthDataRecord r; r.CopyHeader(header); code = r.ReadPayload(&in); break; }
        case 15: { tfKinectImageDataRecord r; r.CopyHeader(header); code = r.ReadPayload(&in); break; }
        }
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(ReadOne(c.bytes), nullptr);  // the factory refuses the record
    }
    // Empty payloads that are allowed.
    auto text = ReadOne(Header(7, 13).u8(1).u16(0).b);
    ASSERT_NE(As<tfCategoryRecord>(text), nullptr);
    EXPECT_EQ(As<tfCategoryRecord>(text)->GetText(), "");
    auto thumbnail = ReadOne(Header(6, 14, 1).u32(0).b);
    ASSERT_NE(As<tfThumbnailRecord>(thumbnail), nullptr);
    EXPECT_TRUE(As<tfThumbnailRecord>(thumbnail)->data.empty());

    tfMemoryIO file(Header(2, 26).raw(badSignature.data(), 16).b);
    tfTaggedFile records;
    // The payload reader's tfResultNotIdentifier does not get this far: the factory returns null,
    // and that is reported as a failed read.
    EXPECT_EQ(records.ReadIdentifier(&file), tfResultReadFailed);
}

TEST(tfRecordKinds, UnknownAndNotYetBuiltKindsWriteBackUnchanged)
{
    // An unusual subKind and version show that these header fields survive as well as the six
    // payload bytes.
    const Bytes unknown = Header(99, 16, 5, 3).u8(1).u8(2).u8(3).u8(4).u8(5).u8(6).b;
    auto read = ReadOne(unknown);
    ASSERT_NE(As<tfUnknownRecord>(read), nullptr);
    EXPECT_EQ(read->CalculateRecordSize(), 16u);
    EXPECT_EQ(Written(*read), unknown);
    // Tags 9 to 12 are read as unknown records here. Giving one of them a class of its own means
    // taking it out of this range.
    for (std::uint16_t tag = 9; tag <= 12; ++tag) {
        const Bytes record = Header(tag, 13, 0, 1).u8(0xAB).u8(0xCD).u8(0xEF).b;
        auto instance = ReadOne(record);
        ASSERT_NE(As<tfUnknownRecord>(instance), nullptr) << tag;
        EXPECT_EQ(Written(*instance), record);
    }
}

}  // namespace unity_tfRecordKindsTest
