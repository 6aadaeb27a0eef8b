#pragma once
// Numbers as the user sees them in edit fields, labels and files.
//
// Every function here formats in the "C" locale (a '.' decimal point) whatever the
// process locale is: the user-interface toolkit sets the locale from the
// environment, and a saved file or an edit field must not change with it.
// Results are owned strings, so callers on different threads never share a buffer.
#include <string>

// `value` printed as printf's "%<width>.<decimals>f" (a negative width pads on the
// right), then trailing zeros dropped while more than `minDecimals` decimals remain
// (the decimal point too when none remains). A value beyond +-1e15, and NaN, is
// shown as 0. Decimals are clamped to 0..40 and the width to -200..200, which no
// edit field or label approaches.
std::string FormatDouble(double value, int width, int decimals, int minDecimals);

// A length in the job's units: 3 decimals in millimetres, 4 in inches, at least 1.
std::string FormatDimension(double value);

// "hh:mm:ss"; the hours grow past 24 ("25:00:00"). A negative duration is shown
// with a leading '-'.
std::string FormatElapsedTime(long long seconds);

// printf into a std::string in the "C" locale, whatever the process locale.
std::string utFormatC(const char* format, ...) __attribute__((format(printf, 1, 2)));
