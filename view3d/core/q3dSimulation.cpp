#include "q3dSimulation.h"

#include <array>
#include <cmath>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "CorvaneCadDoc.h"
#include "CorvaneModelManager.h"
#include "apCommandChecks.h"
#include "cmModelManagerHooks.h"
#include "mcDicedPanel.h"
#include "mcMaterialBlock.h"
#include "mcSimulationPostProcessor.h"
#include "mcToolpath.h"
#include "mcToolpathManager.h"
#include "q3dGraphicsView.h"
#include "q3dMaterialList.h"
#include "q3dTextureImage.h"
#include "rlfDrawableRelief.h"
#include "utMessageBox.h"
#include "utParallelRows.h"

static_assert(kCutOutNoData == cmNoDataHeight, "cut-out parts leave the relief's own no-data marker");

namespace {

// Just above the bottom of the material, so that a part cut through to the
// bottom counts as free while the floor of an unfinished cut does not.
constexpr double kCutOutLevel = 0.999;
constexpr const char* kBaseTextureName = "BaseTexture";

// Draws the simulation relief into the view for the simulation consumer: the
// whole relief when a run starts, the changed box while it cuts.
class ReliefDisplay : public mcSimulationDisplay {
public:
    rlfDrawableRelief* relief = nullptr;
    void PrepareDisplay(q3dGraphicsView& view) override {
        if (relief) relief->RenderView(&view);
    }
    void RedrawBox(q3dGraphicsView& view, const geBox3& box) override {
        q3dPixelRect drawn{};
        if (!relief || !relief->RenderBox(box, &view, &drawn)) return;
        view.DrawSavedPixels(drawn);
        view.PresentFrame(drawn);
    }
};

struct CoreState {
    bool panelOpen = false;
    bool finished = false;
    std::function<q3dGraphicsView*()> viewMaker;
    std::function<void()> listRepaint;
    std::unique_ptr<q3dTextureImage> texture;
    std::vector<std::uint8_t> marks;
    std::int32_t columns = 0, rows = 0;
    ReliefDisplay display;
};
CoreState& State() {
    static CoreState state;
    return state;
}

CorvaneModelManager* Manager() {
    CorvaneCadDoc* doc = CorvaneCadDoc::GetOpen();
    return doc ? doc->GetModelManager() : nullptr;
}
rlfDrawableRelief* SimulationRelief() {
    CorvaneModelManager* manager = Manager();
    return manager ? manager->GetSimulationModel() : nullptr;
}
void MarkDocumentModified() {
    if (CorvaneCadDoc* doc = CorvaneCadDoc::GetOpen()) doc->SetModifiedFlag(true);
}
void RedrawScene() {
    if (CorvaneCadDoc* doc = CorvaneCadDoc::GetOpen()) doc->Refresh3DView();
}
void RepaintToolpathList() {
    if (State().listRepaint) State().listRepaint();
}

// Which toolpath numbers name a listed toolpath, and how each is drawn.
struct ToolpathColours {
    std::array<bool, 256> listed{};
    std::array<bool, 256> own{};
    std::array<std::uint32_t, 256> colour{};
};
ToolpathColours CollectToolpathColours() {
    ToolpathColours table;
    const mcToolpathManager& manager = GetToolpathManager();
    for (int i = 0; i < manager.GetCount(); ++i) {
        const mcToolpath* t = manager.GetToolpath(i);
        const int n = t ? t->GetNumber() : 0;
        if (n <= 0 || n > 255) continue;
        table.listed[n] = true;
        table.own[n] = t->GetPreviewColourMode() != 0;
        table.colour[n] = t->GetPreviewColour();
    }
    return table;
}

// The material as the cells show it: the material colour, or the selected
// picture spread over the grid and tiled.
class MaterialPaint {
public:
    MaterialPaint(std::int32_t columns, std::int32_t rows) {
        const int index = GetMaterialIndex();
        if (index == 0) {
            colour_ = GetMaterialColour();
            ok_ = true;
            return;
        }
        const std::string path = GetMaterialPath(index);
        if (path.empty()) return;
        picture_ = std::make_unique<q3dTextureImage>(path, kBaseTextureName);
        if (!picture_->HasImage()) return;
        picture_->SetTargetSize(columns, rows);
        ok_ = true;
    }
    bool Loaded() const { return ok_; }
    bool IsPicture() const { return picture_ != nullptr; }
    std::uint32_t At(std::int32_t column, std::int32_t row) const {
        return picture_ ? picture_->GetTexelColour(column, row) : colour_;
    }

private:
    std::unique_ptr<q3dTextureImage> picture_;
    std::uint32_t colour_ = 0;
    bool ok_ = false;
};

// Calls paintRow(row) for every row of the texture's grid (ForEachCell:
// paint(column, row, mark) for every cell), rows on
// several threads when each row of cells is a row of pixels of its own (the
// simulation's texture, one pixel a cell): then no two rows write one pixel and
// the picture is the same in any order. A texture scaled otherwise may put two
// cell rows on one pixel row, where the last in a plain loop must win: one thread.
template <class PaintRow>
void ForEachRow(PaintRow&& paintRow) {
    CoreState& s = State();
    if (s.texture && s.texture->GetScale() == 1.0f) {   // exact: cell index = pixel index
        utParallelRows(s.rows, [&](std::int32_t row, std::int32_t) { paintRow(row); });
        return;
    }
    for (std::int32_t row = 0; row < s.rows; ++row) paintRow(row);
}
template <class Paint>
void ForEachCell(Paint&& paint) {
    CoreState& s = State();
    const auto columns = static_cast<std::size_t>(s.columns);
    ForEachRow([&](std::int32_t row) {
        std::size_t i = static_cast<std::size_t>(row) * columns;
        for (std::int32_t column = 0; column < s.columns; ++column, ++i) paint(column, row, s.marks[i]);
    });
}

// Gives the cells first .. first + count - 1 whose height the cut changed the
// mark; how many.
std::int64_t MarkCells(const float* after, const float* before, std::uint8_t mark, std::uint8_t* marks,
                       std::size_t first, std::size_t count) {
    std::int64_t changed = 0;
    for (std::size_t i = first; i < first + count; ++i) {
        if (std::fabs(after[i] - before[i]) > kCutMarkTolerance) {
            marks[i] = mark;
            ++changed;
        }
    }
    return changed;
}

bool HasColouring() {
    const CoreState& s = State();
    return s.texture && s.marks.size() == static_cast<std::size_t>(s.columns) * static_cast<std::size_t>(s.rows);
}

void DropTexture(rlfDrawableRelief* relief) {
    CoreState& s = State();
    if (s.texture && relief && relief->GetTexture() == s.texture.get()) relief->SetTextureImage(nullptr);
    s.texture.reset();
}

// Cells outside the current panel get no data: a tiled job is previewed one
// panel at a time, in place or (not shown in place) moved to the origin.
void MaskToCurrentPanel(rlfDrawableRelief& relief) {
    const mcDicedPanelManager* tiling = GetToolpathManager().GetDicedPanelManager(false);
    if (!tiling || !tiling->IsEnabled()) return;
    const mcDicedPanel* panel = tiling->GetPanel(tiling->GetCurrentPanel());
    if (!panel) return;
    geBox2 keep = panel->Rect;
    if (!tiling->GetShowInPlace())
        keep = geBox2(gePoint2(keep.MinX + panel->Offset.x, keep.MinY + panel->Offset.y),
                      gePoint2(keep.MaxX + panel->Offset.x, keep.MaxY + panel->Offset.y));
    const double cellX = relief.GetCellX(), cellY = relief.GetCellY();
    for (std::int32_t row = 0; row < relief.GetRows(); ++row) {
        const double y = relief.GetOriginY() + (row + 0.5) * cellY;
        for (std::int32_t column = 0; column < relief.GetColumns(); ++column) {
            const double x = relief.GetOriginX() + (column + 0.5) * cellX;
            if (x < keep.MinX || x > keep.MaxX || y < keep.MinY || y > keep.MaxY)
                relief.SetHeight(column, row, cmNoDataHeight);
        }
    }
    relief.InvalidateHeightRange();
}

// The top of the uncut block and its thickness, as the model manager builds it.
void MaterialTop(float& top, float& thickness) {
    const mcMaterialBlock& block = GetAppMaterialBlock();
    const double t = block.Box.IsInvalid() ? 0.0 : block.Box.ZLength();
    thickness = static_cast<float>(t);
    top = block.ZOrigin == mcMBZOrigin::Z_TOP ? 0.0f : thickness;
}

// Simulations without a consumer of their own cut into the relief, drawn by it.
void AimSimulationTarget(rlfDrawableRelief& relief) {
    State().display.relief = &relief;
    mcSimulationTarget target;
    target.Grid = &relief;
    target.View = q3dGetView();
    target.Display = &State().display;
    target.DrawTool = GetDrawTool();
    SetSimulationTarget(target);
}

void ResetRelief(rlfDrawableRelief& relief) { (void)ResetSimulationRelief(relief); }
void FreeTextures() { FreeSimulationTextures(); }

// The model manager reaches the panel through its hooks from the moment this
// library is loaded.
const bool g_hooksInstalled = [] {
    static const cmSimulationPanelHooks hooks{&ResetRelief, &FreeTextures};
    cmSetSimulationPanelHooks(&hooks);
    return true;
}();

}  // namespace

// ---- process-wide state ------------------------------------------------------------

q3dSimulationSettings GetSimulationPanelSettings() {
    q3dSimulationSettings s;
    s.materialIndex = GetMaterialIndex();
    s.materialColour = GetMaterialColour();
    s.inlayColour = GetSimulationInlayColour();
    s.fillMode = GetSimulationFillMode();
    s.toolpathColour = GetToolpathColour();
    s.animate = GetAnimateSimulation();
    s.drawTool = GetDrawTool();
    return s;
}
void SetSimulationPanelSettings(const q3dSimulationSettings& settings) {
    SetMaterialIndex(settings.materialIndex);
    SetMaterialColour(settings.materialColour);
    SetSimulationInlayColour(settings.inlayColour);
    SetSimulationFillMode(settings.fillMode >= 0 && settings.fillMode <= 2 ? settings.fillMode : 0);
    SetToolpathColour(settings.toolpathColour);
    SetAnimateSimulation(settings.animate);
    SetDrawTool(settings.drawTool);
}

bool IsSimulationPanelOpen() { return State().panelOpen; }
void SetSimulationPanelOpen(bool open) { State().panelOpen = open; }
bool IsSimulationFinished() { return State().finished; }
void SetSimulationFinished(bool finished) { State().finished = finished; }

void ResetSimulationCoreForTests() {
    FreeSimulationTextures();
    if (GetSimulationTarget().Display == &State().display) SetSimulationTarget({});
    State().panelOpen = false;
    State().finished = false;
    State().viewMaker = nullptr;
    State().listRepaint = nullptr;
    State().display.relief = nullptr;
    (void)g_hooksInstalled;
}

void q3dSetSimulationViewMaker(std::function<q3dGraphicsView*()> maker) { State().viewMaker = std::move(maker); }
q3dGraphicsView* q3dEnsureSimulationView() { return State().viewMaker ? State().viewMaker() : q3dGetView(); }
void q3dSetToolpathListRepaint(std::function<void()> repaint) { State().listRepaint = std::move(repaint); }

// ---- the simulation texture and the cut-mark grid ----------------------------------------

q3dTextureImage* GetSimulationTexture() { return State().texture.get(); }
const std::vector<std::uint8_t>& GetCutMarks() { return State().marks; }
std::int32_t GetCutMarkColumns() { return State().columns; }
std::int32_t GetCutMarkRows() { return State().rows; }

bool CreateSimulationTexture() {
    rlfDrawableRelief* relief = SimulationRelief();
    if (!relief) {
        FreeSimulationTextures();
        return false;
    }
    return CreateSimulationTextureFor(*relief);
}

bool CreateSimulationTextureFor(rlfDrawableRelief& relief) {
    CoreState& s = State();
    s.marks = {};
    s.columns = s.rows = 0;
    DropTexture(&relief);
    const std::int64_t columns = relief.GetColumns(), rows = relief.GetRows();
    if (columns <= 0 || rows <= 0 || columns * rows > kMaxSimulationCells) return false;
    try {
        auto texture = std::make_unique<q3dTextureImage>(static_cast<std::int32_t>(columns),
                                                         static_cast<std::int32_t>(rows));
        if (!texture->HasImage()) return false;
        s.marks.assign(static_cast<std::size_t>(columns * rows), 0);
        s.texture = std::move(texture);
    } catch (const std::bad_alloc&) {
        s.marks = {};
        return false;
    }
    s.columns = static_cast<std::int32_t>(columns);
    s.rows = static_cast<std::int32_t>(rows);
    relief.SetTextureImage(s.texture.get());
    ApplyMaterialTexture(false);
    return true;
}

bool ApplyMaterialTexture(bool unclaimedOnly) {
    if (!HasColouring()) return false;
    CoreState& s = State();
    const MaterialPaint material(s.columns, s.rows);
    if (!material.Loaded()) return false;
    if (!unclaimedOnly && !material.IsPicture()) {
        s.texture->Fill(material.At(0, 0));
        return true;
    }
    // With a picture, cells of toolpaths drawn in the material show it too.
    const ToolpathColours table = material.IsPicture() ? CollectToolpathColours() : ToolpathColours{};
    ForEachCell([&](std::int32_t column, std::int32_t row, std::uint8_t mark) {
        const bool claimed = mark != 0 && !(material.IsPicture() && table.listed[mark] && !table.own[mark]);
        if (!unclaimedOnly || !claimed) s.texture->SetTexelColour(column, row, material.At(column, row));
    });
    return true;
}

std::int64_t MarkCutCellsInto(const cmMeshModel& after, const cmMeshModel& before, int number,
                              std::vector<std::uint8_t>& marks) {
    if (number < 0 || number > 255 || !after.HasSameGridSize(before)) return 0;
    const std::size_t cells = static_cast<std::size_t>(after.GetColumns()) * static_cast<std::size_t>(after.GetRows());
    if (marks.size() != cells) return 0;
    const float* a = after.GetHeights();
    const float* b = before.GetHeights();
    const auto mark = static_cast<std::uint8_t>(number);
    // Rows to whichever thread is free, each counting its own; cells are marked
    // alike in any order.
    std::vector<std::int64_t> counts(static_cast<std::size_t>(utParallelThreadCount()), 0);
    const auto columns = static_cast<std::size_t>(after.GetColumns());
    utParallelRows(after.GetRows(), [&](std::int32_t row, std::int32_t thread) {
        counts[static_cast<std::size_t>(thread)] +=
            MarkCells(a, b, mark, marks.data(), static_cast<std::size_t>(row) * columns, columns);
    });
    std::int64_t count = 0;
    for (const std::int64_t c : counts) count += c;
    return count;
}

std::int64_t MarkCutCells(const cmMeshModel& after, const cmMeshModel& before, int number) {
    CoreState& s = State();
    if (after.GetColumns() != s.columns || after.GetRows() != s.rows) return 0;
    return MarkCutCellsInto(after, before, number, s.marks);
}

void PaintToolpathCells(int number, std::uint32_t colour, bool ownColour) {
    if (!ownColour) {
        RetextureToolpathCells(number);
        return;
    }
    if (!HasColouring() || number <= 0 || number > 255) return;
    ForEachCell([&](std::int32_t column, std::int32_t row, std::uint8_t mark) {
        if (mark == number) State().texture->SetTexelColour(column, row, colour);
    });
}

void RetextureToolpathCells(int number) {
    if (!HasColouring() || number <= 0 || number > 255) return;
    const MaterialPaint material(State().columns, State().rows);
    if (!material.Loaded()) return;
    ForEachCell([&](std::int32_t column, std::int32_t row, std::uint8_t mark) {
        if (mark == number) State().texture->SetTexelColour(column, row, material.At(column, row));
    });
}

bool ApplyToolpathColours() {
    if (!HasColouring()) return false;
    const ToolpathColours table = CollectToolpathColours();
    const MaterialPaint material(State().columns, State().rows);
    q3dTextureImage& texture = *State().texture;
    ForEachCell([&](std::int32_t column, std::int32_t row, std::uint8_t& mark) {
        if (mark != 0 && !table.listed[mark]) {
            mark = 0;  // the toolpath went: its cells count as uncut material again
            return;
        }
        if (mark != 0 && table.own[mark]) texture.SetTexelColour(column, row, table.colour[mark]);
        else if (material.Loaded()) texture.SetTexelColour(column, row, material.At(column, row));
    });
    return true;
}

void FreeSimulationTextures() {
    CoreState& s = State();
    // The model manager frees these when it deletes its simulation relief: a
    // target left naming that relief would be cut into after it has gone.
    if (GetSimulationTarget().Display == &s.display) SetSimulationTarget({});
    s.display.relief = nullptr;
    DropTexture(SimulationRelief());
    s.marks = {};
    s.columns = s.rows = 0;
}

// ---- the simulation relief ------------------------------------------------------------

bool ResetSimulationModel() {
    State().finished = false;
    rlfDrawableRelief* relief = SimulationRelief();
    return relief && ResetSimulationRelief(*relief);
}

bool ResetSimulationRelief(rlfDrawableRelief& relief) {
    CoreState& s = State();
    s.finished = false;
    float top = 0.0f, thickness = 0.0f;
    MaterialTop(top, thickness);
    std::fill(s.marks.begin(), s.marks.end(), std::uint8_t{0});
    // A texture of another grid's size would colour the wrong cells.
    const bool fits = s.texture && s.columns == relief.GetColumns() && s.rows == relief.GetRows();
    if (GetSimulationFillMode() == 2 || (s.texture && !fits)) {
        if (!fits) CreateSimulationTextureFor(relief);
        else ApplyMaterialTexture(false);
    } else if (s.texture) {
        ApplyMaterialTexture(false);
    }
    relief.SetLimits(top, thickness);
    relief.FillAndInvalidate(top);
    MaskToCurrentPanel(relief);
    if (s.texture) relief.SetTextureImage(s.texture.get());
    // A simulation rebuilt while the panel is open (quality, material) is cut
    // into from then on.
    if (s.panelOpen) AimSimulationTarget(relief);
    relief.Redraw();
    return true;
}

bool ShowCutOutParts() {
    rlfDrawableRelief* relief = SimulationRelief();
    if (!relief) return false;
    float top = 0.0f, thickness = 0.0f;
    MaterialTop(top, thickness);
    const float level = top - static_cast<float>(kCutOutLevel * thickness);
    const bool kept = relief->KeepEnclosedRegions(level, kCutOutNoData);
    relief->Redraw();
    return kept;
}

void ShowSimulationRelief() {
    CorvaneModelManager* manager = Manager();
    rlfDrawableRelief* relief = manager ? manager->GetSimulationModel() : nullptr;
    if (!relief) return;
    if (rlfDrawableRelief* composite = manager->GetCompositeModel()) composite->SetVisible(false, false);
    relief->SetVisible(true, true);
    AimSimulationTarget(*relief);
}

void HideSimulationRelief() {
    if (GetSimulationTarget().Display == &State().display) SetSimulationTarget({});
    State().display.relief = nullptr;
    CorvaneModelManager* manager = Manager();
    if (!manager) return;
    if (rlfDrawableRelief* relief = manager->GetSimulationModel()) relief->SetVisible(false, false);
    if (rlfDrawableRelief* composite = manager->GetCompositeModel()) composite->SetVisible(true, true);
}

// ---- the panel's reactions -----------------------------------------------------------

int SkipMaterialHeading(int chosen) {
    const int count = GetMaterialCount();
    if (chosen < 0 || chosen >= count) return 0;
    // Entry 0, the plain colour, has no path either but is no heading.
    if (chosen == 0 || !GetMaterialPath(chosen).empty()) return chosen;
    return chosen + 1 < count ? chosen + 1 : 0;
}

void OnFillModeChanged(int mode) {
    if (mode < 0 || mode > 2 || mode == GetSimulationFillMode()) return;
    SetSimulationFillMode(mode);
    if (mode == 0) ApplyMaterialTexture(false);
    else if (mode == 1) ApplyMaterialTexture(true);
    else ApplyToolpathColours();
    RedrawScene();
    MarkDocumentModified();
}

int OnMaterialChanged(int chosen) {
    const int index = SkipMaterialHeading(chosen);
    SetMaterialIndex(index);
    ApplyMaterialTexture(GetSimulationFillMode() == 2);
    ShowSimulationRelief();
    RedrawScene();
    MarkDocumentModified();
    if (q3dGraphicsView* view = q3dGetView()) view->ActivateView();
    return index;
}

void OnMaterialColourChosen(std::uint32_t colour) {
    SetMaterialColour(colour);
    ApplyMaterialTexture(true);
    RedrawScene();
    MarkDocumentModified();
}

void OnInlayColourChosen(std::uint32_t colour) {
    SetSimulationInlayColour(colour);
    RedrawScene();
    MarkDocumentModified();
}

void OnToolpathColourChosen(std::uint32_t colour) {
    SetToolpathColour(colour);
    mcToolpath* toolpath = GetToolpathManager().Current();
    if (toolpath) {
        const bool own = colour != kNoOwnColour;
        toolpath->SetPreviewColour(colour);
        toolpath->SetPreviewColourMode(own ? 1 : 0);
        if (GetSimulationFillMode() == 2) {
            PaintToolpathCells(toolpath->GetNumber(), colour, own);
            RedrawScene();
        }
    }
    RepaintToolpathList();
    MarkDocumentModified();
}

void ApplyToolpathColourToAll() {
    const std::uint32_t colour = GetToolpathColour();
    const bool own = colour != kNoOwnColour;
    mcToolpathManager& manager = GetToolpathManager();
    for (int i = 0; i < manager.GetCount(); ++i) {
        mcToolpath* t = manager.GetToolpath(i);
        t->SetPreviewColour(colour);
        t->SetPreviewColourMode(own ? 1 : 0);
    }
    ApplyToolpathColours();
    RedrawScene();
    RepaintToolpathList();
    MarkDocumentModified();
}

// ---- simulating at once ---------------------------------------------------------------

namespace {

// MarkCutCells and then PaintToolpathCells in the toolpath's own colour, in one
// pass over the rows instead of two: both go cell by cell, and marking a row and
// then painting it leaves what the two passes one after the other leave.
void MarkAndPaintCells(const cmMeshModel& after, const cmMeshModel* before, int number, std::uint32_t colour) {
    CoreState& s = State();
    const bool mark = before && number >= 0 && number <= 255 && after.GetColumns() == s.columns &&
                      after.GetRows() == s.rows && after.HasSameGridSize(*before) &&
                      s.marks.size() == static_cast<std::size_t>(s.columns) * static_cast<std::size_t>(s.rows);
    const bool paint = HasColouring() && number > 0 && number <= 255;
    if (!mark || !paint) {
        if (mark) MarkCutCells(after, *before, number);
        PaintToolpathCells(number, colour, true);
        return;
    }
    const float* a = after.GetHeights();
    const float* b = before->GetHeights();
    const auto columns = static_cast<std::size_t>(s.columns);
    const auto value = static_cast<std::uint8_t>(number);
    q3dTextureImage& texture = *s.texture;
    ForEachRow([&](std::int32_t row) {
        const std::size_t first = static_cast<std::size_t>(row) * columns;
        MarkCells(a, b, value, s.marks.data(), first, columns);
        for (std::int32_t column = 0; column < s.columns; ++column)
            if (s.marks[first + static_cast<std::size_t>(column)] == value) texture.SetTexelColour(column, row, colour);
    });
}

}  // namespace

bool SimulateToolpathAt(int index) {
    q3dGraphicsView* view = q3dEnsureSimulationView();
    if (!view) {
        apBeep(kNoViewBeepHz, kNoViewBeepMs);
        return false;
    }
    CorvaneModelManager* manager = Manager();
    rlfDrawableRelief* relief = manager ? manager->GetSimulationModel() : nullptr;
    mcToolpathManager& toolpaths = GetToolpathManager();
    const mcToolpath* toolpath = toolpaths.GetToolpath(index);
    if (!relief || !toolpath || !manager->PrepareSimulationModel()) return false;
    const int number = toolpath->GetNumber();
    const std::uint32_t colour = toolpath->GetPreviewColour();
    const bool own = toolpath->GetPreviewColourMode() != 0;
    const bool ok = toolpaths.SimulateToolpathAt(index, relief, view, GetDrawTool());
    // A run that stopped part way has still cut: its cells are marked all the same.
    const cmMeshModel* before = manager->GetSimulationCopy();
    if (GetSimulationFillMode() == 2 && own) {
        MarkAndPaintCells(*relief, before, number, colour);
        view->Redraw(false);
        return ok;
    }
    if (before) MarkCutCells(*relief, *before, number);
    if (GetSimulationFillMode() == 2) {
        PaintToolpathCells(number, colour, own);
        view->Redraw(false);
    }
    return ok;
}

bool SimulateCurrentToolpath() {
    GetToolpathManager().RedrawToolpaths();
    return SimulateToolpathAt(GetToolpathManager().GetCurrentIndex());
}

bool SimulateAllToolpaths() {
    mcToolpathManager& toolpaths = GetToolpathManager();
    toolpaths.RedrawToolpaths();
    for (int i = 0; i < toolpaths.GetCount(); ++i)
        if (!SimulateToolpathAt(i)) return false;
    return true;
}

bool SimulateVisibleToolpaths() {
    mcToolpathManager& toolpaths = GetToolpathManager();
    // By Id, since a run may change the list but never the Ids.
    std::vector<utUuid> visible;
    for (int i = 0; i < toolpaths.GetCount(); ++i)
        if (const mcToolpath* t = toolpaths.GetToolpath(i); t && t->IsVisible()) visible.push_back(t->GetId());
    if (visible.empty()) {
        ShowMessageBoxId(kNoVisibleToolpathsMessage);
        return false;
    }
    toolpaths.RedrawToolpaths();
    for (const utUuid& id : visible) {
        const int index = toolpaths.GetToolpathIndex(id);
        if (index >= 0 && !SimulateToolpathAt(index)) return false;
    }
    return true;
}
