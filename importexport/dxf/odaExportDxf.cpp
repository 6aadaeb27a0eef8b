#include "odaExportDxf.h"

#include <dxflib/dl_dxf.h>
#include <dxflib/dl_writer_ascii.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "odaDxfTables.h"
#include "stAtomicFile.h"
#include "tpEncoding.h"
#include "utAppShell.h"
#include "utMessageBox.h"
#include "vcCadLayer.h"
#include "vcCadObject.h"
#include "vdArcSpan.h"
#include "vdContour.h"
#include "vdContourGroup.h"
#include "vdSpan.h"

namespace {

// dxflib's own writer prints reals with "%.16lf" into 256 bytes, which a value
// such as an empty box's DBL_MAX overflows. Ours prints the shortest form that
// reads back to the same double.
//
// It can also hold back what dxflib writes (Capture), so that the groups
// dxflib leaves out can be added before they reach the file.
using Groups = std::vector<std::pair<int, std::string>>;

class SafeWriter : public DL_WriterA {
public:
    SafeWriter(const char* path, DL_Codes::version version) : DL_WriterA(path, version) {}
    void dxfReal(int gc, double value) const override {
        char text[64];
        auto [end, ec] = std::to_chars(text, text + sizeof text, std::isfinite(value) ? value : 0.0);
        *end = '\0';
        std::string s(text);
        if (s.find_first_of(".e") == std::string::npos) s += ".0";
        dxfString(gc, s);
    }
    void dxfInt(int gc, int value) const override {
        if (capture_) capture_->emplace_back(gc, std::to_string(value));
        else DL_WriterA::dxfInt(gc, value);
    }
    void dxfHex(int gc, int value) const override {
        char text[16];
        std::snprintf(text, sizeof text, "%X", static_cast<unsigned>(value));
        dxfString(gc, text);
    }
    void dxfString(int gc, const char* value) const override { dxfString(gc, std::string(value)); }
    void dxfString(int gc, const std::string& value) const override {
        if (capture_) capture_->emplace_back(gc, value);
        else DL_WriterA::dxfString(gc, value);
    }
    // Groups written from now on go into `groups` (null: into the file again).
    void Capture(Groups* groups) { capture_ = groups; }

private:
    Groups* capture_ = nullptr;
};

// dxflib's objects (the dictionaries, layouts and styles an R2000 file needs)
// carry no owner: each gets its 330 group, the dictionary that lists it (0 for
// the root dictionary, the first object).
void WriteObjectsWithOwners(DL_Dxf& dxf, SafeWriter& dw) {
    Groups groups;
    dw.Capture(&groups);
    dxf.writeObjects(dw);
    dxf.writeObjectsEnd(dw);
    dw.Capture(nullptr);
    std::map<std::string, std::string> owner;
    std::string current, kind;
    bool first = true;
    for (std::size_t i = 0; i < groups.size(); ++i) {
        const auto& [code, value] = groups[i];
        if (code == 0) kind = value;
        if (code == 5 && kind != "SECTION") {
            current = value;
            if (first) owner[current] = "0";
            first = false;
        }
        if ((code == 350 || code == 360) && (kind == "DICTIONARY" || kind == "ACDBDICTIONARYWDFLT") &&
            !owner.count(value))
            owner[value] = current;
    }
    kind.clear();
    for (const auto& [code, value] : groups) {
        dw.dxfString(code, value);
        if (code == 0) kind = value;
        if (code == 5 && kind != "SECTION") {
            auto found = owner.find(value);
            dw.dxfString(330, found != owner.end() ? found->second : std::string("0"));
        }
    }
}

// Text as the file's version carries it: R12 and R2000 files hold code-page
// bytes (the header declares ANSI_1252), and characters that code page lacks
// are written as "\U+XXXX", which readers of those versions decode. Characters
// beyond the 16-bit range have no such escape and become '?'.
std::string DxfText(const std::string& utf8) {
    const std::u16string units = tp::enc::Utf8ToUtf16(utf8);
    std::string out;
    for (char16_t unit : units) {
        if (unit < 0x80) {
            out += static_cast<char>(unit);
            continue;
        }
        if (unit >= 0xD800 && unit <= 0xDFFF) {
            if (unit < 0xDC00) out += '?';   // one mark per pair
            continue;
        }
        bool lossless = true;
        const std::string ansi = tp::enc::Utf16ToAnsi(std::u16string_view(&unit, 1), &lossless);
        // The C1 controls the table passes through are no characters of the text.
        if (lossless && ansi.size() == 1 && (static_cast<unsigned char>(ansi[0]) >= 0xA0 ||
                                             (static_cast<unsigned char>(ansi[0]) >= 0x80 && unit > 0xFF))) {
            out += ansi;
            continue;
        }
        char escape[8];
        std::snprintf(escape, sizeof escape, "\\U+%04X", static_cast<unsigned>(unit));
        out += escape;
    }
    return out;
}

// The Julian date of a Unix time.
double JulianDate(std::time_t t) { return 2440587.5 + static_cast<double>(t) / 86400.0; }

struct LayerOut {
    vcCadLayer* layer = nullptr;
    std::unique_ptr<vdContourGroup> contours;
};

std::vector<LayerOut> CollectLayers(vcCadLayerManager& layers, double tolerance, bool selectedOnly) {
    std::vector<LayerOut> out;
    for (int i = 0; i < layers.GetCount(); ++i) {
        vcCadLayer* layer = layers.GetLayerAt(i);
        if (selectedOnly && (!layer->IsVisible() || layer->IsLocked())) continue;
        auto group = std::make_unique<vdContourGroup>(true);
        int objects = 0;
        for (auto p = layer->GetObjects().GetHeadPosition(); p;) {
            vcCadObject* object = layer->GetObjects().GetNext(p);
            if (selectedOnly && !object->IsSelected()) continue;
            ++objects;
            bool exact = false;
            object->AddContourCopy(group.get(), tolerance, &exact);
        }
        if (objects == 0) continue;
        group->Smash(tolerance, true);
        out.push_back({layer, std::move(group)});
    }
    return out;
}

std::uint32_t RgbOfColourWord(std::uint32_t word) {
    return ((word & 0xFF) << 16) | (word & 0xFF00) | ((word >> 16) & 0xFF);
}

void WriteContour(DL_Dxf& dxf, DL_WriterA& dw, const vdContour& contour, const DL_Attributes& attributes) {
    if (contour.IsEmpty() || contour.IsSinglePoint()) return;
    const bool closed = contour.IsClosed();
    const int count = contour.Count() + (closed ? 0 : 1);
    dxf.writePolyline(dw, DL_PolylineData(count, 0, 0, closed ? 1 : 0), attributes);
    for (auto p = contour.GetHeadPosition(); p;) {
        const vdSpan* span = contour.GetNext(p);
        const auto* arc = span->IsArcType() ? dynamic_cast<const vdArcSpan*>(span) : nullptr;
        const gePoint3& s = span->StartPoint3D();
        dxf.writeVertex(dw, DL_VertexData(s.x, s.y, 0.0, arc ? arc->Bulge() : 0.0));
    }
    if (!closed) {
        const gePoint2 e = contour.EndPoint2D();
        dxf.writeVertex(dw, DL_VertexData(e.x, e.y, 0.0, 0.0));
    }
    dxf.writePolylineEnd(dw);
}

void WriteDrawing(SafeWriter& dw, DL_Codes::version version, std::vector<LayerOut>& layers) {
    const bool r12 = version == DL_Codes::AC1009;
    DL_Dxf dxf;
    // The writer helpers take their file version from the DL_Dxf, which only
    // its own out() sets: let it open a writer on nothing and drop it.
    std::unique_ptr<DL_WriterA>(dxf.out("/dev/null", version)).reset();
    dw.dxfString(999, "File was created by Corvane Software");
    geBox2 extents;
    for (LayerOut& l : layers)
        for (auto p = l.contours->GetHeadPosition(); p;) extents.Merge(vdContourGroup::GetNext(p)->BoundingBox2D());
    // An export with nothing in it has an empty box: its extents are the origin.
    const bool empty = extents.IsInvalid();
    dxf.writeHeader(dw);
    dw.dxfString(9, "$EXTMIN");
    dw.dxfReal(10, empty ? 0.0 : extents.MinX);
    dw.dxfReal(20, empty ? 0.0 : extents.MinY);
    dw.dxfReal(30, 0.0);
    dw.dxfString(9, "$EXTMAX");
    dw.dxfReal(10, empty ? 0.0 : extents.MaxX);
    dw.dxfReal(20, empty ? 0.0 : extents.MaxY);
    dw.dxfReal(30, 0.0);
    if (!r12) {
        dw.dxfString(9, "$MEASUREMENT");
        dw.dxfInt(70, IsAppInMM() ? 1 : 0);
    }
    dw.dxfString(9, "$DWGCODEPAGE");
    dw.dxfString(3, "ANSI_1252");
    dw.dxfString(9, "$TDCREATE");
    dw.dxfReal(40, odaCreationJulianDate());
    dw.dxfString(9, "$TDUPDATE");
    dw.dxfReal(40, JulianDate(std::time(nullptr)));
    dw.sectionEnd();

    dw.sectionTables();
    dxf.writeVPort(dw);
    dw.tableLinetypes(4);
    dxf.writeLinetype(dw, DL_LinetypeData("BYBLOCK", "", 0, 0, 0.0));
    dxf.writeLinetype(dw, DL_LinetypeData("BYLAYER", "", 0, 0, 0.0));
    dxf.writeLinetype(dw, DL_LinetypeData("CONTINUOUS", "Solid line", 0, 0, 0.0));
    dxf.writeLinetype(dw, DL_LinetypeData("Continuous2", "Solid Line", 0, 0, 0.0));
    dw.tableEnd();
    dw.tableLayers(static_cast<int>(layers.size()) + 1);
    dxf.writeLayer(dw, DL_LayerData("0", 0), DL_Attributes("", 7, 100, "CONTINUOUS", 1.0));
    for (LayerOut& l : layers) {
        const std::uint32_t rgb = RgbOfColourWord(l.layer->GetColour());
        dxf.writeLayer(dw, DL_LayerData(DxfText(l.layer->GetName()), 0),
                       DL_Attributes("", odaNearestAci(rgb), -1, 100, "CONTINUOUS"));
        // dxflib writes no true colour for a layer: it ends the record here.
        if (!r12) dw.dxfInt(420, static_cast<int>(rgb));
    }
    dw.tableEnd();
    dw.tableStyle(1);
    dxf.writeStyle(dw, DL_StyleData("Standard", 0, 0.0, 1.0, 0.0, 0, 2.5, "txt", ""));
    dw.tableEnd();
    dxf.writeView(dw);
    dxf.writeUcs(dw);
    dw.tableAppid(1);
    dxf.writeAppid(dw, "ACAD");
    dw.tableEnd();
    dxf.writeDimStyle(dw, 1, 1, 1, 1, 1);
    // R12 has no block records; dxflib's table would name a paper space block
    // ("*Paper_Space0") that no R12 file holds.
    if (!r12) {
        dxf.writeBlockRecord(dw);
        dw.tableEnd();
    }
    dw.sectionEnd();

    dw.sectionBlocks();
    dxf.writeBlock(dw, DL_BlockData("*Model_Space", 0, 0.0, 0.0, 0.0));
    dxf.writeEndBlock(dw, "*Model_Space");
    dxf.writeBlock(dw, DL_BlockData("*Paper_Space", 0, 0.0, 0.0, 0.0));
    dxf.writeEndBlock(dw, "*Paper_Space");
    dw.sectionEnd();

    dw.sectionEntities();
    for (LayerOut& l : layers) {
        const DL_Attributes attributes(DxfText(l.layer->GetName()), 256, -1, "BYLAYER", 1.0);
        for (auto p = l.contours->GetHeadPosition(); p;)
            WriteContour(dxf, dw, *vdContourGroup::GetNext(p), attributes);
    }
    dw.sectionEnd();
    if (!r12) WriteObjectsWithOwners(dxf, dw);
    dw.dxfEOF();
}

}  // namespace

int odaNearestAci(std::uint32_t rgb) {
    int best = 7;
    long bestDistance = -1;
    const int r = static_cast<int>((rgb >> 16) & 0xFF), g = static_cast<int>((rgb >> 8) & 0xFF),
              b = static_cast<int>(rgb & 0xFF);
    if (rgb == 0) return 7;
    for (int i = 1; i <= 255; ++i) {
        const std::uint32_t c = odaAciToRgb(i);
        const long dr = r - static_cast<int>((c >> 16) & 0xFF), dg = g - static_cast<int>((c >> 8) & 0xFF),
                   db = b - static_cast<int>(c & 0xFF);
        const long d = dr * dr + dg * dg + db * db;
        if (bestDistance < 0 || d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}

double odaCreationJulianDate() {
    std::tm local{};
    local.tm_year = 2009 - 1900;
    local.tm_mon = 2;
    local.tm_mday = 19;
    local.tm_hour = 12;
    local.tm_isdst = -1;
    return JulianDate(std::mktime(&local));
}

bool odaExportDxf(const std::string& path, double tolerance, const std::string& versionName, bool selectedOnly,
                  vcCadLayerManager* layerManager) {
    if (path.empty() || versionName.empty() || !(tolerance > 0.0) || !layerManager) return false;
    const bool newer = versionName == "ACAD13" || versionName == "ACAD14" || versionName == "ACAD2000" ||
                       versionName == "ACAD2004" || versionName == "ACAD2007";
    const DL_Codes::version version = newer ? DL_Codes::AC1015 : DL_Codes::AC1009;
    std::vector<LayerOut> layers = CollectLayers(*layerManager, tolerance, selectedOnly);
    stAtomicFile file;
    std::string error;
    bool ok = file.Begin(path, error);
    if (ok) {
        SafeWriter writer(file.TempPath().c_str(), version);
        if (writer.openFailed()) {
            ok = false;
            error = std::strerror(errno);
        } else {
            WriteDrawing(writer, version, layers);
            writer.close();
            if (writer.openFailed()) {
                ok = false;
                error = std::strerror(errno);
            }
        }
        ok = ok && file.Commit(error);
        if (!ok) file.Abandon();
    }
    if (!ok) ShowMessageBox("\n\nError: " + error);
    return ok;
}
