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
};

// Template, caption and icon of the text layout form for a block laid out by hand.
inline constexpr int kTextLayoutManualTemplate = 344, kTextLayoutManualCaption = 366, kTextLayoutManualIcon = 344;
// 33265's edit-toolbox group that a form not replacing the others hides.
inline constexpr int kDistortGroup = 554;

std::span<const apDocumentFormRow> apDocumentFormRows();
// The row of `command`, or null.
const apDocumentFormRow* apFindDocumentFormRow(int command);
