#pragma once
// A profile curve sampled at a fixed step along one axis, answering the height
// at any position by linear interpolation.
//
// Tools keep their profile shapes this way (height as a function of the
// distance from the axis, or the reverse) and store the table with their data.
// The table holds `count` samples covering [0, extent] at `step` = extent /
// count, followed by three copies of the last sample, so that interpolating at
// the end of the range reads valid entries.
//
// Archive form (class "utCurveInterpolator"): int32 version 1; float extent;
// float step; int32 count; count floats (the three extra entries are not
// stored).
#include <cstdint>
#include <memory>

#include "arObject.h"

class vdBulgePolyline;

class utCurveInterpolator : public arObject {
    AR_DECLARE_SERIAL(utCurveInterpolator)
public:
    // Marks a sample nothing has written while a table is built; samples before
    // the profile's first point, and gaps inside it, keep it.
    static constexpr float kUnset = 9999999.0f;
    // More samples than this count as memory running out.
    static constexpr std::int32_t kMaxSamples = 1 << 24;

    // Empty: no table.
    utCurveInterpolator();
    // Samples the profile. Axis 0 samples along x with heights from y; axis 1
    // along y with values from x (the profile must then start at y = 0). Where the
    // profile meets a sample more than once, the lowest value is kept with
    // lowerEnvelope, else the highest. Roughly four samples per `resolution`,
    // at least 100. An unusable profile, or memory running out, gives an empty
    // interpolator.
    utCurveInterpolator(const vdBulgePolyline* profile, int axis, double resolution, bool lowerEnvelope);
    utCurveInterpolator(const utCurveInterpolator&) = delete;
    utCurveInterpolator& operator=(const utCurveInterpolator&) = delete;
    ~utCurveInterpolator() override;

    // Linear interpolation between the samples around x / step, in single
    // precision. Positions outside [0, extent] take the value at the nearer end;
    // an empty interpolator gives 0.
    float Evaluate(float x) const;
    // The smallest and largest of the samples; both 0 when empty.
    void GetRange(float& minimum, float& maximum) const;
    // Multiplies extent, step and every entry by the factor.
    void Scale(float factor);
    // A copy; null when memory runs out.
    std::unique_ptr<utCurveInterpolator> Clone() const;

    // Reading throws "utCurveInterpolator::Serialize - wrong version" for a
    // version other than 1 and "utCurveInterpolator::Serialize - out of memory"
    // when the table cannot be made; a count beyond the data is refused.
    void Serialize(arArchive& ar) override;

    bool IsEmpty() const { return count_ <= 0 || !table_; }
    float Extent() const { return extent_; }
    float Step() const { return step_; }
    std::int32_t Count() const { return count_; }
    // The count + 3 entries; null when empty.
    const float* Table() const { return table_.get(); }

private:
    // Drops the table and makes room for count samples and the three extra
    // entries; false (and empty) when memory runs out.
    bool AllocateTable(std::int32_t count);
    void Clear();
    void FillExtraEntries();

    float extent_ = 0.0f;
    float step_ = 0.0f;
    std::int32_t count_ = 0;
    std::unique_ptr<float[]> table_;
};
