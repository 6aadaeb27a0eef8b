#pragma once
// A design view over a test's document, for the form tests whose tools take
// clicks in the view: 400 x 300 pixels at 4 pixels a unit, origin at (0, 0).
//
//     uiTestView::Show(*doc, view);   ...   uiTestView::Click(view, {300, 60});   uiTestView::Hide(*doc, view);
#include "CorvaneCadDoc.h"
#include "vcDesignView.h"

namespace uiTestView {

inline void Show(CorvaneCadDoc& doc, vcDesignView& view) {
    doc.AttachView(&view);
    view.SetDocument(&doc);
    view.OnSize(400, 300, true);
    view.SetScale(4.0);
    view.SetOrigin({0, 0});
}

inline void Hide(CorvaneCadDoc& doc, vcDesignView& view) {
    view.SetDocument(nullptr);
    doc.DetachView(&view);
}

// A left click without a drag, the pointer arriving there first.
inline void Click(vcDesignView& view, vcPixel at) {
    view.OnMouseMove(0, at);
    view.OnLButtonDown(vcDesignView::kLeftButton, at);
    view.OnLButtonUp(0, at);
}

}  // namespace uiTestView
