/*
 * Drives the text form: it loads font and layout choices from the profile, fills the font lists,
 * reads the settings of a selected text and places or replaces text in the document. Initialise
 * must run before fonts can be chosen, because the choosing methods index the lists it fills.
 * Reading a text records its id in Shared().editedText, and Apply uses that id to decide between
 * replacing that text and creating a new one. The form keeps its own automatic or point mode while
 * reading; readAutomatic_ remembers the mode of the text. The busy_ flag keeps selection callbacks
 * from overwriting the fields while a click is placing text.
 */
#include "vcTextFormModel.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <memory>
#include <strings.h>

#include "CorvaneCadDoc.h"
#include "dcDocumentShell.h"
#include "dcSelectedText.h"
#include "fnFont.h"
#include "mcMaterialBlock.h"
#include "rsStringTable.h"
#include "txtBlock.h"
#include "txtCorvaneFont.h"
#include "umVectorUndoRedoState.h"
#include "utAppShell.h"
#include "utMessageBox.h"
#include "utParameter.h"
#include "utProfile.h"
#include "vcCadLayer.h"
#include "vcCadView.h"

namespace {

// Older versions stored text in the other units by these factors.
constexpr double kMMToInch = 0.03937007874, kInchToMM = 25.4;
// Pixels around the text box repainted when settings are shown.
constexpr int kBoxRepaintMargin = 10;

// These names are the keys of the saved settings, so renaming one makes existing profiles fall
// back to the default for that entry. The two index entries are positions in the font lists, not
// font identities.
constexpr const char* kFontName = "FontName";
constexpr const char* kFontIndex = "FontIndex";
constexpr const char* kSingleLineIndex = "CorvaneFontIndex";
constexpr const char* kFontBold = "FontBold";
constexpr const char* kFontItalic = "FontItalic";
constexpr const char* kJustification = "Justification";
constexpr const char* kSpacing = "Spacing";
constexpr const char* kTextHeight = "TextHeight";

// Returns a reference to the stored function, so the setter can replace it in place. An empty
// function means the system font list is used.
std::function<std::vector<std::string>()>& FaceSource() {
    static std::function<std::vector<std::string>()> source;
    return source;
}

std::function<std::string(const std::string&)>& FaceMatcher() {
    static std::function<std::string(const std::string&)> matcher;
    return matcher;
}

std::vector<std::string> SystemFaces() {
    if (FaceSource()) return FaceSource()();
    return fnFontSet::System().ListFamilies();
}

// An empty result means that no substitute was found; findDefault relies on this.
std::string MatchedFamily(const std::string& name) {
    if (FaceMatcher()) return FaceMatcher()(name);
    fnMatch match;
    std::string error;
    return fnFontSet::System().Match(name, 400, false, match, error) ? match.family : std::string();
}

bool Finite(const gePoint2& p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// A radio index in 0..last, else the fallback.
int RadioIndex(int value, int last, int fallback) { return value < 0 || value > last ? fallback : value; }

// The forms alive now, as drawing forms: the one closing is removed first thing.
std::vector<vcDrawingFormModel*>& LiveForms() {
    // Holds plain addresses and does not own the forms. The constructor adds each one and the
    // destructor removes it.
    static std::vector<vcDrawingFormModel*> forms;
    return forms;
}

// Null unless exactly one object is selected and it is a text; callers treat several selected
// texts like no text at all.
txtBlock* SelectedText(CorvaneCadDoc& doc) {
    vcSelectionList& sel = *doc.GetSelection();
    return sel.GetCount() == 1 ? dynamic_cast<txtBlock*>(sel.GetHead()) : nullptr;
}

}  // namespace

// ---- process-wide values ------------------------------------------------------------------------

uiTextAutoLayoutFormModel::SharedValues& uiTextAutoLayoutFormModel::Shared() {
    // Shared by all the forms, so the edited text, the font list positions and the warning switch
    // carry over from one form to the next within the process.
    static SharedValues values;
    return values;
}

// Also removes the two replaceable font functions, so a list set by one test does not reach the
// next.
void uiTextAutoLayoutFormModel::ResetSharedForTests() {
    Shared() = SharedValues{};
    FaceSource() = nullptr;
    FaceMatcher() = nullptr;
}

// Takes effect when Initialise next fills the face list; faces already listed stay. Passing an
// empty function returns to the system fonts.
void uiTextAutoLayoutFormModel::SetFaceSource(std::function<std::vector<std::string>()> source) {
    FaceSource() = std::move(source);
}

void uiTextAutoLayoutFormModel::SetFaceMatcher(std::function<std::string(const std::string&)> matcher) {
    FaceMatcher() = std::move(matcher);
}

// Radio positions 1 and 2 are swapped against the justification values: justification 2 is radio
// 1, and 1 is radio 2. Anything else becomes 0.
int uiTextAutoLayoutFormModel::JustificationRadio(int justification) {
    return justification == 2 ? 1 : justification == 1 ? 2 : 0;
}

int uiTextAutoLayoutFormModel::JustificationFromRadio(int radio) { return radio == 1 ? 2 : radio == 2 ? 1 : 0; }

// The pointer is only compared with the live addresses before the cast, not followed, so one to a
// form already destroyed gives null. The static cast is valid because only this class's
// constructor adds entries to the list.
uiTextAutoLayoutFormModel* uiTextAutoLayoutFormModel::FromDrawingForm(vcDrawingFormModel* form) {
    const auto& live = LiveForms();
    if (!form || std::find(live.begin(), live.end(), form) == live.end()) return nullptr;
    return static_cast<uiTextAutoLayoutFormModel*>(form);
}

// ---- construction --------------------------------------------------------------------------------

uiTextAutoLayoutFormModel::uiTextAutoLayoutFormModel(bool automatic) : vcDrawingFormModel(kToolName, kSection) {
    settings.autoLayout = automatic;
    settings.anchor = gePoint2(0.0, 0.0);
    // Set before ReadProfile, which uses the height as the fallback when no valid one is stored.
    // The default depends on the job's units.
    settings.height = settings.width = InMM() ? 12.0 : 1.0;
    ReadProfile();
    // A new form starts with no text to edit, so its first Apply cannot replace a text that an
    // earlier form was working on.
    Shared().editedText = utUuid{};
    OpenWithSelectTool(1);
    LiveForms().push_back(this);
}

uiTextAutoLayoutFormModel::~uiTextAutoLayoutFormModel() {
    auto& live = LiveForms();
    live.erase(std::remove(live.begin(), live.end(), static_cast<vcDrawingFormModel*>(this)), live.end());
}

// The list positions are only checked against a lower limit of -1, since the font lists are not
// filled yet; the select methods check the upper end later.
void uiTextAutoLayoutFormModel::ReadProfile() {
    settings.fontName = GetProfileString(kSection, kFontName, settings.fontName);
    Shared().faceIndex = ReadInt(kFontIndex, Shared().faceIndex, -1, INT_MAX);
    Shared().singleLineIndex = ReadInt(kSingleLineIndex, Shared().singleLineIndex, -1, INT_MAX);
    settings.bold = ReadInt(kFontBold, 0, 0, 1) != 0;
    settings.italic = ReadInt(kFontItalic, 0, 0, 1) != 0;
    settings.justification = JustificationFromRadio(ReadInt(kJustification, 0, 0, 2));
    settings.marginSpacing = ReadInt(kSpacing, settings.marginSpacing, 0, 2);
    // In automatic mode the height is that of the text box, not a letter height, so it is neither
    // read here nor stored by WriteProfile.
    if (!settings.autoLayout) settings.height = ReadDouble(kTextHeight, settings.height, vcIsPositiveValue);
}

void uiTextAutoLayoutFormModel::WriteProfile() const {
    WriteProfileString(kSection, kFontName, settings.fontName);
    WriteInt(kFontIndex, Shared().faceIndex);
    WriteInt(kSingleLineIndex, Shared().singleLineIndex);
    WriteInt(kFontBold, settings.bold ? 1 : 0);
    WriteInt(kFontItalic, settings.italic ? 1 : 0);
    // Stored as a radio position, matching the conversion in ReadProfile; writing the raw value
    // would exchange 1 and 2 at the next start.
    WriteInt(kJustification, JustificationRadio(settings.justification));
    WriteInt(kSpacing, settings.marginSpacing);
    if (!settings.autoLayout) WriteDouble(kTextHeight, settings.height);
}

// ---- opening -------------------------------------------------------------------------------------

void uiTextAutoLayoutFormModel::Initialise(bool ctrlHeld) {
    // The switch is shared, so the missing font message also stays off for forms opened later.
    if (ctrlHeld) Shared().missingFontWarning = false;
    faces.clear();
    // Vertical faces ("@" names) are offered only for text stood at a point.
    for (std::string& face : SystemFaces())
        if (!settings.autoLayout || face.empty() || face[0] != '@') faces.push_back(std::move(face));
    CorvaneCadDoc* doc = CorvaneCadDoc::GetOpen();
    if (doc) doc->SetActiveTool(kToolName);
    singleLineFonts.clear();
    for (const auto& info : GetSingleLineFontList())
        if (info && info->kind != 0) singleLineFonts.push_back(info->name);
    settings.textBox = geBox2();
    if (doc && !doc->GetSelection()->IsEmpty()) settings.textBox = doc->GetSelection()->GetBoundingBox();
    // With no usable selection box the material's outline is used; if that is invalid too, the box
    // stays invalid and the size below becomes 0 by 0.
    if (settings.textBox.IsInvalid()) {
        const geBox3& m = GetAppMaterialBlock().Box;
        if (!m.IsInvalid()) settings.textBox = geBox2({m.MinX, m.MinY}, {m.MaxX, m.MaxY});
    }
    bool automatic = true;
    bool shown = false;
    // The test order lets ReadTextSettings run only for a recognised text. If either step fails,
    // the font is still selected from the profile values below.
    if (doc && IsSelectedTextAutoLayout(*doc, &automatic) && ReadTextSettings(SelectedText(*doc))) {
        ShowSettings();
        shown = true;
    }
    if (!shown) {
        if (settings.useTrueType)
            SelectTrueTypeFont();
        else
            SelectSingleLineFont();
    }
    if (settings.autoLayout) {
        // Done after the text was read, because reading may have replaced the box.
        const geBox2& b = settings.textBox;
        settings.width = b.IsInvalid() ? 0.0 : b.XLength();
        settings.height = b.IsInvalid() ? 0.0 : b.YLength();
    }
    NotifyValuesChanged();
    NotifyControlStates();
}

// ---- reading a text's settings -------------------------------------------------------------------

bool uiTextAutoLayoutFormModel::ReadTextSettings(vcCadObject* object) {
    // Cleared first, so a failed read leaves no edited text and a later Apply creates a new one
    // instead of replacing the wrong object.
    Shared().editedText = utUuid{};
    auto* block = dynamic_cast<txtBlock*>(object);
    if (!block) return false;
    const bool mode = settings.autoLayout;
    if (HasTextLayoutSettings(block)) {
        // Reading goes into a copy that starts from the form's values: a failed read leaves the
        // form untouched.
        txtLayoutSettings read = settings;
        std::string words;
        if (!ReadTextLayoutSettings(read, block, &words)) return false;
        // Values that did not read as finite numbers keep the form's.
        if (read.textBox.IsInvalid()) read.textBox = settings.textBox;
        if (read.anchor.IsInvalid() || !Finite(read.anchor)) read.anchor = settings.anchor;
        if (!read.autoLayout && !(read.height > 0.0)) read.height = settings.height;
        // The stored settings describe the text before its transform, so the box or the anchor and
        // height are mapped to where the text now stands.
        const geMatrix3& t = block->GetTransform();
        if (block->HasTransform()) {
            if (read.autoLayout && !read.textBox.IsInvalid()) {
                read.textBox = geBox2(t * read.textBox.Min(), t * read.textBox.Max());
            } else if (!read.autoLayout) {
                read.anchor = t * read.anchor;
                // Measures the height as the distance between two mapped points. Moving the text
                // cancels out and turning it keeps the length, while a scale of 2 turns a height
                // of 10 into 20.
                const gePoint2 top = t * gePoint2(0.0, read.height), foot = t * gePoint2(0.0, 0.0);
                const double h = std::hypot(top.x - foot.x, top.y - foot.y);
                if (h > 0.0 && std::isfinite(h)) read.height = h;
            }
        }
        readAutomatic_ = read.autoLayout;
        settings = read;
        text = words;
    } else if (!ReadLegacySettings(*block)) {
        return false;
    }
    settings.autoLayout = mode;
    Shared().editedText = block->GetId();
    return true;
}

// Reads the older parameter set straight into settings, with the form's mode deciding which half
// is read. Missing entries mostly keep the form's values, and lengths are converted from the
// stored units to the job's before the transform is applied.
bool uiTextAutoLayoutFormModel::ReadLegacySettings(vcCadObject& object) {
    // A block that never had a parameter list gets one, so defaults can be stored.
    const bool automatic = object.GetParameterList() ? object.GetBoolParameter("altdAutoLayout", true, true)
                                                     : (object.SetBoolParameter("altdAutoLayout", true), true);
    readAutomatic_ = automatic;
    const bool jobMM = InMM();
    bool storedMM = jobMM;
    // The unit flag may be stored as an integer or as a boolean, so the parameter's type is
    // checked before it is read.
    if (object.ParameterExists("altdUnitsInMM", UTP_INT)) {
        // Any flag but 0 or 1 is not a unit: the text is taken as the job's.
        const std::int32_t flag = object.GetIntParameter("altdUnitsInMM", jobMM ? 1 : 0, false);
        storedMM = flag == 0 ? false : flag == 1 ? true : jobMM;
    } else {
        storedMM = object.GetBoolParameter("altdUnitsInMM", jobMM, true);
    }
    // Text stored in millimetres in an inch job is multiplied by 0.03937, so 254 becomes about 10;
    // stored inches in a millimetre job are multiplied by 25.4, so 2 becomes 50.8.
    const double factor = storedMM == jobMM ? 1.0 : storedMM ? kMMToInch : kInchToMM;
    const auto number = [&](const char* key, double fallback, bool store) {
        const double v = object.GetDoubleParameter(key, fallback, store);
        return std::isfinite(v) ? v : fallback;
    };
    settings.justification =
        JustificationFromRadio(RadioIndex(object.GetIntParameter("altdJustifyRadioIndex", 0, false), 2, 0));
    const std::string fontName = object.GetStringParameter("altdFontName", "", false);
    // Font kind and name change together; without a stored name both keep the form's values, so a
    // name cannot end up paired with the wrong kind.
    if (!fontName.empty()) {
        settings.useTrueType = object.GetBoolParameter("altdIsTrueTypeFont", true, true);
        settings.fontName = fontName;
    }
    settings.bold = object.GetBoolParameter("altdFontBold", false, false);
    settings.italic = object.GetBoolParameter("altdFontItalic", false, false);
    text = object.GetStringParameter("altdText", "", false);
    auto* block = dynamic_cast<txtBlock*>(&object);
    const bool mapped = block && block->HasTransform();
    const geMatrix3 t = mapped ? block->GetTransform() : IdentityMatrix2D();
    if (settings.autoLayout) {
        settings.marginSpacing =
            RadioIndex(object.GetIntParameter("altdSpacingRadioIndex", settings.marginSpacing, false), 2, 1);
        settings.verticalConstraint = RadioIndex(object.GetIntParameter("altdVerticalRadioIndex", 0, false), 2, 0);
        settings.horizontalConstraint =
            RadioIndex(object.GetIntParameter("altdHorizontalRadioIndex", 0, false), 3, 0);
        // NAN as the fallback marks a missing corner. The Finite test below then fails and the
        // form's present box is kept, where a default of 0 would give a false corner at the
        // origin.
        const gePoint2 blc(number("altdTextBoxBLC_X", NAN, false), number("altdTextBoxBLC_Y", NAN, false));
        const gePoint2 trc(number("altdTextBoxTRC_X", NAN, false), number("altdTextBoxTRC_Y", NAN, false));
        // The factor is applied before the transform, so only the stored coordinates are converted
        // and not the distance the text was moved.
        if (Finite(blc) && Finite(trc))
            settings.textBox = geBox2(t * gePoint2(blc.x * factor, blc.y * factor),
                                      t * gePoint2(trc.x * factor, trc.y * factor));
        const geBox2& b = settings.textBox;
        settings.width = b.IsInvalid() ? 0.0 : b.XLength();
        settings.height = b.IsInvalid() ? 0.0 : b.YLength();
    } else {
        const gePoint2 anchor(number("altdAnchorPoint_X", 0.0, true) * factor,
                              number("altdAnchorPoint_y", 0.0, true) * factor);
        settings.anchor = t * anchor;
        // The stored height is read in its own units: the default is the form's
        // height brought back to them.
        const double height = number("altdTextHeight", settings.height / factor, true) * factor;
        if (height > 0.0) settings.height = height;
    }
    return true;
}

// ---- showing and choosing fonts ------------------------------------------------------------------

void uiTextAutoLayoutFormModel::ShowSettings() {
    if (settings.useTrueType)
        SelectTrueTypeFont();
    else
        SelectSingleLineFont();
    NotifyValuesChanged();
    RedrawBox();
}

void uiTextAutoLayoutFormModel::RedrawBox() const {
    CorvaneCadDoc* doc = CorvaneCadDoc::GetOpen();
    vcCadView* view = doc ? doc->GetCadView() : nullptr;
    if (!view) return;
    // Without a box there is no area to limit the repaint to, so the whole view is redrawn.
    if (settings.textBox.IsInvalid())
        view->Invalidate(true);
    else
        view->InvalidateBox(settings.textBox, kBoxRepaintMargin);
}

// Ignores letter case and returns the first match, or -1. SelectTrueTypeFont then adopts the
// spelling used in the list.
int uiTextAutoLayoutFormModel::FindFace(const std::string& name) const {
    for (std::size_t i = 0; i < faces.size(); ++i)
        if (strcasecmp(faces[i].c_str(), name.c_str()) == 0) return static_cast<int>(i);
    return -1;
}

// Turns the font name, or the remembered position if there is no name, into an entry of faces. If
// nothing fits, selectedFace is -1 and the font name is empty. The shared position is not changed
// here, so a substitute does not replace the user's own choice.
void uiTextAutoLayoutFormModel::SelectTrueTypeFont() {
    // The default face is often not installed (Debian has no "Times New Roman"):
    // take the family fontconfig substitutes for it, as the text itself would.
    const auto findDefault = [this] {
        const int index = FindFace(kDefaultFace);
        if (index >= 0) return index;
        const std::string family = MatchedFamily(kDefaultFace);
        return family.empty() ? -1 : FindFace(family);
    };
    int found = -1;
    if (!settings.fontName.empty()) {
        found = FindFace(settings.fontName);
        if (found < 0) {
            // No message appears when the name belongs to a single-line font, as happens when the
            // user has just switched from that kind to TrueType.
            if (Shared().missingFontWarning && FindSingleLineFontPath(settings.fontName).empty())
                ShowMessageBox(rsFormatString(uiTextFormText::kMissingFont, settings.fontName.c_str()));
            settings.fontName.clear();
            found = findDefault();
        }
    } else {
        const int saved = Shared().faceIndex;
        // A saved -1 means nothing was chosen yet and leads to the default face. A position past
        // the end, as when fonts have been removed, selects nothing: 80 in a list of 60 gives -1.
        found = saved == -1 ? findDefault() : saved < static_cast<int>(faces.size()) ? saved : -1;
    }
    selectedFace = found;
    if (found >= 0) settings.fontName = faces[static_cast<std::size_t>(found)];
}

// Tries the font name, then the shared position, then the default font, then the first entry. An
// empty list gives -1 and leaves the font name as it was.
void uiTextAutoLayoutFormModel::SelectSingleLineFont() {
    int index = -1;
    for (std::size_t i = 0; i < singleLineFonts.size() && !settings.fontName.empty(); ++i)
        if (singleLineFonts[i] == settings.fontName) index = static_cast<int>(i);
    // Only a match by name updates the shared position, so the fallbacks below do not overwrite
    // the remembered choice.
    if (index >= 0) Shared().singleLineIndex = index;
    // The position can come from the profile and the list may be shorter now, so the range is
    // checked before it is used as an index.
    if (index < 0 && Shared().singleLineIndex >= 0 &&
        Shared().singleLineIndex < static_cast<int>(singleLineFonts.size()))
        index = Shared().singleLineIndex;
    if (index < 0)
        for (std::size_t i = 0; i < singleLineFonts.size(); ++i)
            if (singleLineFonts[i] == kDefaultSingleLineFont) index = static_cast<int>(i);
    if (index < 0 && !singleLineFonts.empty()) index = 0;
    selectedSingleLine = index;
    if (index >= 0) settings.fontName = singleLineFonts[static_cast<std::size_t>(index)];
}

// Unlike SelectTrueTypeFont this records the position for later forms, because it is the user's
// own choice. Positions outside the list are ignored.
void uiTextAutoLayoutFormModel::ChooseFace(int index) {
    if (index < 0 || index >= static_cast<int>(faces.size())) return;
    selectedFace = index;
    Shared().faceIndex = index;
    settings.fontName = faces[static_cast<std::size_t>(index)];
}

void uiTextAutoLayoutFormModel::ChooseSingleLineFont(int index) {
    if (index < 0 || index >= static_cast<int>(singleLineFonts.size())) return;
    selectedSingleLine = index;
    Shared().singleLineIndex = index;
    settings.fontName = singleLineFonts[static_cast<std::size_t>(index)];
}

// Resizes the box about its centre, keeping box and size fields in step. With centre (50,20), a
// size of 30 by 10 gives the corners (35,15) and (65,25). An invalid box is replaced by one
// centred on the origin.
void uiTextAutoLayoutFormModel::SetBoxSize(double width, double height) {
    if (!settings.autoLayout) return;
    // Written as a negated test so that NaN, which fails every comparison, is rejected too.
    if (!(width > 0.0 && height > 0.0 && std::isfinite(width) && std::isfinite(height))) return;
    settings.width = width;
    settings.height = height;
    const gePoint2 c = settings.textBox.IsInvalid() ? gePoint2(0.0, 0.0) : settings.textBox.Centre();
    settings.textBox = geBox2({c.x - width / 2, c.y - height / 2}, {c.x + width / 2, c.y + height / 2});
}

// ---- applying ------------------------------------------------------------------------------------

bool uiTextAutoLayoutFormModel::CanApply() const {
    // The height matters only for text at a point; in automatic mode it is the box height and is
    // not tested here.
    return !text.empty() && (settings.autoLayout || (settings.height > 0.0 && std::isfinite(settings.height)));
}

// Places the text from the form, replacing the edited one if it still exists. The new block is
// built and a layer found before anything in the document changes, so a failure up to there leaves
// the old text in place.
bool uiTextAutoLayoutFormModel::Apply() {
    CorvaneCadDoc* doc = CorvaneCadDoc::GetOpen();
    if (!doc) return false;
    if (text.empty()) {
        ShowMessageBoxId(uiTextFormText::kEmptyText);
        return false;
    }
    if (!settings.autoLayout) {
        const gePoint2& a = settings.anchor;
        if (!(settings.height > 0.0) || !std::isfinite(settings.height)) return false;
        // DBL_MAX is a finite number, so Finite alone would accept a point that was never set.
        if (a.x == DBL_MAX || a.y == DBL_MAX || !Finite(a)) return false;  // exact: the invalid marker
    }
    WriteProfile();
    std::unique_ptr<txtBlock> block = CreateTextFromLayoutSettings(settings, text);
    if (!block) {
        ShowMessageBox(uiTextFormText::kFailedToCreate);
        Shared().editedText = utUuid{};
        return false;
    }
    vcCadLayerManager& layers = doc->GetCadLayerManager();
    vcCadLayer* layer = layers.GetActiveLayer();
    if (!layer) {
        ShowMessageBox(uiTextFormText::kNoActiveLayer);
        return false;
    }
    vcSelectionList& sel = *doc->GetSelection();
    // The edited text may have been deleted meanwhile; FindObject then yields null and the text is
    // created as a new one.
    vcCadObject* old = IsNilUuid(Shared().editedText) ? nullptr : layers.FindObject(Shared().editedText);
    const int createKind = old ? uiTextFormText::kReplaceUndo : uiTextFormText::kCreateUndo;
    if (old) {
        // Opens a batch that is closed after the new text is added, so undo treats the deletion
        // and the creation as one step.
        doc->AddUndoState(std::make_unique<umBatchUndoRedoState>(createKind, true));
        // A replaced text stays on its own layer even if another one is active now.
        if (vcCadLayer* own = layers.GetLayerWithId(old->GetLayerId())) layer = own;
        // Taken out of the selection before it is deleted, or the selection list would keep a
        // pointer to freed memory.
        if (old->IsSelected()) sel.Remove(old, false);
        // The delete state is made from the old object, so this has to happen while that object
        // still exists.
        doc->AddUndoState(std::make_unique<umVectorDeleteState>(createKind, old));
        // The replacement takes over the id, so whatever refers to the text by id still finds it.
        // The old object is removed before the new one is added, so the two are not in the layer
        // together.
        block->SetId(old->GetId());
        if (layers.RemoveObject(old)) delete old;
    }
    if (!layer->IsVisible()) {
        layer->SetVisible(true);
        layer->NotifyChanged();
    }
    txtBlock* placed = block.get();
    // On success the layer owns the block and the unique pointer gives it up; on failure the
    // pointer still frees it, and placed is cleared so that it is not used afterwards.
    if (layer->AddObject(placed, true)) {
        block.release();
        doc->AddUndoState(std::make_unique<umVectorCreateState>(createKind, placed));
    } else {
        placed = nullptr;
    }
    // Runs even when adding failed, because a batch left open would not match its opening state.
    if (old) doc->AddUndoState(std::make_unique<umBatchUndoRedoState>(createKind, false));
    if (!placed) return false;
    sel.Clear();
    sel.Add(placed, true, false);
    GetDocumentShell().UpdateSelectionInfo();
    doc->Refresh2DView(true);
    // Set after the selection calls, since SelectionCleared and ReadTextSettings reset this id
    // when they run. The next Apply then replaces the text just placed.
    Shared().editedText = placed->GetId();
    return true;
}

// Moves the anchor to the clicked point and places the text there. CanApply is asked first, so a
// click with no words typed only moves the anchor and does not bring up the empty text message.
void uiTextAutoLayoutFormModel::OnViewClick(double x, double y) {
    if (settings.autoLayout || !std::isfinite(x) || !std::isfinite(y)) return;
    settings.anchor = gePoint2(x, y);
    // While this is set, SelectionChanged and SelectionCleared leave the fields alone, so the
    // selection changes made by Apply do not reread or empty the form.
    busy_ = true;
    NotifyValuesChanged();
    if (settings.height > 0.0 && CanApply()) Apply();
    busy_ = false;
}

// ---- the selection -------------------------------------------------------------------------------

bool uiTextAutoLayoutFormModel::IsEditedTextSelected() const {
    CorvaneCadDoc* doc = CorvaneCadDoc::GetOpen();
    const txtBlock* block = doc ? SelectedText(*doc) : nullptr;
    // The nil test keeps a form with no edited text from matching a block whose id is nil as well.
    return block && !IsNilUuid(Shared().editedText) && block->GetId() == Shared().editedText;
}

// Accepts a text of either mode; SelectionChanged deals with one that does not fit the form.
bool uiTextAutoLayoutFormModel::SelectionIsEditable() {
    CorvaneCadDoc* doc = CorvaneCadDoc::GetOpen();
    return doc && SelectedText(*doc);
}

void uiTextAutoLayoutFormModel::SelectionChanged() {
    CorvaneCadDoc* doc = CorvaneCadDoc::GetOpen();
    if (busy_ || !doc) return;
    if (txtBlock* block = SelectedText(*doc)) {
        if (ReadTextSettings(block)) {
            // A text of the other mode is not shown in this form; a command is posted instead, and
            // the controls are still refreshed below.
            if (readAutomatic_ != settings.autoLayout)
                PostCommand(kAutomaticCommand);
            else
                ShowSettings();
        }
    } else {
        ClearEditSelection();
        // With something other than a single text selected, its bounding box becomes the area for
        // new text. An empty selection makes the box invalid, and the size fields then keep their
        // last values.
        settings.textBox = doc->GetSelection()->IsEmpty() ? geBox2() : doc->GetSelection()->GetBoundingBox();
        if (!settings.textBox.IsInvalid()) {
            if (settings.autoLayout) {
                settings.width = settings.textBox.XLength();
                settings.height = settings.textBox.YLength();
            }
            // The constraints belonged to the previous box, so they start from 0 for the new one.
            settings.verticalConstraint = settings.horizontalConstraint = 0;
            NotifyValuesChanged();
        }
    }
    NotifyControlStates();
}

// Reads the text again because its transform has changed: after scaling by 2, the height shown for
// a point text doubles. A selection that is not a single text ends the edit.
void uiTextAutoLayoutFormModel::SelectionTransformed() {
    CorvaneCadDoc* doc = CorvaneCadDoc::GetOpen();
    if (!doc) return;
    if (txtBlock* block = SelectedText(*doc)) {
        if (ReadTextSettings(block)) ShowSettings();
    } else {
        ClearEditSelection();
    }
    NotifyControlStates();
}

void uiTextAutoLayoutFormModel::SelectionCleared() {
    // The edit is emptied only when it held the words of a placed text: words
    // typed for a text not placed yet are the user's, and a click that only
    // clears another object's selection must not throw them away.
    if (!busy_ && !IsNilUuid(Shared().editedText)) {
        // The id is dropped together with the words, so text typed next is created as new and does
        // not replace the text that was just deselected.
        Shared().editedText = utUuid{};
        text.clear();
        NotifyValuesChanged();
    }
    NotifyControlStates();
}
