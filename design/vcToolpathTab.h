#pragma once
// A holding tab: a position along its design contour, kept on the contour
// object so it survives recalculation and is saved with the document.
//
// Stored form: the carriage's own fields, then u32 version 1; versions 0 and 1
// read, a higher one throws "vcToolpathTab::Serialize - wrong version".
#include <cstdint>

#include "vdContourCarriage.h"

class vcCadView;

class vcToolpathTab : public vdContourCarriage {
    AR_DECLARE_SERIAL(vcToolpathTab)
public:
    static constexpr std::uint32_t kVersion = 1;
    // Tab marker colours and size (pixels).
    static constexpr std::uint32_t kOutlineColour = 0x787814;
    static constexpr std::uint32_t kFillColour = 0x00F0F0;
    static constexpr int kMarkerHalfSize = 4;

    vcToolpathTab() = default;
    explicit vcToolpathTab(const vdContourCarriage& carriage) : vdContourCarriage(carriage) {}
    vcToolpathTab(int spanIndex, double spanParameter) : vdContourCarriage(spanIndex, spanParameter) {}
    vcToolpathTab(const vdContour* contour, const gePoint2& p) : vdContourCarriage(contour, p) {}

    void Serialize(arArchive& ar) override;

    // Draws the tab of a selected contour: moved (a rubber-band copy) as an XOR
    // outline at its place on the unmoved contour, else a filled marker with a
    // small T beside it. Nothing when not selected or the position is invalid.
    void Draw(const vdContour* contour, vcCadView* view, bool moved, bool selected) const;
};
