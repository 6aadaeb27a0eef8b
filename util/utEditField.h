#pragma once
// The rules of the program's numeric edit fields, apart from the widgets: how the
// text of a field is read as a number and how a number is shown in one. The
// user-interface code calls these with the field's text.
#include <string>

// The text without white space (space, tab, line breaks, vertical tab, form
// feed) at either end.
std::string TrimEditText(const std::string& text);

// The number in an edit field's text, or 0.
//
// The text is trimmed at both ends (`trimmedOut`, when given, tells whether that
// shortened it). An empty text gives 0. Before the first digit each of '.', '+',
// '-' and ',' may appear once; a second one, or any other character, gives 0, as
// does a text without a digit. Otherwise the whole trimmed text is read as
// "%lf" reads it, in the "C" locale ("1,5" gives 1); a text that does not parse,
// or gives no finite number, gives 0.
double ParseEditDouble(const std::string& text, bool* trimmedOut = nullptr);

// The trimmed text read as "%ld" reads it; 0 for an empty or unreadable text.
// Values beyond an int are clamped to it.
int ParseEditInt(const std::string& text);

// "%d".
std::string FormatEditInt(int value);

// The value as FormatDouble shows it (utFormat.h) with width 1, at least one
// decimal and `decimals` decimals at most; a negative `decimals` means 3 in
// millimetres (`metric`) and 4 in inches. 12.5 shows "12.5", 12 shows "12.0".
std::string FormatEditDouble(double value, bool metric, int decimals);

// FormatEditDouble, followed by a blank and the unit label of the job's units
// (GetAppUnitsText) when `withUnits` is true.
std::string FormatEditDoubleWithUnits(double value, bool metric, int decimals, bool withUnits);
