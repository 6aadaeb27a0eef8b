#include "odaDrawingImport.h"

#include <dxflib/dl_creationadapter.h>
#include <dxflib/dl_dxf.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <locale>
#include <map>
#include <numbers>
#include <sstream>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

#include "OdGiConveyorGeometryDumper.h"
#include "odaDxfTables.h"
#include "odaDxfText.h"
#include "rsCountText.h"
#include "rsStringTable.h"
#include "utAppShell.h"
#include "utMessageBox.h"
#include "vcCadLayer.h"

namespace {

odaAuditDialogHook g_auditHook = nullptr;

const char* const kTooManyEntitiesText = "the drawing unfolds into more than 10 million entities";
const char* const kTooManyContoursText = "the drawing unfolds into more than 2 GiB of contours";
const char* const kTooMuchWorkText =
    "the drawing's curves, points and text take more work to place than a read may take";

// Made once: it is said of every entity placed out of range, and a drawing may
// leave out millions.
const std::string& OutOfRangeText() {
    static const std::string text = "a coordinate of it, once placed, is not finite or passes \xC2\xB1" +
                                    rsCountText(static_cast<long long>(odaDrawingImport::kMaxCoordinate));
    return text;
}
// The largest radius a contour's circle takes.
const std::string& RadiusTooLargeText() {
    static const std::string text = "its radius is larger than a contour can hold (" + rsCountText(99'999'999) + ")";
    return text;
}

// The work (odaDrawingImport::kMaxWork) of a point of an arc, an ellipse or a
// cubic piece, a glyph outline's among them, and of a character laid out.
constexpr long long kClosedFormCost = 16;
// The work of a point mapped through a transform and checked against the range.
constexpr long long kPointCost = 8;
// Splines of this degree and below, when polynomial, become exact pieces.
constexpr int kMaxExactSplineDegree = 3;
// The work of an exact spline's piece of degree p: its p + 1 blossoms of
// p (p + 1) / 2 steps each, and its four points mapped.
constexpr long long SplinePieceCost(int p) {
    return static_cast<long long>(p) * (p + 1) * (p + 1) / 2 + 4 * kPointCost;
}
// The work of an entity left out, besides its reason's bytes (the reason made
// and counted by its text).
constexpr long long kSkipCost = 96;

// Reports are kept for the first entities skipped; the counts stay exact.
constexpr std::size_t kMaxSkipReports = 1000;
// The summary shown once a read is done names at most this many reasons.
constexpr std::size_t kSummaryReasons = 8;

const char* KindName(odaDxfEntity::Kind kind) {
    switch (kind) {
    case odaDxfEntity::Kind::Line: return "LINE";
    case odaDxfEntity::Kind::Arc: return "ARC";
    case odaDxfEntity::Kind::Circle: return "CIRCLE";
    case odaDxfEntity::Kind::Polyline: return "POLYLINE";
    case odaDxfEntity::Kind::Ellipse: return "ELLIPSE";
    case odaDxfEntity::Kind::Spline: return "SPLINE";
    case odaDxfEntity::Kind::Insert: return "INSERT";
    case odaDxfEntity::Kind::Face: return "3DFACE";
    case odaDxfEntity::Kind::Leader: return "LEADER";
    case odaDxfEntity::Kind::Text: return "TEXT";
    }
    return "ENTITY";
}

// Why an entity of a kind that is not read gives nothing.
std::string ReasonForKind(const std::string& kind) {
    if (kind == "HATCH") return "hatch fills are not read";
    if (kind == "POINT") return "points carry no outline";
    if (kind == "XLINE" || kind == "RAY") return "lines without an end are not read";
    if (kind == "SOLID" || kind == "TRACE") return "filled shapes are not read";
    if (kind == "IMAGE") return "raster images are not read";
    if (kind == "ATTDEF") return "attribute definitions are not read (the attributes of inserts are)";
    if (kind == "VIEWPORT") return "viewports are views of the drawing, not outlines";
    if (kind == "3DSOLID" || kind == "REGION" || kind == "BODY" || kind == "ACAD_PROXY_ENTITY")
        return "solid models and proxies carry no outline that can be read";
    return "entities of this kind are not read";
}

std::string HandleText(int handle) {
    if (handle < 0) return std::string();
    char text[16];
    std::snprintf(text, sizeof text, "%X", static_cast<unsigned>(handle));
    return text;
}

std::string Upper(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](char ch) { return static_cast<char>(std::toupper(static_cast<unsigned char>(ch))); });
    return s;
}

// A text read in place as a stream.
class TextBuffer : public std::streambuf {
public:
    explicit TextBuffer(std::string& text) {
        char* begin = text.data();
        setg(begin, begin, begin + text.size());
    }
};

// ---- dxflib into our tables ---------------------------------------------------

class Collector : public DL_CreationAdapter {
public:
    // `dxf` is the parser that calls back: its values of the record just read
    // give what its callbacks leave out (face numbers, a dimension's block).
    Collector(odaDxfTables& tables, DL_Dxf& dxf, odaDrawingImport& import)
        : tables_(tables), dxf_(dxf), import_(import) {}

    void addLayer(const DL_LayerData& data) override {
        odaDxfLayerRecord layer;
        layer.name = data.name;
        const int color24 = attributes.getColor24();
        layer.rgb = color24 >= 0 ? static_cast<std::uint32_t>(color24) & 0xFFFFFF
                                 : odaAciToRgb(std::abs(attributes.getColor()));
        tables_.layers.push_back(std::move(layer));
    }
    void addBlock(const DL_BlockData& data) override {
        EndPieces();
        odaDxfBlock& block = tables_.blocks[Upper(data.name)];
        block.base = {data.bpx, data.bpy, data.bpz};
        block.entities.clear();
        target_ = &block.entities;
    }
    void endBlock() override {
        EndPieces();
        target_ = &tables_.modelSpace;
    }
    // The parser calls this after every record (its name notwithstanding), SEQEND
    // and ENDSEC among them: it numbers the records.
    void endSection() override { ++records_; }
    void endSequence() override { EndPieces(); }
    void endEntity() override { EndPieces(); }

    void addLine(const DL_LineData& d) override {
        odaDxfEntity* e = Add(odaDxfEntity::Kind::Line);
        if (e) e->v = {d.x1, d.y1, d.z1, d.x2, d.y2, d.z2};
    }
    void addArc(const DL_ArcData& d) override {
        odaDxfEntity* e = Add(odaDxfEntity::Kind::Arc);
        if (e) e->v = {d.cx, d.cy, d.cz, d.radius, d.angle1, d.angle2};
    }
    void addCircle(const DL_CircleData& d) override {
        odaDxfEntity* e = Add(odaDxfEntity::Kind::Circle);
        if (e) e->v = {d.cx, d.cy, d.cz, d.radius};
    }
    void addEllipse(const DL_EllipseData& d) override {
        odaDxfEntity* e = Add(odaDxfEntity::Kind::Ellipse);
        if (e) e->v = {d.cx, d.cy, d.cz, d.mx, d.my, d.mz, d.ratio, d.angle1, d.angle2};
    }
    void addPolyline(const DL_PolylineData& d) override {
        odaDxfEntity* e = Add(odaDxfEntity::Kind::Polyline);
        if (!e) return OpenPieces(odaDxfEntity::Kind::Polyline, nullptr);   // its vertices go unseen
        e->flags = d.flags;
        e->elevation = d.elevation;
        OpenPieces(odaDxfEntity::Kind::Polyline, e);
    }
    // An LWPOLYLINE's vertices, handed over with its record, or a VERTEX record.
    void addVertex(const DL_VertexData& d) override {
        bool unread = false;
        odaDxfEntity* polyline = Continued(odaDxfEntity::Kind::Polyline, unread);
        if (!polyline) {
            if (!unread) Skip("VERTEX", "it follows no POLYLINE");
            return;
        }
        // A polyface mesh's face records carry vertex numbers (the pre-scan
        // lets them through to here).
        constexpr int kPolyface = 64;
        if ((polyline->flags & kPolyface) && dxf_.hasValue(71)) {
            polyline->faces.push_back(
                {dxf_.getIntValue(71, 0), dxf_.getIntValue(72, 0), dxf_.getIntValue(73, 0), dxf_.getIntValue(74, 0)});
            return;
        }
        polyline->points.push_back({d.x, d.y, d.z, d.bulge});
    }
    void addTextStyle(const DL_StyleData& d) override { tables_.styleFonts[Upper(d.name)] = d.primaryFontFile; }
    void addText(const DL_TextData& d) override { AddText(d); }
    void addAttribute(const DL_AttributeData& d) override {
        constexpr int kInvisible = 1;
        if (!(dxf_.getIntValue(70, 0) & kInvisible)) AddText(d);
    }
    // An MTEXT's leading chunks (group 3) come while its record is read, before
    // the record itself.
    void addMTextChunk(const std::string& chunk) override {
        if (chunksRecord_ != records_) mtextChunks_.clear();
        chunksRecord_ = records_;
        mtextChunks_ += chunk;
    }
    void addMText(const DL_MTextData& d) override {
        std::string chunks = chunksRecord_ == records_ ? std::move(mtextChunks_) : std::string();
        mtextChunks_.clear();
        odaDxfEntity* e = Add(odaDxfEntity::Kind::Text);
        if (!e) return;
        // The insertion point and direction are world ones. The parser hands
        // group 50 over as it finds it, in degrees, unless the file names a
        // dxflib writer, and then in radians: ours is taken from the group itself.
        const double angle = std::hypot(d.dirx, d.diry) > 0.0 ? std::atan2(d.diry, d.dirx) * 180.0 / std::numbers::pi
                                                              : dxf_.getRealValue(50, 0.0);
        e->normal = {0.0, 0.0, 1.0};
        e->v = {d.ipx, d.ipy, d.ipz, d.height, angle, 1.0};
        e->text = odaMTextPlain(chunks + d.text);
        e->style = Upper(d.style);
        e->flags = 1;
        const int attachment = d.attachmentPoint >= 1 && d.attachmentPoint <= 9 ? d.attachmentPoint - 1 : 0;
        e->hAlign = attachment % 3;
        e->vAlign = 3 - attachment / 3;   // top, middle, bottom rows
    }
    void add3dFace(const DL_3dFaceData& d) override {
        odaDxfEntity* e = Add(odaDxfEntity::Kind::Face);
        if (!e) return;
        e->normal = {0.0, 0.0, 1.0};   // corners are world points
        for (int i = 0; i < 4; ++i) e->points.push_back({d.x[i], d.y[i], d.z[i], 0.0});
    }
    void addLeader(const DL_LeaderData&) override {
        odaDxfEntity* e = Add(odaDxfEntity::Kind::Leader);
        if (e) e->normal = {0.0, 0.0, 1.0};
        OpenPieces(odaDxfEntity::Kind::Leader, e);
    }
    void addLeaderVertex(const DL_LeaderVertexData& d) override {
        if (odaDxfEntity* e = Continued(odaDxfEntity::Kind::Leader)) e->points.push_back({d.x, d.y, d.z, 0.0});
    }
    // Every kind of dimension draws the block it names, whose geometry is in
    // world coordinates already.
    void addDimAlign(const DL_DimensionData&, const DL_DimAlignedData&) override { AddDimension(); }
    void addDimLinear(const DL_DimensionData&, const DL_DimLinearData&) override { AddDimension(); }
    void addDimRadial(const DL_DimensionData&, const DL_DimRadialData&) override { AddDimension(); }
    void addDimDiametric(const DL_DimensionData&, const DL_DimDiametricData&) override { AddDimension(); }
    void addDimAngular(const DL_DimensionData&, const DL_DimAngular2LData&) override { AddDimension(); }
    void addDimAngular3P(const DL_DimensionData&, const DL_DimAngular3PData&) override { AddDimension(); }
    void addDimOrdinate(const DL_DimensionData&, const DL_DimOrdinateData&) override { AddDimension(); }
    void addSpline(const DL_SplineData& d) override {
        odaDxfEntity* e = Add(odaDxfEntity::Kind::Spline);
        if (!e) return;
        e->degree = static_cast<int>(d.degree);
        e->flags = d.flags;
        e->v = {d.tangentStartX, d.tangentStartY, d.tangentStartZ, d.tangentEndX, d.tangentEndY, d.tangentEndZ};
        OpenPieces(odaDxfEntity::Kind::Spline, e);
    }
    void addControlPoint(const DL_ControlPointData& d) override {
        if (odaDxfEntity* e = Continued(odaDxfEntity::Kind::Spline)) e->points.push_back({d.x, d.y, d.z, d.w});
    }
    void addKnot(const DL_KnotData& d) override {
        if (odaDxfEntity* e = Continued(odaDxfEntity::Kind::Spline)) e->knots.push_back(d.k);
    }
    void addFitPoint(const DL_FitPointData& d) override {
        if (odaDxfEntity* e = Continued(odaDxfEntity::Kind::Spline)) e->fits.push_back({d.x, d.y, d.z});
    }
    void addInsert(const DL_InsertData& d) override {
        odaDxfEntity* e = Add(odaDxfEntity::Kind::Insert);
        if (!e) return;
        e->block = Upper(d.name);
        e->v = {d.ipx, d.ipy, d.ipz, d.sx, d.sy, d.sz, d.angle, d.colSp, d.rowSp};
        e->columns = std::max(1, d.cols);
        e->rows = std::max(1, d.rows);
    }

    // Kinds the parser reads that give no vector: counted, never silently gone.
    void addPoint(const DL_PointData&) override { Skip("POINT"); }
    void addXLine(const DL_XLineData&) override { Skip("XLINE"); }
    void addRay(const DL_RayData&) override { Skip("RAY"); }
    void addSolid(const DL_SolidData&) override { Skip("SOLID"); }
    void addTrace(const DL_TraceData&) override { Skip("TRACE"); }
    void addImage(const DL_ImageData&) override { Skip("IMAGE"); }
    void addArcAlignedText(const DL_ArcAlignedTextData&) override { Skip("ARCALIGNEDTEXT"); }

private:
    void Skip(const std::string& kind) { Skip(kind, ReasonForKind(kind)); }
    void Skip(const std::string& kind, const std::string& reason) {
        EndPieces();
        if (attributes.isInPaperSpace()) return;
        import_.NoteSkipped(kind, HandleText(attributes.getHandle()), reason);
    }

    // The entity whose pieces are still to come (a POLYLINE's VERTEX records;
    // the points of an LWPOLYLINE, SPLINE or LEADER, handed over after the
    // record) is held by its place in the list it went into, never by address:
    // a later record may destroy it (a block defined again loses its entities).
    // Its pieces are taken in its own record and the one right after it (each
    // VERTEX passes that on); any record between (BLOCK, ENDBLK, ENDSEC, another
    // entity) ends it, and so do SEQEND and the parser's end of the entity.
    struct OpenEntity {
        odaDxfEntity::Kind kind = odaDxfEntity::Kind::Line;
        std::vector<odaDxfEntity>* list = nullptr;   // null: not read (paper space)
        std::size_t index = 0;
        long long record = -1;                       // -1: none
    };
    void OpenPieces(odaDxfEntity::Kind kind, const odaDxfEntity* e) {
        open_ = {kind, e ? target_ : nullptr, e ? static_cast<std::size_t>(e - target_->data()) : 0, records_};
    }
    void EndPieces() { open_ = OpenEntity(); }
    // The open entity of `kind` that a piece of the current record belongs to,
    // or null: `unread` tells one that is not read (its pieces go unseen) from none.
    odaDxfEntity* Continued(odaDxfEntity::Kind kind, bool& unread) {
        unread = false;
        if (open_.record < 0 || open_.kind != kind || records_ - open_.record > 1) return nullptr;
        open_.record = records_;
        if (!open_.list) {
            unread = true;
            return nullptr;
        }
        if (open_.list != target_ || open_.index >= open_.list->size()) return nullptr;
        odaDxfEntity& e = (*open_.list)[open_.index];
        return e.kind == kind ? &e : nullptr;
    }
    odaDxfEntity* Continued(odaDxfEntity::Kind kind) {
        bool unread = false;
        return Continued(kind, unread);
    }

    void AddText(const DL_TextData& d) {
        odaDxfEntity* e = Add(odaDxfEntity::Kind::Text);
        if (!e) return;
        // The parser gives the angle in radians. Justified text hangs from its
        // alignment point; "aligned" and "fit" (3, 5) keep the insertion point
        // and the height.
        const bool justified = (d.hJustification != 0 && d.hJustification != 3 && d.hJustification != 5) ||
                               d.vJustification != 0;
        e->v = {justified ? d.apx : d.ipx, justified ? d.apy : d.ipy, justified ? d.apz : d.ipz,
                d.height, d.angle * 180.0 / std::numbers::pi, d.xScaleFactor > 0.0 ? d.xScaleFactor : 1.0};
        e->text = odaTextPlain(d.text);
        e->style = Upper(d.style);
        e->hAlign = d.hJustification == 1 || d.hJustification == 4 ? 1 : d.hJustification == 2 ? 2 : 0;
        e->vAlign = d.hJustification == 4 ? 2 : std::clamp(d.vJustification, 0, 3);
    }

    void AddDimension() {
        const std::string block = dxf_.getStringValue(2, std::string());
        odaDxfEntity* e = block.empty() ? nullptr : Add(odaDxfEntity::Kind::Insert);
        if (!e) return;
        e->normal = {0.0, 0.0, 1.0};
        e->block = Upper(block);
        e->v = {0.0, 0.0, 0.0, 1.0, 1.0, 1.0, 0.0, 0.0, 0.0};
    }

    odaDxfEntity* Add(odaDxfEntity::Kind kind) {
        EndPieces();
        if (attributes.isInPaperSpace()) return nullptr;
        odaDxfEntity& e = target_->emplace_back();
        e.kind = kind;
        e.layer = LayerIndex(attributes.getLayer());
        e.handle = HandleText(attributes.getHandle());
        if (const DL_Extrusion* x = getExtrusion()) {
            const double* n = x->getDirection();
            if (n) e.normal = {n[0], n[1], n[2]};
        }
        return &e;
    }

    // Each entity holds its layer's name by its place in tables_.layerNames,
    // so that drawing it, however often its block is inserted, costs the same
    // whatever the name's length.
    int LayerIndex(std::string name) {
        const auto [at, isNew] = layerIndex_.try_emplace(name, static_cast<int>(tables_.layerNames.size()));
        if (isNew) tables_.layerNames.push_back(std::move(name));
        return at->second;
    }

    odaDxfTables& tables_;
    DL_Dxf& dxf_;
    odaDrawingImport& import_;
    std::unordered_map<std::string, int> layerIndex_;   // name -> its place in tables_.layerNames
    std::vector<odaDxfEntity>* target_ = &tables_.modelSpace;
    long long records_ = 0;   // records read so far
    OpenEntity open_;
    std::string mtextChunks_;
    long long chunksRecord_ = -1;   // the record mtextChunks_ belongs to
};

// ---- the vectoriser -------------------------------------------------------------

struct Vec3 {
    double x = 0.0, y = 0.0, z = 0.0;
};
Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3 operator*(double s, Vec3 a) { return {s * a.x, s * a.y, s * a.z}; }
Vec3 Cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double Norm(Vec3 a) { return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z); }

// An affine map: columns x, y, z and the translation t.
struct Affine {
    Vec3 x{1, 0, 0}, y{0, 1, 0}, z{0, 0, 1}, t{0, 0, 0};
    Vec3 Apply(Vec3 p) const { return p.x * x + p.y * y + p.z * z + t; }
    Vec3 ApplyVector(Vec3 p) const { return p.x * x + p.y * y + p.z * z; }
    Affine Then(const Affine& inner) const {   // this ∘ inner
        Affine r;
        r.x = ApplyVector(inner.x);
        r.y = ApplyVector(inner.y);
        r.z = ApplyVector(inner.z);
        r.t = Apply(inner.t);
        return r;
    }
};

// The object coordinate system of a normal by the arbitrary-axis rule.
bool OcsOf(const std::array<double, 3>& normal, Affine& ocs) {
    Vec3 n{normal[0], normal[1], normal[2]};
    const double len = Norm(n);
    if (!(len > 1e-12) || !std::isfinite(len)) return false;
    n = (1.0 / len) * n;
    constexpr double kArbitraryAxisLimit = 1.0 / 64.0;
    Vec3 ax = std::fabs(n.x) < kArbitraryAxisLimit && std::fabs(n.y) < kArbitraryAxisLimit ? Cross({0, 1, 0}, n)
                                                                                           : Cross({0, 0, 1}, n);
    ax = (1.0 / Norm(ax)) * ax;
    ocs.x = ax;
    ocs.y = Cross(n, ax);
    ocs.z = n;
    ocs.t = {};
    return true;
}

// The plan part of a map is a similarity (a circle stays a circle): its scale,
// and whether it mirrors.
bool PlanSimilarity(const Affine& m, double& scale, bool& mirrored) {
    const double a = m.x.x, b = m.y.x, c = m.x.y, d = m.y.y;
    const double det = a * d - b * c;
    const double s2 = std::fabs(det);
    if (!(s2 > 1e-24)) return false;
    // Relative to the scale: a 1e-9 skew moves a 1 m circle by about a micrometre.
    constexpr double kSimilarityTolerance = 1e-9;
    const double tol = kSimilarityTolerance * std::sqrt(s2);
    mirrored = det < 0.0;
    const bool ok = mirrored ? std::fabs(a + d) <= tol && std::fabs(b - c) <= tol
                             : std::fabs(a - d) <= tol && std::fabs(b + c) <= tol;
    if (!ok) return false;
    scale = std::sqrt(s2);
    return true;
}

// The span from a to b with a's bulge, as a function of t in [0, 1].
auto BulgeCurve(const std::array<double, 4>& a, const std::array<double, 4>& b, double z, const Affine& map) {
    const double bulge = a[3];
    const double dx = b[0] - a[0], dy = b[1] - a[1];
    const double sweep = 4.0 * std::atan(bulge);
    const double chord = std::hypot(dx, dy);
    double cx = 0.0, cy = 0.0, r = 0.0, start = 0.0;
    if (bulge != 0.0 && chord > 0.0) {
        r = chord / (2.0 * std::sin(std::fabs(sweep) / 2.0));
        // Centre: the chord's middle moved along its left normal.
        const double h = r * std::cos(sweep / 2.0) * (sweep > 0 ? 1.0 : -1.0);
        cx = 0.5 * (a[0] + b[0]) - h * dy / chord;
        cy = 0.5 * (a[1] + b[1]) + h * dx / chord;
        start = std::atan2(a[1] - cy, a[0] - cx);
    }
    return [=](double t) {
        if (r == 0.0) return map.Apply({a[0] + t * dx, a[1] + t * dy, z});
        const double ang = start + t * sweep;
        return map.Apply({cx + r * std::cos(ang), cy + r * std::sin(ang), z});
    };
}

class Vectoriser {
public:
    Vectoriser(const odaDxfTables& tables, OdGiConveyorGeometryDumper& sink, double tolerance,
               odaDrawingImport& import)
        : tables_(tables), sink_(sink), tolerance_(tolerance), import_(import) {}
    ~Vectoriser() {
        import_.NoteWork(work_, curveWork_);
        import_.NoteLayerLookups(sink_.GetNameLookups());
    }
    Vectoriser(const Vectoriser&) = delete;
    Vectoriser& operator=(const Vectoriser&) = delete;

    void Run() {
        CheckUnfoldedCount();
        // Each layer name the entities give is looked up once, however often
        // its entities are drawn.
        for (const std::string& name : tables_.layerNames) {
            if (name == "0") zeroLayer_ = static_cast<int>(layerOf_.size());
            layerOf_.push_back(sink_.FindLayer(name));
        }
        Affine identity;
        for (const odaDxfEntity& e : tables_.modelSpace) Draw(e, identity, e.layer, 0);
    }

private:
    // What drawing model space would count, by the rules DrawInsert follows,
    // before any of it is built: a MINSERT of 10,000 x 10,000, or thirty
    // blocks each inserting the next twice, are refused here at once.
    void CheckUnfoldedCount() {
        double total = 0.0;
        for (const odaDxfEntity& e : tables_.modelSpace) {
            total += Unfolded(e, 0);
            if (total > static_cast<double>(odaDrawingImport::kMaxEntities)) break;
        }
        if (total > static_cast<double>(odaDrawingImport::kMaxEntities))
            throw odaDxfLimitExceeded(kTooManyEntitiesText);
    }

    // The entities one entity stands for (itself, and for an insert every cell
    // of its block); doubles keep products of counts from overflowing. A block
    // that draws nothing is never walked (DrawInsert), so its insert is one
    // entity however many cells it arrays; every other cell draws at least one
    // entity, so this count bounds the cells walked as well as what they draw.
    double Unfolded(const odaDxfEntity& e, int depth) {
        if (e.kind != odaDxfEntity::Kind::Insert) return 1.0;
        auto found = tables_.blocks.find(e.block);
        if (found == tables_.blocks.end() || depth >= odaDrawingImport::kMaxInsertDepth ||
            std::find(open_.begin(), open_.end(), e.block) != open_.end())
            return 1.0;
        const auto key = std::make_pair(e.block, depth);
        auto memo = unfolded_.find(key);
        double inner = 0.0;
        if (memo != unfolded_.end()) {
            inner = memo->second;
        } else {
            open_.push_back(e.block);
            for (const odaDxfEntity& child : found->second.entities) {
                inner += Unfolded(child, depth + 1);
                if (inner > static_cast<double>(odaDrawingImport::kMaxEntities)) break;
            }
            open_.pop_back();
            unfolded_[key] = inner;
        }
        return 1.0 + static_cast<double>(e.rows) * static_cast<double>(e.columns) * inner;
    }

    // An entity left out (by its data, or by the range once placed) costs
    // its report in every cell it is drawn in, and is charged for it.
    void Skip(const odaDxfEntity& e, const std::string& reason) {
        Spend(kSkipCost + static_cast<long long>(reason.size() + e.handle.size()));
        import_.NoteSkipped(KindName(e.kind), e.handle, reason);
    }

    // Work of the read done from here on, charged before it is done: once it
    // would pass the budget (odaDrawingImport::kMaxWork unless the import sets
    // another) the read is refused. Whatever an entity takes in a cell is
    // charged so, whether it is placed, left out or refused, so that the first
    // cell of an insert costs what the others will (CheckCellsAfterFirst).
    void Spend(long long work) {
        if (work > budget_ - work_) throw odaDxfLimitExceeded(kTooMuchWorkText);
        work_ += work;
    }
    // Points of an entity's data mapped into place (and checked against the range).
    void SpendPoints(std::size_t points) { Spend(static_cast<long long>(points) * kPointCost); }

    void Count() {
        if (++entities_ > odaDrawingImport::kMaxEntities)
            throw odaDxfLimitExceeded(kTooManyEntitiesText);
    }

    // `layer`: the place in tables_.layerNames of the layer it is drawn on.
    void Draw(const odaDxfEntity& e, const Affine& m, int layer, int depth) {
        Count();
        sink_.SetLayer(layerOf_[static_cast<std::size_t>(layer)]);
        switch (e.kind) {
        case odaDxfEntity::Kind::Line: DrawLine(e, m); break;
        case odaDxfEntity::Kind::Arc: DrawArc(e, m, false); break;
        case odaDxfEntity::Kind::Circle: DrawArc(e, m, true); break;
        case odaDxfEntity::Kind::Polyline: DrawPolyline(e, m); break;
        case odaDxfEntity::Kind::Ellipse: DrawEllipse(e, m); break;
        case odaDxfEntity::Kind::Spline: DrawSpline(e, m); break;
        case odaDxfEntity::Kind::Insert: DrawInsert(e, m, layer, depth); break;
        case odaDxfEntity::Kind::Face: DrawFaces(e, {{1, 2, 3, 4}}, m); break;
        case odaDxfEntity::Kind::Leader: DrawPointChain(e, m); break;
        case odaDxfEntity::Kind::Text: DrawText(e, m); break;
        }
    }

    static gePoint3 ToPoint(Vec3 p) { return {p.x, p.y, p.z}; }

    // Whether every coordinate of a point, the whole transform applied, lies
    // within `reach` of the range contours are placed in (NaN never does).
    static bool Fits(Vec3 p, double reach = 0.0) {
        constexpr double kMax = odaDrawingImport::kMaxCoordinate;
        return std::fabs(p.x) + reach <= kMax && std::fabs(p.y) + reach <= kMax && std::fabs(p.z) <= kMax;
    }
    static bool Fits(const gePoint3& p) { return Fits(Vec3{p.x, p.y, p.z}); }
    static bool AllFit(const std::vector<gePoint3>& points) {
        return std::all_of(points.begin(), points.end(), [](const gePoint3& p) { return Fits(p); });
    }
    // Scales multiplied through nested inserts (or a rotation or extrusion of
    // such a scale) can carry a point past any contour, or to infinity and NaN.
    void SkipOutOfRange(const odaDxfEntity& e) {
        Skip(e, OutOfRangeText());
    }
    // A chain of the entity's, or nothing and the entity reported when a point
    // of it lies outside the range.
    void PlaceChain(const odaDxfEntity& e, const std::vector<gePoint3>& points) {
        if (!AllFit(points)) return SkipOutOfRange(e);
        sink_.PointList(points);
    }

    void DrawLine(const odaDxfEntity& e, const Affine& m) {
        SpendPoints(2);
        PlaceChain(e, {ToPoint(m.Apply({e.v[0], e.v[1], e.v[2]})), ToPoint(m.Apply({e.v[3], e.v[4], e.v[5]}))});
    }

    // Chords of a curve over [t0, t1] within the tolerance, bisected where the
    // middle strays from the chord, appended to `out` (the start point only
    // when `out` is empty: a curve drawn in pieces passes the same list, so its
    // pieces share one budget of kMaxChordsPerCurve points). Each point of the
    // curve evaluated is work of `cost` (see Evaluate). False once a point of
    // the curve falls outside the range, which then ends `out` (so that
    // PlaceChain leaves the curve out): nothing more of it is worked out.
    template <class Curve>
    bool Chords(const Curve& curve, double t0, double t1, int minPieces, long long cost, std::vector<gePoint3>& out) {
        const int pieces = std::max(1, minPieces);
        Vec3 a = Evaluate(curve, t0, cost);
        if (out.empty() || !Fits(a)) out.push_back(ToPoint(a));
        if (!Fits(a)) return false;
        for (int i = 0; i < pieces; ++i) {
            const double ta = t0 + (t1 - t0) * i / pieces;
            const double tb = t0 + (t1 - t0) * (i + 1) / pieces;
            const Vec3 b = Evaluate(curve, tb, cost);
            if (!Subdivide(curve, ta, a, tb, b, nullptr, 0, cost, out)) return false;
            a = b;
        }
        return true;
    }

    // `mid`: the point at the middle of [ta, tb] when already worked out (a
    // quarter of the piece split), else null. Each point is evaluated once.
    template <class Curve>
    bool Subdivide(const Curve& curve, double ta, Vec3 a, double tb, Vec3 b, const Vec3* mid, int depth,
                   long long cost, std::vector<gePoint3>& out) {
        if (!Fits(b)) {
            out.push_back(ToPoint(b));
            return false;
        }
        const double tm = 0.5 * (ta + tb);
        const Vec3 m = mid ? *mid : Evaluate(curve, tm, cost);
        // The middle alone misses the bulges of an S-shaped piece: the quarters
        // too, which are the middles of the halves should the piece be split.
        const Vec3 q1 = Evaluate(curve, 0.5 * (ta + tm), cost), q3 = Evaluate(curve, 0.5 * (tm + tb), cost);
        const double off = std::max({Offset(a, b, m), Offset(a, b, q1), Offset(a, b, q3)});
        // Depth 20 splits a piece a million times: far past any tolerance.
        constexpr int kMaxDepth = 20;
        if (off > tolerance_ && depth < kMaxDepth &&
            static_cast<int>(out.size()) < odaDrawingImport::kMaxChordsPerCurve)
            return Subdivide(curve, ta, a, tm, m, &q1, depth + 1, cost, out) &&
                   Subdivide(curve, tm, m, tb, b, &q3, depth + 1, cost, out);
        out.push_back(ToPoint(b));
        return true;
    }

    // A point of a curve, charged to the read's work first: `cost` is what one
    // evaluation takes (odaDrawingImport::kMaxWork). The bytes the points
    // become are the sink's to bound; what computing them takes is bounded
    // here, since a spline of high degree costs ten times an arc's point for
    // each of its chords.
    template <class Curve>
    Vec3 Evaluate(const Curve& curve, double t, long long cost) {
        Spend(cost);
        curveWork_ += cost;
        return curve(t);
    }

    // The plan distance of p from the chord a-b.
    static double Offset(Vec3 a, Vec3 b, Vec3 p) {
        const double dx = b.x - a.x, dy = b.y - a.y;
        const double len = std::hypot(dx, dy);
        return len > 0.0 ? std::fabs((p.x - a.x) * dy - (p.y - a.y) * dx) / len : std::hypot(p.x - a.x, p.y - a.y);
    }

    void DrawArc(const odaDxfEntity& e, const Affine& m, bool circle) {
        Affine ocs;
        const double r = e.v[3];
        if (!OcsOf(e.normal, ocs)) return Skip(e, "its normal has no direction");
        if (!(r > 0.0)) return Skip(e, "its radius is not above 0");
        SpendPoints(3);   // the centre, and an arc's ends
        const Affine map = m.Then(ocs);
        const Vec3 centre{e.v[0], e.v[1], e.v[2]};
        constexpr double kDegree = std::numbers::pi / 180.0;
        const double a1 = circle ? 0.0 : e.v[4] * kDegree;
        double sweep = circle ? 2.0 * std::numbers::pi : std::fmod(e.v[5] * kDegree - a1, 2.0 * std::numbers::pi);
        if (sweep <= 1e-12) sweep += 2.0 * std::numbers::pi;
        auto at = [&](double t) { return map.Apply({centre.x + r * std::cos(t), centre.y + r * std::sin(t), centre.z}); };
        double scale = 1.0;
        bool mirrored = false;
        if (PlanSimilarity(map, scale, mirrored)) {
            const Vec3 c = map.Apply(centre);
            // The whole circle within the range: an arc's centre is worked with too.
            if (!Fits(c, scale * r)) return SkipOutOfRange(e);
            if (circle || sweep >= 2.0 * std::numbers::pi - 1e-12) {
                if (!sink_.Circle(c.x, c.y, c.z, scale * r * (mirrored ? -1.0 : 1.0)))
                    Skip(e, RadiusTooLargeText());
                return;
            }
            const Vec3 s = at(a1), f = at(a1 + sweep);
            const double bulge = std::tan(sweep / 4.0) * (mirrored ? -1.0 : 1.0);
            sink_.PolylineWithBulges({{s.x, s.y, s.z, bulge}, {f.x, f.y, f.z, 0.0}}, false);
            return;
        }
        std::vector<gePoint3> points;
        Chords(at, a1, a1 + sweep, 8, kClosedFormCost, points);
        PlaceChain(e, points);
    }

    void DrawPointChain(const odaDxfEntity& e, const Affine& m) {
        SpendPoints(e.points.size());
        std::vector<gePoint3> chain;
        for (const auto& p : e.points) chain.push_back(ToPoint(m.Apply({p[0], p[1], p[2]})));
        PlaceChain(e, chain);
    }

    // The faces of a shell (a 3DFACE's one, a polyface mesh's many), each
    // closed outline on its own; none when a corner lies outside the range.
    void DrawFaces(const odaDxfEntity& e, const std::vector<std::array<int, 4>>& faces, const Affine& m) {
        SpendPoints(4 * faces.size());
        std::vector<std::vector<gePoint3>> outlines;
        for (const auto& face : faces) {
            outlines.push_back(FaceOutline(e.points, face, m));
            if (!AllFit(outlines.back())) return SkipOutOfRange(e);
        }
        for (auto& outline : outlines) PlaceOutline(outline, true);
    }

    // One face: its corners by number (from 1) into `points`, a repeated corner
    // (a triangle's fourth) dropped.
    static std::vector<gePoint3> FaceOutline(const std::vector<std::array<double, 4>>& points,
                                             const std::array<int, 4>& corners, const Affine& m) {
        std::vector<gePoint3> outline;
        for (int corner : corners) {
            const std::size_t index = static_cast<std::size_t>(std::abs(corner));
            if (index == 0 || index > points.size()) continue;
            const auto& p = points[index - 1];
            const gePoint3 q = ToPoint(m.Apply({p[0], p[1], p[2]}));
            if (!outline.empty() && q.x == outline.back().x && q.y == outline.back().y && q.z == outline.back().z)
                continue;   // exact repeats only: a triangle stored as four corners
            outline.push_back(q);
        }
        return outline;
    }

    // A chain that joins nothing before or after it; `close` brings it back to
    // its start.
    void PlaceOutline(std::vector<gePoint3>& points, bool close) {
        if (points.size() < 2) return;
        const gePoint3 first = points.front();
        if (close && points.size() > 2 && (first.x != points.back().x || first.y != points.back().y))
            points.push_back(first);
        sink_.FlushContour();
        sink_.PointList(points);
        sink_.FlushContour();
    }

    // Each glyph outline a closed contour of its own.
    void DrawText(const odaDxfEntity& e, const Affine& m) {
        const double height = e.v[3];
        // A font only for a height and width a layout takes (FontOf makes one).
        txtFont* font = height > 0.0 && e.v[5] > 0.0 ? FontOf(e) : nullptr;
        // Its outlines are all laid out before any is placed (justification
        // needs the width): each is charged ahead, as the contour of its own
        // (closed) it becomes, so that a text of millions of characters is
        // refused before it takes more than the budget. The layout is work
        // too, whether the text is placed or not: each character (a glyph's
        // and a pair's lookup, whether the font draws it or not), each point
        // of a glyph's outline, and what the fonts make once (spendOnce_).
        Spend(static_cast<long long>(e.text.size()) * kClosedFormCost);
        long long ahead = 0;
        std::size_t laidOut = 0;
        const odaDxfTextLines lines =
            fonts_.Layout(
                e.text, font, height, e.v[5], tolerance_,
                [&](std::size_t outlinePoints) {
                    Spend(static_cast<long long>(outlinePoints) * kClosedFormCost);
                    import_.NoteTextPoints(static_cast<long long>(outlinePoints));
                    laidOut += outlinePoints;
                    ahead += OdGiConveyorGeometryDumper::PieceBytes(outlinePoints);
                    sink_.CheckAhead(ahead);
                },
                spendOnce_);
        if (lines.outlines.empty()) {
            // Blank text has nothing to draw; other text that gives no outline is reported.
            const auto drawable = [](char ch) { return ch != ' ' && ch != '\t' && ch != '\n'; };
            if (std::any_of(e.text.begin(), e.text.end(), drawable))
                Skip(e, height > 0.0 ? "no font could draw its text" : "its height is not above 0");
            return;
        }
        Affine ocs;
        if (!OcsOf(e.normal, ocs)) return Skip(e, "its normal has no direction");
        const double dx = -lines.width * (e.hAlign == 1 ? 0.5 : e.hAlign == 2 ? 1.0 : 0.0);
        // From the first baseline: the top of its capitals, and the bottom (an
        // MTEXT's last baseline; a TEXT's descender line, a quarter of the
        // height down).
        constexpr double kDescent = 0.25;
        const double top = height;
        const double bottom = e.flags == 1 ? -kOdaTextLineSpacing * height * (lines.count - 1) : -kDescent * height;
        const double dy = e.vAlign == 3 ? -top : e.vAlign == 2 ? -(top + bottom) / 2 : e.vAlign == 1 ? -bottom : 0.0;
        const double angle = e.v[4] * std::numbers::pi / 180.0;
        Affine place;
        place.x = {std::cos(angle), std::sin(angle), 0.0};
        place.y = {-std::sin(angle), std::cos(angle), 0.0};
        place.t = {e.v[0], e.v[1], e.v[2]};
        Affine shift;
        shift.t = {dx, dy, 0.0};
        const Affine map = m.Then(ocs).Then(place).Then(shift);
        SpendPoints(laidOut);
        std::vector<std::vector<gePoint3>> outlines;
        for (const std::vector<gePoint2>& outline : lines.outlines) {
            std::vector<gePoint3>& points = outlines.emplace_back();
            for (const gePoint2& q : outline) points.push_back(ToPoint(map.Apply({q.x, q.y, 0.0})));
            if (!AllFit(points)) return SkipOutOfRange(e);
        }
        for (std::size_t i = 0; i < outlines.size(); ++i) PlaceOutline(outlines[i], lines.closed[i]);
    }

    void DrawPolyline(const odaDxfEntity& e, const Affine& m) {
        if (e.flags & 64) {   // polyface mesh: each face an outline
            DrawFaces(e, e.faces, m);
            return;
        }
        if (e.flags & 16) return Skip(e, "polygon meshes carry no outline");
        const bool closed = (e.flags & 1) != 0;
        if (e.flags & 8) {   // 3D: world points, no bulges
            SpendPoints(e.points.size());
            std::vector<gePoint3> points;
            for (const auto& p : e.points) points.push_back(ToPoint(m.Apply({p[0], p[1], p[2]})));
            if (closed && !points.empty()) points.push_back(points.front());
            PlaceChain(e, points);
            return;
        }
        Affine ocs;
        if (!OcsOf(e.normal, ocs)) return Skip(e, "its normal has no direction");
        if (e.points.size() < 2) return Skip(e, "it has fewer than 2 vertices");
        const Affine map = m.Then(ocs);
        double scale = 1.0;
        bool mirrored = false;
        if (PlanSimilarity(map, scale, mirrored)) {
            SpendPoints(e.points.size());
            std::vector<odaDxfVertex> vertices;
            for (const auto& p : e.points) {
                const Vec3 w = map.Apply({p[0], p[1], e.elevation});
                vertices.push_back({w.x, w.y, w.z, mirrored ? -p[3] : p[3]});
            }
            if (!SpansFit(vertices, closed)) return SkipOutOfRange(e);
            sink_.PolylineWithBulges(vertices, closed);
            return;
        }
        // Seen at a tilt: the bulged spans are flattened in the object's own plane.
        std::vector<gePoint3> points;
        const std::size_t n = e.points.size();
        const std::size_t spans = closed ? n : n - 1;
        for (std::size_t i = 0; i < spans; ++i) {
            const auto& a = e.points[i];
            const auto& b = e.points[(i + 1) % n];
            if (!Chords(BulgeCurve(a, b, e.elevation, map), 0.0, 1.0, a[3] != 0.0 ? 8 : 1, kClosedFormCost, points))
                break;
        }
        PlaceChain(e, points);
    }

    // Every vertex within the range, and every arc between them: an arc of
    // bulge b over a chord c keeps within c (1/2 + |b|) of the chord's middle
    // (its sagitta is c |b| / 2, and past a half circle its diameter is below c |b|).
    static bool SpansFit(const std::vector<odaDxfVertex>& vertices, bool closed) {
        const std::size_t n = vertices.size();
        for (std::size_t i = 0; i < n; ++i) {
            const odaDxfVertex& a = vertices[i];
            if (!Fits(Vec3{a.x, a.y, a.z})) return false;
            if (a.bulge == 0.0 || (i + 1 == n && !closed)) continue;
            const odaDxfVertex& b = vertices[(i + 1) % n];
            const double chord = std::hypot(b.x - a.x, b.y - a.y);
            if (!Fits(Vec3{0.5 * (a.x + b.x), 0.5 * (a.y + b.y), a.z}, chord * (0.5 + std::fabs(a.bulge)))) return false;
        }
        return true;
    }

    void DrawEllipse(const odaDxfEntity& e, const Affine& m) {
        const Vec3 c{e.v[0], e.v[1], e.v[2]};
        const Vec3 major{e.v[3], e.v[4], e.v[5]};
        const double ratio = e.v[6];
        Vec3 n{e.normal[0], e.normal[1], e.normal[2]};
        const double nl = Norm(n);
        if (!(nl > 1e-12) || !(Norm(major) > 0.0) || !(ratio > 0.0) || ratio > 1.0 + 1e-9)
            return Skip(e, "its axes or normal are not usable");
        n = (1.0 / nl) * n;
        const Vec3 minor = ratio * Cross(n, major);
        double t0 = e.v[7], t1 = e.v[8];
        while (t1 <= t0) t1 += 2.0 * std::numbers::pi;
        auto at = [&](double t) { return m.Apply(c + std::cos(t) * major + std::sin(t) * minor); };
        std::vector<gePoint3> points;
        Chords(at, t0, t1, 8, kClosedFormCost, points);
        PlaceChain(e, points);
    }

    void DrawSpline(const odaDxfEntity& e, const Affine& m);
    void DrawPolynomialSpline(const odaDxfEntity& e, const Affine& m);
    void DrawFitSpline(const odaDxfEntity& e, const Affine& m);

    // What an insert names, found once for the read: drawn in every cell of
    // the arrays around it, it would otherwise look its block's name up (and
    // build the reason it is left out for) in each, at a cost growing with the
    // name's length that nothing charges.
    struct InsertTarget {
        const odaDxfBlock* block = nullptr;   // null: no block of that name
        std::string undefined, itself;        // the reasons it is left out for
    };
    InsertTarget& TargetOf(const odaDxfEntity& e) {
        const auto [at, isNew] = targets_.try_emplace(&e);
        if (isNew) {
            import_.NoteNameLookups(1);
            const auto found = tables_.blocks.find(e.block);
            if (found == tables_.blocks.end()) at->second.undefined = "the block " + e.block + " is not defined";
            else at->second.block = &found->second;
        }
        return at->second;
    }

    // A text's font, found by its style's name and its font file's once for
    // the read, as an insert's block is (TargetOf).
    txtFont* FontOf(const odaDxfEntity& e) {
        const auto [at, isNew] = fontOf_.try_emplace(&e, nullptr);
        if (isNew) {
            import_.NoteNameLookups(1);
            const auto style = tables_.styleFonts.find(e.style.empty() ? std::string("STANDARD") : e.style);
            at->second = fonts_.FontFor(style == tables_.styleFonts.end() ? std::string() : style->second, spendOnce_);
        }
        return at->second;
    }

    void DrawInsert(const odaDxfEntity& e, const Affine& m, int layer, int depth) {
        InsertTarget& target = TargetOf(e);
        if (!target.block) return Skip(e, target.undefined);
        if (depth >= odaDrawingImport::kMaxInsertDepth) return Skip(e, "blocks are nested more than 32 deep");
        if (std::find(drawing_.begin(), drawing_.end(), target.block) != drawing_.end()) {
            if (target.itself.empty()) target.itself = "the block " + e.block + " inserts itself";
            return Skip(e, target.itself);
        }
        Affine ocs;
        if (!OcsOf(e.normal, ocs)) return Skip(e, "its normal has no direction");
        const odaDxfBlock& block = *target.block;
        // Arraying nothing draws nothing: an empty block (or one whose only
        // entities the read dropped) costs no walk over its 32767 x 32767 cells.
        if (block.entities.empty()) return;
        const double angle = e.v[6] * std::numbers::pi / 180.0;
        const double cs = std::cos(angle), sn = std::sin(angle);
        drawing_.push_back(&block);
        const long long drawnBefore = sink_.GetDrawnCount();
        const long long spentBefore = sink_.GetSpentBytes();
        const long long workBefore = work_;
        const long long onceBefore = onceWork_;
        // This insert is drawn `repeat` times over, counting the cells of the
        // arrays around it that are still in their first cell; inserts inside
        // its first cell are drawn `cells` times as often.
        const long long repeat = repeat_;
        const long long cells = static_cast<long long>(e.rows) * e.columns;
        repeat_ = Times(repeat, cells);
        for (int row = 0; row < e.rows; ++row) {
            for (int col = 0; col < e.columns; ++col) {
                // Cells differ by a translation only, so a block whose first
                // cell gave nothing (every entity skipped, or only inserts of
                // such blocks) gives nothing in any: the rest are not walked.
                if ((row > 0 || col > 0) && sink_.GetDrawnCount() == drawnBefore) {
                    row = e.rows;
                    break;
                }
                if (row * e.columns + col == 1)
                    CheckCellsAfterFirst(sink_.GetSpentBytes() - spentBefore,
                                         work_ - workBefore - (onceWork_ - onceBefore), repeat, cells);
                // insert = OCS · translate(point + rotated cell offset) · rotate · scale · translate(-base)
                import_.NoteInsertCells(1);
                const double ox = col * e.v[7], oy = row * e.v[8];
                Affine local;
                local.x = {cs * e.v[3], sn * e.v[3], 0.0};
                local.y = {-sn * e.v[4], cs * e.v[4], 0.0};
                local.z = {0.0, 0.0, e.v[5]};
                local.t = {e.v[0] + cs * ox - sn * oy, e.v[1] + sn * ox + cs * oy, e.v[2]};
                Affine base;
                base.t = {-block.base[0], -block.base[1], -block.base[2]};
                const Affine map = m.Then(ocs).Then(local).Then(base);
                for (const odaDxfEntity& child : block.entities)
                    Draw(child, map, child.layer == zeroLayer_ ? layer : child.layer, depth + 1);
            }
        }
        repeat_ = repeat;
        drawing_.pop_back();
        sink_.SetLayer(layerOf_[static_cast<std::size_t>(layer)]);
    }

    // a x b, held at kMaxRepeat: so many cells, each costing at least a byte, pass any budget.
    static long long Times(long long a, long long b) {
        return b > 0 && a > kMaxRepeat / b ? kMaxRepeat : a * b;
    }
    static constexpr long long kMaxRepeat = odaDrawingImport::kMaxContourBytes;

    // Before the second cell: the first cost `firstCell` bytes and `firstWork`
    // work (besides what is done once for the read), and every other costs
    // as much, and one contour more should its first piece have continued a
    // contour from before the insert. Refused when the cells still to come,
    // here and in the arrays around it, would pass the budget of either. From
    // here on the inserts inside no longer repeat for the arrays around.
    void CheckCellsAfterFirst(long long firstCell, long long firstWork, long long repeat, long long cells) {
        repeat_ = 1;
        const long long perCell = firstCell + OdGiConveyorGeometryDumper::kContourBytes;
        const long long more = Times(repeat, cells) - 1;
        if (more > sink_.GetBytesLeft() / perCell) throw odaDxfLimitExceeded(sink_.GetRefusal());
        if (firstWork > 0 && more > (budget_ - work_) / firstWork)
            throw odaDxfLimitExceeded(kTooMuchWorkText);
    }

    const odaDxfTables& tables_;
    OdGiConveyorGeometryDumper& sink_;
    double tolerance_;
    odaDrawingImport& import_;
    long long entities_ = 0;
    const long long budget_ = import_.GetWorkBudget();
    long long work_ = 0;        // see Spend
    long long curveWork_ = 0;   // of work_, what curve points took (Evaluate)
    long long onceWork_ = 0;    // of work_, what was done once for the read (spendOnce_)
    long long repeat_ = 1;      // see DrawInsert
    std::vector<vcCadLayer*> layerOf_;   // by place in tables_.layerNames: the layer, or null (none of that name)
    int zeroLayer_ = -1;                 // the place of "0", whose entities in a block take the insert's layer
    std::vector<std::string> open_;                  // the blocks CheckUnfoldedCount is inside
    std::vector<const odaDxfBlock*> drawing_;        // the blocks DrawInsert is inside
    std::unordered_map<const odaDxfEntity*, InsertTarget> targets_;   // see TargetOf
    std::unordered_map<const odaDxfEntity*, txtFont*> fontOf_;         // see FontOf
    std::map<std::pair<std::string, int>, double> unfolded_;   // a block's count below depth
    odaDxfTextFonts fonts_;
    // What the fonts make once (a font, a glyph, a pair's kerning) is work of
    // the read too, not repeated in an insert's other cells (CheckCellsAfterFirst).
    const odaDxfTextSpend spendOnce_ = [this](long long work) {
        Spend(work);
        onceWork_ += work;
    };
};

// A rational B-spline by de Boor's algorithm on the homogeneous points.
void Vectoriser::DrawSpline(const odaDxfEntity& e, const Affine& m) {
    const int p = e.degree;
    const std::size_t n = e.points.size();
    if (n == 0) {
        DrawFitSpline(e, m);
        return;
    }
    const std::vector<double>& k = e.knots;
    // Its data is checked, and its knots walked for the breaks, in every cell.
    Spend(3 * static_cast<long long>(n + k.size()));
    if (p < 1 || n < static_cast<std::size_t>(p) + 1)
        return Skip(e, "it has fewer control points than its degree needs");
    if (k.size() != n + static_cast<std::size_t>(p) + 1)
        return Skip(e, "its knots (" + rsCountText(k.size()) + ") do not fit its " + rsCountText(n) +
                           " control points of degree " + std::to_string(p));
    for (std::size_t i = 1; i < k.size(); ++i)
        if (!(k[i] >= k[i - 1])) return Skip(e, "its knots decrease");
    for (const auto& c : e.points)
        if (!(c[3] > 0.0)) return Skip(e, "a weight is not above 0");
    const double lo = k[static_cast<std::size_t>(p)], hi = k[n];
    if (!(hi > lo)) return Skip(e, "its knots span nothing");
    // Exact: one weight throughout is a polynomial spline, whatever the weight.
    const bool polynomial = std::all_of(e.points.begin(), e.points.end(),
                                        [&](const std::array<double, 4>& c) { return c[3] == e.points[0][3]; });
    if (polynomial && p <= kMaxExactSplineDegree) return DrawPolynomialSpline(e, m);
    auto at = [&](double t) {
        // The last span in [p, n-1] whose knot is not after t, by bisection
        // (the knots rise): a walk from the start made each point cost the
        // curve's length, and a long spline in an arrayed block minutes.
        const auto first = k.begin() + p + 1, last = k.begin() + static_cast<std::ptrdiff_t>(n);
        const std::size_t span = static_cast<std::size_t>(p) +
                                 static_cast<std::size_t>(std::upper_bound(first, last, t) - first);
        std::array<std::array<double, 4>, 11> d{};
        for (int j = 0; j <= p; ++j) {
            const auto& c = e.points[span - static_cast<std::size_t>(p) + static_cast<std::size_t>(j)];
            d[static_cast<std::size_t>(j)] = {c[0] * c[3], c[1] * c[3], c[2] * c[3], c[3]};
        }
        for (int r = 1; r <= p; ++r) {
            for (int j = p; j >= r; --j) {
                const std::size_t i = span - static_cast<std::size_t>(p) + static_cast<std::size_t>(j);
                const double den = k[i + static_cast<std::size_t>(p) + 1 - static_cast<std::size_t>(r)] - k[i];
                const double a = den > 0.0 ? (t - k[i]) / den : 0.0;
                for (int q = 0; q < 4; ++q)
                    d[static_cast<std::size_t>(j)][static_cast<std::size_t>(q)] =
                        (1.0 - a) * d[static_cast<std::size_t>(j) - 1][static_cast<std::size_t>(q)] +
                        a * d[static_cast<std::size_t>(j)][static_cast<std::size_t>(q)];
            }
        }
        const auto& h = d[static_cast<std::size_t>(p)];
        return m.Apply({h[0] / h[3], h[1] / h[3], h[2] / h[3]});
    };
    // Start pieces at the distinct knots so that no span is skipped by bisection.
    std::vector<double> breaks;
    for (std::size_t i = static_cast<std::size_t>(p); i <= n; ++i)
        if (breaks.empty() || k[i] > breaks.back()) breaks.push_back(k[i]);
    std::vector<gePoint3> points;
    const long long cost = kClosedFormCost + static_cast<long long>(p + 1) * (p + 1);
    for (std::size_t i = 0; i + 1 < breaks.size(); ++i)
        if (!Chords(at, breaks[i], breaks[i + 1], 4, cost, points)) break;
    PlaceChain(e, points);
}

// The Bézier points of a polynomial B-spline's piece over the knot interval
// [k[span], k[span + 1]], which is not empty: the blossom f(a^(p-j) b^j) for
// j = 0..p, each by de Boor's triangle taking a or b as its parameter level by
// level. That is the polar form of the piece, and gives the control points that
// inserting a and b until each is p-fold (Boehm's algorithm) would leave.
// Every denominator spans [a, b] at least, so none is 0.
std::array<Vec3, 4> BezierOfSpan(const std::vector<std::array<double, 4>>& controls, const std::vector<double>& k,
                                 int p, std::size_t span) {
    const std::size_t degree = static_cast<std::size_t>(p);
    const double a = k[span], b = k[span + 1];
    std::array<Vec3, 4> out{};
    for (std::size_t j = 0; j <= degree; ++j) {
        std::array<Vec3, 4> d{};
        for (std::size_t q = 0; q <= degree; ++q) {
            const auto& c = controls[span - degree + q];
            d[q] = {c[0], c[1], c[2]};
        }
        for (std::size_t r = 1; r <= degree; ++r) {
            const double u = r <= degree - j ? a : b;
            for (std::size_t q = degree; q >= r; --q) {
                const std::size_t i = span - degree + q;
                const double alpha = (u - k[i]) / (k[i + degree + 1 - r] - k[i]);
                d[q] = (1.0 - alpha) * d[q - 1] + alpha * d[q];
            }
        }
        out[j] = d[degree];
    }
    return out;
}

// The cubic of a piece of degree 1 to 3: a line's ends and handles at its
// thirds, a parabola raised exactly (its handles two thirds of the way to its
// middle point), a cubic as it is.
std::array<Vec3, 4> AsCubic(const std::array<Vec3, 4>& b, int p) {
    const auto lerp = [](Vec3 from, Vec3 to, double t) { return (1.0 - t) * from + t * to; };
    if (p == 1) return {b[0], lerp(b[0], b[1], 1.0 / 3.0), lerp(b[0], b[1], 2.0 / 3.0), b[1]};
    if (p == 2) return {b[0], lerp(b[0], b[1], 2.0 / 3.0), lerp(b[2], b[1], 2.0 / 3.0), b[2]};
    return b;
}

// Whether a Bézier span takes the cubic as it stands: the span moves a handle
// lying on its own end (within 1e-10) along the chord, which changes the curve
// by up to half a percent of it, and treats a piece whose ends meet apart.
// Plan distance, world units, with a margin over the span's own.
bool HandlesStandAsTheyAre(const std::array<Vec3, 4>& c) {
    constexpr double kHandleClearance = 1e-9;
    const auto apart = [](Vec3 a, Vec3 b) { return std::hypot(a.x - b.x, a.y - b.y) > kHandleClearance; };
    return apart(c[0], c[3]) && apart(c[0], c[1]) && apart(c[3], c[2]);
}

// A polynomial spline of degree 1 to 3 is a chain of pieces, one for each knot
// interval of its domain that is not empty: exact lines for degree 1, exact
// cubic Béziers for 2 and 3 (mapped by their control points, since the map is
// affine), charged by its pieces before any is built. A piece whose handles a
// span would move is flattened instead, and a jump between pieces (a knot of
// more than the degree's multiplicity) is bridged by a line, as the chords of
// the flattened curve did.
void Vectoriser::DrawPolynomialSpline(const odaDxfEntity& e, const Affine& m) {
    const int p = e.degree;
    const std::size_t n = e.points.size();
    const std::vector<double>& k = e.knots;
    long long pieces = 0;
    for (std::size_t i = static_cast<std::size_t>(p); i < n; ++i) pieces += k[i + 1] > k[i] ? 1 : 0;
    // Each piece: p + 1 blossoms of p (p + 1) / 2 steps, and its four points mapped.
    Spend(pieces * (SplinePieceCost(p)));
    import_.NoteSplinePieces(pieces);
    std::vector<odaDxfCurvePiece> chain;
    gePoint3 start;
    for (std::size_t i = static_cast<std::size_t>(p); i < n; ++i) {
        if (!(k[i + 1] > k[i])) continue;
        std::array<Vec3, 4> c = AsCubic(BezierOfSpan(e.points, k, p, i), p);
        for (Vec3& q : c) q = m.Apply(q);
        // The curve keeps within its control points' hull, which the range holds.
        if (!std::all_of(c.begin(), c.end(), [](Vec3 q) { return Fits(q); })) return SkipOutOfRange(e);
        const gePoint3 from = ToPoint(c[0]);
        if (chain.empty()) start = from;
        else if (from.x != chain.back().end.x || from.y != chain.back().end.y || from.z != chain.back().end.z)
            chain.push_back({{}, {}, from, false});   // exact: only a true jump
        if (p == 1) {
            chain.push_back({{}, {}, ToPoint(c[3]), false});
        } else if (HandlesStandAsTheyAre(c)) {
            chain.push_back({ToPoint(c[1]), ToPoint(c[2]), ToPoint(c[3]), true});
        } else {
            const auto at = [&c](double t) {
                const double s = 1.0 - t;
                return (s * s * s) * c[0] + (3.0 * s * s * t) * c[1] + (3.0 * s * t * t) * c[2] + (t * t * t) * c[3];
            };
            std::vector<gePoint3> points;
            Chords(at, 0.0, 1.0, 2, kClosedFormCost, points);
            for (std::size_t j = 1; j < points.size(); ++j) chain.push_back({{}, {}, points[j], false});
        }
    }
    sink_.CurveChain(start, chain);
}

// A spline given by fit points only: the cubic through them with chord-length
// parameters and the stored end tangents (C2, clamped: the global cubic
// interpolation with end derivatives has its knots at the parameters, so it is
// this curve). Without stored tangents each end takes the parabola through its
// first three points.
void Vectoriser::DrawFitSpline(const odaDxfEntity& e, const Affine& m) {
    // The cubic through its points is solved again in every cell: a closed
    // form's work for each point.
    Spend(static_cast<long long>(e.fits.size()) * kClosedFormCost);
    std::vector<Vec3> p;
    for (const auto& f : e.fits) {
        const Vec3 q{f[0], f[1], f[2]};
        if (p.empty() || Norm(q + (-1.0) * p.back()) > 0.0) p.push_back(q);
    }
    const std::size_t n = p.size();
    if (n < 2) return Skip(e, "it has neither control points nor 2 distinct fit points");
    std::vector<double> s(n, 0.0);
    for (std::size_t i = 1; i < n; ++i) s[i] = s[i - 1] + Norm(p[i] + (-1.0) * p[i - 1]);
    auto unit = [](Vec3 v) {
        const double len = Norm(v);
        return len > 0.0 ? (1.0 / len) * v : v;
    };
    auto endTangent = [&](bool atEnd) {
        const std::size_t base = atEnd ? 3 : 0;
        const Vec3 stored{e.v[base], e.v[base + 1], e.v[base + 2]};
        if (Norm(stored) > 0.0) return unit(stored);
        if (n == 2) return unit(p[1] + (-1.0) * p[0]);
        // Derivative of the parabola through three neighbouring points at the end one.
        const std::size_t a = atEnd ? n - 1 : 0, b = atEnd ? n - 2 : 1, c = atEnd ? n - 3 : 2;
        const double hb = s[b] - s[a], hc = s[c] - s[a];
        const Vec3 db = (1.0 / hb) * (p[b] + (-1.0) * p[a]), dc = (1.0 / hc) * (p[c] + (-1.0) * p[a]);
        return unit((hc / (hc - hb)) * db + (-hb / (hc - hb)) * dc);
    };
    const Vec3 d0 = endTangent(false), d1 = endTangent(true);
    // Second derivatives M by the tridiagonal system of the clamped cubic spline.
    std::vector<Vec3> rhs(n), mom(n);
    std::vector<double> diag(n), upper(n), lower(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double hl = i > 0 ? s[i] - s[i - 1] : 0.0, hr = i + 1 < n ? s[i + 1] - s[i] : 0.0;
        const Vec3 sl = i > 0 ? (1.0 / hl) * (p[i] + (-1.0) * p[i - 1]) : d0;
        const Vec3 sr = i + 1 < n ? (1.0 / hr) * (p[i + 1] + (-1.0) * p[i]) : d1;
        lower[i] = hl;
        diag[i] = 2.0 * (hl + hr);
        upper[i] = hr;
        rhs[i] = 6.0 * (sr + (-1.0) * sl);
    }
    for (std::size_t i = 1; i < n; ++i) {   // forward elimination (diagonally dominant)
        const double w = lower[i] / diag[i - 1];
        diag[i] -= w * upper[i - 1];
        rhs[i] = rhs[i] + (-w) * rhs[i - 1];
    }
    mom[n - 1] = (1.0 / diag[n - 1]) * rhs[n - 1];
    for (std::size_t i = n - 1; i-- > 0;) mom[i] = (1.0 / diag[i]) * (rhs[i] + (-upper[i]) * mom[i + 1]);
    std::vector<gePoint3> points;
    for (std::size_t i = 0; i + 1 < n; ++i) {
        const double h = s[i + 1] - s[i];
        auto at = [&](double t) {
            const double a = (s[i + 1] - t) / h, b = (t - s[i]) / h;
            const Vec3 bend = (a * a * a - a) * mom[i] + (b * b * b - b) * mom[i + 1];
            const Vec3 q = a * p[i] + b * p[i + 1] + (h * h / 6.0) * bend;
            return m.Apply(q);
        };
        if (!Chords(at, s[i], s[i + 1], 2, kClosedFormCost, points)) break;
    }
    PlaceChain(e, points);
}

void ReadLayers(const odaDxfTables& tables, const odaDxfScanResult& scan, vcCadLayerManager& layers) {
    // By name, as the manager compares them (ASCII case aside): a record of a
    // name already there adds nothing, and a true colour, the last given for
    // its name, wins over the record's index.
    std::unordered_set<std::string> present;
    for (int i = 0; i < layers.GetCount(); ++i) present.insert(LayerNameKey(layers.GetLayerAt(i)->GetName()));
    std::unordered_map<std::string, std::uint32_t> trueColours;
    for (const auto& [name, rgb] : scan.layerTrueColours) trueColours[name] = rgb;
    for (odaDxfLayerRecord record : tables.layers) {
        // An empty name finds no layer, so every such record adds one, as before.
        if (!record.name.empty() && !present.insert(LayerNameKey(record.name)).second) continue;
        if (const auto colour = trueColours.find(record.name); colour != trueColours.end()) record.rgb = colour->second;
        auto* layer = new vcCadLayer(record.name);
        const std::uint32_t r = (record.rgb >> 16) & 0xFF, g = (record.rgb >> 8) & 0xFF, b = record.rgb & 0xFF;
        // White would vanish on the white sheet: it becomes black.
        layer->SetColour(record.rgb == 0xFFFFFF ? 0u : r + 256u * g + 65536u * b);
        layer->NotifyChanged();
        if (!layers.AddLayer(layer, -1)) delete layer;
    }
}

// One warning per kind of entity that cannot be read; No stops the read.
bool ConfirmUnreadableKinds(const std::vector<std::string>& kinds) {
    for (const std::string& kind : kinds) {
        GetAppShell().HideSplashScreen();
        const std::string text = "The drawing holds " + kind + " entities, which cannot be read." +
                                 "\n\nDo you want to continue processing the file ?";
        if (ShowMessageBox(text, utMB_YESNO | utMB_ICONWARNING, "Warning!") != utIDYES) return false;
    }
    return true;
}

}  // namespace

void odaSetAuditDialogHook(odaAuditDialogHook hook) { g_auditHook = hook; }

odaDrawingImport::odaDrawingImport() : layers_(std::make_unique<vcCadLayerManager>()) {}
odaDrawingImport::~odaDrawingImport() = default;

std::unique_ptr<vcCadLayerManager> odaDrawingImport::TakeLayerManager() { return std::move(layers_); }

void odaDrawingImport::NoteSkipped(const std::string& kind, const std::string& handle, const std::string& reason) {
    const std::string line = kind + ": " + reason;
    const auto [at, isNew] = skippedIndex_.try_emplace(line, skipped_.size());
    if (isNew) skipped_.push_back(Skipped{line, 0});
    ++skipped_[at->second].count;
    if (++skippedTotal_ > static_cast<long long>(kMaxSkipReports)) return;
    odaAuditReport report;
    report.error = true;
    report.name = kind + (handle.empty() ? "" : " " + handle);
    report.value = reason;
    report.validation = "not read";
    report.defaultValue = "entity skipped";
    reports_.push_back(std::move(report));
}

std::string odaDrawingImport::SkippedSummary() const {
    const long long total = skippedTotal_;
    if (total == 0) return std::string();
    std::string text = rsCountText(total) + (total == 1 ? " entity" : " entities") +
                       " could not be read and " + (total == 1 ? "was" : "were") + " left out:";
    // A line for each reason, up to kSummaryReasons; beyond, the reasons that
    // left out the most (in the order first met), and a line for the rest.
    std::vector<const Skipped*> shown;
    for (const Skipped& s : skipped_) shown.push_back(&s);
    if (shown.size() > kSummaryReasons) {
        const auto most = [](const Skipped* a, const Skipped* b) { return a->count > b->count; };
        std::stable_sort(shown.begin(), shown.end(), most);
        shown.resize(kSummaryReasons);
        std::sort(shown.begin(), shown.end());   // back to the order first met
    }
    long long listed = 0;
    for (const Skipped* s : shown) {
        text += "\n" + rsCountText(s->count) + " " + s->reason;
        listed += s->count;
    }
    const std::size_t others = skipped_.size() - shown.size();
    if (others > 0)
        text += "\nand " + rsCountText(total - listed) + " more, for " + rsCountText(others) +
                (others == 1 ? " other reason" : " other reasons");
    return text;
}

bool odaDrawingImport::ImportBytes(std::string_view bytes, std::string_view path, bool recover) {
    return Read(bytes, nullptr, path, recover);
}

bool odaDrawingImport::Read(std::string_view bytes, std::string* owned, std::string_view path, bool recover) {
    layers_ = std::make_unique<vcCadLayerManager>();
    reports_.clear();
    skipped_.clear();
    skippedIndex_.clear();
    skippedTotal_ = 0;
    insertCells_ = 0;
    textPoints_ = 0;
    splinePieces_ = 0;
    work_ = 0;
    curveWork_ = 0;
    layerLookups_ = 0;
    nameLookups_ = 0;
    contourBytes_ = 0;
    error_.clear();
    retryUseless_ = false;
    odaDxfScanResult scan = odaPrescanDxf(bytes, path, recover);
    // The pre-scan's text is all the read needs of the file from here on.
    if (owned) std::string().swap(*owned);
    scanStatus_ = scan.status;
    reports_ = std::move(scan.issues);
    for (const auto& s : scan.skipped) NoteSkipped(s.kind, s.handle, ReasonForKind(s.kind));
    bool ok = false;
    if (scan.status != odaDxfScanStatus::Ok) {
        error_ = scan.message;
    } else if (!ConfirmUnreadableKinds(scan.unreadableKinds)) {
        error_ = "the read was stopped at a warning";
    } else {
        try {
            odaDxfTables tables;
            {
                // The parser reads the normalised text where it lies (a copy
                // of it in a string stream was the read's largest block), and
                // the text goes once it is parsed.
                TextBuffer buffer(scan.text);
                std::istream in(&buffer);
                in.imbue(std::locale::classic());
                DL_Dxf dxf;
                Collector collector(tables, dxf, *this);
                dxf.in(in, &collector);
            }
            std::string().swap(scan.text);
            ReadLayers(tables, scan, *layers_);
            OdGiConveyorGeometryDumper sink(*layers_, tolerance_);
            sink.SetBudget(contourBudget_, contourBudget_ == kMaxContourBytes
                                               ? std::string(kTooManyContoursText)
                                               : "the drawing unfolds into more than " +
                                                     rsCountText(contourBudget_) + " bytes of contours");
            Vectoriser(tables, sink, tolerance_, *this).Run();
            sink.FlushContour();
            contourBytes_ = sink.GetSpentBytes();
            // Text that merely passes for DXF gives no vector: that is no drawing,
            // and keeping its (empty) layers would pass the failure off as an import.
            ok = sink.GetPlacedCount() > 0;
            if (!ok) {
                retryUseless_ = true;
                error_ = "the file holds no drawing that can be read";
                if (!skipped_.empty()) error_ += ": " + SkippedSummary();
            }
        } catch (const odaDxfLimitExceeded& ex) {
            retryUseless_ = true;
            error_ = ex.what();
        } catch (const std::exception& ex) {
            // Whatever the parser or the vectoriser threw, nothing of the read is kept.
            error_ = ex.what();
        }
    }
    if (!ok) layers_.reset();
    return ok;
}

bool odaDrawingImport::Import(const std::string& path, bool recover, int questionId) {
    refusalShown_ = false;
    if (path.empty()) return false;
    std::string bytes;
    {
        std::ifstream file(path, std::ios::binary);
        if (!file) {
            layers_.reset();
            error_ = "the file cannot be opened";
            return false;
        }
        file.seekg(0, std::ios::end);
        const std::streamoff size = file.tellg();
        if (size < 0 || static_cast<std::uint64_t>(size) > odaDxfLimits::kMaxFileBytes) {
            layers_.reset();
            error_ = "The file is larger than 1 GiB.";
            return false;
        }
        file.seekg(0);
        bytes.resize(static_cast<std::size_t>(size));
        file.read(bytes.data(), size);
    }
    const bool ok = Read(bytes, &bytes, path, recover);
    // A kind this reader never reads: no retry would help, and the caller's
    // failure message gives the reason (GetError) once.
    if (!ok && (scanStatus_ == odaDxfScanStatus::Dwg || scanStatus_ == odaDxfScanStatus::BinaryDxf)) return false;
    // A recovery read finds no more in a file read without error, and meets the
    // same count of a drawing over the limit.
    if (!ok && !recover && !retryUseless_) {
        // The question names what stopped the read (its text takes it as %s).
        if (questionId != 0 &&
            ShowMessageBox(rsFormatString(static_cast<unsigned>(questionId), error_), utMB_YESNO) == utIDYES)
            return Import(path, true, questionId);
        return false;
    }
    // A refused recovery read is said in the audit, beside what it dropped.
    if (recover && !reports_.empty() && g_auditHook) {
        g_auditHook(reports_, path, ok ? std::string() : error_);
        refusalShown_ = !ok;
    }
    return ok;
}
