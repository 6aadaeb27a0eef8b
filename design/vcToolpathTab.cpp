/*
 * Saves and loads a tab as its carriage's fields followed by a version number, and draws it as a
 * marker at its contour position.
 */
#include "vcToolpathTab.h"

#include "arArchive.h"
#include "vcCadView.h"

AR_IMPLEMENT_SERIAL(vcToolpathTab, vdContourCarriage, 1)

void vcToolpathTab::Serialize(arArchive& ar) {
    vdContourCarriage::Serialize(ar);
    if (ar.IsStoring()) {
        ar << kVersion;
        return;
    }
    std::uint32_t version;
    ar >> version;
    if (version > kVersion) throw arException("vcToolpathTab::Serialize - wrong version");
}

void vcToolpathTab::Draw(const vdContour* contour, vcCadView* view, bool moved, bool selected) const {
    if (!selected || !view) return;
    const gePoint2 p = Position(contour);
    if (p.IsInvalid()) return;
    if (moved) {
        view->DrawMarker(p, kMarkerHalfSize, kOutlineColour, true, false, 0);
        return;
    }
    view->DrawMarker(p, kMarkerHalfSize, kOutlineColour, false, true, kFillColour);
    const vcPixel c = view->WorldToScreen(p);
    // One polyline draws the whole T: up the stem, left along the bar, then back across to its
    // right end.
    const vcPixel glyph[] = {{c.x, c.y + 2}, {c.x, c.y - 2}, {c.x - 2, c.y - 2}, {c.x + 3, c.y - 2}};
    view->DrawPixelPolyline(glyph, 4, 0x000000);
}
