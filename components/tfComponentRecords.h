#pragma once
// The component records of component and clipart files: placed instances of a
// master (tag 9), groups of instances (tag 10), instances bent into an envelope
// (tag 11) and master models with their relief (tag 12). They live here rather
// than beside the other record kinds in util because they carry the component
// property block; their factories register when this library loads.
//
//     auto read = tfReadRecord(&stream);                        // through the factories
//     auto& master = static_cast<tfMasterModelRecord&>(*read);
//     std::unique_ptr<cmModelNode> node = master.CreateModelNode();
//
// Payloads, after the 10-byte header (all little-endian):
//     9   property block (cmObjectNodeProperties' tagged form), master id (16)
//     10  property block, u32 count c, c member ids (16 each)
//     11  property block, master id, f64 cell size, 3 x 3 matrix (72), four i32
//         corner indices, then a whole contour record (tag 13, header included)
//     12  a whole tag-9 record, then a whole tag-8 record (the inner tags are
//         kept as read and never checked)
//
// Reading (`ReadPayload`, header already copied in) returns a tfResult code: the
// property block's, the contour's or the mesh model's own code where they fail,
// else 10 when a read fails. A damaged file is refused with 10 before it can cost
// anything: a member count or an inner record that does not fit in the record's
// length, and (tag 11) a cell size or matrix that is not finite.
// Writing sets `length` and writes the header, then the payload: 3 without a
// stream, 9 when a write fails, 5 when an embedded record lacks its contour or
// model. Threads: one record, one thread.
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "cmObjectNodeProperties.h"
#include "tfContourRecord.h"
#include "tfMeshModelRecord.h"

class cmModelNode;
class vdEnvelopeDistorter;

// Tag 9: an instance of the master whose node has `masterId`. Length
// 10 + block + 16.
class tfModelInstanceInfoRecord : public tfTaggedRecord, public cmObjectNodeProperties {
public:
    tfModelInstanceInfoRecord();
    int ReadPayload(tfStreamIO* stream);
    int Write(tfStreamIO* stream) override;
    std::uint32_t CalculateRecordSize() override;

    utUuid masterId;
};

// Tag 10: a group of the instances read before it, by id. Length
// 10 + block + 4 + 16 per member.
class tfGroupInstanceInfoRecord : public tfTaggedRecord, public cmObjectNodeProperties {
public:
    tfGroupInstanceInfoRecord();
    int ReadPayload(tfStreamIO* stream);
    int Write(tfStreamIO* stream) override;
    std::uint32_t CalculateRecordSize() override;

    std::vector<utUuid> memberIds;
};

// Tag 11: an instance of a master mapped into an envelope. Length
// 10 + block + 16 + 8 + 72 + 16 + the contour record's length.
class tfDistortedInstanceInfoRecord : public tfTaggedRecord, public cmObjectNodeProperties {
public:
    // The resolution the distorter samples the envelope's edges with.
    static constexpr int kEnvelopeResolution = 100;

    // No envelope: such a record cannot be written (5) and makes no distorter.
    tfDistortedInstanceInfoRecord();
    explicit tfDistortedInstanceInfoRecord(std::unique_ptr<vdContour> envelope);
    ~tfDistortedInstanceInfoRecord() override;

    int ReadPayload(tfStreamIO* stream);
    int Write(tfStreamIO* stream) override;
    std::uint32_t CalculateRecordSize() override;

    // A distorter over a copy of the envelope with the record's corners and
    // kEnvelopeResolution; null when the contour record holds no contour. The
    // distorter is returned even when the corners give no four edges (it then has
    // no envelope): whoever sets up the instance decides what that means.
    std::unique_ptr<vdEnvelopeDistorter> CreateEnvelopeDistorter() const;

    utUuid masterId;
    double cellSize = 0.0;
    geMatrix3 matrix = IdentityMatrix2D();   // the master's cells into the unit square
    std::array<std::int32_t, 4> corners{0, 1, 2, 3};
    tfContourRecord contourRecord;
};

// Tag 12: a master model, its properties in an instance record and its relief in
// a mesh-model record. Length 10 + the two inner records' lengths.
class tfMasterModelRecord : public tfTaggedRecord {
public:
    // No relief: such a record cannot be written (5) and makes no node.
    tfMasterModelRecord();
    // Borrows the relief, which must outlive the record.
    explicit tfMasterModelRecord(cmMeshModel& relief);
    ~tfMasterModelRecord() override;

    int ReadPayload(tfStreamIO* stream);
    int Write(tfStreamIO* stream) override;
    // 10 + both inner lengths; the mesh record's is 0 without a relief (or when its
    // write data cannot be made).
    std::uint32_t CalculateRecordSize() override;

    // A model node that owns the relief taken out of the mesh record, named as the
    // instance record, with every property of the instance record copied in.
    // Null when the record holds no relief of its own (none read, or taken
    // already) or the node cannot be made.
    std::unique_ptr<cmModelNode> CreateModelNode();

    tfModelInstanceInfoRecord instanceRecord;
    tfMeshModelRecord meshRecord;
};
