// The texture form's model: records, stroke lines from the selection or the
// material, the toolpath, texture files, stored parameters and last-used values.
#include "uiTextureFormModel.h"

#include <cmath>
#include <fstream>
#include <sstream>

#include "CorvaneCadDoc.h"
#include "mcContourGroupToolpath.h"
#include "mcMaterialBlock.h"
#include "mcRampingData.h"
#include "mcRecordLimits.h"
#include "mcTextureCalculation.h"
#include "mcTool.h"
#include "mcToolpath.h"
#include "rsStringTable.h"
#include "stAtomicFile.h"
#include "uiFormModelSteps.h"
#include "uiTextureFile.h"
#include "uiToolpathFormCommon.h"
#include "utAppShell.h"
#include "utDataFolders.h"
#include "utFormat.h"
#include "utMessageBox.h"
#include "utProfile.h"
#include "utProgressBar.h"
#include "vdContour.h"
#include "vdContourDerived.h"
#include "vdContourGroup.h"
#include "vdOffset.h"
#include "veEntityGroup.h"
#include "vrRandomStrokes.h"

namespace {

constexpr unsigned kSaveRefusedMessage = 338;
constexpr unsigned kCannotOpenMessage = 151;
constexpr unsigned kWriteFailedMessage = 336;
constexpr unsigned kNoBoundaryMessage = 820;
constexpr unsigned kDialogFileName = 334;
constexpr const char* kClipFailedText = "Internal Error occurred while creating texture";
// Curved spans of pattern vectors are smashed within ten times their tolerance.
constexpr double kSmashTols = 10.0;
// "Stepalong" is the overlap's profile name.
constexpr const char* kRandomKeys[] = {"Length", "Depth", "Stepover", "Stepalong", "Angle"};
// In the order of SliderOf, since both are indexed by the same loop counter.
constexpr const char* kSliderKeys[] = {"LengthSliderVal", "DepthSliderVal", "StepoverSliderVal", "OverlapSliderVal"};

// Lets the load, save and legacy code loop over the five random values. The index runs from 0 to 4
// unchecked and must follow the order of kRandomKeys, where 3 is the overlap. The pointer is into
// r and lives no longer than it.
utRandomValue* RandomOf(mcTextureParameterData& r, int i) {
    utRandomValue* values[] = {&r.Length, &r.Depth, &r.Stepover, &r.Overlap, &r.Angle};
    return values[i];
}
// Index 0 to 3 only: the angle has no slider, so loops over the sliders stop one earlier than
// those over the random values.
std::int32_t* SliderOf(mcTextureParameterData& r, int i) {
    std::int32_t* sliders[] = {&r.LengthSlider, &r.DepthSlider, &r.StepoverSlider, &r.OverlapSlider};
    return sliders[i];
}

// Stands in as the boundary when no closed vectors are selected; null while the material box is
// invalid.
std::unique_ptr<vdContourGroup> MaterialRectangle() {
    const geBox3& b = GetAppMaterialBlock().Box;
    if (b.IsInvalid()) return nullptr;
    auto group = std::make_unique<vdContourGroup>();
    auto c = std::make_unique<vdContour>(GetUnitsTolerance());
    c->AppendLine(gePoint2{b.MinX, b.MinY}, gePoint2{b.MaxX, b.MinY});
    c->LineTo(gePoint2{b.MaxX, b.MaxY});
    c->LineTo(gePoint2{b.MinX, b.MaxY});
    // Returns to the first corner, so that the outline ends where it began and can bound an area.
    c->LineTo(gePoint2{b.MinX, b.MinY});
    group->AddTail(std::move(c));
    return group;
}

// The selected vectors as they are, curves smashed; null when nothing is selected.
std::unique_ptr<vdContourGroup> PatternLines(bool showMessages, std::unique_ptr<veEntityGroup>& sourceVectors) {
    CorvaneCadDoc* doc = CorvaneCadDoc::GetOpen();
    if (!doc) return nullptr;
    auto selection = std::make_unique<veEntityGroup>(doc->GetSelection(), true);
    if (selection->GetCount() == 0) return nullptr;
    bool exact = true;
    std::unique_ptr<vdContourGroup> contours =
        doc->GetSelectedContourGroup(selection.get(), &exact, showMessages, false, false);
    if (!contours || contours->IsEmpty()) return nullptr;
    for (auto pos = contours->GetHeadPosition(); pos;) {
        vdContour* c = vdContourGroup::GetNext(pos);
        if (c->IsClosed() && c->ContainsBeziers()) Smash(*c, kSmashTols * c->Tolerance(), true);
    }
    // The selection is handed over only on success; on each earlier return the caller's pointer
    // stays as it was.
    sourceVectors = std::move(selection);
    return contours;
}

// The closed selected vectors, else the material rectangle (no source vectors).
std::unique_ptr<vdContourGroup> Boundary(bool showMessages, std::unique_ptr<veEntityGroup>& sourceVectors) {
    if (CorvaneCadDoc* doc = CorvaneCadDoc::GetOpen()) {
        auto selection = std::make_unique<veEntityGroup>(doc->GetSelection(), true);
        if (selection->GetCount() > 0) {
            bool exact = true;
            std::unique_ptr<vdContourGroup> closed =
                doc->GetSelectedContourGroup(selection.get(), &exact, showMessages, true, true);
            // A selection that yields no closed contours is not an error: control falls through to
            // the material rectangle.
            if (closed && !closed->IsEmpty()) {
                sourceVectors = std::move(selection);
                return closed;
            }
        }
    }
    // The toolpath must not be tied to vectors that did not shape it, so the caller gets none
    // along with the rectangle.
    sourceVectors.reset();
    return MaterialRectangle();
}

// Adapts the bar to the callback the clipping takes; without a bar the function is empty. The
// lambda keeps the raw pointer, so the bar has to outlive the call it is passed to.
std::function<bool(int)> ProgressOf(utProgressBar* progress) {
    if (!progress) return {};
    return [progress](int percent) { return progress->SetPercent(percent); };
}

}  // namespace

uiTextureFormModel::uiTextureFormModel() {
    // The job's position data is validated first, so that the copy taken next is the validated
    // one.
    ValidateJobToolpathPosData();
    GetJobToolpathPosData(posData);
    record.ToolpathName = MakeDefaultToolpathName(kNamePattern, uiFormKind::Texture, record.ToolpathName);
}

uiTextureFormModel::~uiTextureFormModel() = default;

// Needs a tool, a positive length and a positive stepover; depth is not asked for. A NaN fails
// these comparisons as well.
bool uiTextureFormModel::InputsUsable() const {
    return tool && record.Length.GetValue() > 0.0 && record.Stepover.GetValue() > 0.0;
}

const mcTool* uiTextureFormModel::GetTool(double* depth) const {
    // The pointer may be null. The value is the base depth of the strokes, without the start
    // depth.
    if (depth) *depth = record.Depth.GetValue();
    return tool.get();
}

bool uiTextureFormModel::CheckValues() {
    if (!InputsUsable()) return false;
    // Works on the member record that CreateToolpath passes on afterwards, so this check has to
    // come before the calculation.
    ApplyTextureSliders(record);
    return true;
}

mcToolpath* uiTextureFormModel::CreateToolpath(bool interactive, bool) {
    // Without interaction there is neither a bar nor a message; the caller learns of a failure
    // from the null result alone.
    if (!interactive) return CreateToolpath(false, record, toolpathId, posData, filter, tool.get(), nullptr);
    uiProgressBar bar(rsGetString(kProgressText), true, false);
    return CreateToolpath(true, record, toolpathId, posData, filter, tool.get(), &bar);
}

void uiTextureFormModel::LoadLastUsedValues() {
    // The current record supplies the defaults for missing keys, and working on a copy lets a bad
    // set be dropped as a whole.
    mcTextureParameterData read = record;
    for (int i = 0; i < 5; ++i) RandomOf(read, i)->ReadProfile(kSection, kRandomKeys[i]);
    read.StartDepth = ProfileGetDouble(kSection, "StartDepth", read.StartDepth);
    for (int i = 0; i < 4; ++i) *SliderOf(read, i) = ProfileGetInt(kSection, kSliderKeys[i], *SliderOf(read, i));
    // Only values that could shape a toolpath are taken.
    bool usable = IsRecordLength(read.StartDepth, IsAppInMM());
    for (int i = 0; i < 5; ++i) {
        const utRandomValue& v = *RandomOf(read, i);
        usable = usable && IsRecordNumber(v.GetValue()) && IsRecordNumber(v.GetMinRatio()) &&
                 IsRecordNumber(v.GetMaxRatio());
    }
    // Slider positions are percentages of their travel, 0 to 100 inclusive; one outside that makes
    // the whole stored set unusable.
    for (int i = 0; i < 4; ++i) usable = usable && *SliderOf(read, i) >= 0 && *SliderOf(read, i) <= 100;
    if (usable) {
        // A stored -2 becomes 2: the start depth is kept as a positive distance below the surface.
        read.StartDepth = std::fabs(read.StartDepth);
        record = read;
    }
    // Position data and tool are refreshed even when the stored numbers were refused. If no
    // default tool can be read, the present one stays.
    ValidateJobToolpathPosData();
    GetJobToolpathPosData(posData);
    if (std::unique_ptr<mcTool> t = ReadFormDefaultTool(kDefaultToolFile, kDefaultToolVersion, kDefaultToolCount))
        tool = std::move(t);
}

// Writes the same keys through the same index helpers as LoadLastUsedValues, so a key changed here
// must change there too.
void uiTextureFormModel::SaveLastUsedValues() {
    for (int i = 0; i < 5; ++i) RandomOf(record, i)->WriteProfile(kSection, kRandomKeys[i]);
    ProfileWriteDouble(kSection, "StartDepth", record.StartDepth);
    for (int i = 0; i < 4; ++i) ProfileWriteInt(kSection, kSliderKeys[i], *SliderOf(record, i));
    posData.SaveParameters("Material");
    WriteFormDefaultTool(kDefaultToolFile, kDefaultToolVersion, tool.get());
}

bool uiTextureFormModel::LoadFromToolpath(mcToolpath& toolpath) {
    return ReadTemplate(&toolpath, record, toolpathId, filter, tool);
}

// ---- texture files -----------------------------------------------------------------------

bool uiTextureFormModel::SaveTextureFile(const std::string& path) {
    if (!tool) return false;
    // The overlap test is written as a negated "<=" so that a NaN is refused too.
    if (!InputsUsable() || !(record.Overlap.GetValue() <= kMaxOverlap)) {
        ShowMessageBoxId(kSaveRefusedMessage);
        return false;
    }
    const bool inMM = IsAppInMM();
    uiTextureFileValues v;
    v.units = inMM ? 1 : 2;
    // Stored so that a later load can scale the lengths to another tool; it must be in the same
    // units as the lengths, hence the inMM argument.
    v.toolRadius = tool->GetRadius(inMM);
    v.length = record.Length.GetValue();
    v.depth = record.Depth.GetValue();
    v.stepover = record.Stepover.GetValue();
    v.overlap = record.Overlap.GetValue();
    v.angle = record.Angle.GetValue();
    v.lengthSlider = record.LengthSlider;
    v.depthSlider = record.DepthSlider;
    v.stepoverSlider = record.StepoverSlider;
    v.overlapSlider = record.OverlapSlider;
    // The text is built in memory first, so the file gets it in one write whose byte count can be
    // checked.
    std::ostringstream text;
    WriteTextureFile(text, v);

    // Through a temporary beside it: a failed write leaves the old file whole.
    stAtomicFile file;
    std::string error;
    if (!file.Begin(path, error)) {
        ShowMessageBoxId(kCannotOpenMessage);
        return false;
    }
    const std::string bytes = text.str();
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file.File()) == bytes.size();
    // The temporary is given up before the message appears, and the test below then skips Commit.
    if (!written) file.Abandon();
    if (!written || !file.Commit(error)) {
        ShowMessageBoxId(kWriteFailedMessage);
        return false;
    }
    // Remembered only after the commit, so the next file dialog does not start at a file that was
    // never written.
    lastTexturePath = path;
    return true;
}

bool uiTextureFormModel::LoadTextureFile(const std::string& path) {
    if (!tool) return false;
    // Binary mode leaves carriage returns in the text; the line reader takes them off.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        ShowMessageBoxId(kCannotOpenMessage);
        return false;
    }
    uiTextureFileValues v;
    const uiTextureReadResult result = ReadTextureFile(in, v);
    if (result != uiTextureReadResult::Read) {
        ShowMessageBox(TextureReadMessage(result));
        return false;
    }
    // Lengths belong to the tool that wrote them: scaled to this form's.
    const double scale = tool->GetRadius(IsAppInMM()) / v.toolRadius;
    // Starts from the present record, so whatever the file does not hold, such as the start depth,
    // is kept.
    mcTextureParameterData read = record;
    // Written with radius 3 and read with radius 6, the scale is 2 and a length of 10 becomes 20.
    // Overlap and angle do not depend on the tool and are taken unscaled. The division is sound
    // because the reader refuses a radius of 0 or less.
    read.Length.SetValue(v.length * scale);
    read.Depth.SetValue(v.depth * scale);
    read.Stepover.SetValue(v.stepover * scale);
    read.Overlap.SetValue(v.overlap);
    read.Angle.SetValue(v.angle);
    read.LengthSlider = v.lengthSlider;
    read.DepthSlider = v.depthSlider;
    read.StepoverSlider = v.stepoverSlider;
    read.OverlapSlider = v.overlapSlider;
    // Checked again after scaling: values that were fine in the file can grow out of range when
    // its radius is tiny.
    if (!IsRecordNumber(read.Length.GetValue()) || !IsRecordNumber(read.Depth.GetValue()) ||
        !IsRecordNumber(read.Stepover.GetValue())) {
        ShowMessageBox(TextureReadMessage(uiTextureReadResult::Incomplete));
        return false;
    }
    record = read;
    lastTexturePath = path;
    return true;
}

std::string uiTextureFormModel::TextureDialogStart() const {
    // The last file read or written wins; the textures folder with the default name serves only
    // until there is one.
    if (!lastTexturePath.empty()) return lastTexturePath;
    return GetVectorTexturesFolder() + "/" + rsGetString(kDialogFileName);
}

// ---- the calculation ---------------------------------------------------------------------

std::unique_ptr<vdContourGroup> uiTextureFormModel::CreateStrokeLines(bool showMessages,
                                                                      const mcTextureParameterData& record,
                                                                      std::unique_ptr<veEntityGroup>& sourceVectors,
                                                                      utProgressBar* progress) {
    // Cleared up front, so that an early null return leaves no vectors from a previous call.
    sourceVectors.reset();
    // Pattern vectors are the strokes themselves: no random rows, no boundary, no offset and no
    // clipping.
    if (record.SelectionIsPattern) return PatternLines(showMessages, sourceVectors);

    const geBox3& block = GetAppMaterialBlock().Box;
    if (block.IsInvalid()) return nullptr;
    std::unique_ptr<vdContourGroup> lines;
    {
        // The rows cover the whole material block in X and Y, whatever is selected; clipping
        // further down cuts them to the boundary.
        vrRandomStrokes rows(geBox2({block.MinX, block.MinY}, {block.MaxX, block.MaxY}), record.Length,
                             record.Stepover, record.Overlap, record.Angle);
        lines = rows.TakeResult();
    }
    if (!lines || lines->IsEmpty()) return nullptr;

    std::unique_ptr<vdContourGroup> boundary = Boundary(showMessages, sourceVectors);
    if (!boundary) return nullptr;
    // The sign of the distance does not matter: 5 and -5 both go in as -5. When the offset leaves
    // nothing, there is no area to texture, which gets its own message.
    if (record.BoundaryOffsetDistance != 0.0) {
        boundary = OffsetEx(*boundary, -std::fabs(record.BoundaryOffsetDistance), 0.0, 1, true, false, nullptr,
                            false, false, nullptr, nullptr);
        if (!boundary || boundary->IsEmpty()) {
            if (showMessages) ShowMessageBoxId(kNoBoundaryMessage);
            return nullptr;
        }
    }
    mcStrokeClipOutcome outcome;
    std::unique_ptr<vdContourGroup> inside =
        ClipStrokesToBoundary(*lines, *boundary, GetUnitsTolerance(), ProgressOf(progress), outcome);
    // Only a failure is reported. The lines go back whatever the outcome, possibly null or empty,
    // and CreateToolpath ends with null in both cases.
    if (outcome == mcStrokeClipOutcome::Failed && showMessages) ShowMessageBox(kClipFailedText);
    return inside;
}

mcToolpath* uiTextureFormModel::CreateToolpath(bool showMessages, const mcTextureParameterData& record,
                                               const utUuid& toolpathId, const mcToolpathPosData& posData,
                                               const vcGeometryFilter& filter, const mcTool* tool,
                                               utProgressBar* progress) {
    // Returns null without a message when there is no document or no tool.
    if (!CorvaneCadDoc::GetOpen() || !tool) return nullptr;
    std::unique_ptr<veEntityGroup> sourceVectors;
    std::unique_ptr<vdContourGroup> lines = CreateStrokeLines(showMessages, record, sourceVectors, progress);
    if (!lines) return nullptr;

    const double tol = GetUnitsTolerance();
    auto strokes = std::make_unique<vdContourGroup>();
    // Counted before the loop as the divisor for the percentage.
    const int total = lines->Count();
    int done = 0;
    for (auto pos = lines->GetHeadPosition(); pos; ++done) {
        const vdContour* line = vdContourGroup::GetNext(pos);
        // A pattern vector is followed along its whole course, while a generated line is reduced
        // to its two end points in the plane.
        std::unique_ptr<vdContour> stroke = record.SelectionIsPattern
                                                ? MakePatternStroke(*line, record, tol)
                                                : MakeStroke(line->StartPoint2D(), line->EndPoint2D(), record, tol);
        // A line that gives no stroke is left out but still counts as done, so the progress
        // reaches 100.
        if (stroke) strokes->AddTail(std::move(stroke));
        // The 100LL keeps the product out of int range trouble with very many lines. Three lines
        // report 33, 66 and 100.
        if (progress) progress->SetPercent(static_cast<int>(100LL * (done + 1) / std::max(total, 1)));
    }
    if (strokes->IsEmpty()) return nullptr;
    // Lowers the finished strokes by the start depth as a whole; 2 and -2 both move them down by
    // 2.
    if (record.StartDepth != 0.0) strokes->OffsetInZ(-std::fabs(record.StartDepth));

    mcToolpathDepths depths;
    // A single pass at depth 0: the start depth reaches the toolpath through the Z of the strokes,
    // so entering it here as well would count it twice.
    depths.Depths = {0.0};
    const mcRampingData ramp;
    // The toolpath takes ownership of its tool, so it gets a copy in the tool's own units and the
    // caller keeps the original.
    std::unique_ptr<mcTool> clone = tool->Clone(tool->Data.InMM);
    if (!clone) return nullptr;
    // The strokes are lent as a plain pointer and stay owned by this function; the source vectors
    // move into the toolpath.
    auto built = std::make_unique<mcContourGroupToolpath>(record.ToolpathName, std::move(clone), depths, false, true,
                                                          posData, ramp, strokes.get(), std::move(sourceVectors));
    if (built->IsEmpty()) return nullptr;
    std::unique_ptr<mcToolpath> toolpath = std::move(built);
    // The save routine takes a non-const reference, so it is given a copy of the caller's const
    // record.
    mcTextureParameterData stored = record;
    SaveToolpathParameters(*toolpath, stored, filter);
    // Comes after the parameters are stored, so the projection is handed a toolpath that already
    // carries them.
    if (record.ProjectToolpath) toolpath = ProjectOntoDocumentModel(std::move(toolpath));
    // Hands ownership over for good; the plain pointer returned is not the caller's to delete.
    return RegisterFormToolpath(std::move(toolpath), toolpathId);
}

void uiTextureFormModel::SaveToolpathParameters(mcToolpath& toolpath, mcTextureParameterData& record,
                                                const vcGeometryFilter& filter) {
    utParameterList& list = toolpath.GetParameters();
    record.SaveParameters(list);
    // The same constant under which the editing dialog is registered at the end, which links a
    // stored toolpath to its form.
    list.SetString("EditingDialog", kEditingDialog);
    filter.SaveToParameters(&list);
}

bool uiTextureFormModel::ReadToolpathParameters(mcToolpath& toolpath, mcTextureParameterData& record,
                                                vcGeometryFilter& filter) {
    utParameterList& list = toolpath.GetParameters();
    // All reading goes into a copy, so each return of false leaves the caller's record untouched.
    mcTextureParameterData read = record;
    if (HasTextureParameters(list)) {
        if (!read.Load(list)) return false;
    } else {
        // Older toolpaths: the base values and slider positions under flat keys.
        const char* values[] = {"Length", "Depth", "Stepover", "Stepalong", "Angle"};
        for (int i = 0; i < 5; ++i) {
            // A missing key falls back to the value already in the record. Only the base value is
            // replaced here; the ratios are not read from flat keys.
            const double v = list.GetDouble(values[i], RandomOf(read, i)->GetValue());
            if (!IsRecordNumber(v)) return false;
            RandomOf(read, i)->SetValue(v);
        }
        read.StartDepth = list.GetDouble("StartDepth", read.StartDepth);
        if (!IsRecordLength(read.StartDepth, IsAppInMM())) return false;
        for (int i = 0; i < 4; ++i) *SliderOf(read, i) = list.GetInt(kSliderKeys[i], *SliderOf(read, i));
    }
    record = read;
    // Reached only after the record was accepted; a toolpath without filter settings leaves the
    // caller's filter alone.
    if (vcGeometryFilter::HasStoredSettings(&list)) filter.LoadFromParameters(&list);
    return true;
}

bool uiTextureFormModel::ReadTemplate(mcToolpath* toolpath, mcTextureParameterData& record, utUuid& toolpathId,
                                      vcGeometryFilter& filter, std::unique_ptr<mcTool>& tool) {
    // The lambda supplies the part that is special to textures; name, id, tool and filter go in as
    // arguments. It captures by reference, so it writes straight into the caller's record and
    // filter.
    return ReadFormTemplate(toolpath, record.ToolpathName, toolpathId, tool, filter,
                            [&](mcToolpath& t) { return ReadToolpathParameters(t, record, filter); });
}

// Takes the overlap in percent, not as the fraction a texture file holds: 99 passes, 99.5 does
// not. It has no lower limit, and a NaN in any argument gives false.
bool TextureInputsValid(double length, double depth, double stepover, double overlapPercent) {
    return length > 0.0 && depth > 0.0 && stepover > 0.0 && overlapPercent <= 99.0;
}

std::string TextureSliderLabel(int slider, int position, double editValue, bool inMM) {
    // Inches get one decimal more, since an inch is the far larger unit.
    const int decimals = inMM ? 3 : 4;
    const std::string unit = inMM ? " mm" : "\"";
    switch (slider) {
    case 1206:
    case 1207: {
        // The low end of the variation as a share of the value: position 0 gives 100 percent, 50
        // gives 52 (52.5 cut off) and 100 gives 5. A value of 10 mm at position 50 therefore shows
        // 5.2.
        const int k = static_cast<int>(100.0 - 0.95 * position);
        return FormatDouble(editValue * k / 100.0, 0, decimals, 1) + unit;
    }
    case 1209: {
        // The spread is half the position in percent: at position 50 a value of 4 may vary by 25
        // percent, shown as 1 either way. Odd positions are cut down, 25 to 12.
        const int k = static_cast<int>(0.5 * position);
        return "\xC2\xB1" + FormatDouble(editValue * k / 100.0, 0, decimals, 1) + unit;  // character 177, ±
    }
    case 1210:
        // For positions 0 to 100 this comes out as the position itself, 30 as 100 - 70; the edit
        // value plays no part.
        return utFormatC("%d %%", 100 - static_cast<int>(100.0 - position));
    // A control id not listed above gives an empty label.
    default:
        return {};
    }
}

void RegisterTextureFormEditingDialog(std::function<bool(mcToolpath&)> edit) {
    // The template argument names the model class the shared entries work with for this kind of
    // toolpath.
    RegisterFormEditingDialog<uiTextureFormModel>(uiTextureFormModel::kEditingDialog, std::move(edit));
}

namespace {
// Runs the registration during static initialisation, with an empty edit function. The comma
// expression drops the void result and gives the constant a value to hold.
const bool registeredAtLoad = (RegisterTextureFormEditingDialog(nullptr), true);
}  // namespace
