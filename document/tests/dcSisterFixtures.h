#pragma once
// Sister-product files for the import tests, written from the file tables
// field by field: the records each reader walks (versions, the header list, the
// side information, the relief header, the heights, the image record) are laid
// out by hand here, the objects they carry (toolpaths, contour groups, reliefs,
// material blocks, parameter lists) by their own classes' writers, and the tree
// is packed by the storage layer's compound-file writer. Python's olefile lists
// the trees in the tests, independently of that writer.
//
//     dcSister::Tree t = dcSister::Q3dFile({});
//     std::string path = dcSister::Pack(t, ".q3d");
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "../../toolpaths/tests/mcToolpathTestSupport.h"
#include "arArchive.h"
#include "mcMaterialBlock.h"
#include "mcToolpath.h"
#include "rlfDrawableRelief.h"
#include "stCompoundFile.h"
#include "tpArchiveBytes.h"
#include "tpByteWriter.h"
#include "utParameterList.h"
#include "vdContour.h"
#include "vdContourGroup.h"

namespace dcSister {

using tp::testing::Bytes;
using tp::testing::ByteWriter;

// Stream paths ("Storage/Sub/Stream") to bytes; a path ending in '/' is an
// empty storage.
using Tree = std::map<std::string, Bytes>;

inline std::string Pack(const Tree& tree, const std::string& extension) {
    static int serial = 0;
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("tp-sister-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string path = (dir / ("fixture" + std::to_string(++serial) + extension)).string();
    std::string error;
    std::unique_ptr<stCompoundFile> file = stCompoundFile::Create(path, true, error);
    if (!file) return {};
    {
        std::unique_ptr<stStorage> root = file->Root();
        for (const auto& [name, bytes] : tree) {
            std::vector<std::unique_ptr<stStorage>> chain;
            stStorage* at = root.get();
            std::size_t from = 0;
            for (std::size_t slash; (slash = name.find('/', from)) != std::string::npos; from = slash + 1) {
                const std::string part = name.substr(from, slash - from);
                std::unique_ptr<stStorage> next = at->Find(part) ? at->OpenStorage(part, error) : at->CreateStorage(part, error);
                if (!next) return {};
                at = next.get();
                chain.push_back(std::move(next));
            }
            if (from < name.size() && !at->WriteStream(name.substr(from), bytes, error)) return {};
        }
    }
    return file->Commit(error) ? path : std::string();
}

inline Bytes Store(const std::function<void(arArchive&)>& write) { return tp::testing::StoreBytes(write); }

// The header parameter list with every key, or without `drop`.
inline Bytes VersionStream(const std::string& drop = {}) {
    return Store([&](arArchive& ar) {
        utParameterList header;
        if (drop != "ParametersVersion") header.SetInt("ParametersVersion", 1);
        for (const char* key : {"ProgramName", "ProgramVersion", "BuildDate", "Author"})
            if (drop != key) header.SetString(key, "x");
        for (const char* key : {"ProductId", "MajorVersion", "MinorVersion"})
            if (drop != key) header.SetInt(key, 2);
        ar << std::int32_t{1};
        ar.WriteObject(&header);
    });
}

inline mcMaterialBlock Block(bool inMM, double thickness, std::int32_t zOrigin) {
    mcMaterialBlock b;
    b.Setup(inMM, inMM ? 100 : 4, inMM ? 50 : 2, thickness, mcMBXYOrigin::BLC, gePoint2(0, 0), zOrigin);
    return b;
}

// A rectangle outline from (x0, y0) to (x1, y1).
inline std::unique_ptr<vdContourGroup> Rectangle(double x0, double y0, double x1, double y1) {
    auto c = std::make_unique<vdContour>(0.001);
    c->AppendLine(gePoint2(x0, y0), gePoint2(x1, y0));
    c->LineTo(x1, y1);
    c->LineTo(x0, y1);
    c->LineTo(x0, y0);
    auto g = std::make_unique<vdContourGroup>();
    g->AddTail(std::move(c));
    return g;
}

// A millimetre toolpath of one cut section (the toolpath tests' arc stream).
inline std::unique_ptr<mcToolpath> Toolpath(const std::string& name) {
    mcToolpathPosData pos;
    auto tp = std::make_unique<mcToolpath>(name, mctest::EndMill(), pos, nullptr);
    tp->SetMoveData(mctest::ArcStream(*tp));
    return tp;
}

inline Bytes Versioned(std::int32_t version, const arObject* object) {
    return Store([&](arArchive& ar) {
        ar << version;
        ar.WriteObject(object);
    });
}

// A 4 x 3 relief over 40 x 30 at (10, 5): a raised middle on a base at -1.
inline std::unique_ptr<rlfDrawableRelief> Relief() {
    auto r = std::make_unique<rlfDrawableRelief>();
    r->Initialise(4, 3, 40.0f, 30.0f);
    r->SetOrigin(10.0f, 5.0f, 0.0f);
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 4; ++column) r->SetHeight(column, row, -1.0f);
    r->SetHeight(1, 1, 2.0f);
    r->SetHeight(2, 1, 3.0f);
    return r;
}

struct Q3dOptions {
    bool inMM = true;
    double thickness = 18.0;
    std::int32_t zOrigin = mcMBZOrigin::Z_BOTTOM;
    std::int32_t sides = 1;
    bool machining = true;
    bool application = true;
    std::int32_t reliefVersion = 1;
    std::string dropKey;
};

inline Bytes SideInfo(std::int32_t kind, std::int32_t last = 0) {
    ByteWriter w;
    w.i32(1).u8(4).str("Side").i32(7).i32(kind).i32(last);
    return w.b;
}

inline Tree Q3dFile(const Q3dOptions& o) {
    Tree t;
    t["Version"] = VersionStream(o.dropKey);
    const mcMaterialBlock block = Block(o.inMM, o.thickness, o.zOrigin);
    t["MaterialData/MaterialBlock"] = Store([&](arArchive& ar) {
        ar << std::int32_t{0};
        ar.WriteObject(&block);
    });
    if (o.machining) {
        ByteWriter info;
        info.i32(1).i32(o.sides);
        t["MachiningData/MachiningDataInfo"] = info.b;
        for (int side = 0; side < std::max(1, o.sides); ++side) {
            const std::string s = "MachiningData/MachiningData_" + std::to_string(side) + "/";
            const std::unique_ptr<rlfDrawableRelief> relief = Relief();
            t[s + "Relief"] = Versioned(o.reliefVersion, relief.get());
            const std::unique_ptr<vdContourGroup> boundary = Rectangle(10, 5, 50, 35);
            t[s + "Boundary"] = Versioned(1, boundary.get());
            // Side 0 has a roughing and a finishing toolpath; later sides other names.
            const std::unique_ptr<mcToolpath> rough = Toolpath(side == 0 ? "Roughing" : "Other side");
            t[s + "Roughing_0"] = Versioned(1, rough.get());
            if (side == 0) {
                const std::unique_ptr<mcToolpath> finish = Toolpath("Finishing");
                t[s + "Finishing_0"] = Versioned(1, finish.get());
            }
            t[s + "MachiningSideInfo"] = SideInfo(3);
        }
    }
    if (o.application) t["ApplicationData/"] = {};
    return t;
}

// The relief header of a model file.
inline Bytes ReliefHeader(std::int32_t version, std::int32_t layout, std::int32_t columns, std::int32_t rows,
                          std::int32_t units, float width, float height, float x, float y) {
    ByteWriter w;
    w.i32(version).u8(3).str("Mod").i32(0).i32(0).u8(0).u8(0).u8(0);
    w.i32(layout).i32(0).i32(0).i32(columns).i32(rows).i32(units);
    for (const float f : {width, height, x, y, 0.0f}) w.raw(&f, 4);
    return w.b;
}

struct Q3mOptions {
    bool inMM = true;
    bool versionData = true;
    std::int32_t layout = 1;
    bool toolpaths = true;
    std::int32_t extraViewBytes = 0;
    std::int32_t positionVersion = 1;
};

// 4 x 3 heights over 40 x 30 at (10, 5): zero all round a raised 2 x 1 middle.
inline Tree Q3mFile(const Q3mOptions& o) {
    Tree t;
    const mcMaterialBlock block = Block(o.inMM, 18, mcMBZOrigin::Z_BOTTOM);
    t["PositionData/Position"] = Store([&](arArchive& ar) {
        ar << o.positionVersion;
        const_cast<mcMaterialBlock&>(block).Serialize(ar);
        ar << std::uint8_t{0} << 0.0;
    });
    if (o.versionData) t["VersionData/Version"] = ReliefHeader(1, o.layout, 4, 3, o.inMM ? 0 : 1, 40, 30, 10, 5);
    ByteWriter view;
    view.i32(4 * 12 + o.extraViewBytes);
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 4; ++column) {
            const float h = row == 1 && (column == 1 || column == 2) ? 2.0f : 0.0f;
            view.raw(&h, 4);
        }
    for (int i = 0; i < o.extraViewBytes; ++i) view.u8(0);
    t["ReliefData/ViewData"] = view.b;
    const std::unique_ptr<vdContourGroup> boundary = Rectangle(10, 5, 50, 35);
    t["VectorData/Boundary"] = Versioned(1, boundary.get());
    if (o.toolpaths) {
        const std::unique_ptr<mcToolpath> a = Toolpath("Model");
        t["ToolpathData/Toolpath"] = Store([&](arArchive& ar) {
            ar << std::int32_t{2};
            ar.WriteObject(a.get());
            ar.WriteObject(nullptr);  // a null entry is skipped
        });
    }
    return t;
}

struct QpcOptions {
    bool tools = true;
    bool toolpaths = true;
    int maskColumns = 2;
};

// A 2 x 2 picture (BMP) masked by a relief whose first cell has no data.
inline Tree QpcFile(const QpcOptions& o, const Bytes& picture) {
    Tree t;
    for (const char* s : {"Data", "Simulation", "ToolpathParameters"}) t[std::string("GlyphoraData/") + s] = {0};
    if (o.tools) t["GlyphoraData/Tools"] = {0};
    const mcMaterialBlock block = Block(true, 18, mcMBZOrigin::Z_BOTTOM);
    t["GlyphoraData/MaterialSize"] = Store([&](arArchive& ar) { const_cast<mcMaterialBlock&>(block).Serialize(ar); });
    auto mask = std::make_unique<rlfDrawableRelief>();
    mask->Initialise(o.maskColumns, 2, 20.0f, 20.0f);
    for (int row = 0; row < 2; ++row)
        for (int column = 0; column < o.maskColumns; ++column) mask->SetHeight(column, row, 1.0f);
    mask->SetHeight(0, 0, cmNoDataHeight);
    t["ReliefData/ImageRelief"] = Store([&](arArchive& ar) { ar.WriteObject(mask.get()); });
    t["ImageData/Image"] = Store([&](arArchive& ar) {
        ar << std::int32_t{4} << static_cast<std::int32_t>(picture.size());  // kind 4: not trusted
        ar.Write(picture.data(), picture.size());
    });
    if (o.toolpaths) {
        const std::unique_ptr<mcToolpath> tp = Toolpath("Photo");
        t["ToolpathData/Toolpath"] = Store([&](arArchive& ar) {
            ar << std::int32_t{1};
            ar.WriteObject(tp.get());
        });
    }
    return t;
}

}  // namespace dcSister
