#pragma once
// Machine definitions: plain text files of named, typed parameters, one a line,
// read into a parameter list (the machine data of the tools fills its settings
// record this way). The program only reads this format.
//
//     ; a comment                 empty lines and lines starting with ";" are skipped
//     D|Feed = 12.5               double: leading number, the rest ignored ("12.5mm")
//     I|Count=3                   int: leading integer, the rest ignored
//     B|Metric=true               bool: "true", "1", "false" or "0", case ignored
//     S|Post="Mach 3"             string: may be empty; one pair of enclosing quotes removed
//
// The type letter may be either case. The name is the text between "|" and the
// first "=", the value everything after it; both are trimmed of white space, and
// tabs, carriage returns and line feeds are removed wherever they stand. The name
// may be empty (nothing will ever find such a parameter).
//
// The file is Windows-1252 text; a file that starts with a UTF-8 byte-order mark is
// read as UTF-8. A directive line holds at most utMaxMachineLineLength characters
// (counted after decoding); empty and comment lines may be of any length.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

class utParameter;
class utParameterList;

// Longer directive lines are bad lines, never cut or split.
inline constexpr std::size_t utMaxMachineLineLength = 1022;

// What one line of a machine definition is.
enum class utMachineLine { Skip, Parameter, Bad };

// Classifies one line as read from the file (without its line feed); for a
// parameter line `parameter` receives the new parameter. `utf8` says the file's
// bytes are UTF-8 rather than Windows-1252.
utMachineLine ParseMachineDirective(std::string_view fileLine, bool utf8, std::unique_ptr<utParameter>& parameter);

// Appends one parameter for each parameter line of the file to the list, in file
// order, without looking for parameters of the same name already there. True when
// the whole file was read cleanly. False for an empty path or a file that cannot be
// opened or read (silently), and at the first bad line: it is reported with
// "Invalid machine directive on line %d of file\n%s" (the physical line number, the
// path) and reading stops there; the parameters of the lines before it stay.
bool LoadFromTextFile(utParameterList& list, const std::string& path);
bool LoadFromTextFile(utParameterList& list, const char* path);
