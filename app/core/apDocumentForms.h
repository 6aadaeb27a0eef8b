#pragma once
// The document's form-opening commands as data: which form a command opens,
// in which toolbox, with which template, caption and icon, whether it waits
// while the application is working and whether it marks the document
// modified. The forms themselves come from their own libraries, which register
// a maker for their command (uiRegisterDocumentForm); a row without a maker
// stays disabled.
//
//     const apDocumentFormRow* row = apFindDocumentFormRow(32925);   // MoveForm
//
// The two text layout rows (32831, 33055) have a second set of ids for a
// selected text block without automatic layout (kTextLayoutManual...).
#include <span>

enum class apFormToolbox {
    Edit,  // the main frame's form toolbox
    Draw,  // the left (drawing) toolbox
};

struct apDocumentFormRow {
    int command;
    const char* form;  // the form's class, for messages and tests
    apFormToolbox toolbox;
    int templateId, captionId, iconId;
    bool busyCheck;      // does nothing while the application is working
    bool marksModified;  // the document is marked modified once the form is shown
    int argument = 0;    // the form's constructor argument (the rectangle form's kind)
};

// Template, caption and icon of the text layout form for a block laid out by hand.
inline constexpr int kTextLayoutManualTemplate = 344, kTextLayoutManualCaption = 366, kTextLayoutManualIcon = 344;
// 33265's edit-toolbox group that a form not replacing the others hides.
inline constexpr int kDistortGroup = 554;

std::span<const apDocumentFormRow> apDocumentFormRows();
// The row of `command`, or null.
const apDocumentFormRow* apFindDocumentFormRow(int command);

// What the form is made with and shown as. The text rows pass 1 (automatic
// layout, the row's ids) or 0 (the manual ids): 32831 passes 1 only for one
// selected text block laid out automatically; 33055 passes 1 except for one
// selected text block laid out by hand.
struct apFormOpening {
    int argument = 0;
    int templateId = 0, captionId = 0, iconId = 0;
};
apFormOpening apFormOpeningFor(const apDocumentFormRow& row, bool oneTextSelected, bool autoLayout);

// How the toolbox makes room before the form is shown: a form that replaces the
// others hides the edit toolbox's groups or removes the draw toolbox's forms;
// 33265's form that does not replace them hides group kDistortGroup.
enum class apToolboxClearing { None, HideGroups, RemoveAllForms, HideDistortGroup };
apToolboxClearing apToolboxClearingFor(const apDocumentFormRow& row, bool formReplacesOthers);
