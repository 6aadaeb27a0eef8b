#pragma once
// Mirroring the open document's selection: beside itself (directions 0-3,
// touching its box edge) or in place (4 left to right, 5 top to bottom, about
// the selection's centre or the material's), optionally as a mirrored copy.
// One undo step (text 325) whether or not it copies.
//
//     MirrorSelection(4, doc.GetSelection(), ctrlHeld, shiftHeld);   // the H key
//
// Directions 0: about x = minX − gap, 1: x = maxX + gap, 2: y = maxY + gap,
// 3: y = minY − gap, 4: x = centre x, 5: y = centre y; the gap is 0.001 mm
// (its inch value in an inch job) when copying, else 0. A copy is also asked
// for while Ctrl is down, and refused when `checkList` holds a toolpath
// outline. A copy that cannot be made leaves the undo list as it was and mirrors
// nothing.
//
// False while a mirror runs already, without an open document, for an empty
// selection or an invalid box, and for any other direction.
// User-interface thread only.
class vcSelectionList;

bool MirrorSelection(int direction, vcSelectionList* checkList, bool copy, bool aboutMaterialCentre);
