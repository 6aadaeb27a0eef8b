// Drawing the sheet previews of the layer manager.
#include <string>

#include "vcCadLayer.h"
#include "vcCadObject.h"
#include "vcCadSheet.h"
#include "vcCadView.h"

namespace {
// The three greys have equal channels, so the order of red and blue in the value makes no
// difference.
constexpr std::uint32_t kCellColour = 0xC8C8C8;
constexpr std::uint32_t kLabelColour = 0x969696;
constexpr std::uint32_t kPreviewColour = 0x646464;

// The format with its first %d (or %i, %u) replaced by the number and %%
// turned into %. The format comes from the string table, so it is filled by
// hand rather than handed to printf: a stray conversion cannot read the stack.
std::string FillSheetNumber(const std::string& format, std::int32_t number) {
    std::string out;
    bool filled = false;
    for (std::size_t i = 0; i < format.size(); ++i) {
        // A % as the last character has nothing after it to test and is copied as it is. "Sheet
        // %d, 100%%" with 3 gives "Sheet 3, 100%".
        if (format[i] == '%' && i + 1 < format.size()) {
            const char next = format[i + 1];
            // Tested before the number, so "%%d" becomes the text "%d" and does not use up the one
            // replacement.
            if (next == '%') {
                out += '%';
                ++i;
                continue;
            }
            // A second %d, or a form with a width such as %2d, falls through and is copied
            // literally.
            if (!filled && (next == 'd' || next == 'i' || next == 'u')) {
                out += std::to_string(number);
                filled = true;
                ++i;
                continue;
            }
        }
        out += format[i];
    }
    return out;
}

std::string SheetLabel(const std::string& format, const std::string& first, std::int32_t index) {
    // Without a name for the first sheet, sheet 0 goes through the format like the others and
    // shows the number 0.
    if (index == 0 && !first.empty()) return first;
    return FillSheetNumber(format, index);
}

void DrawLabelAt(vcCadView* view, const std::string& text, const gePoint2& world) {
    const vcPixel p = view->WorldToScreen(world);
    view->DrawLabel(text, p.x, p.y, kLabelColour);
}
}  // namespace

void vcCadLayerManager::DrawSheets(vcCadView* view, const std::string& labelFormat,
                                   const std::string& firstSheetLabel) {
    const gePoint2& origin = sheets_.GetOrigin();
    const double width = sheets_.GetWidth(), height = sheets_.GetHeight();
    if (!view || origin.IsInvalid() || !(width > 0.0) || !(height > 0.0)) return;
    // The pen is shared with whatever draws next on this view, so its colour and dotting are kept
    // here and put back at the end.
    const std::uint32_t penColour = view->GetDrawColour();
    const bool penDotted = view->IsDrawDotted();
    const gePoint2 corner{origin.x + width, origin.y + height};
    for (std::uint32_t i = 0; i < sheets_.GetSheetCount(); ++i) {
        const vcCadSheet* sheet = sheets_.GetSheet(i);
        const geMatrix3& placement = sheet->GetPlacement();
        const gePoint2 a = placement * origin, b = placement * corner;
        // Set again for each cell, so that nothing done to the pen while drawing the previous
        // cell's objects carries over.
        view->SetDrawColour(kCellColour, false, false);
        const gePoint2 cell[5] = {a, {b.x, a.y}, b, {a.x, b.y}, a};
        view->DrawPolyline(cell, 5, false);
        // The active sheet's cell is only crossed out: its objects belong to the job area itself,
        // and its label is drawn there after the loop.
        if (i == activeSheet_) {
            const gePoint2 rising[2] = {a, b}, falling[2] = {{b.x, a.y}, {a.x, b.y}};
            view->DrawPolyline(rising, 2, false);
            view->DrawPolyline(falling, 2, false);
            continue;
        }
        if (!labelFormat.empty())
            DrawLabelAt(view, SheetLabel(labelFormat, firstSheetLabel, sheet->GetIndex()), sheet->GetLabelPosition());
        for (vcCadLayer* layer : layers_) {
            if (!layer->IsVisible()) continue;
            layer->GetObjects().ForEach([&](vcCadObject* o) {
                // Objects are matched by the sheet's own index, not by its slot i. Hidden layers
                // were passed over above; a hidden object on a visible layer is passed over here.
                if (o->GetSheetIndex() == sheet->GetIndex() && o->TestFlag(vcCadObject::kVisible))
                    o->DrawTransformed(view, placement, kPreviewColour);
            });
        }
    }
    // Null when activeSheet_ is beyond the list, in which case no cell was crossed out and no
    // label appears under the job area.
    const vcCadSheet* active = sheets_.GetSheet(activeSheet_);
    if (active && !labelFormat.empty())
        DrawLabelAt(view, SheetLabel(labelFormat, firstSheetLabel, active->GetIndex()),
                    {origin.x + width * 0.5, origin.y - 0.5 * active->GetGap()});
    view->SetDrawColour(penColour, penDotted, false);
}
