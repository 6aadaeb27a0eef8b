#pragma once
// The small record kinds of component and clipart files: file identifier, time,
// version info, application name, thumbnail, category and units.
//
// Every kind registers its factory under its tag when this library loads, so
// tfReadRecord (tfRecordFactory.h) hands back these classes. The contour record
// (tag 13) lives in geometry, the mesh-model record (tag 8) and the component
// records (tags 9 to 12: instances and master models, tfComponentRecords.h) in
// components, the depth-camera records (14, 15) in tfKinectRecords.h. A program
// that does not link components reads tags 8 to 12 as tfUnknownRecord, which
// writes them back unchanged.
//
//     tfMemoryIO out;
//     tfCategoryRecord category(0, "Borders");
//     category.Write(&out);                       // 10-byte header + 01, n, UTF-16
//
// Payloads are little-endian. Each kind's `Write` sets `length` to
// CalculateRecordSize() and writes the header, then the payload: 3 without a
// stream, 9 when a write fails. `ReadPayload` (the header already copied in)
// returns a tfResult code; a non-zero code makes the factory refuse the record.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tfTaggedRecord.h"

// Tags of the kinds, besides those tfTaggedRecord.h names.
enum : std::uint16_t {
    tfTagTime = 3,
    tfTagVersionInfo = 4,
    tfTagAppName = 5,
    tfTagCategory = 7,
    tfTagMeshModel = 8,
    tfTagModelInstanceInfo = 9,
    tfTagGroupInstanceInfo = 10,
    tfTagDistortedInstanceInfo = 11,
    tfTagMasterModel = 12,
    tfTagContour = 13,
    tfTagKinectDepthData = 14,
    tfTagKinectImageData = 15,
    tfTagUnits = 16,
};

// Sets the record's length to its CalculateRecordSize() and writes its header.
int tfWriteRecordHeader(tfTaggedRecord& record, tfStreamIO* stream);

// Tag 2: the 16-byte signature that opens every file. Length 26.
class tfFileIdentifierRecord : public tfTaggedRecord {
public:
    static const std::array<std::uint8_t, 16> kSignature;

    tfFileIdentifierRecord() : tfFileIdentifierRecord(0) {}
    explicit tfFileIdentifierRecord(std::uint16_t subKind);
    // 10 when the bytes cannot be read, 7 when they are not the signature.
    int ReadPayload(tfStreamIO* stream);
    int Write(tfStreamIO* stream) override;
    std::uint32_t CalculateRecordSize() override { return tfRecordHeaderSize + 16; }

    std::array<std::uint8_t, 16> signature;
};

// Tag 3: seconds since 1970-01-01 00:00 UTC, signed 64-bit. Length 18.
class tfTimeRecord : public tfTaggedRecord {
public:
    tfTimeRecord() : tfTaggedRecord(tfTagTime) { length = CalculateRecordSize(); }
    // Takes the current time.
    explicit tfTimeRecord(std::uint16_t subKind);
    int ReadPayload(tfStreamIO* stream);
    int Write(tfStreamIO* stream) override;
    std::uint32_t CalculateRecordSize() override { return tfRecordHeaderSize + 8; }

    std::int64_t seconds = 0;
};

// Tag 4: two version numbers. Length 14.
class tfVersionInfoRecord : public tfTaggedRecord {
public:
    tfVersionInfoRecord() : tfVersionInfoRecord(0, 0, 0) {}
    tfVersionInfoRecord(std::uint16_t subKind, std::uint16_t first, std::uint16_t second);
    int ReadPayload(tfStreamIO* stream);
    int Write(tfStreamIO* stream) override;
    std::uint32_t CalculateRecordSize() override { return tfRecordHeaderSize + 4; }

    std::uint16_t firstVersion = 0;
    std::uint16_t secondVersion = 0;
};

// The text kinds (tags 5 and 7): a byte 1 (UTF-16), a u16 count n, then n UTF-16
// units. Length 13 + 2n. A text longer than 65535 units keeps its first 65535.
class tfTextRecord : public tfTaggedRecord {
public:
    // 4 when the encoding byte is not 1, 10 when a read fails or the count runs
    // past the record, 2 without memory. A count of 0 reads as an empty text.
    int ReadPayload(tfStreamIO* stream);
    int Write(tfStreamIO* stream) override;
    std::uint32_t CalculateRecordSize() override { return tfRecordHeaderSize + 3 + 2 * std::uint32_t{count}; }

    std::string GetText() const;  // UTF-8
    std::uint16_t GetCount() const { return count; }

protected:
    tfTextRecord(std::uint16_t tag, std::uint16_t subKind, const std::string& text);

    std::uint8_t encoding = 1;
    std::uint16_t count = 0;
    std::u16string units;  // count units; the string keeps the terminating zero
};

class tfAppNameRecord : public tfTextRecord {
public:
    tfAppNameRecord() : tfAppNameRecord(0, std::string()) {}
    tfAppNameRecord(std::uint16_t subKind, const std::string& text) : tfTextRecord(tfTagAppName, subKind, text) {}
};

class tfCategoryRecord : public tfTextRecord {
public:
    tfCategoryRecord() : tfCategoryRecord(0, std::string()) {}
    tfCategoryRecord(std::uint16_t subKind, const std::string& text) : tfTextRecord(tfTagCategory, subKind, text) {}
};

// Tag 6: an encoded image (subKind 1 marks the one file managers show). Length
// 14 + size.
class tfThumbnailRecord : public tfTaggedRecord {
public:
    tfThumbnailRecord() : tfTaggedRecord(tfTagThumbnail) { length = CalculateRecordSize(); }
    tfThumbnailRecord(std::uint16_t subKind, std::vector<std::uint8_t> image);
    // A size of 0 reads as no data. A size beyond the record's own length is
    // refused with 10 before anything is allocated.
    int ReadPayload(tfStreamIO* stream);
    int Write(tfStreamIO* stream) override;
    std::uint32_t CalculateRecordSize() override {
        return tfRecordHeaderSize + 4 + static_cast<std::uint32_t>(data.size());
    }

    std::vector<std::uint8_t> data;
};

// Tag 16: the units of the file's dimensions; 1 means millimetres. Length 14.
class tfUnitsRecord : public tfTaggedRecord {
public:
    tfUnitsRecord() : tfUnitsRecord(0, 0) {}
    tfUnitsRecord(std::uint16_t subKind, std::uint32_t units_);
    int ReadPayload(tfStreamIO* stream);
    int Write(tfStreamIO* stream) override;
    std::uint32_t CalculateRecordSize() override { return tfRecordHeaderSize + 4; }
    bool IsMillimetres() const { return units == 1; }

    std::uint32_t units = 0;
};
