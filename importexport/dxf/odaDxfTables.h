#pragma once
// The drawing as dxflib hands it over, kept in plain tables for the vectoriser:
// layers in table order, blocks by upper-cased name, model-space entities in
// file order. Internal to the import.
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct odaDxfLayerRecord {
    std::string name;
    std::uint32_t rgb = 0xFFFFFF;   // 0xRRGGBB
};

struct odaDxfEntity {
    enum class Kind { Line, Arc, Circle, Polyline, Ellipse, Spline, Insert, Face, Leader, Text };
    Kind kind = Kind::Line;
    int layer = 0;   // its layer's name: odaDxfTables::layerNames[layer]
    std::array<double, 3> normal{0.0, 0.0, 1.0};
    // Line: x1 y1 z1 x2 y2 z2. Arc: cx cy cz r a1 a2 (degrees). Circle: cx cy cz r.
    // Ellipse: cx cy cz mx my mz ratio t1 t2. Insert: x y z sx sy sz angle colSp rowSp.
    // Spline: start tangent xyz, end tangent xyz. Face: the corners are points.
    // A dimension is an insert of its block at the origin.
    std::array<double, 12> v{};
    int flags = 0;                 // polyline: 1 closed, 8 3D, 16 mesh, 64 polyface
    double elevation = 0.0;
    int degree = 0;
    int columns = 1;
    int rows = 1;
    std::string block;             // insert
    // Text: the string (UTF-8, '\n' between lines) and its style's name
    // (upper case); v holds x y z (insertion) height angle(degrees) widthFactor.
    // hAlign 0 left, 1 centre, 2 right; vAlign 0 baseline, 1 bottom, 2 middle,
    // 3 top; flags 1 for MTEXT (vAlign then of the whole block).
    std::string text;
    std::string style;
    int hAlign = 0;
    int vAlign = 0;
    std::string handle;
    std::vector<std::array<double, 4>> points;   // vertices x y z bulge; controls x y z w
    std::vector<double> knots;
    std::vector<std::array<double, 3>> fits;
    // Polyface mesh: each face's vertex numbers (from 1; negative hides the edge
    // after it, 0 ends a triangle).
    std::vector<std::array<int, 4>> faces;
};

struct odaDxfBlock {
    std::array<double, 3> base{0.0, 0.0, 0.0};
    std::vector<odaDxfEntity> entities;
};

struct odaDxfTables {
    std::vector<odaDxfLayerRecord> layers;
    // The layer names entities give, each once (as written: the sink finds
    // the layer of each, any case, once for the whole read).
    std::vector<std::string> layerNames;
    std::map<std::string, std::string> styleFonts;   // style (upper case) -> font file
    std::map<std::string, odaDxfBlock> blocks;
    std::vector<odaDxfEntity> modelSpace;
};

// The colour index table as 0xRRGGBB (index 0 unused).
std::uint32_t odaAciToRgb(int index);
