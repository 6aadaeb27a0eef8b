#pragma once
// The drag box of the selection, drawing and zoom tools: a dotted XOR
// rectangle from the press point to the cursor, optionally centred on the
// press point (Shift) or square (Ctrl). Drawing it twice removes it.
//
//     vcRubberBox box;  box.Begin(pixel, world);
//     box.Update(view, pixel, world, shift, ctrl, true);   // erase old, draw new
//     geBox2 b;  if (box.GetBox(b)) ...;  box.End(view, true);
//
// User-interface thread only.
#include <cstdint>

#include "geBox.h"
#include "gePoint.h"
#include "vcCadView.h"

class vcDesignView;

class vcRubberBox {
public:
    static constexpr std::uint32_t kColour = 0x147878;  // RGB(120, 120, 20)

    void Begin(const vcPixel& pixel, const gePoint2& world);
    void Update(vcDesignView& view, const vcPixel& pixel, const gePoint2& world, bool centre, bool square, bool draw);
    void End(vcDesignView& view, bool erase);
    // S and C the start and current world points, d = C - S: the box of S and C;
    // centred: of S - d and C; square: of S and S + (±m, ±m) with m the larger
    // of |d.x|, |d.y| and the signs of d (zero positive); both: S ± (m, m).
    // False while there is no current point.
    bool GetBox(geBox2& box) const;
    void Draw(vcDesignView& view) const;
    bool IsLeftward() const { return !current_.IsInvalid() && current_.x < start_.x; }
    bool HasCurrent() const { return !current_.IsInvalid(); }

private:
    vcPixel startPixel_, currentPixel_;
    gePoint2 start_, current_;
    bool centre_ = false, square_ = false;
};
