// Shared state of the toolpath forms: the selecting flag, the naming counters
// and re-selecting vectors.
#include "uiToolpathFormCommon.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <memory>

#include "CorvaneCadDoc.h"
#include "cmMeshModel.h"
#include "mcContourGroupToolpath.h"
#include "mcDropCutter.h"
#include "mcMaterialBlock.h"
#include "mcTool.h"
#include "mcToolpath.h"
#include "mcToolpathManager.h"
#include "mcToolpathPosData.h"
#include "rsStringTable.h"
#include "utAppShell.h"
#include "utFormat.h"
#include "utMessageBox.h"
#include "utParameterList.h"
#include "vcGeometryFilter.h"
#include "vdContourGroup.h"
#include "vdSpan.h"
#include "veEntityGroup.h"

namespace {

// A plain flag, not a count: nested raisers work only because uiScopedFormSelecting puts back the
// value it found, so an inner scope ending leaves the outer one's flag set.
bool formIsSelecting = false;

// A point counts as cutting when it lies no higher than this above the surface
// (job units): stored depths carry float noise around 0.
constexpr double kCutLevel = 0.000001;
// Halving a span whose width keeps straying stops after this many runs.
constexpr int kMaxSplitsInARow = 5;
// A mid-span width within this share of the ends' mean needs no split.
constexpr double kWidthSlack = 0.01;

// The tool's half-width at the depth of Z; -1 above the surface.
double WidthAtZ(const mcTool& tool, double z) {
    // A stored Z of 0.0000005 still counts as cutting and is measured at that depth; 0.00001 gives
    // -1, which callers must test before using it as a width.
    if (z > kCutLevel) return -1.0;
    return tool.GetProfileRadius(static_cast<float>(std::fabs(z)), IsAppInMM());
}

// Replaces the span at `position` by its two halves (the position is gone after).
bool SplitSpanInHalf(vdContour& contour, vdContour::Position position) {
    std::unique_ptr<vdSpan> first, second;
    // Both halves must exist before the contour is touched, so a failed split leaves it as it was.
    if (!contour.GetAt(position)->SplitAtParameter(0.5, first, second) || !first || !second) return false;
    // Inserting both halves before the old span gives the order first, second, old. The old
    // position is the anchor, so it is removed last; release() hands each half to the contour.
    contour.InsertBefore(position, first.release());
    contour.InsertBefore(position, second.release());
    contour.RemoveAt(position);
    return true;
}

// The hook is created on first use, so it can be set during another file's static initialisation.
std::function<void()>& Show3dViewHook() {
    static std::function<void()> hook;
    return hook;
}

std::array<int, static_cast<std::size_t>(uiFormKind::Count)>& Counters() {
    static std::array<int, static_cast<std::size_t>(uiFormKind::Count)> counters = [] {
        std::array<int, static_cast<std::size_t>(uiFormKind::Count)> c{};
        // Value initialisation leaves zeros, but the numbering starts at 1.
        c.fill(1);
        return c;
    }();
    return counters;
}

}  // namespace

bool FormIsSelecting() { return formIsSelecting; }
void SetFormIsSelecting(bool on) { formIsSelecting = on; }

void SetShow3dViewHook(std::function<void()> hook) { Show3dViewHook() = std::move(hook); }

void ShowFormsIn3dView() {
    // Calling an empty std::function throws, hence the test for runs where no hook was set.
    if (Show3dViewHook()) Show3dViewHook()();
}

// at() throws for Count or beyond. The reference lets callers advance the shared counter itself.
int& FormNameCounter(uiFormKind kind) { return Counters().at(static_cast<std::size_t>(kind)); }

void ResetFormNameCounters() { Counters().fill(1); }

std::string MakeDefaultToolpathName(unsigned patternId, uiFormKind kind, const std::string& fallback) {
    int& counter = FormNameCounter(kind);
    std::string name = fallback;
    const mcToolpathManager& manager = GetToolpathManager();
    // With names 1 and 2 taken, the counter moves from 1 to 3 and stays there. A free name does
    // not advance it, so asking again offers the same name until a toolpath has it.
    while (counter < kLastCountedName) {
        name = rsFormatString(patternId, counter);
        if (!manager.NameExists(name)) break;
        ++counter;
    }
    return name;
}

bool SelectToolpathVectors(const vcGeometryFilter& filter, const mcToolpath* toolpath) {
    CorvaneCadDoc* doc = CorvaneCadDoc::GetOpen();
    if (!doc) return false;
    uiScopedFormSelecting selecting;
    if (filter.filterUsed && filter.IsActive()) {
        int open = 0, closed = 0;
        const std::unique_ptr<veEntityGroup> group =
            filter.CreateEntityGroup(&doc->GetCadLayerManager(), open, closed);
        if (group) doc->SelectEntityGroup(group.get());
        else doc->ClearSelection();
    } else if (toolpath && toolpath->GetSourceVectors()) {
        doc->SelectEntityGroup(toolpath->GetSourceVectors());
    }
    // True means only that a document was open: without an active filter or source vectors the
    // selection is left as it was.
    return true;
}

std::unique_ptr<mcToolpath> ProjectToolpathOntoModel(mcToolpath* toolpath, cmMeshModel* model, double tolerance,
                                                     bool useTool, utProgressBar* progress) {
    if (!toolpath || !model) return nullptr;
    mcDropCutter sampler;
    SetupDropCutter(sampler, toolpath->GetTool(), model, true, false, -model->GetOriginZ(), IsAppInMM(), progress);
    std::unique_ptr<mcToolpath> projected = ProjectToolpathToModel(sampler, toolpath, tolerance, useTool,
                                                                   GetAppMaterialBlock());
    // Released before the result is looked at, so a failed projection gives the sampler up too.
    ReleaseDropCutter(sampler);
    if (projected) projected->CopySettingsFrom(toolpath, true, true, true, true);
    return projected;
}

bool SpanNeedsSplit(vdSpan* span, vdContour* contour, const mcTool* tool, double startWidth, double endWidth,
                    vdContour::Position position) {
    // A width of -1 marks an end above the surface; such spans are never halved.
    if (!span || !contour || !tool || !position || startWidth < 0 || endWidth < 0) return false;
    const double middle = WidthAtZ(*tool, (span->StartPoint3D().z + span->EndPoint3D().z) / 2);
    const double mean = (startWidth + endWidth) / 2;
    // With end widths 2 and 4 the mean is 3 and the slack 0.03: a middle of 3.02 is kept, 3.05 is
    // split. The negated comparison also keeps the span when a width is NaN.
    if (!(std::fabs(middle - mean) > kWidthSlack * mean)) return false;
    return SplitSpanInHalf(*contour, position);
}

// Works in place and must run only once per group: Z is read as depth and overwritten with width,
// so a second run would take a width of 2 for a point above the surface and store -1.
void RefinePreviewContours(vdContourGroup* contours, const mcTool* tool) {
    if (!tool || !contours || contours->IsEmpty()) return;
    for (vdContourGroup::Position c = contours->GetHeadPosition(); c;) {
        vdContour* contour = vdContourGroup::GetNext(c);
        int splits = 0;
        for (vdContour::Position pos = contour->GetHeadPosition(); pos;) {
            vdSpan* span = contour->GetAt(pos);
            const double startWidth = WidthAtZ(*tool, span->StartPoint3D().z);
            const double endWidth = WidthAtZ(*tool, span->EndPoint3D().z);
            // The neighbour in front survives a split, so it serves to find the first half again;
            // it is null when the span is the head.
            vdContour::Position before = pos;
            contour->GetPrev(before);
            // Only the first half is retried at once, so a span of length 32 can shrink through
            // 16, 8, 4 and 2 to 1 before the limit accepts it. The pieces behind it then each get
            // their own five tries.
            if (splits < kMaxSplitsInARow && SpanNeedsSplit(span, contour, tool, startWidth, endWidth, pos)) {
                ++splits;
                // The same place again, now the first half (the old position is gone).
                pos = before;
                if (pos) contour->GetNext(pos);
                else pos = contour->GetHeadPosition();
                continue;
            }
            splits = 0;
            gePoint3 start = span->StartPoint3D(), end = span->EndPoint3D();
            // Both widths were measured before this point, while Z still held the depth.
            start.z = startWidth;
            end.z = endWidth;
            span->SetStartPoint3D(start);
            span->SetEndPoint3D(end);
            contour->GetNext(pos);
        }
        contour->InvalidateBoundingBox();  // the spans were changed behind the caches
    }
}

std::string TrimmedText(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    // A non-blank character is known to exist, so the second search cannot fail. For two blanks,
    // "ab" and one blank, first is 2, last is 3 and the length 2.
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

bool StripNameSuffix(std::string& name, const std::string& suffix) {
    if (suffix.empty()) return false;
    // With suffix "-x", "A-x" matches at 1 and becomes "A"; "A-x-x" also matches at 1, but 1 + 2
    // is not 5, so it stays unchanged.
    const auto at = name.find(suffix);
    if (at == std::string::npos || at + suffix.size() != name.size()) return false;
    name = TrimmedText(name.substr(0, at));
    return true;
}

std::unique_ptr<mcTool> CloneFormTool(const mcTool* tool) { return tool ? tool->Clone(tool->Data.InMM) : nullptr; }

double StoredLengthFactor(utParameterList& list) {
    constexpr double kInchPerMM = 0.03937007874;
    const bool jobInMM = IsAppInMM();
    const bool storedInMM = list.GetBool("InMM", jobInMM);
    if (storedInMM == jobInMM) return 1.0;
    // A stored 10 mm becomes 0.3937007874 in an inch job; a stored 0.5 inch becomes 12.7 in a
    // millimetre job.
    return storedInMM ? kInchPerMM : 25.4;
}

std::string FormSafeZText(const mcToolpathPosData& posData) {
    // The sign is dropped, so a negative safe Z shows as its distance.
    return FormatDouble(std::fabs(posData.GetSafeZ()), 1, IsAppInMM() ? 3 : 4, 1) + " " + GetAppUnitsText();
}

std::string FormHomeText(const mcToolpathPosData& posData) {
    char home[128];
    // The casts matter because %f reads a double from the variable arguments; snprintf cuts
    // overlong text to fit the buffer.
    std::snprintf(home, sizeof home, "X:%4.2f Y:%4.2f Z:%4.2f", static_cast<double>(posData.HomeX),
                  static_cast<double>(posData.HomeY), static_cast<double>(posData.HomeZ));
    return home;
}

bool CheckClearanceTool(const mcTool* cutting, const mcTool* clearance, bool useClearance) {
    if (!useClearance) return true;
    if (!clearance || !clearance->Data.Validate(true, true, false)) return false;
    const double cut = cutting ? cutting->GetToolAngle() : 0.0, clear = clearance->GetToolAngle();
    // A missing cutting tool counts as angle 0 and skips the comparison. Cutting at 60 with
    // clearance at 90 warns and still returns true; equal angles pass without a message.
    if (cut > 0.0 && clear > cut) {
        char a[32], b[32];
        std::snprintf(a, sizeof a, "%.1f", clear);
        std::snprintf(b, sizeof b, "%.1f", cut);
        constexpr unsigned kInfoBox = 0x80;
        ShowMessageBox(rsFormatMessage(276, a, b), kInfoBox);
    }
    return true;
}
