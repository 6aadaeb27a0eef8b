// The contour's tagged-record form, the payload of the contour records of
// component and clipart files: a fixed 48-byte head, then per span a type byte,
// the kind, both end points and the bulge or the two control points.
#include <cstring>

#include "tfPrimitives.h"
#include "tfResult.h"
#include "vdArcSpan.h"
#include "vdBezierSpan.h"
#include "vdContour.h"

namespace {

enum : std::uint8_t { kLineLike = 0, kArc = 1, kBezier = 2 };

std::uint8_t RecordType(const vdSpan& s) {
    if (s.IsArcType()) return kArc;
    if (s.IsBezierType()) return kBezier;
    return kLineLike;
}

bool WritePoint(tfStreamIO* w, const gePoint3& p) { return tfWritePoint3(w, {p.x, p.y, p.z}); }

bool ReadPoint(tfStreamIO* r, gePoint3& p) {
    std::array<double, 3> v;
    if (!tfReadPoint3(r, v)) return false;
    p = gePoint3{v[0], v[1], v[2]};
    return true;
}

bool WritePoint2(tfStreamIO* w, const gePoint2& p) { return tfWriteDouble(w, p.x) && tfWriteDouble(w, p.y); }
bool ReadPoint2(tfStreamIO* r, gePoint2& p) { return tfReadDouble(r, p.x) && tfReadDouble(r, p.y); }

}  // namespace

std::uint32_t vdContour::GetRecordSize() const {
    std::uint32_t size = 48;
    for (Position pos = GetHeadPosition(); pos;) {
        switch (RecordType(*GetNext(pos))) {
            case kArc: size += 59; break;
            case kBezier: size += 83; break;
            default: size += 51; break;
        }
    }
    return size;
}

int vdContour::WriteRecord(tfStreamIO* writer) const {
    if (!writer) return tfResultNoStream;
    const bool ok = tfWriteWord(writer, 1) && tfWriteDword(writer, static_cast<std::uint32_t>(id_)) &&
                    tfWriteDouble(writer, tolerance_) && tfWriteByte(writer, areaValid_ ? 1 : 0) &&
                    tfWriteDouble(writer, area_) && tfWriteByte(writer, forceOpen_ ? 1 : 0) &&
                    tfWriteGuid(writer, uuid_) && tfWriteDword(writer, static_cast<std::uint32_t>(index_)) &&
                    tfWriteDword(writer, static_cast<std::uint32_t>(Count()));
    if (!ok) return tfResultWriteFailed;
    for (Position pos = GetHeadPosition(); pos;)
        if (const int r = WriteSpanRecord(GetNext(pos), writer); r != tfResultOK) return r;
    return tfResultOK;
}

int vdContour::WriteSpanRecord(const vdSpan* span, tfStreamIO* writer) {
    if (!span || !writer) return tfResultNothingToWrite;
    const std::uint8_t type = RecordType(*span);
    // The kind is the low byte of the attribute, sign-extended as the 16-bit field is signed.
    const auto kind = static_cast<std::int16_t>(static_cast<std::int8_t>(span->Type()));
    bool ok = tfWriteByte(writer, type) && tfWriteWord(writer, static_cast<std::uint16_t>(kind)) &&
              WritePoint(writer, span->StartPoint3D()) && WritePoint(writer, span->EndPoint3D());
    if (ok && type == kArc) ok = tfWriteDouble(writer, static_cast<const vdArcSpan*>(span)->Bulge());
    if (ok && type == kBezier)
        ok = WritePoint2(writer, span->GetControlPointPosition(0)) &&
             WritePoint2(writer, span->GetControlPointPosition(1));
    return ok ? tfResultOK : tfResultWriteFailed;
}

int vdContour::ReadSpanRecord(tfStreamIO* reader, std::unique_ptr<vdSpan>* out) {
    if (!reader) return tfResultNoStream;
    if (!out) return tfResultNothingToWrite;
    std::uint8_t type;
    std::uint16_t kindWord;
    gePoint3 start, end;
    if (!tfReadByte(reader, type) || type > kBezier || !tfReadWord(reader, kindWord) ||
        !ReadPoint(reader, start) || !ReadPoint(reader, end))
        return tfResultReadFailed;
    const auto kind = static_cast<vdSpanType>(static_cast<std::int16_t>(kindWord));
    // The kind says which class a span's users take it for and how it is written
    // back (an arc kind as a vdArcSpan with its bulge): a kind that belongs to
    // another type byte is damage, never a span to build.
    if (RecordType(vdSpan(start, end, kind)) != type) return tfResultReadFailed;
    switch (type) {
        case kArc: {
            double bulge;
            if (!tfReadDouble(reader, bulge)) return tfResultReadFailed;
            *out = std::make_unique<vdArcSpan>(start, end, bulge, kind);
            break;
        }
        case kBezier: {
            gePoint2 c1, c2;
            if (!ReadPoint2(reader, c1) || !ReadPoint2(reader, c2)) return tfResultReadFailed;
            *out = std::make_unique<vdBezierSpan>(start, end, c1, c2);
            break;
        }
        default:
            *out = std::make_unique<vdLineSpan>(start, end, kind);
            break;
    }
    return *out ? tfResultOK : tfResultOutOfMemory;
}

int vdContour::ReadRecord(tfStreamIO* reader) {
    if (!reader) return tfResultNoStream;
    if (!IsEmpty()) return tfResultAlreadyLoaded;
    std::uint16_t version;
    std::uint32_t id, index, count;
    std::uint8_t areaValid, forceOpen;
    utUuid uuid;
    double tolerance, area;
    if (!tfReadWord(reader, version)) return tfResultReadFailed;
    if (version > 1) return tfResultVersionTooNew;
    if (!tfReadDword(reader, id) || !tfReadDouble(reader, tolerance) || !tfReadByte(reader, areaValid) ||
        !tfReadDouble(reader, area) || !tfReadByte(reader, forceOpen) || !tfReadGuid(reader, uuid) ||
        !tfReadDword(reader, index))
        return tfResultReadFailed;
    if (!tfReadDword(reader, count)) return tfResultWriteFailed;
    id_ = static_cast<std::int32_t>(id);
    tolerance_ = tolerance;
    areaValid_ = areaValid != 0;
    area_ = area;
    forceOpen_ = forceOpen != 0;
    uuid_ = uuid;
    index_ = static_cast<std::int32_t>(index);
    // Spans are read one at a time: a count larger than the file runs out of
    // data at the first missing span, without anything allocated for it.
    for (std::uint32_t i = 0; i < count; ++i) {
        std::unique_ptr<vdSpan> span;
        if (const int r = ReadSpanRecord(reader, &span); r != tfResultOK) return r;
        if (!AppendSpan(span)) return tfResultOutOfMemory;
    }
    return tfResultOK;
}
