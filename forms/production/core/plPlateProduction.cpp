/*
 * Fills sheets with copies of the selected template, one copy for each data row, with the row's
 * values merged into its text blocks. The constructor gathers the template, its variables, the
 * saved settings and the toolpaths that use it; the form then adjusts layout and variables, and
 * Produce does the work. Each plate is loaded from one snapshot, stamped with its template UUIDs,
 * merged, moved into place and given new ids. The stamps let CreatePlateToolpaths find the copies
 * of a toolpath's sources on a finished sheet. Everything Produce changes sits in one undo batch,
 * which the next run undoes first.
 */
#include "plPlateProduction.h"

#include "rsCountText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <iterator>
#include <tuple>
#include <utility>

#include "CorvaneCadDoc.h"
#include "geMatrix.h"
#include "mcMaterialBlock.h"
#include "mcToolpath.h"
#include "mcToolpathManager.h"
#include "rsStringTable.h"
#include "tpEncoding.h"
#include "txtBlock.h"
#include "txtLayoutSettings.h"
#include "umLayerUndoRedoState.h"
#include "umObjectSnapshot.h"
#include "umUndoRedoState.h"
#include "umVectorUndoRedoState.h"
#include "utAppShell.h"
#include "utMessageBox.h"
#include "vcCadLayer.h"
#include "vcCadObjectList.h"
#include "vcCadToolpathOutline.h"
#include "vcSelectionList.h"
#include "veEntityGroup.h"

namespace {

// Parameter that holds, on each copy, the UUID of the template object it came from. It is the only
// link back once CreateNewIds has run.
constexpr const char* kTemplateUuid = "_template_uuid";
// The highest layer number searched when old plates are cleared. Production may go beyond it; a
// layer met there is emptied when its sheet begins.
constexpr int kMaxPlateLayers = 100;

bool Finite(double v) { return std::isfinite(v); }

// to_chars ignores the locale, so the decimal sign is a point on every system and ParseNumber can
// read it back. 2.5 gives "2.50000"; a value too long for the buffer gives "0.00000".
std::string FormatFixed5(double value) {
    char buffer[64];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 5);
    return r.ec == std::errc() ? std::string(buffer, r.ptr) : std::string("0.00000");
}

// Succeeds only when the whole text is one number: "12" is read, "12x" and "" are refused.
// from_chars does not accept a leading plus sign, so it is removed first.
template <class T>
bool ParseNumber(std::string_view text, T& value) {
    if (text.empty()) return false;
    if (text.front() == '+') text.remove_prefix(1);
    const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
    return r.ec == std::errc() && r.ptr == text.data() + text.size();
}

// Splits at "\n", dropping a "\r" before it; the last piece even when empty.
std::vector<std::string_view> Lines(std::string_view text) {
    std::vector<std::string_view> lines;
    // The `<=` yields the last, empty piece: "a\n" gives "a" and "". The pieces are views, so the
    // text must outlive them.
    for (std::size_t start = 0; start <= text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

// Tabs are kept, so a tab at either end stays part of the line.
std::string_view TrimSpaces(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\r')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// The first `limit` bytes, not cutting a UTF-8 sequence.
std::string_view CutAt(std::string_view s, std::size_t limit) {
    if (s.size() <= limit) return s;
    // s[n] is the first byte left out; while it is a continuation byte the cut moves back. With
    // limit 4, "abc" followed by a two-byte letter has its second byte at index 4, so the cut
    // moves to 3 and the whole letter goes.
    std::size_t n = limit;
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
    return s.substr(0, n);
}

// An empty text counts as blank.
bool IsBlank(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; });
}

// The search goes on behind the inserted text, so a value that contains the marker itself is not
// expanded again. `from` must not be empty.
void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

}  // namespace

// The order matters: document settings override the profile, and the sizes of the material block
// and the selection then override both. The template is collected as plain pointers that the
// document still owns.
plPlateProduction::plPlateProduction(CorvaneCadDoc& document) : doc_(document) {
    LoadProfileSettings();
    if (vcSelectionList* selection = doc_.GetSelection())
        selection->ForEach([this](vcCadObject* object) { template_.push_back(object); });
    // Must precede LoadDocumentSettings, which assigns the saved field data to the variables by
    // name and finds nothing if they are not there yet.
    CollectVariables();
    if (doc_.GetParameters().ParameterExists("_ppd_Version", UTP_INT)) LoadDocumentSettings();
    const mcMaterialBlock& block = GetAppMaterialBlock();
    if (block.IsDefined()) {
        layout.sheetWidth = block.Box.MaxX - block.Box.MinX;
        layout.sheetHeight = block.Box.MaxY - block.Box.MinY;
    }
    if (!template_.empty()) {
        const geBox2 box = doc_.GetSelection()->GetBoundingBox();
        if (!box.IsInvalid()) {
            layout.plateWidth = box.MaxX - box.MinX;
            layout.plateHeight = box.MaxY - box.MinY;
        }
    }
    // Last, because finding toolpaths that use the template turns createToolpaths on, whatever the
    // settings said.
    BuildTemplateToolpaths();
}

plPlateProduction::~plPlateProduction() = default;

void plPlateProduction::CollectVariables() {
    variables_ = std::make_unique<txtVariableList>(true);
    for (vcCadObject* object : template_) {
        auto* block = dynamic_cast<txtBlock*>(object);
        if (!block) continue;
        txtVariableList found(true);
        block->CollectVariables(&found);
        // One variable a name: the same field in two blocks is one value.
        for (int i = 0; i < found.GetCount(); ++i) {
            const txtVariable* v = found.GetAt(i);
            if (variables_->FindByName(v->name)) continue;
            auto copy = std::make_unique<txtVariable>(v->name, v->textId, v->start, v->end, v->type);
            variables_->Add(std::move(copy));
        }
    }
}

// Records the toolpaths that have at least one template object among their sources, and for each
// only those sources. Records hold ids instead of pointers, so a toolpath deleted later is simply
// not found.
void plPlateProduction::BuildTemplateToolpaths() {
    toolpaths_.clear();
    if (template_.empty()) return;
    mcToolpathManager& manager = GetToolpathManager();
    std::vector<utUuid> groups;
    for (int i = 0; i < manager.GetCount(); ++i) {
        const mcToolpath* toolpath = manager.GetToolpath(i);
        if (!toolpath) continue;
        const utUuid& group = toolpath->GetGroupId();
        // Toolpaths without a group are each taken on their own; of a group only one is recorded.
        if (!IsNilUuid(group)) {
            if (std::find(groups.begin(), groups.end(), group) != groups.end()) continue;
        }
        TemplateToolpath record{toolpath->GetId(), {}};
        if (const veEntityGroup* sources = toolpath->GetSourceVectors())
            for (const utUuid& id : sources->Guids())
                if (std::any_of(template_.begin(), template_.end(),
                                [&](const vcCadObject* o) { return o->GetId() == id; }))
                    record.sources.push_back(id);
        if (record.sources.empty()) continue;
        // Noted only after a member was recorded, so a member that does not use the template does
        // not hide one that does.
        if (!IsNilUuid(group)) groups.push_back(group);
        toolpaths_.push_back(std::move(record));
    }
    if (!toolpaths_.empty()) createToolpaths = true;
}

// Despite its name this changes state: objects found on a plate layer leave both the template and
// the selection, keeping the two in step. True means that something was taken out.
bool plPlateProduction::TemplateOnPlateLayers() {
    bool any = false;
    vcCadLayerManager& layers = doc_.GetCadLayerManager();
    for (int n = 1; n <= 99; ++n) {
        const vcCadLayer* layer = layers.LookupLayerByName(PlateLayerName(n));
        if (!layer) continue;
        for (auto it = template_.begin(); it != template_.end();) {
            if ((*it)->GetLayerId() == layer->GetId()) {
                doc_.GetSelection()->Remove(*it, false);
                it = template_.erase(it);
                any = true;
            } else {
                ++it;
            }
        }
    }
    return any;
}

// ---- layout ---------------------------------------------------------------------------------------

void plPlateProduction::ApplyLinkedMargins() {
    if (!linkMargins) return;
    // The left margin sets the other three; the spacings between plates are not linked.
    plMarginData& m = layout.margins;
    m.right = m.top = m.bottom = m.left;
}

// Counts the plates along one direction. With 1000 available, size 190 and spacing 10, 1010 / 200
// is 5.05, so 5 fit: 5 x 190 + 4 x 10 = 990. Input that is not finite gives 0, and a size of 0 or
// less gives 1.
int plPlateProduction::PlatesThatFit(double available, double size, double spacing) {
    if (!Finite(available) || !Finite(size) || !Finite(spacing)) return 0;
    if (size <= 0) return 1;
    // n x size + (n - 1) x spacing <= available, so n <= (available + spacing) / (size + spacing).
    if (size + spacing <= 0) return 0;
    // The small addend makes up for rounding: 0.3 / 0.1 comes out just below 3 in doubles and
    // would otherwise be floored to 2.
    const double n = std::floor((available + spacing) / (size + spacing) + 1e-9);
    if (n < 1) return 0;
    // Capped before the cast, since converting a double that is too large for an int is undefined.
    return n > 100000 ? 100000 : static_cast<int>(n);
}

namespace {

// The most plates across and up that the layout's sheet takes.
std::pair<int, int> FittingCounts(const plPlateLayoutData& layout) {
    // The outer margins come off the sheet first; the spacing counts only between plates.
    const plMarginData& m = layout.margins;
    return {plPlateProduction::PlatesThatFit(layout.sheetWidth - m.left - m.right, layout.plateWidth, m.xSpacing),
            plPlateProduction::PlatesThatFit(layout.sheetHeight - m.top - m.bottom, layout.plateHeight, m.ySpacing)};
}

}  // namespace

// Linked margins are applied even when the counts are set by hand. An automatic count may be 0 for
// a plate that does not fit.
void plPlateProduction::RecalculatePlateCounts() {
    ApplyLinkedMargins();
    if (!autoCalculate) return;
    std::tie(layout.numPlatesX, layout.numPlatesY) = FittingCounts(layout);
}

std::string plPlateProduction::LayoutCheckText() const {
    // Works with the margins as they stand and cannot apply the link itself, so
    // RecalculatePlateCounts has to run first after a margin changes.
    const auto [across, up] = FittingCounts(layout);
    if (!autoCalculate && (layout.numPlatesX > across || layout.numPlatesY > up))
        return rsFormatString(plPlateText::kLayoutHoldsFewer, layout.numPlatesX, layout.numPlatesY, across, up);
    return rsFormatString(plPlateText::kLayoutFits, layout.numPlatesX, layout.numPlatesY);
}

// An empty result means the layout is valid; otherwise each fault has its own line.
std::string plPlateProduction::ValidateLayout() const {
    const plMarginData& m = layout.margins;
    std::vector<std::string> faults;
    const auto good = [](double v) { return Finite(v) && v > 0; };
    const bool marginsOk = Finite(m.left) && Finite(m.right) && Finite(m.top) && Finite(m.bottom) && m.left >= 0 &&
                           m.right >= 0 && m.top >= 0 && m.bottom >= 0 && Finite(m.xSpacing) && Finite(m.ySpacing) &&
                           m.xSpacing >= 0 && m.ySpacing >= 0;
    if (!good(layout.sheetWidth) || !good(layout.sheetHeight)) faults.push_back(rsGetString(plPlateText::kSheetSize));
    if (!good(layout.plateWidth) || !good(layout.plateHeight) || !marginsOk)
        faults.push_back(rsGetString(plPlateText::kPlateSize));
    // Tested only when the sizes passed, since sums of bad values say nothing. It asks whether a
    // single plate fits: margins of 10 and 10 with a plate of 290 need 310 and are refused on a
    // sheet of 300.
    if (faults.empty() && (m.left + layout.plateWidth + m.right > layout.sheetWidth ||
                           m.top + layout.plateHeight + m.bottom > layout.sheetHeight))
        faults.push_back(rsGetString(plPlateText::kTooLarge));
    std::string text;
    for (const std::string& f : faults) text += (text.empty() ? "" : "\r\n") + f;
    return text;
}

// ---- the table ----------------------------------------------------------------------------------------

void plPlateProduction::FillTable(std::string_view text, plTextData& table) {
    table.Clear();
    for (std::string_view line : Lines(text)) {
        // Empty lines make no row, so row numbers count filled lines only.
        if (line.empty()) continue;
        table.AddLine(CutAt(line, kMaxTableLine));
    }
}

// Binary mode hands over the line ends and any encoding mark unchanged; ReadTableBytes deals with
// both.
bool plPlateProduction::ReadTableFile(const std::string& path, std::string& text, std::string& message) {
    text.clear();
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        message = rsGetString(plPlateText::kFileUnreadable);
        return false;
    }
    // A table file larger than its line cap allows cannot be read to the end anyway.
    const std::size_t cap = (kMaxFileLine + 2) * (std::size_t(kMaxDataLines) + 1);
    std::string bytes;
    char buffer[65536];
    while (in && bytes.size() < cap) {
        in.read(buffer, sizeof buffer);
        // The last read is usually short and sets the stream's fail state, but gcount still tells
        // how many bytes arrived.
        bytes.append(buffer, static_cast<std::size_t>(in.gcount()));
    }
    return ReadTableBytes(bytes, text, message);
}

// True can come with a message, when the table was cut at its line limit; false always comes with
// one. The text comes back as UTF-8 with trimmed, non-empty lines, each ending in "\r\n".
bool plPlateProduction::ReadTableBytes(std::string_view bytes, std::string& text, std::string& message) {
    text.clear();
    message.clear();
    if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    // Bytes that are not valid UTF-8 as a whole are taken as ANSI text. The length limit below
    // therefore applies to the converted bytes.
    const std::string utf8 = tp::enc::IsValidUtf8(bytes) ? std::string(bytes) : tp::enc::AnsiToUtf8(bytes);
    int kept = 0, number = 0;
    for (std::string_view line : Lines(utf8)) {
        // Counts blank lines as well, unlike `kept`, so the number in the message matches the line
        // in the user's file.
        ++number;
        if (line.size() > kMaxFileLine) {
            // Lines already collected are discarded, so a refused file never leaves half a table.
            text.clear();
            message = "Line " + std::to_string(number) + " of the file is longer than " + rsCountText(kMaxFileLine) +
                      " bytes: the table was not read.";
            return false;
        }
        line = TrimSpaces(line);
        if (line.empty()) continue;
        // One line more than the data lines: the headings may take the first.
        if (kept > kMaxDataLines) {
            message = "Only the first " + rsCountText(kMaxDataLines + 1) + " lines of the file were read.";
            break;
        }
        text.append(line).append("\r\n");
        ++kept;
    }
    if (kept == 0) {
        message = rsGetString(plPlateText::kFileEmpty);
        return false;
    }
    return true;
}

// ---- variables ----------------------------------------------------------------------------------------

int plPlateProduction::VariableCount() const { return variables_ ? variables_->GetCount() : 0; }

txtVariable* plPlateProduction::Variable(int index) const { return variables_ ? variables_->GetAt(index) : nullptr; }

std::string plPlateProduction::KindText(const txtVariable& v) {
    // A counter needs no column, so only the other kinds show as unassigned.
    if (v.column < 0 && v.type != txtVariable::kCounter) return "----";
    switch (v.type) {
        case txtVariable::kText: return rsGetString(plPlateText::kKindText);
        case txtVariable::kNumber: return rsGetString(plPlateText::kKindNumber);
        case txtVariable::kCounter: return rsGetString(plPlateText::kKindCounter);
        default: return "???";
    }
}

// The order is a contract with SourceItemOf and ChooseSource: item 0 is no column, item 1 the
// counter, and column c is item c + 2.
std::vector<std::string> plPlateProduction::SourceItems() const {
    std::vector<std::string> items = {rsGetString(plPlateText::kNoColumn), rsGetString(plPlateText::kCounter)};
    int largest = 0, smallest = 0;
    // The widest row decides, so a column that only some rows have can be chosen too.
    text_.GetFieldCountRange(largest, smallest);
    for (int c = 0; c < largest; ++c) items.push_back(text_.GetColumnHeading(c, plPlateText::kColumnN));
    return items;
}

// With three columns there are five items: column 2 gives item 4, while column 3 would give 5 and
// no longer exists. Such a column is cleared from the variable and the call answers -1; the next
// call then answers 0.
int plPlateProduction::SourceItemOf(txtVariable& v) const {
    if (v.type == txtVariable::kCounter) return 1;
    if (v.column < 0) return 0;
    if (v.column + 2 >= static_cast<int>(SourceItems().size())) {
        v.column = -1;
        return -1;
    }
    return v.column + 2;
}

// The reverse of SourceItemOf. A variable that stops being a counter becomes text, while a number
// given another column stays a number. A negative item clears the column but leaves the kind.
void plPlateProduction::ChooseSource(txtVariable& v, int item) {
    if (item <= 0) {
        v.column = -1;
        if (item == 0 && v.type == txtVariable::kCounter) v.type = txtVariable::kText;
    } else if (item == 1) {
        v.column = -1;
        v.type = txtVariable::kCounter;
    } else {
        v.column = item - 2;
        if (v.type == txtVariable::kCounter) v.type = txtVariable::kText;
    }
}

void plPlateProduction::ResetCounters() {
    // Done at the start of each run, so producing again does not continue the numbers of the run
    // before.
    for (int i = 0; i < VariableCount(); ++i)
        if (txtVariable* v = Variable(i); v->type == txtVariable::kCounter) v->Reset();
}

// ---- merging ----------------------------------------------------------------------------------------------

std::string plPlateProduction::VariableValue(txtVariable& v, int row) {
    // A column takes precedence over the kind, whatever the kind is.
    if (v.column >= 0) {
        v.SetValueText(text_.GetField(row, v.column));
        return v.valueText;
    }
    if (v.type == txtVariable::kCounter) {
        // Taken before the step, so the first call after a reset gives the starting value. Each
        // call uses up one number.
        std::string value = v.valueText;
        v.Increment();
        return value;
    }
    // A variable without any source puts nothing in place of its marker, which may leave the whole
    // block blank.
    return std::string();
}

// Null with both flags false means that the block has nothing to merge and its copy stays as it
// is. `removed` asks the caller to drop the copy, and `failed` says that new text could not be
// made. A returned block belongs to the caller.
std::unique_ptr<txtBlock> plPlateProduction::MergeTextBlock(txtBlock& block, int row, bool& removed, bool& failed) {
    removed = failed = false;
    txtLayoutSettings settings;
    std::string text;
    if (!ReadTextLayoutSettings(settings, &block, &text) || text.empty()) return nullptr;
    if (block.IsOnCurve() && block.HasTransform()) {
        // The settings' places are the block's own: the merged block keeps its place.
        const geMatrix3& m = block.GetTransform();
        if (!settings.textBox.IsInvalid())
            settings.textBox = geBox2(m * settings.textBox.Min(), m * settings.textBox.Max());
        if (!settings.anchor.IsInvalid()) settings.anchor = m * settings.anchor;
    }
    bool replaced = false;
    for (int i = 0; i < VariableCount(); ++i) {
        txtVariable& v = *Variable(i);
        const std::string marker = "!!" + v.name + "!!";
        // Checked before the value is fetched, because fetching steps a counter; a block without
        // the marker must not use up a number.
        if (text.find(marker) == std::string::npos) continue;
        ReplaceAll(text, marker, VariableValue(v, row));
        replaced = true;
    }
    if (!replaced) return nullptr;
    // Text made only of blanks after merging leaves no object, so an empty field takes its block
    // off the plate.
    if (IsBlank(text)) {
        removed = true;
        return nullptr;
    }
    std::unique_ptr<txtBlock> merged = CreateTextFromLayoutSettings(settings, text);
    if (!merged) {
        failed = true;
        ShowMessageBox("Failed to create text", 128);
    }
    return merged;
}

bool plPlateProduction::ApplyVariables(vcCadObjectList& copies, int row) {
    for (vcCadObjectList::Position p = copies.GetHeadPosition(); p;) {
        // GetNext moves p on before the list changes. Removing the object at `here` therefore does
        // not disturb the loop, and a merged block inserted behind it is not visited again.
        const vcCadObjectList::Position here = p;
        vcCadObject* object = vcCadObjectList::GetNext(p);
        // The copy still carries the template object's UUID.
        object->SetUuidParameter(kTemplateUuid, object->GetId());
        auto* block = dynamic_cast<txtBlock*>(object);
        if (!block || VariableCount() == 0) continue;
        bool removed = false, failed = false;
        std::unique_ptr<txtBlock> merged = MergeTextBlock(*block, row, removed, failed);
        if (merged) {
            // The new block has no stamp of its own. Without this one CreatePlateToolpaths would
            // meet an unstamped object and give up on the sheet.
            merged->SetUuidParameter(kTemplateUuid, object->GetId());
            // Inserted before the old copy is taken out, since `here` marks the place; the merged
            // block so keeps the old one's position in the list.
            copies.InsertAfter(here, merged.release());
            copies.TakeAt(here);
        } else if (removed) {
            copies.TakeAt(here);
        }
    }
    return true;
}

// ---- producing ----------------------------------------------------------------------------------------------

std::string plPlateProduction::PlateLayerName(int sheet) { return rsFormatString(plPlateText::kPlateLayer, sheet); }

bool plPlateProduction::ClearOldPlateLayers() {
    vcCadLayerManager& layers = doc_.GetCadLayerManager();
    // Up to every plate layer goes: one change to the layer windows.
    const vcCadLayerManager::Batch layerChanges(&layers);
    for (int n = kMaxPlateLayers; n >= 1; --n) {
        vcCadLayer* layer = layers.LookupLayerByName(PlateLayerName(n));
        if (!layer) continue;
        if (layer->GetCount() > 0) {
            // Recorded: a user's objects on a layer of that name come back with Undo.
            doc_.GetSelection()->Clear();
            // Recorded while the layer still holds its objects; after the deletion there would be
            // nothing to record.
            doc_.AddUndoState(std::make_unique<umVectorDeleteState>(plPlateText::kUndo, &layer->GetObjects()));
            layer->DeleteAllObjects();
        }
        // The document's last layer is emptied but not removed. Produce finds it by name and uses
        // it again.
        if (layers.GetCount() > 1) {
            doc_.AddUndoState(std::make_unique<umLayerDeleteState>(plPlateText::kUndo, layer, &layers));
            delete layers.RemoveLayer(layer);
        }
    }
    return true;
}

// Makes one toolpath for each record, covering all plates of the sheet: a record with two sources
// on a sheet of six plates gets up to twelve ids. The layer's objects must already carry their
// stamps and final ids.
bool plPlateProduction::CreatePlateToolpaths(vcCadLayer& layer, int sheet) {
    mcToolpathManager& manager = GetToolpathManager();
    bool ok = true;
    for (const TemplateToolpath& record : toolpaths_) {
        auto group = std::make_unique<veEntityGroup>();
        bool stamped = true;
        for (const utUuid& source : record.sources) {
            layer.GetObjects().ForEach([&](vcCadObject* object) {
                if (!object->ParameterExists(kTemplateUuid, UTP_UUID)) {
                    stamped = false;
                    return;
                }
                if (object->GetUuidParameter(kTemplateUuid, utUuid{}, false) == source) group->AddGuid(object->GetId());
            });
        }
        // An object without a stamp ends the whole sheet with false; toolpaths already made for
        // earlier records stay.
        if (!stamped) return false;
        // Happens when merging removed each copy of the sources, for example a text block that
        // came out blank on all plates.
        if (group->GetCount() == 0) continue;
        const mcToolpath* original = manager.FindToolpath(record.toolpathId);
        if (!original) continue;
        // Built before the duplication, so `original` is not needed once the manager has changed.
        const std::string name = rsFormatString(plPlateText::kToolpathName, sheet) + original->GetName();
        mcToolpath* copy = manager.DuplicateToolpath(record.toolpathId, true, false);
        if (!copy) {
            ok = false;
            continue;
        }
        copy->SetName(name);
        // The sources are replaced before the recalculation, which otherwise would still work from
        // the template's own vectors.
        copy->SetSourceVectors(std::move(group));
        manager.RecalculateToolpath(copy, nullptr);
    }
    doc_.Refresh2DView(true);
    return ok;
}

// Plates fill a sheet from left to right, then upwards, and each sheet has its own layer. A false
// return comes with a message when the caller passed a string; after a stop in the middle, the
// plates made so far stay in the document and can be undone.
bool plPlateProduction::Produce(std::string* message) {
    const auto say = [&](std::string text) {
        if (message) *message = std::move(text);
    };
    const int rows = text_.GetDataLineCount();
    if (rows <= 0 || template_.empty()) {
        say(rsGetString(plPlateText::kNothingToProduce));
        return false;
    }
    // A repeated run replaces the last one. This takes back the latest undo step, which is meant
    // to be the batch this method closed before.
    if (produced_) {
        doc_.OnEditUndo();
        doc_.Refresh2DView(true);
        produced_ = false;
    }
    // Old plate layers are cleared below: a template on one would go with them.
    for (int n = 1; n <= kMaxPlateLayers; ++n)
        if (const vcCadLayer* layer = doc_.GetCadLayerManager().LookupLayerByName(PlateLayerName(n)))
            for (const vcCadObject* object : template_)
                if (object->GetLayerId() == layer->GetId()) {
                    say(rsGetString(plPlateText::kOnPlateLayers));
                    return false;
                }
    // Toolpath outlines are not copied to the plates. They leave template_ for good, so the test
    // for an empty template is repeated below.
    template_.erase(std::remove_if(template_.begin(), template_.end(),
                                   [](vcCadObject* o) { return dynamic_cast<vcCadToolpathOutline*>(o) != nullptr; }),
                    template_.end());
    ResetCounters();
    mcToolpathManager& manager = GetToolpathManager();
    // The ids that exist before production; a toolpath missing from this list afterwards was made
    // here.
    std::vector<utUuid> before;
    if (createToolpaths)
        for (int i = 0; i < manager.GetCount(); ++i) before.push_back(manager.GetToolpath(i)->GetId());
    // Measured from the objects themselves, so the plate step follows the real template even if
    // the layout's plate size was edited.
    geBox2 box;
    for (vcCadObject* object : template_) {
        const geBox2& b = object->GetBoundingBox();
        if (!b.IsInvalid()) box.Merge(b.Min()), box.Merge(b.Max());
    }
    if (box.IsInvalid() || template_.empty()) {
        say(rsGetString(plPlateText::kNothingToProduce));
        return false;
    }
    // The template is copied from one snapshot: every plate starts from the same bytes.
    vcCadObjectList templateList(false);
    for (vcCadObject* object : template_) templateList.AddTail(object);
    const umMemoryFile snapshot = umObjects::Snapshot(&templateList);

    const mcMaterialBlock& block = GetAppMaterialBlock();
    const plMarginData& m = layout.margins;
    // The lower left corner of the first plate. Without a defined material block the sheet starts
    // at 0, 0.
    const gePoint2 origin{(block.IsDefined() ? block.Box.MinX : 0.0) + m.left,
                          (block.IsDefined() ? block.Box.MinY : 0.0) + m.bottom};
    // A count of 0 from the layout still places one plate on each sheet.
    const int across = std::max(1, layout.numPlatesX), up = std::max(1, layout.numPlatesY);
    // From one plate's left edge to the next: a template 80 wide with spacing 5 steps 85, so the
    // third column starts 170 from the origin.
    const double stepX = box.MaxX - box.MinX + m.xSpacing, stepY = box.MaxY - box.MinY + m.ySpacing;
    const bool withToolpaths = createToolpaths && !toolpaths_.empty();

    // Opens the batch that is closed near the end. Nothing in between may return, or the undo list
    // would be left with an open batch; the loop therefore stops through `stopped`.
    doc_.AddUndoState(std::make_unique<umBatchUndoRedoState>(plPlateText::kUndo, true));
    ClearOldPlateLayers();
    vcCadLayerManager& layers = doc_.GetCadLayerManager();
    // A layer a sheet: one change to the layer windows when production ends.
    const vcCadLayerManager::Batch layerChanges(&layers);
    vcCadLayer* current = nullptr;
    vcCadLayer* first = nullptr;
    int c = 0, l = 0, sheet = 1;
    std::string stopped;
    for (int r = 0; r < rows && stopped.empty(); ++r) {
        // A null layer means that this plate begins a new sheet. A layer that already exists here
        // is one that clearing left behind, and it is emptied first.
        if (!current) {
            const std::string name = PlateLayerName(sheet);
            current = layers.LookupLayerByName(name);
            if (current && current->GetCount() > 0) {
                doc_.AddUndoState(std::make_unique<umVectorDeleteState>(plPlateText::kUndo, &current->GetObjects()));
                current->DeleteAllObjects();
            } else if (!current) {
                auto made = std::make_unique<vcCadLayer>(name);
                // The manager owns the layer only once it accepts it. If it refuses, `made` still
                // deletes the layer and `current` stays null.
                if (layers.AddLayer(made.get(), -1)) {
                    current = made.release();
                    doc_.AddUndoState(std::make_unique<umLayerCreateState>(plPlateText::kLayerCreated, current));
                }
            }
            if (!current) {
                stopped = "The plate layer \"" + name + "\" could not be made: production stopped at plate " +
                          rsCountText(r + 1) + " of " + rsCountText(rows) + ".";
                break;
            }
            layers.SetActiveLayer(current);
            // New sheets stay hidden until the end, when only the first is shown.
            current->SetVisible(false);
            if (!first) first = current;
        }
        const gePoint2 place{origin.x + c * stepX, origin.y + l * stepY};
        std::unique_ptr<vcCadObjectList> copies = umObjects::Load(snapshot);
        if (!copies) {
            stopped = "The template could not be copied: production stopped at plate " + rsCountText(r + 1) +
                      " of " + rsCountText(rows) + ".";
            break;
        }
        // Before the move, because merged blocks are created at the template's place and must be
        // shifted with the rest. The stamps also have to be set before CreateNewIds replaces the
        // ids they record.
        ApplyVariables(*copies, r);
        // If merging removed everything, nothing is added, but the plate still takes up its place
        // on the sheet.
        if (!copies->IsEmpty()) {
            // Shifts the template's lower left corner to the plate's: with MinX 20 and a place at
            // 115, every copy moves by 95.
            copies->Transform(TranslationMatrix2D({place.x - box.MinX, place.y - box.MinY}));
            copies->CreateNewIds();
            vcCadObjectList added(false);
            while (std::unique_ptr<vcCadObject> object = copies->TakeHead()) {
                vcCadObject* raw = object.release();
                current->AddObject(raw, true);
                // A second list of the same objects, which the undo state needs because the copies
                // are emptied as the layer takes over.
                added.AddTail(raw);
            }
            doc_.AddUndoState(std::make_unique<umVectorCreateState>(plPlateText::kUndo, &added));
        }
        // With 3 across and 2 up, the sixth plate completes the sheet: its toolpaths are made
        // while `current` still points to it, and the next plate starts a new layer.
        if (++c >= across) {
            c = 0;
            if (++l >= up) {
                l = 0;
                if (withToolpaths) CreatePlateToolpaths(*current, sheet);
                ++sheet;
                current = nullptr;
            }
        }
    }
    // A last sheet that is only partly filled was not handled in the loop. If it came out exactly
    // full, `current` is null and its toolpaths are already made.
    if (current && stopped.empty() && withToolpaths) CreatePlateToolpaths(*current, sheet);
    if (first) {
        for (int i = 0; i < layers.GetCount(); ++i) {
            vcCadLayer* layer = layers.GetLayerAt(i);
            // The new plate layers are still hidden at this point and so get no undo state here.
            if (!layer->IsVisible() || layer->IsBitmapLayer() || layer->IsSystemLayer()) continue;
            doc_.AddUndoState(std::make_unique<umLayerVisibilityState>(plPlateText::kUndo, layer));
            layer->SetVisible(false);
        }
        first->SetVisible(true);
        layers.SetActiveLayer(first);
    }
    if (withToolpaths) {
        int shown = -1;
        for (int i = 0; i < manager.GetCount(); ++i) {
            const mcToolpath* toolpath = manager.GetToolpath(i);
            if (std::find(before.begin(), before.end(), toolpath->GetId()) != before.end()) continue;
            doc_.AddUndoState(std::make_unique<umToolpathCreateState>(plPlateText::kUndo, toolpath));
            const veEntityGroup* sources = toolpath->GetSourceVectors();
            // The first source stands for the toolpath: a toolpath is shown only when that object
            // lies on the first sheet, which is the only sheet visible.
            const bool onFirst = first && sources && sources->GetCount() > 0 &&
                                 first->FindObjectDeep(sources->GetGuidAt(0)) != nullptr;
            manager.SetToolpathVisible(i, onFirst, false);
            if (onFirst && shown < 0) shown = i;
        }
        if (shown >= 0) manager.SetCurrentToolpath(shown, false);
        doc_.Refresh3DView();
    }
    doc_.AddUndoState(std::make_unique<umBatchUndoRedoState>(plPlateText::kUndo, false));
    doc_.Refresh2DView(true);
    // Set after a stopped run as well, so the next run takes the partial result back first.
    produced_ = true;
    SaveProfileSettings();
    SaveDocumentSettings();
    if (!stopped.empty()) {
        say(stopped);
        return false;
    }
    return true;
}

// ---- settings ----------------------------------------------------------------------------------------

void plPlateProduction::LoadProfileSettings() {
    linkMargins = GetProfileInt(kProfileSection, "uippdLinkMargins", linkMargins ? 1 : 0) != 0;
    createToolpaths = GetProfileInt(kProfileSection, "uippdCreateToolpaths", createToolpaths ? 1 : 0) != 0;
    layout.LoadFromProfile(kProfileSection);
    text_.LoadFromProfile(kProfileSection);
    // Plate counts do not carry over from the profile; they start at 1 until the document or the
    // automatic count sets them.
    layout.numPlatesX = layout.numPlatesY = 1;
}

void plPlateProduction::SaveProfileSettings() const {
    WriteProfileInt(kProfileSection, "uippdVersion", 1);
    WriteProfileInt(kProfileSection, "uippdLinkMargins", linkMargins ? 1 : 0);
    WriteProfileInt(kProfileSection, "uippdCreateToolpaths", createToolpaths ? 1 : 0);
    layout.SaveToProfile(kProfileSection);
    text_.SaveToProfile(kProfileSection);
}

bool plPlateProduction::LoadDocumentSettings() {
    utParameterList& p = doc_.GetParameters();
    // The version's presence marks a document that has been produced from before; its value is not
    // looked at.
    if (!p.ParameterExists("_ppd_Version", UTP_INT)) return false;
    layout.Load(&p);
    layout.numPlatesX = p.GetInt("_ppd_NumPlatesX", layout.numPlatesX);
    layout.numPlatesY = p.GetInt("_ppd_NumPlatesY", layout.numPlatesY);
    autoCalculate = p.GetBool("_ppd_AutoCalcNumPlates", autoCalculate);
    linkMargins = p.GetBool("_ppd_LinkMargins", linkMargins);
    createToolpaths = p.GetBool("_ppd_CreateToolpaths", createToolpaths);
    text_.Clear();
    text_.Load(&p);
    // Comes after the table is loaded and relies on variables_ being filled already.
    ApplyFieldData(p.GetString("_ppd_FieldData", ""));
    return true;
}

void plPlateProduction::SaveDocumentSettings() {
    utParameterList& p = doc_.GetParameters();
    p.SetInt("_ppd_Version", 1);
    p.SetInt("_ppd_NumPlatesX", layout.numPlatesX);
    p.SetInt("_ppd_NumPlatesY", layout.numPlatesY);
    p.SetBool("_ppd_AutoCalcNumPlates", autoCalculate);
    p.SetBool("_ppd_LinkMargins", linkMargins);
    p.SetBool("_ppd_CreateToolpaths", createToolpaths);
    layout.Save(&p);
    text_.Save(&p);
    p.SetString("_ppd_FieldData", FormatFieldData());
}

// One line for each variable, such as "1|Name|2|0|4|0|1.00000|1.00000|": after the leading 1 come
// name, column, kind, width, decimals, start and increment. ParseFieldData depends on this order
// and on the closing bar.
std::string plPlateProduction::FormatFieldData() const {
    std::string data;
    for (int i = 0; i < VariableCount(); ++i) {
        const txtVariable& v = *Variable(i);
        // A name that the line's own separators would cut could never come back.
        if (v.name.find_first_of("|\r\n") != std::string::npos) continue;
        data += "1|" + v.name + "|" + std::to_string(v.column) + "|" + std::to_string(v.type) + "|" +
                std::to_string(v.width) + "|" + std::to_string(v.decimals) + "|" + FormatFixed5(v.startValue) + "|" +
                FormatFixed5(v.increment) + "|\n";
    }
    return data;
}

std::vector<plPlateProduction::FieldLine> plPlateProduction::ParseFieldData(std::string_view data) {
    std::vector<FieldLine> parsed;
    for (std::string_view line : Lines(data)) {
        std::vector<std::string_view> fields;
        for (std::size_t start = 0;;) {
            const std::size_t bar = line.find('|', start);
            // A field counts only when a bar follows it, so text behind the last bar is ignored
            // and a line cut short lacks its last field.
            if (bar == std::string_view::npos) break;
            fields.push_back(line.substr(start, bar - start));
            start = bar + 1;
        }
        // Also passes over the empty piece behind the final line break. More than eight fields are
        // accepted and the extra ones ignored.
        if (fields.size() < 8) continue;
        FieldLine f;
        f.name = std::string(fields[1]);
        // One unreadable number drops its own line only; the other variables keep their settings.
        if (!ParseNumber(fields[2], f.column) || !ParseNumber(fields[3], f.kind) || !ParseNumber(fields[4], f.digits) ||
            !ParseNumber(fields[5], f.decimals) || !ParseNumber(fields[6], f.start) ||
            !ParseNumber(fields[7], f.increment) || !std::isfinite(f.start) || !std::isfinite(f.increment))
            continue;
        parsed.push_back(std::move(f));
    }
    return parsed;
}

void plPlateProduction::ApplyFieldData(std::string_view data) {
    if (VariableCount() == 0) return;
    for (const FieldLine& f : ParseFieldData(data)) {
        // Lines for fields that the present template lacks are ignored.
        txtVariable* v = variables_->FindByName(f.name);
        if (!v) continue;
        // Only the lower end is corrected here. A column beyond the table stays until SourceItemOf
        // compares it with the columns present.
        v->column = f.column < -1 ? -1 : f.column;
        v->type = f.kind;
        // Stored widths are brought into range, so a damaged -3 becomes 0.
        v->SetWidth(std::clamp(f.digits, 0, txtVariable::kMaxWidth));
        v->SetDecimals(std::clamp(f.decimals, 0, txtVariable::kMaxWidth));
        v->SetStartAndIncrement(f.start, f.increment);
    }
}
