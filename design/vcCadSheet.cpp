/*
 * Spreads copies of the job area over a grid of preview cells, finds the cell under a point and
 * stores the arrangement. The manager holds origin, size and gap factor and hands them to each
 * sheet's UpdateLayout, which turns them into a placement matrix and a label point. SetLayout and
 * SetSheetCount both end in that step. The box and point queries map the job area through the
 * stored placements, so they are only as current as the last layout or read.
 */
#include "vcCadSheet.h"

#include <algorithm>
#include <cmath>

#include "arArchive.h"

AR_IMPLEMENT_SERIAL(vcCadSheet, arObject, 1)
AR_IMPLEMENT_SERIAL(vcCadSheetManager, arObject, 1)

namespace {
void SyncMatrix(arArchive& ar, geMatrix3& m) {
    for (int i = 0; i < 3; ++i) {
        ar.Sync(m[i].x);
        ar.Sync(m[i].y);
        ar.Sync(m[i].z);
    }
}
void SyncPoint(arArchive& ar, gePoint2& p) {
    ar.Sync(p.x);
    ar.Sync(p.y);
}
}  // namespace

void vcCadSheet::Serialize(arArchive& ar) {
    std::uint32_t version = kVersion;
    ar.Sync(version);
    if (!ar.IsStoring() && (version < 1 || version > kVersion))
        throw arException("vcCadSheet::Serialize - wrong version");
    ar.Sync(index_);
    SyncMatrix(ar, placement_);
    SyncPoint(ar, label_);
    // Version 1 data has no gap, so a sheet read from it keeps the gap_ it had, 0 for a new one,
    // until the next UpdateLayout.
    if (version >= 2) ar.Sync(gap_);
}

void vcCadSheet::UpdateLayout(const gePoint2& origin, double width, double height, double gapFactor,
                              std::uint32_t count) {
    // Negated tests, so that a NaN size fails as well; one bad side replaces both by 1.
    if (!(width > 0.0) || !(height > 0.0)) width = height = 1.0;
    // A sheet read with an index at or beyond the count would leave the grid
    // without columns (a division by zero): it is laid out as the only sheet.
    if (count == 0 || static_cast<std::int64_t>(count) <= index_) count = 1;
    gap_ = (gapFactor <= 0.0 ? 0.05 : gapFactor) * std::max(width, height);
    geVector2 offset{width + gap_, 0.0};
    if (index_ >= 1) {
        const double rest = static_cast<double>(count) - 1.0;
        // The smallest column count whose square holds the count - 1 sheets above the job area.
        // For count 6, sqrt(5) rounds to 2, and 2 * 2 < 5 raises it to 3; sheet 5 then has j = 4
        // and lands one cell to the right and two cells up.
        auto columns = static_cast<std::int64_t>(std::floor(std::sqrt(rest) + 0.5));
        if (columns * columns < static_cast<std::int64_t>(count) - 1) ++columns;
        columns = std::max<std::int64_t>(columns, 1);
        const std::int64_t j = index_ - 1;
        offset = {static_cast<double>(j % columns) * (width + gap_),
                  static_cast<double>(j / columns + 1) * (height + gap_)};
    }
    placement_ = TranslationMatrix2D(offset);
    // Centred under the cell, halfway into the gap.
    label_ = placement_ * gePoint2{origin.x + width * 0.5, origin.y - 0.5 * gap_};
}

vcCadSheetManager::vcCadSheetManager() : defaultPlacement_(IdentityMatrix2D()) {}

// The one sheet is created but not laid out; its placement is computed first by SetLayout or
// SetSheetCount.
vcCadSheetManager::vcCadSheetManager(double width, double height) : vcCadSheetManager() {
    width_ = width;
    height_ = height;
    sheets_.push_back(std::make_unique<vcCadSheet>(0));
}

void vcCadSheetManager::Serialize(arArchive& ar) {
    std::uint32_t version = kVersion;
    ar.Sync(version);
    if (!ar.IsStoring() && version != kVersion) throw arException("vcCadSheetManager::Serialize - wrong version");
    SyncPoint(ar, origin_);
    ar.Sync(width_);
    ar.Sync(height_);
    ar.Sync(gapFactor_);
    SyncMatrix(ar, defaultPlacement_);
    if (ar.IsStoring()) {
        ar << static_cast<std::uint32_t>(sheets_.size());
        for (const auto& s : sheets_) ar.WriteObject(s.get());
        return;
    }
    std::uint32_t count;
    ar >> count;
    ar.CheckCount(count, 2, "vcCadSheetManager::Serialize");
    // Collected in a local list, so a throw midway leaves the old sheets_ in place, although
    // origin, size and gap factor are already overwritten. Null objects are skipped, which can
    // make the list shorter than count.
    std::vector<std::unique_ptr<vcCadSheet>> read;
    for (std::uint32_t i = 0; i < count; ++i) {
        auto sheet = ar.ReadObjectAs<vcCadSheet>();
        if (!sheet) continue;
        // A sheet whose stored index lies outside the list takes its place as index.
        if (sheet->index_ < 0 || static_cast<std::uint32_t>(sheet->index_) >= count)
            sheet->index_ = static_cast<std::int32_t>(read.size());
        read.push_back(std::move(sheet));
    }
    sheets_ = std::move(read);
}

// An invalid origin or a size not above zero keeps the value held before. The gap factor is stored
// as given; UpdateLayout takes zero or less as 0.05.
bool vcCadSheetManager::SetLayout(const gePoint2& origin, double width, double height, double gapFactor) {
    if (!origin.IsInvalid()) origin_ = origin;
    if (width > 0.0) width_ = width;
    if (height > 0.0) height_ = height;
    gapFactor_ = gapFactor;
    for (const auto& s : sheets_) s->UpdateLayout(origin_, width_, height_, gapFactor_, GetSheetCount());
    return true;
}

bool vcCadSheetManager::SetSheetCount(std::uint32_t count) {
    if (count == 0) return false;
    // Every sheet is replaced, so pointers obtained from GetSheet dangle after this.
    sheets_.clear();
    for (std::uint32_t i = 0; i < count; ++i) sheets_.push_back(std::make_unique<vcCadSheet>(static_cast<std::int32_t>(i)));
    SetLayout(origin_, width_, height_, gapFactor_);
    return true;
}

vcCadSheet* vcCadSheetManager::GetSheet(std::uint32_t index) const {
    return index < sheets_.size() ? sheets_[index].get() : nullptr;
}

void vcCadSheetManager::GetSheetsBox(geBox2& box) const {
    box.SetInvalid();
    for (const auto& s : sheets_) {
        // Two opposite corners span the whole cell because UpdateLayout produces pure
        // translations. With no sheets the box stays invalid.
        box.Merge(s->GetPlacement() * origin_);
        box.Merge(s->GetPlacement() * gePoint2{origin_.x + width_, origin_.y + height_});
    }
}

int vcCadSheetManager::SheetAtPoint(const gePoint2& point, bool includeFirst) const {
    if (point.IsInvalid()) return -1;
    for (std::size_t i = includeFirst ? 0 : 1; i < sheets_.size(); ++i) {
        const gePoint2 a = sheets_[i]->GetPlacement() * origin_;
        const gePoint2 b = sheets_[i]->GetPlacement() * gePoint2{origin_.x + width_, origin_.y + height_};
        // Strict on all four sides: a point exactly on an edge belongs to no sheet.
        if (point.x > std::min(a.x, b.x) && point.x < std::max(a.x, b.x) && point.y > std::min(a.y, b.y) &&
            point.y < std::max(a.y, b.y))
            return static_cast<int>(i);
    }
    return -1;
}
