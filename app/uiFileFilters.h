#pragma once
// File-type filters of the program's strings, as Qt's file dialog takes them.
//
// The strings hold filters in either of two forms: the framework's pairs of a
// label and its patterns, "Tapercut Pro Files (*.ktp)|*.ktp|All Files (*.*)|*.*||",
// or Qt's own "Tapercut Files (*.ktp);;All Files (*)". Every file dialog of the
// program passes its filter through here, so neither form reaches the user raw.
//
//     dialog.setNameFilters(uiFileDialogFilters(rsGetString(241)));
//
// A pair's label keeps its words; the patterns Qt filters by are the pair's own
// (written in brackets after the words, as Qt reads them), and "*.*", which on
// this system would miss files without a dot, becomes "*".
#include <QStringList>

#include <string>

QStringList uiFileDialogFilters(const std::string& filter);
