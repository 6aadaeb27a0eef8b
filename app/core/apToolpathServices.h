#pragma once
// What the shell reads of the job's material block: its size, for the
// calculator's W, H and T.
//
// The default toolpath tolerances and the rotary wrapping state are the toolpath
// model's own (mcDefaultTolerance.h, mcRotaryWrap.h). User-interface thread only.

// The job's material block's extents in the block's own units; all 0 when the
// block's box is not defined.
struct apMaterialSize {
    double width = 0;      // X extent
    double height = 0;     // Y extent
    double thickness = 0;  // maximum Z minus minimum Z
};

apMaterialSize GetAppMaterialSize();
