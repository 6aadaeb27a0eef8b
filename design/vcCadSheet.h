#pragma once
// Material sheets: a job spread over several plates of the same size. Every
// design object carries a sheet index; the layer manager embeds a sheet
// manager holding one vcCadSheet per plate. Sheets other than the active one
// are shown as preview cells: sheet 0 to the right of the job area, the others
// in a grid above it.
//
// Stored form of a sheet, version 2: u32 2, i32 index, placement (nine f64 row
// by row), label position (two f64), gap f64 (v2). Reads versions 1 and 2.
// Stored form of the manager, version 1: u32 1, origin (two f64), width, height,
// gap factor (f64), default placement (nine f64), u32 count, each sheet as an
// object. The layer manager writes the manager in place after its layers.
//
// User-interface thread only.
#include <cstdint>
#include <memory>
#include <vector>

#include "arObject.h"
#include "geBox.h"
#include "geMatrix.h"
#include "gePoint.h"

class vcCadSheet : public arObject {
    AR_DECLARE_SERIAL(vcCadSheet)
public:
    static constexpr std::uint32_t kVersion = 2;

    vcCadSheet() = default;
    explicit vcCadSheet(std::int32_t index) : index_(index) {}

    void Serialize(arArchive& ar) override;

    // Places the sheet's preview cell for a job area at origin of width by
    // height among count sheets. A sheet whose index is not below count is laid
    // out as if it were alone, so there is always at least one grid column.
    void UpdateLayout(const gePoint2& origin, double width, double height, double gapFactor, std::uint32_t count);

    std::int32_t GetIndex() const { return index_; }
    const geMatrix3& GetPlacement() const { return placement_; }
    const gePoint2& GetLabelPosition() const { return label_; }
    double GetGap() const { return gap_; }

private:
    friend class vcCadSheetManager;
    std::int32_t index_ = 0;
    geMatrix3 placement_;
    gePoint2 label_{DBL_MAX, DBL_MAX};
    double gap_ = 0.0;
};

class vcCadSheetManager : public arObject {
    AR_DECLARE_SERIAL(vcCadSheetManager)
public:
    static constexpr std::uint32_t kVersion = 1;

    vcCadSheetManager();
    // The layer manager's form: one sheet of index 0, width by height.
    vcCadSheetManager(double width, double height);

    void Serialize(arArchive& ar) override;

    bool SetLayout(const gePoint2& origin, double width, double height, double gapFactor);
    bool SetSheetCount(std::uint32_t count);
    std::uint32_t GetSheetCount() const { return static_cast<std::uint32_t>(sheets_.size()); }
    vcCadSheet* GetSheet(std::uint32_t index) const;
    void GetSheetsBox(geBox2& box) const;
    int SheetAtPoint(const gePoint2& point, bool includeFirst) const;

    const gePoint2& GetOrigin() const { return origin_; }
    double GetWidth() const { return width_; }
    double GetHeight() const { return height_; }

private:
    gePoint2 origin_{DBL_MAX, DBL_MAX};
    double width_ = 0.0;
    double height_ = 0.0;
    double gapFactor_ = 0.0;
    geMatrix3 defaultPlacement_;
    std::vector<std::unique_ptr<vcCadSheet>> sheets_;
};
