/*
 * Checks the count first, then the runtime type of the head and tail objects, so a null, closed or
 * non-contour object answers false.
 */
#include "vcSelectionQueries.h"

#include "vcCadContour.h"
#include "vcSelectionList.h"
#include "vdContour.h"
#include "vdSpan.h"

namespace {

const vcCadContour* OpenContour(const vcCadObject* object) {
    const auto* contour = dynamic_cast<const vcCadContour*>(object);
    return contour && !contour->IsClosed() ? contour : nullptr;
}

bool SpanCannotBeClosed(int attribute) {
    return (attribute >= 1 && attribute <= 4) || (attribute >= 7 && attribute <= 10) || attribute == 14 ||
           attribute == 15;
}

}  // namespace

bool SelectionIsSingleOpenContour(const vcSelectionList* selection) {
    if (!selection || selection->GetCount() != 1) return false;
    const vcCadContour* contour = OpenContour(selection->GetHead());
    if (!contour) return false;
    const vdContour* geometry = contour->GetContour();
    // The span is read only when it is the sole one: a lone span of type 5 passes and one of type
    // 7 fails, while any other count passes unread.
    return geometry->Count() != 1 || !SpanCannotBeClosed(geometry->GetFirstSpan()->Type());
}

bool SelectionIsTwoOpenContours(const vcSelectionList* selection) {
    return selection && selection->GetCount() == 2 && OpenContour(selection->GetHead()) &&
           OpenContour(selection->GetTail());
}
