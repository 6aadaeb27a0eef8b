#pragma once
// How the snap grid and the guide lines paint themselves into the design view.
// The document draws them through its paint hooks (dcPaintHooks); installing
// these fills the hooks.
//
//     vcInstallViewPainting();          // start-up, before the first paint
//
// Grid marks are small grey crosses, thinned so that they stay at least about
// 25 pixels apart (so their number is bounded by the client size); guides are
// dotted grey lines across the view, angled guides are not drawn.
// User-interface thread only.
class vcCadView;
class vcGuideLineManager;
class vcSnapGrid;

void vcDrawSnapGrid(vcSnapGrid& grid, vcCadView* view);
void vcDrawGuideLines(vcGuideLineManager& guides, vcCadView* view);
void vcInstallViewPainting();
