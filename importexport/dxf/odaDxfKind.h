#pragma once
// Whether a file named as a DXF drawing is one at all, asked before the reader
// runs: a text or a picture under a .dxf name would otherwise fail the read, be
// offered a recovery read and end as "no drawing that can be read", where the
// person needs to hear that the file is of another kind.
#include <string>
#include <string_view>

// True when the bytes cannot start a DXF drawing: after an optional UTF-8 byte
// order mark and blank lines, an ASCII drawing opens with a group code (an
// integer). Binary DXF files and DWG drawings (named so by their first bytes)
// are never called other: their reader says why it refuses them.
bool odaIsOtherKindOfBytes(std::string_view head);

// The same for the file's first bytes, when it can be read; a file named .dwg
// (in any case) is never called other, for the same reason.
bool odaIsOtherKindOfFile(const std::string& path);
