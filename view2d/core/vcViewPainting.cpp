/*
 * Paints the snap grid and the guide lines into the design view; the document reaches both
 * functions through one table of function pointers. Each function first gives up if the view is
 * not a design view, its content is hidden or the view box is invalid, then works in world units
 * and converts to pixels just before drawing.
 */
#include "vcViewPainting.h"

#include <cmath>

#include "CorvaneCadDoc.h"
#include "vcDesignView.h"
#include "vcGuideLine.h"
#include "vcSnapGrid.h"

namespace {

constexpr std::uint32_t kGridColour = 0xC8C8C8;   // RGB(200, 200, 200)
constexpr std::uint32_t kGuideColour = 0x777777;  // RGB(119, 119, 119)
// Grid marks closer than this many pixels are thinned.
constexpr double kGridMarkPixels = 25.0;

// Static storage matters here, as the document is handed the address of this table and not a copy.
const dcPaintHooks kHooks{&vcDrawSnapGrid, &vcDrawGuideLines};

}  // namespace

void vcDrawSnapGrid(vcSnapGrid& grid, vcCadView* cadView) {
    auto* view = dynamic_cast<vcDesignView*>(cadView);
    const double spacing = grid.GetSpacing();
    // Written as !(spacing > 0) so that NaN is turned away along with zero and negative spacing,
    // before the divisions below.
    if (!view || !grid.IsVisible() || !(spacing > 0)) return;
    const geBox2& b = view->GetViewBox();
    if (b.IsInvalid()) return;
    const double rowsD = std::trunc((b.MaxY - b.MinY) / spacing) + 1;
    const double columnsD = std::trunc((b.MaxX - b.MinX) / spacing) + 1;
    double h = 1;
    const double pixelsPerMark = kGridMarkPixels / view->GetScale();
    // h is a whole number of grid steps, so thinned marks still fall on grid positions. At scale 2
    // and spacing 4, 25 pixels are 12.5 units, 12.5 / 4 + 0.5 truncates to 3, and marks stand 12
    // units or 24 pixels apart.
    if (pixelsPerMark > spacing) h = std::max(1.0, std::trunc(pixelsPerMark / spacing + 0.5));
    // An infinite row or column count would keep the loops below from ending.
    if (!std::isfinite(rowsD) || !std::isfinite(columnsD) || !std::isfinite(h)) return;
    const double x0 = grid.RoundToGrid(b.MinX, h), y0 = grid.RoundToGrid(b.MinY, h);
    view->SetDrawColour(kGridColour, false, false);
    for (double r = 0; r < rowsD; r += h) {
        for (double c = 0; c < columnsD; c += h) {
            const vcPixel p = view->WorldToScreen({x0 + c * spacing, y0 + r * spacing});
            // The stroke returns to the centre before the vertical arm, so one polyline draws the
            // whole cross without a diagonal.
            const vcPixel mark[5] = {{p.x - 1, p.y}, {p.x + 1, p.y}, {p.x, p.y}, {p.x, p.y + 1}, {p.x, p.y - 1}};
            view->DrawScreenPolyline(mark, 5, false);
        }
    }
}

void vcDrawGuideLines(vcGuideLineManager& guides, vcCadView* cadView) {
    auto* view = dynamic_cast<vcDesignView*>(cadView);
    if (!view || !guides.IsVisible() || guides.GetCount() == 0) return;
    const geBox2& b = view->GetViewBox();
    if (b.IsInvalid()) return;
    // Saved for the restore at the end; the early returns above leave before the colour is
    // touched.
    const std::uint32_t colour = view->GetDrawColour();
    const bool dotted = view->IsDrawDotted();
    view->SetDrawColour(kGuideColour, true, false);
    for (const auto& guide : guides) {
        const gePoint2& p = guide->GetPoint();
        vcPixel line[2];
        if (guide->GetKind() == vcGuideKind::Vertical && b.MinX <= p.x && p.x <= b.MaxX) {
            line[0] = view->WorldToScreen({p.x, b.MinY});
            line[1] = view->WorldToScreen({p.x, b.MaxY});
        } else if (guide->GetKind() == vcGuideKind::Horizontal && b.MinY <= p.y && p.y <= b.MaxY) {
            line[0] = view->WorldToScreen({b.MinX, p.y});
            line[1] = view->WorldToScreen({b.MaxX, p.y});
        } else {
            continue;
        }
        view->DrawScreenPolyline(line, 2, false);
    }
    view->SetDrawColour(colour, dotted, false);
}

void vcInstallViewPainting() { SetDocumentPaintHooks(&kHooks); }
