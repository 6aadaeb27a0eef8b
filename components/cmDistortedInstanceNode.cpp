#include "cmDistortedInstanceNode.h"

#include <cmath>
#include <vector>

#include "arArchive.h"
#include "cmGroupNode.h"
#include "cmMeshModel.h"
#include "cmModelNode.h"
#include "cmModelTree.h"
#include "geSerialize.h"
#include "utParallelRows.h"
#include "vdEnvelopeDistorter.h"

AR_IMPLEMENT_SERIAL(cmDistortedInstanceNode, cmInstanceNode, 1)

namespace {

constexpr std::int32_t kVersion = 1;
constexpr const char* kWrongVersion = "cmDistortedInstanceNode::Serialize - wrong version";

bool IsFiniteMatrix(const geMatrix3& m)
{
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            if (!std::isfinite(m[i][j])) return false;
    return true;
}

// Twice the signed XY area of a triangle.
double DoubledArea(const gePoint3& a, const gePoint3& b, const gePoint3& c)
{
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

// What the triangles of one master column added to the two area sums.
struct ColumnAreas {
    double before = 0.0;
    double after = 0.0;
};

// One master column's cells drawn into the field. Corners are mapped lazily per
// cell: a corner without data is never mapped, and the ABC / ACD data rules decide
// which of a cell's two triangles are written.
class ColumnRenderer {
public:
    ColumnRenderer(const cmMeshModel& relief, const geMatrix3& masterToUnit, const vdEnvelopeDistorter& distorter,
                   cmMeshModel& field)
        : relief_(relief), masterToUnit_(masterToUnit), distorter_(distorter), field_(field)
    {
    }

    ColumnAreas Render(std::int32_t column) const
    {
        ColumnAreas areas;
        for (std::int32_t row = 1; row < relief_.GetRows(); ++row) {
            const float ha = relief_.GetHeight(column, row - 1);
            if (!cmHasData(ha)) continue;   // A is a corner of both triangles
            const float hb = relief_.GetHeight(column + 1, row - 1);
            const float hc = relief_.GetHeight(column + 1, row);
            const float hd = relief_.GetHeight(column, row);
            if (!cmHasData(hc)) continue;   // C too
            const gePoint3 a = Corner(column, row - 1, ha), c = Corner(column + 1, row, hc);
            const gePoint3 ma = Mapped(a), mc = Mapped(c);
            if (cmHasData(hb)) {
                const gePoint3 b = Corner(column + 1, row - 1, hb);
                Write(a, b, c, ma, Mapped(b), mc, areas);
            }
            if (cmHasData(hd)) {
                const gePoint3 d = Corner(column, row, hd);
                Write(a, c, d, ma, mc, Mapped(d), areas);
            }
        }
        return areas;
    }

private:
    gePoint3 Corner(std::int32_t column, std::int32_t row, float height) const
    {
        return {static_cast<double>(relief_.GetOriginX()) + column * static_cast<double>(relief_.GetCellX()),
                static_cast<double>(relief_.GetOriginY()) + row * static_cast<double>(relief_.GetCellY()), height};
    }

    // Master coordinates through masterToUnit into the unit square, then through
    // the envelope into the world; the height rides along.
    gePoint3 Mapped(const gePoint3& p) const
    {
        const gePoint2 unit = masterToUnit_ * gePoint2(p.x, p.y);
        gePoint3 out;
        distorter_.MapPoint(out, gePoint3(unit, p.z));
        return out;
    }

    void Write(const gePoint3& a, const gePoint3& b, const gePoint3& c, const gePoint3& ma, const gePoint3& mb,
               const gePoint3& mc, ColumnAreas& areas) const
    {
        field_.RasteriseTriangleConcurrent(ma, mb, mc);
        areas.before += std::fabs(DoubledArea(a, b, c)) * 0.5;
        const double after = std::fabs(DoubledArea(ma, mb, mc)) * 0.5;
        if (std::isfinite(after)) areas.after += after;
    }

    const cmMeshModel& relief_;
    const geMatrix3& masterToUnit_;
    const vdEnvelopeDistorter& distorter_;
    cmMeshModel& field_;
};

}  // namespace

void cmDistorterDeleter::operator()(vdEnvelopeDistorter* distorter) const { delete distorter; }

cmDistortedInstanceNode::cmDistortedInstanceNode() = default;

cmDistortedInstanceNode::cmDistortedInstanceNode(const cmInstanceNode& source)
    : cmInstanceNode(source.GetMasterId(), source.FindOwningTree(), &source)
{
}

cmDistortedInstanceNode::cmDistortedInstanceNode(cmInstanceNode& source, double cellSize)
    : cmDistortedInstanceNode(static_cast<const cmInstanceNode&>(source))
{
    // The source's boxes are brought up to date first so that the copy's local box
    // (which GetRealWorldBounds needs) is the current one.
    geBox2 box;
    source.CalculateBoundingBox(box);
    // Everything but the id: the parent link too, through which Rebuild finds the
    // master before the link is cleared below.
    const utUuid ownId = id_;
    CopyProperties(source, cmCopyAll);
    id_ = ownId;
    cellSize_ = cellSize;

    if (!(cellSize > 0.0) || !FindOwningTree() || box.IsInvalid()) return;
    ExpandBox(box, kEnvelopeMarginCells);
    auto distorter = std::make_unique<vdEnvelopeDistorter>(box, kEnvelopeResolution);
    if (!distorter->HasEnvelope()) return;
    distorter_.reset(distorter.release());

    // A side of 0 keeps the factor 1: the envelope is then flat that way anyway.
    const double width = box.XLength(), height = box.YLength();
    const geVector2 scale(width > 0.0 ? 1.0 / width : 1.0, height > 0.0 ? 1.0 / height : 1.0);
    masterToUnit_ = ScalingMatrix2D(scale) * TranslationMatrix2D(-geVector2(box.Min())) * source.GetToWorld();
    Rebuild();
    CalculateBoundingBox(worldBox_);
    SetParent(nullptr);
}

cmDistortedInstanceNode::~cmDistortedInstanceNode() = default;

// ---- Setting up ---------------------------------------------------------------------

bool cmDistortedInstanceNode::Setup(const cmObjectNodeProperties& properties, const utUuid& masterId,
                                    std::unique_ptr<vdEnvelopeDistorter> distorter, double cellSize,
                                    const geMatrix3& masterToUnit)
{
    if (!distorter || !(cellSize > 0.0) || distorter_) return false;
    SetMasterId(masterId);
    cellSize_ = cellSize;
    distorter_.reset(distorter.release());
    masterToUnit_ = masterToUnit;
    CopyProperties(properties, cmCopyAll);
    return true;
}

bool cmDistortedInstanceNode::SetDistorter(const vdEnvelopeDistorter* distorter)
{
    if (!distorter || IsBroken()) return false;
    if (!distorter_->IsDifferentFrom(distorter)) return true;
    // An envelope that cannot be copied would leave the node without a mapping.
    if (!distorter->HasEnvelope() || !distorter_->CopyEnvelopeFrom(*distorter)) return false;
    Rebuild();
    CalculateBoundingBox(worldBox_);
    RefreshTreeBounds();
    return true;
}

void cmDistortedInstanceNode::ExpandBox(geBox2& box, std::int32_t cells) const
{
    if (box.IsInvalid() || cells <= 0 || !(cellSize_ > 0.0) || !std::isfinite(cellSize_)) return;
    const double margin = cells * cellSize_;
    const double width = box.XLength(), height = box.YLength();
    box.MinX -= margin;
    box.MinY -= margin;
    box.MaxX = box.MinX + cellSize_ * (2.0 * cells + std::round(width / cellSize_));
    box.MaxY = box.MinY + cellSize_ * (2.0 * cells + std::round(height / cellSize_));
}

void cmDistortedInstanceNode::RefreshTreeBounds()
{
    // The notify step of SetTransform: the root group recomputes its boxes. A
    // chain longer than a tree can be is damaged and left alone.
    cmObjectNode* root = this;
    std::int32_t depth = 0;
    for (cmGroupNode* group = parent_; group; group = group->GetParent()) {
        if (++depth > kMaxTreeDepth) return;
        root = group;
    }
    if (root != this) root->GetBoundingBox();
}

// ---- The distorted field ------------------------------------------------------------

bool cmDistortedInstanceNode::Rebuild()
{
    distortedField_.reset();
    if (!distorter_ || !distorter_->HasEnvelope() || !IsFiniteMatrix(masterToUnit_)) return false;
    const geBox2 box = distorter_->EnvelopeBoundingBox();
    if (box.IsInvalid() || (box.XLength() <= 0.0 && box.YLength() <= 0.0)) return false;
    if (!CreateDistortedField(box)) return false;
    if (!RenderDistortedMaster(*distortedField_)) {
        distortedField_.reset();
        return false;
    }
    return true;
}

bool cmDistortedInstanceNode::CreateDistortedField(const geBox2& box)
{
    distortedField_.reset();
    if (!(cellSize_ > 0.0) || !std::isfinite(cellSize_)) return false;
    const double columns = std::round(box.XLength() / cellSize_);
    const double rows = std::round(box.YLength() / cellSize_);
    // Checked in double before anything is allocated: a stray cell size from a
    // file gives an absurd count here, not an allocation.
    if (!(columns >= 1.0) || !(rows >= 1.0) || columns * rows > kMaxFieldCells) return false;
    const auto c = static_cast<std::int32_t>(columns), r = static_cast<std::int32_t>(rows);
    auto field = std::make_unique<cmMeshModel>(c, r, static_cast<float>(cellSize_ * columns),
                                               static_cast<float>(cellSize_ * rows));
    if (field->IsEmpty()) return false;
    field->SetOrigin(static_cast<float>(box.MinX), static_cast<float>(box.MinY), 0.0f);
    field->OnHeightsChanged(false);
    distortedField_ = std::move(field);
    return true;
}

bool cmDistortedInstanceNode::RenderDistortedMaster(cmMeshModel& field) const
{
    const auto* master = dynamic_cast<const cmModelNode*>(GetMaster());
    const cmMeshModel* relief = master ? master->GetRelief() : nullptr;
    if (!relief || relief->IsEmpty() || !distorter_) return false;

    // Neighbouring columns write the same field cells: the concurrent rasteriser
    // keeps the highest value whatever the order, and the area sums are kept per
    // column and added in column order, so any thread count gives the same bytes.
    field.InvalidateHeightRange();
    const ColumnRenderer renderer(*relief, masterToUnit_, *distorter_, field);
    const std::int32_t columns = relief->GetColumns() - 1;
    std::vector<ColumnAreas> areas(static_cast<std::size_t>(std::max<std::int32_t>(columns, 0)));
    utParallelRows(
        columns, [&](std::int32_t column, std::int32_t) { areas[static_cast<std::size_t>(column)] =
                                                              renderer.Render(column); },
        nullptr, utRowSchedule::Static);

    double before = 0.0, after = 0.0;
    for (const ColumnAreas& a : areas) {
        before += a.before;
        after += a.after;
    }
    // Heights follow the linear scale of the distortion.
    if (before > 0.0 && after > 0.0) field.ScaleHeights(static_cast<float>(std::sqrt(after / before)));
    field.OnHeightsChanged(false);
    return true;
}

// ---- Node protocol --------------------------------------------------------------------

bool cmDistortedInstanceNode::IsBroken() const { return !distorter_; }

float cmDistortedInstanceNode::GetHeightAtPoint(const gePoint2& world, float below, std::uint32_t* colourOut,
                                                bool, bool markedOnly, const cmCellIndex&) const
{
    // Hidden means hidden here, whatever includeHidden says.
    if (!visible_) return below;
    if (markedOnly && !renderMark_ && parent_) return below;
    if (!distortedField_) return below;
    float h = distortedField_->GetHeightAt(world.x, world.y);
    float offset = baseHeight_ * xyScale_;
    if (cmHasData(h) && (tiltEnabled_ || fadeEnabled_)) ApplyEffects(h, offset, toLocal_ * world);
    std::uint32_t colour = cmNoColour;
    if (colourMode_ == 0 && colourOut) colour = *colourOut;
    else if (colourMode_ == 1) colour = colour_;
    return CombineHeight(below, h, combineMode_, heightScale_, offset, colour, colourOut);
}

bool cmDistortedInstanceNode::TransformRelative(const geMatrix3& m, bool notify)
{
    // A matrix the base refuses changes nothing, the envelope included.
    geMatrix3 inverse;
    if (!IsFiniteMatrix(m) || !m.Inverse(inverse)) return false;
    if (distorter_) distorter_->Transform(m);
    cmInstanceNode::TransformRelative(m, notify);
    return Rebuild();
}

std::unique_ptr<cmObjectNode> cmDistortedInstanceNode::Clone() const
{
    if (IsBroken()) return nullptr;
    std::unique_ptr<vdEnvelopeDistorter> distorter = distorter_->Clone();
    if (!distorter) return nullptr;   // before the copy adds a master reference
    auto copy = std::unique_ptr<cmDistortedInstanceNode>(new cmDistortedInstanceNode(static_cast<const cmInstanceNode&>(*this)));
    copy->distorter_.reset(distorter.release());
    copy->cellSize_ = cellSize_;
    copy->masterToUnit_ = masterToUnit_;
    if (distortedField_) copy->distortedField_ = distortedField_->Clone(true);
    return copy;
}

void cmDistortedInstanceNode::CalculateBoundingBox(geBox2& box)
{
    if (distorter_) worldBox_ = distorter_->EnvelopeBoundingBox(); else worldBox_.SetInvalid();
    box = worldBox_;
}

bool cmDistortedInstanceNode::GetRealWorldBounds(geBox2& box, geMatrix3& matrix) const
{
    if (!distorter_ || localBox_.IsInvalid() || worldBox_.IsInvalid()) return false;
    box = distorter_->EnvelopeBoundingBox();
    matrix = IdentityMatrix2D();
    return true;
}

// ---- Archive form ---------------------------------------------------------------------

void cmDistortedInstanceNode::Serialize(arArchive& ar)
{
    cmInstanceNode::Serialize(ar);
    if (ar.IsStoring()) {
        ar << kVersion;
        ar.WriteObject(distorter_.get());
        ar << cellSize_;
        SerializeMatrix3(masterToUnit_, ar);
        ar << static_cast<std::uint8_t>(distortedField_ ? 1 : 0);
        if (distortedField_) distortedField_->WriteToArchive(ar);
        return;
    }
    std::int32_t version = 0;
    ar >> version;
    if (version > kVersion) throw arException(kWrongVersion);
    std::unique_ptr<vdEnvelopeDistorter> distorter = ar.ReadObjectAs<vdEnvelopeDistorter>();
    double cellSize = kDefaultCellSize;
    ar >> cellSize;
    geMatrix3 masterToUnit;
    SerializeMatrix3(masterToUnit, ar);
    std::uint8_t hasField = 0;
    ar >> hasField;
    std::unique_ptr<cmMeshModel> field;
    if (hasField) {
        field = std::make_unique<cmMeshModel>();
        field->ReadFromArchive(ar);
    }
    // The cell size and matrix are taken as stored: Rebuild refuses them when they
    // are unusable, and the stored field needs neither.
    distorter_.reset(distorter.release());
    cellSize_ = cellSize;
    masterToUnit_ = masterToUnit;
    distortedField_ = std::move(field);
}
