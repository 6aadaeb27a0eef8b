#pragma once
// A small DXF drawing shared by the document's and the program's DXF tests.
namespace dcDxfTestDrawing {

// Layers "CUTS" (a line and a circle: 0..22 x 0..7) and "New" (a line at y -4).
inline constexpr const char* kLayered =
    "0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nLAYER\n0\nLAYER\n2\nCUTS\n70\n0\n62\n1\n0\nLAYER\n2\nNew\n70\n0\n62\n3\n"
    "0\nENDTAB\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n"
    "0\nLINE\n8\nCUTS\n10\n0\n20\n0\n30\n0\n11\n10\n21\n0\n31\n0\n"
    "0\nCIRCLE\n8\nCUTS\n10\n20\n20\n5\n30\n0\n40\n2\n"
    "0\nLINE\n8\nNew\n10\n0\n20\n-4\n30\n0\n11\n1\n21\n-4\n31\n0\n"
    "0\nENDSEC\n0\nEOF\n";

}  // namespace dcDxfTestDrawing
