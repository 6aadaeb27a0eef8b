#pragma once
// Questions the editing commands ask of the selection before they offer or run
// a join or a close: one open contour, or two.
//
//     if (SelectionIsSingleOpenContour(doc.GetSelection())) doc.CloseSelectedVector(0);
//
// Null selections answer false. User-interface thread only.
class vcSelectionList;

// Exactly one object is selected, an open vcCadContour (or subclass); a one-span
// contour whose span kind (the low byte of its attribute) is 1-4, 7-10, 14 or 15
// does not count (those spans cannot be closed with another span).
bool SelectionIsSingleOpenContour(const vcSelectionList* selection);
// Exactly two objects are selected, both open vcCadContour objects.
bool SelectionIsTwoOpenContours(const vcSelectionList* selection);
