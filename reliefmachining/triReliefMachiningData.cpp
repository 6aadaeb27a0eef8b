/*
 * Prepares the private copy of a relief that machining works on and keeps one entry per side
 * together with its toolpath. The data constructor merges the hints, then PrepareRelief copies or
 * extends the relief, writes the tabs into it, moves its origin to the base height and fills it up
 * to there. A failed or cancelled preparation leaves Relief null, and the manager then drops the
 * entry. The manager's other methods find an entry by its side and lend, hand over or clear its
 * toolpath.
 */
#include "triReliefMachiningData.h"

#include <cmath>

#include "mcToolpath.h"
#include "rlfDrawableRelief.h"
#include "triModelTab.h"
#include "utProgressBar.h"
#include "vdContourGroup.h"
#include "vdDrawableContourGroup.h"

namespace {

// Index i * 5 hits 0, 5, 10 and 15, the diagonal of a 4 x 4 matrix whether it is stored by rows or
// by columns.
std::array<double, 16> Identity4() {
    std::array<double, 16> m{};
    for (int i = 0; i < 4; ++i) m[static_cast<std::size_t>(i * 5)] = 1.0;
    return m;
}

bool IsFinitePoint(const gePoint3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

// The tab writer: every triangle into the relief keeping the higher height, with
// progress by whole percent and a cancel through the progress object.
struct TabWriter {
    rlfDrawableRelief* relief;
    utProgressBar* progress;
    // Divides the progress, so it must not be 0: PrepareRelief creates a writer only when the tabs
    // have triangles.
    int total;
    int done = 0;
    int percent = 0;
    bool cancelled = false;

    static bool Write(const gePoint3& a, const gePoint3& b, const gePoint3& c, void* user) {
        auto& w = *static_cast<TabWriter*>(user);
        // A tab read from a damaged file may hold corners that are not numbers: such
        // a triangle has no cells to write.
        if (IsFinitePoint(a) && IsFinitePoint(b) && IsFinitePoint(c)) w.relief->RasteriseTriangle(a, b, c, true);
        // Skipped triangles count too, so that done still reaches total.
        ++w.done;
        if (!w.progress) return true;
        // Widened before the multiplication, because done * 100 overflows an int beyond about 21
        // million triangles. With 300 triangles the third one gives 1 percent, and the two before
        // it give 0 and report nothing.
        const int p = static_cast<int>(static_cast<long long>(w.done) * 100 / w.total);
        if (p > w.percent) {
            w.percent = p;
            if (!w.progress->SetPercent(p)) w.cancelled = true;
        }
        // Asked at every triangle, not only when the percentage moves, so a cancel during a long
        // step is noticed early.
        if (w.progress->IsCancelled()) w.cancelled = true;
        return !w.cancelled;
    }
};

}  // namespace

// ---- one relief ------------------------------------------------------------------

triReliefMachiningData::triReliefMachiningData(const rlfDrawableRelief* relief, const geBox3& materialBox,
                                               std::int32_t boundaryKind, const vdContourGroup* boundary,
                                               double baseZ, const triModelMargins* margins,
                                               const triModelTabList* tabs, triDrawables drawables,
                                               const triMC_HintList* hints, utProgressBar* progress)
    : Matrix1(Identity4()), Matrix2(Identity4()) {
    SideData.Side = 0;
    // Must come before PrepareRelief, which reads the fill hint from SideData.
    if (hints) SideData.Merge(*hints);
    if (!relief || !PrepareRelief(*relief, baseZ, margins, tabs, progress)) {
        // Drops a half-prepared copy, since a null Relief is how the manager recognises failure.
        Relief.reset();
        return;
    }
    Drawables = std::move(drawables);
    BoundaryKind = boundaryKind;
    if (boundary) Boundary = std::make_unique<vdDrawableContourGroup>(boundary->Clone());
    float lowest = 0.0f, highest = 0.0f;
    // Measured on the caller's relief, not the prepared copy, so margins, tabs and the new base do
    // not affect it.
    if (relief->ComputeHeightRange(lowest, highest)) LowestHeight = lowest;
    Flag = 1;
    Value = 0.0;
    MaterialBox = materialBox;
    MaterialBox2 = materialBox;
}

triReliefMachiningData::~triReliefMachiningData() = default;

bool triReliefMachiningData::PrepareRelief(const rlfDrawableRelief& relief, double baseZ,
                                           const triModelMargins* margins, const triModelTabList* tabs,
                                           utProgressBar* progress) {
    if (!std::isfinite(baseZ)) return false;
    if (margins && margins->HasMargins()) {
        const triModelMargins& m = *margins;
        Relief = m.Uniform ? relief.CreateExtendedCopy(m.UniformMargin, m.UniformMargin, m.UniformMargin,
                                                       m.UniformMargin, static_cast<float>(baseZ))
                           : relief.CreateExtendedCopy(m.Left, m.Right, m.Bottom, m.Top, static_cast<float>(baseZ));
    } else {
        std::unique_ptr<cmMeshModel> copy = relief.Clone(true);
        if (auto* r = dynamic_cast<rlfDrawableRelief*>(copy.get())) {
            // Released only once the cast has succeeded; otherwise copy still owns the model and
            // frees it, and the null Relief fails the check below.
            copy.release();
            Relief.reset(r);
        }
    }
    if (!Relief || Relief->IsEmpty()) return false;

    if (tabs && tabs->TriangleCount() > 0) {
        TabWriter writer{Relief.get(), progress, tabs->TriangleCount()};
        tabs->ForEachTriangle(&TabWriter::Write, &writer);
        if (writer.cancelled) return false;
    }

    const auto base = static_cast<float>(baseZ);
    // Keeps every absolute height while the origin moves: with origin 5 and base 2, a height of 1
    // stands at 6 and becomes 4, again 6 above the new origin. The old origin is read here, so
    // SetOrigin has to follow.
    Relief->AddToHeights(Relief->GetOriginZ() - base);
    Relief->SetOrigin(Relief->GetOriginX(), Relief->GetOriginY(), base);
    Relief->OnHeightsChanged(false);

    // Level 0 now means baseZ, so either fill is right only after the shift above.
    if (SideData.Has(triMC_HintList::kFillNoDataOnly))
        Relief->ReplaceNoData(0.0f);
    else
        Relief->RaiseToLevel(0.0f, false, false);
    Relief->OnHeightsChanged(false);
    return true;
}

// Answers whether a toolpath was held before the call, not whether one is held now; passing null
// just discards the old one.
bool triReliefMachiningData::SetToolpath(std::unique_ptr<mcToolpath> toolpath) {
    const bool had = toolpath_ != nullptr;
    toolpath_ = std::move(toolpath);
    return had;
}

// ---- the manager -------------------------------------------------------------------

triReliefMachiningManager::triReliefMachiningManager(const rlfDrawableRelief* relief, const geBox3& materialBox,
                                                     std::int32_t boundaryKind, const vdContourGroup* boundary,
                                                     double baseZ, const triModelMargins* margins,
                                                     const triModelTabList* tabs, triDrawables drawables,
                                                     const triMC_HintList* hints, utProgressBar* progress) {
    auto data = std::make_unique<triReliefMachiningData>(relief, materialBox, boundaryKind, boundary, baseZ, margins,
                                                         tabs, std::move(drawables), hints, progress);
    // An empty Data therefore means that the preparation failed.
    if (data->Relief) Data.push_back(std::move(data));
}

triReliefMachiningManager::~triReliefMachiningManager() = default;

// The first entry with the side wins; -1 when there is none.
int triReliefMachiningManager::FindBySide(std::int32_t side) const {
    for (std::size_t i = 0; i < Data.size(); ++i)
        if (Data[i] && Data[i]->SideData.Side == side) return static_cast<int>(i);
    return -1;
}

// The entry keeps ownership, so the pointer is good only until that toolpath is replaced, taken or
// cleared. Null covers both an unknown side and a side without a toolpath.
mcToolpath* triReliefMachiningManager::GetToolpath(std::int32_t side) const {
    const int i = FindBySide(side);
    return i < 0 ? nullptr : Data[static_cast<std::size_t>(i)]->GetToolpath();
}

// Ownership passes to the caller, while the entry and its prepared relief stay in Data.
std::unique_ptr<mcToolpath> triReliefMachiningManager::TakeToolpath(std::int32_t side) {
    const int i = FindBySide(side);
    return i < 0 ? nullptr : Data[static_cast<std::size_t>(i)]->ReleaseToolpath();
}

// Leaves the entries and their prepared reliefs in place, unlike Clear, which discards them and
// Result as well.
void triReliefMachiningManager::ClearToolpaths() {
    for (auto& d : Data)
        if (d) d->SetToolpath(nullptr);
}

void triReliefMachiningManager::Clear() {
    Data.clear();
    Result.reset();
}
