#pragma once
// The two depth-camera record kinds of component files: a depth image (tag 14)
// and a colour image (tag 15). Files keep them; nothing else in the program uses
// them.
//
// Each record owns its data once it has read it or was made with it. A record
// without data writes nothing but fails with 5 and counts as its 10-byte header.
// The sample count (w x h, each up to 65535) comes from the file: it is checked
// against the record's length before anything is allocated, and a byte count
// that does not fit in a signed 32-bit integer is refused with 2.
#include <cstdint>
#include <memory>
#include <vector>

#include "tfRecordKinds.h"

struct KinectDepthData {
    std::vector<std::uint16_t> samples;  // width x height, row after row
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint16_t extra = 0;
};

struct KinectImageData {
    std::vector<std::uint8_t> pixels;  // width x height x 3 bytes
    std::uint16_t width = 0;
    std::uint16_t height = 0;
};

// u16 payload version 1, u16 extra, u16 width, u16 height, the samples. Length
// 18 + 2wh.
class tfKinectDepthDataRecord : public tfTaggedRecord {
public:
    tfKinectDepthDataRecord() : tfTaggedRecord(tfTagKinectDepthData) {}
    explicit tfKinectDepthDataRecord(std::unique_ptr<KinectDepthData> data);
    // 6 when data is held, 9 when a size word cannot be read, 4 for a payload
    // version above 1, 2 without memory, 10 when the samples cannot be read (also
    // for none at all, or more than the record holds).
    int ReadPayload(tfStreamIO* stream);
    int Write(tfStreamIO* stream) override;
    std::uint32_t CalculateRecordSize() override;
    const KinectDepthData* GetData() const { return data_.get(); }

private:
    std::unique_ptr<KinectDepthData> data_;
};

// u16 payload version 1, u16 width, u16 height, three bytes a pixel. Length
// 16 + 3wh.
class tfKinectImageDataRecord : public tfTaggedRecord {
public:
    tfKinectImageDataRecord() : tfTaggedRecord(tfTagKinectImageData) {}
    explicit tfKinectImageDataRecord(std::unique_ptr<KinectImageData> data);
    // As the depth record, without `extra`.
    int ReadPayload(tfStreamIO* stream);
    int Write(tfStreamIO* stream) override;
    std::uint32_t CalculateRecordSize() override;
    const KinectImageData* GetData() const { return data_.get(); }

private:
    std::unique_ptr<KinectImageData> data_;
};
