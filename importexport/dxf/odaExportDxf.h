#pragma once
// DXF export: each design layer with objects becomes a drawing layer, each
// contour one polyline whose arc spans are bulges (Béziers become lines within
// the tolerance, Z is dropped).
//
//     odaExportDxf(path, 0.005, "ACAD12", /*selectedOnly=*/true, &layers);
//
// "ACAD12" and unknown names write R12 (AC1009: POLYLINE/VERTEX/SEQEND, the
// nearest colour index); "ACAD13", "ACAD14", "ACAD2000", "ACAD2004" and
// "ACAD2007" write AC1015 (LWPOLYLINE, layer colour as index and true colour).
// The header holds $EXTMIN/$EXTMAX (0, 0, 0 when nothing was written),
// $MEASUREMENT (AC1015), $TDCREATE and $TDUPDATE; the tables the linetype
// "Continuous2" ("Solid Line"); a 999 comment names the writer.
//
// The file is written through stAtomicFile: a failed export leaves the old file
// as it was and shows "\n\nError: %s" with the system's reason. Returns false
// without a message for an empty path or version, a tolerance not above 0 or
// no layer manager. User-interface thread.
#include <cstdint>
#include <string>

class vcCadLayerManager;

bool odaExportDxf(const std::string& path, double tolerance, const std::string& versionName, bool selectedOnly,
                  vcCadLayerManager* layerManager);

// The colour index nearest to 0xRRGGBB (1 to 255; black, which has no index
// of its own, is written as 7, which shows black on a white sheet).
int odaNearestAci(std::uint32_t rgb);

// 19 March 2009 12:00:00 local time as a Julian date in universal time.
double odaCreationJulianDate();
