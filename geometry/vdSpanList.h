#pragma once
// The owning list of a contour's spans, walked by positions (see vdPtrList).
#include "vdPtrList.h"
#include "vdSpan.h"

class vdSpanList : public vdPtrList<vdSpan> {
public:
    vdSpanList() = default;
    ~vdSpanList() { DeleteAll(); }  // the contour owns its spans
};
