#pragma once
// Bends vectors laid out in the unit square into the shape of a closed envelope.
//
// The envelope's outline is divided at four corner spans c0 < c1 < c2 < c3 into
// four edge curves: bottom (c0 .. c1 - 1, v = 0), right (c1 .. c2 - 1, u = 1),
// top (c2 .. c3 - 1 run backwards, v = 1) and left (c3 to the last span, run
// backwards, u = 0; on a closed envelope whose first corner is not span 0 it
// carries on round the start up to c0 - 1, so the four edges always meet at the
// corners). A point (u, v) maps through the bilinearly blended Coons patch of
// those curves:
//   P = (1 - v) A(u) + v C(u) + (1 - u) D(v) + u B(v)
//       - [(1 - u)(1 - v) K0 + u (1 - v) K1 + u v K2 + (1 - u) v K3]
// with A..D the bottom, right, top and left edges and K0..K3 the corner points
// (the start points of the corner spans). Straight edges give the bilinear map of
// the four corners, so a rectangle or parallelogram maps affinely.
//
// Each edge is sampled by arc length (vdEdgeSampler) with `resolution` intervals,
// which is what makes equal steps in u or v equal steps along the edge.
//
// A usable distorter has an envelope, increasing corner indices within its span
// count and all four edges built; every setting operation that cannot reach that
// state leaves the distorter without an envelope and answers false.
#include <cstdint>
#include <memory>

#include "arObject.h"
#include "geBox.h"
#include "gePoint.h"
#include "vdMapper.h"

class geMatrix3;
class vdContour;
class vdEdgeSampler;

class vdEnvelopeDistorter : public arObject, public vdMapper {
    AR_DECLARE_SERIAL(vdEnvelopeDistorter)
public:
    static constexpr int kMaxResolution = 100;
    // Below this an envelope edge (or a box) has no extent to map onto.
    static constexpr double kMinExtent = 1e-8;
    // Two distorters closer than this everywhere map alike.
    static constexpr double kSameTolerance = 1e-9;

    // No envelope, corners 0, 1, 2, 3, resolution 100.
    vdEnvelopeDistorter();
    // SetEnvelope with these corners; resolution as SetResolution takes it.
    vdEnvelopeDistorter(const vdContour* envelope, int c0, int c1, int c2, int c3, int resolution);
    // The box as the envelope, from (minX, minY) anticlockwise round, corners
    // 0, 1, 2, 3; no envelope for an invalid box or one whose width and height
    // are both below kMinExtent. A flat box keeps its four sides (two of no
    // length) and maps everything onto its line.
    vdEnvelopeDistorter(const geBox2& box, int resolution);
    vdEnvelopeDistorter(const vdEnvelopeDistorter&) = delete;
    vdEnvelopeDistorter& operator=(const vdEnvelopeDistorter&) = delete;
    ~vdEnvelopeDistorter() override;

    // ---- the envelope ------------------------------------------------------------------
    // Replaces the envelope by a copy of `envelope` with these corners, reads the
    // corner points and builds the edges. False (and no envelope) for a null
    // contour, a copy that fails, or corners that do not give four edges.
    bool SetEnvelope(const vdContour* envelope, int c0, int c1, int c2, int c3);
    // SetEnvelope from the other's envelope and corners (not its resolution).
    bool CopyEnvelopeFrom(const vdEnvelopeDistorter& other);
    // The envelope (still owned here, null when unset) and its corner indices.
    const vdContour* GetEnvelope(int& c0, int& c1, int& c2, int& c3) const;
    bool HasEnvelope() const { return envelope_ != nullptr; }
    // The 2-D box of the envelope; invalid without one.
    geBox2 EnvelopeBoundingBox() const;
    int Resolution() const { return resolution_; }
    // The start point of corner span k (0..3); DBL_MAX until read.
    const gePoint2& CornerPoint(int k) const { return cornerPoints_[k]; }
    // Edge k (0 bottom, 1 right, 2 top, 3 left), null until built.
    const vdEdgeSampler* Edge(int k) const { return edges_[k].get(); }

    // Transforms the envelope, then reads the corner points and rebuilds the
    // edges. False (and no envelope) when any of that fails; false without an
    // envelope.
    virtual bool Transform(const geMatrix3& m);

    // A new distorter with a copy of the envelope, the same corners and
    // resolution; null when there is no envelope or the copy gets none.
    std::unique_ptr<vdEnvelopeDistorter> Clone() const;

    // Whether a distortion made with `other` must be computed again for this one:
    // true for a null other, when either has no envelope or edges, the envelopes'
    // span counts or any corner index differ, a corner point moved by more than
    // kSameTolerance, or any pair of edges is not equal within it.
    bool IsDifferentFrom(const vdEnvelopeDistorter* other) const;

    // ---- mapping -----------------------------------------------------------------------------
    // The Coons patch at (u, v). Values outside [0, 1] take part in the blend as
    // they are; the edges clamp them. The invalid point without an envelope.
    gePoint2& MapXY(gePoint2& out, double u, double v) const override;
    // MapXY(in.x, in.y), keeping in.z.
    gePoint3& MapPoint(gePoint3& out, const gePoint3& in) const override;
    bool IsObjectMapper() const override { return true; }
    arObject* GetMapperObject() override { return this; }

    // ---- archive -----------------------------------------------------------------------------
    // Version 1: version, the envelope as an object (null when unset), the four
    // corner indices, the resolution (all 32-bit). Reading refuses a newer version
    // with "vdEnvelopeDistorter::Serialize - wrong version", takes a resolution
    // outside 1..100 as 100, and throws "vdEnvelopeDistorter::Serialize - failed
    // to create edge curves" (leaving no envelope) when an envelope was read but
    // its edges cannot be built. An unset distorter reads back unset.
    void Serialize(arArchive& ar) override;

private:
    // 1..100; anything else becomes 100.
    static std::int32_t NormalResolution(int resolution);
    // Corner point k becomes the start of span corners_[k] when that index names a
    // span; the others keep their value.
    void ReadCornerPoints();
    // Builds the four edges in order; at the first that fails all are deleted and
    // the answer is false.
    bool BuildEdges();
    void ClearEnvelope();
    bool IsUsable() const;

    std::unique_ptr<vdContour> envelope_;
    std::int32_t corners_[4] = {0, 1, 2, 3};
    std::int32_t resolution_ = kMaxResolution;
    gePoint2 cornerPoints_[4];
    std::unique_ptr<vdEdgeSampler> edges_[4];
};
