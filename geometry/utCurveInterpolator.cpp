/*
 * Turns a bulge polyline into an evenly spaced table of floats and answers positions from it by
 * linear interpolation. The sampling constructor walks the profile twice: once for its box, which
 * fixes extent and sample count, and once to write the samples. A table is made by AllocateTable,
 * then filled with real samples, then closed by the extra entries, and Evaluate relies on all
 * three steps. Archives hold just the real samples, so reading rebuilds the rest.
 */
#include "utCurveInterpolator.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "arArchive.h"
#include "gePoint.h"
#include "vdBulgePolyline.h"

AR_IMPLEMENT_SERIAL(utCurveInterpolator, arObject, 1)

utCurveInterpolator::utCurveInterpolator() = default;
utCurveInterpolator::~utCurveInterpolator() = default;

void utCurveInterpolator::Clear() {
    extent_ = step_ = 0.0f;
    count_ = 0;
    table_.reset();
}

bool utCurveInterpolator::AllocateTable(std::int32_t count) {
    // Table and count are dropped first, so a refused or failed request leaves a consistent empty
    // state. The new entries are uninitialised: the caller must write them all.
    table_.reset();
    count_ = 0;
    if (count <= 0 || count > kMaxSamples) return false;
    table_.reset(new (std::nothrow) float[static_cast<std::size_t>(count) + 3]);
    if (!table_) return false;
    count_ = count;
    return true;
}

// Evaluate held at the far end reads entries count_ and count_ + 1, so the copies make the curve
// flat there. Call it once the last sample is final; count_ must be at least 1.
void utCurveInterpolator::FillExtraEntries() {
    for (int k = 1; k <= 3; ++k) table_[count_ - 1 + k] = table_[count_ - 1];
}

utCurveInterpolator::utCurveInterpolator(const vdBulgePolyline* profile, int axis, double resolution,
                                         bool lowerEnvelope) {
    // The negated comparison also turns away a resolution that is not a number.
    if (!profile || profile->IsEmpty() || !(resolution > 0.0)) return;
    const bool alongY = axis == 1;

    // The profile's box, from its points at a quarter of the resolution.
    double minX = 999999, minY = 999999, maxX = -999999, maxY = -999999;
    profile->ForEachPoint(
        [&](const gePoint2& p, int, int, bool) {
            minX = std::min(minX, p.x);
            maxX = std::max(maxX, p.x);
            minY = std::min(minY, p.y);
            maxY = std::max(maxY, p.y);
            return true;
        },
        resolution / 4, false);

    double extent;
    if (!alongY) {
        extent = maxX;
    } else {
        if (!(std::fabs(minY) <= 1e-14)) return;
        extent = maxY;
    }
    if (!(extent > 1e-8)) {
        // A vertical profile along x: one sample holds its whole height.
        if (alongY || !(maxY > minY) || !AllocateTable(1)) return;
        table_[0] = static_cast<float>(lowerEnvelope ? minY : maxY);
        FillExtraEntries();
        // A tiny nonzero step keeps the division in Evaluate defined; with one sample and its
        // copies, every position gives the same height.
        extent_ = step_ = 1e-6f;
        return;
    }

    // Extent 10 at resolution 0.1 gives 4 * 100 = 400 samples; at 0.5 it gives 80, raised to 100
    // below. The limit is tested while still a double, because converting an oversized value to
    // int32 would be undefined.
    const double samples = 4.0 * std::trunc(extent / resolution + 0.5);
    if (!(samples <= kMaxSamples)) return;  // as if memory ran out
    if (!AllocateTable(std::max(100, static_cast<std::int32_t>(samples)))) return;
    extent_ = static_cast<float>(extent);
    step_ = extent_ / static_cast<float>(count_);
    std::fill_n(table_.get(), count_, kUnset);

    const double step = step_;
    // Rounds to the nearest sample: with step 0.1, u = 0.26 gives 3. A point at the full extent
    // rounds to count_, one past the last sample, and is clamped back.
    auto sampleOf = [&](double u) {
        const double t = std::trunc(u / step + 0.5);
        return static_cast<std::int32_t>(std::clamp(t, 0.0, static_cast<double>(count_ - 1)));
    };
    auto update = [&](std::int32_t i, double value) {
        float& s = table_[i];
        const float v = static_cast<float>(value);
        if (s == kUnset || (lowerEnvelope ? v < s : v > s)) s = v;
    };

    bool havePrevious = false;
    double lu = 0, lv = 0;  // the previous point, sampled and other coordinate
    profile->ForEachPoint(
        [&](const gePoint2& p, int role, int, bool) {
            const double pu = alongY ? p.y : p.x;
            const double pv = alongY ? p.x : p.y;
            if (role == 0 && havePrevious) return true;  // a segment starts where the last one ended
            if (!havePrevious) {
                lu = pu;
                lv = pv;
                havePrevious = true;
                return true;
            }
            const double du = pu - lu;
            // Backward segments have a negative du, so they land here too and touch just the
            // samples at their ends.
            if (du < step) {
                // Short, vertical or backward: both ends' samples take one value.
                const double value = du < 1e-5 ? (lowerEnvelope ? std::min(lv, pv) : std::max(lv, pv))
                                                : (lv + pv) / 2;
                update(sampleOf(lu), value);
                update(sampleOf(pu), value);
            } else {
                const std::int32_t i = sampleOf(lu), j = sampleOf(pu);
                // Clamping can put both ends on one sample, which would divide by zero. Otherwise
                // the rise is shared per sample: from (1.0, 2) to (1.4, 4) at step 0.1, samples 10
                // to 14 get 2, 2.5, 3, 3.5 and 4.
                const double slope = j == i ? 0.0 : (pv - lv) / (j - i);
                const std::int32_t dir = j >= i ? 1 : -1;
                double value = lv;
                for (std::int32_t k = i;; k += dir) {
                    update(k, value);
                    // Tested after the update so that sample j is written as well.
                    if (k == j) break;
                    value += slope;
                }
            }
            lu = pu;
            lv = pv;
            return true;
        },
        resolution, false);

    // Past the profile's last point the last written value carries on.
    std::int32_t last = count_ - 1;
    while (last > 0 && table_[last] == kUnset) --last;
    for (std::int32_t k = last + 1; k < count_; ++k) table_[k] = table_[last];
    FillExtraEntries();
}

float utCurveInterpolator::Evaluate(float x) const {
    if (IsEmpty()) return 0.0f;
    // Positions beyond the ends are held to them, so that no position, and no
    // step read from a damaged file, reaches outside the table.
    float t = x / step_;
    // A stored step of 0 is covered too: 0 / 0 ends here, and an infinite quotient is held by the
    // next line.
    if (!(t > 0.0f)) t = 0.0f;  // negative, or NaN
    if (t > static_cast<float>(count_)) t = static_cast<float>(count_);
    const std::int32_t i = static_cast<std::int32_t>(t);
    return table_[i] + (table_[i + 1] - table_[i]) * (t - static_cast<float>(i));
}

void utCurveInterpolator::GetRange(float& minimum, float& maximum) const {
    minimum = maximum = 0.0f;
    if (IsEmpty()) return;
    const auto [lo, hi] = std::minmax_element(table_.get(), table_.get() + count_);
    minimum = *lo;
    maximum = *hi;
}

// Scaling the step with the heights resizes the curve evenly: after a factor of 2, the height once
// found at 3 is found doubled at 6.
void utCurveInterpolator::Scale(float factor) {
    extent_ *= factor;
    step_ *= factor;
    if (table_)
        for (std::int32_t k = 0; k < count_ + 3; ++k) table_[k] *= factor;
}

std::unique_ptr<utCurveInterpolator> utCurveInterpolator::Clone() const {
    std::unique_ptr<utCurveInterpolator> c(new (std::nothrow) utCurveInterpolator);
    if (!c) return nullptr;
    c->extent_ = extent_;
    c->step_ = step_;
    if (table_) {
        if (!c->AllocateTable(count_)) return nullptr;
        // The extra entries are copied along, so they need no refilling.
        std::copy_n(table_.get(), count_ + 3, c->table_.get());
    }
    return c;
}

void utCurveInterpolator::Serialize(arArchive& ar) {
    if (ar.IsStoring()) {
        const std::int32_t count = IsEmpty() ? 0 : count_;
        ar << std::int32_t{1} << extent_ << step_ << count;
        for (std::int32_t k = 0; k < count; ++k) ar << table_[k];
        return;
    }
    std::int32_t version = 0;
    ar >> version;
    if (version != 1) throw arException("utCurveInterpolator::Serialize - wrong version");
    float extent = 0, step = 0;
    std::int32_t count = 0;
    ar >> extent >> step >> count;
    // Nothing is replaced until the version has passed, so a wrong one leaves the old curve
    // intact.
    Clear();
    extent_ = extent;
    step_ = step;
    if (count <= 0) return;
    // The count is checked against the archive before it decides how much memory to ask for.
    ar.CheckCount(static_cast<std::uint64_t>(count), 4, "curve sample");
    if (!AllocateTable(count)) throw arException("utCurveInterpolator::Serialize - out of memory");
    for (std::int32_t k = 0; k < count; ++k) ar >> table_[k];
    FillExtraEntries();
}
