#pragma once
// Drawings written by hand for the import's tests, one code or value a line,
// from a text with them apart by spaces:
//
//     OneALine("0 SECTION 2 ENTITIES 0 LINE 8 0 10 0 20 0 30 0 11 1 21 0 31 0 0 ENDSEC 0 EOF")
#include <sstream>
#include <string>

namespace odaDxfTest {

inline std::string OneALine(const std::string& spaced) {
    std::istringstream in(spaced);
    std::string word, text;
    while (in >> word) text += word + "\n";
    return text;
}

}  // namespace odaDxfTest
