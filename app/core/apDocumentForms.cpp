/*
 * A constant table maps a command to the form it opens, and two pure functions turn a row plus the
 * current selection or toolbox situation into what the caller should do. A caller finds the row
 * first, then passes it to apFormOpeningFor and apToolboxClearingFor. Nothing here shows a form or
 * changes state.
 */
#include "apDocumentForms.h"

namespace {

constexpr int kTextLayoutSimple = 32831, kTextLayoutAutomatic = 33055, kDistortCommand = 33265;

constexpr apFormToolbox E = apFormToolbox::Edit, D = apFormToolbox::Draw;

// Values are positional, in the order of apDocumentFormRow's fields. The last one may be left out:
// 32827 passes argument 1, while 32829 opens the same form with the default 0.
constexpr apDocumentFormRow kRows[] = {
    {32925, "MoveForm", E, 230, 164, 230, false, true},
    {32926, "SizeForm", E, 229, 161, 229, false, true},
    {32927, "RotateForm", E, 232, 184, 232, false, true},
    {32928, "MirrorForm", E, 233, 185, 233, false, true},
    {32867, "COffsetForm", D, 166, 120, 166, false, false},
    {32994, "JoinForm", D, 249, 222, 249, false, true},
    {32827, "RectangleEllipseForm", D, 234, 213, 234, false, true, 1},
    {32829, "RectangleEllipseForm", D, 425, 214, 32829, false, true},
    {32787, "CCircleForm", D, 236, 119, 236, false, false},
    {32830, "uiArcForm", D, 894, 903, 894, false, false},
    {32848, "uiPolylineForm", D, 457, 507, 457, false, false},
    {32828, "PolygonForm", D, 478, 516, 478, false, false},
    {33155, "StarForm", D, 479, 517, 479, false, false},
    {33161, "uiFilletForm", D, 480, 519, 480, false, false},
    {33126, "uiFitVectorsForm", D, 347, 417, 347, true, true},
    {33221, "uiCurveFitForm", D, 543, 596, 543, true, false},
    {33252, "uiTrimForm", D, 607, 727, 607, false, false},
    {33127, "uiMeasureForm", E, 348, 427, 348, false, false},
    {33133, "BlockCopyForm", E, 424, 487, 424, false, true},
    {33144, "uiPasteAlongVectors", E, 458, 509, 458, false, false},
    {33265, "uiDistortComponentDialog", E, 623, 769, 623, true, false},
    {33134, "uiWrapTextDialog", D, 426, 495, 426, false, false},
    {32831, "uiTextAutoLayoutForm", D, 279, 363, 279, false, true},
    {33055, "uiTextAutoLayoutForm", D, 279, 363, 279, false, true},
    {33172, "uiNestingForm", D, 561, 678, 561, false, false},
};

}  // namespace

std::span<const apDocumentFormRow> apDocumentFormRows() { return kRows; }

// The first match wins, so a command should have one row. The pointer stays valid for the whole
// run, as the table is static.
const apDocumentFormRow* apFindDocumentFormRow(int command) {
    for (const apDocumentFormRow& row : kRows)
        if (row.command == command) return &row;
    return nullptr;
}

apFormOpening apFormOpeningFor(const apDocumentFormRow& row, bool oneTextSelected, bool autoLayout) {
    apFormOpening opening{row.argument, row.templateId, row.captionId, row.iconId};
    if (row.command != kTextLayoutSimple && row.command != kTextLayoutAutomatic) return opening;
    // The two commands differ only when there is not exactly one text selected: 32831 then gives 0
    // and 33055 gives 1. With one text selected, both follow its autoLayout.
    const bool automatic = row.command == kTextLayoutSimple ? oneTextSelected && autoLayout
                                                            : !(oneTextSelected && !autoLayout);
    opening.argument = automatic ? 1 : 0;
    if (!automatic) {
        opening.templateId = kTextLayoutManualTemplate;
        opening.captionId = kTextLayoutManualCaption;
        opening.iconId = kTextLayoutManualIcon;
    }
    return opening;
}

// Replacement is tested first, so 33265, an Edit row, gets HideGroups when its form replaces the
// others and HideDistortGroup only when it does not.
apToolboxClearing apToolboxClearingFor(const apDocumentFormRow& row, bool formReplacesOthers) {
    if (formReplacesOthers)
        return row.toolbox == apFormToolbox::Edit ? apToolboxClearing::HideGroups : apToolboxClearing::RemoveAllForms;
    return row.command == kDistortCommand ? apToolboxClearing::HideDistortGroup : apToolboxClearing::None;
}
