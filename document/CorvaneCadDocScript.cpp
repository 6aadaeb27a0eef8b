// CadDocument's members that need the open document, and the module's global
// functions that close, save, open and create documents. They join the
// luaCorvaneCadDoc module through its extension list; what they need of the
// application beyond the document goes through dcScriptHost.h.
//
// Every member looks the document up at the call and answers its no-document
// value when none is open: a script may keep a CadDocument, or a value read
// from it, across document changes (values read die with their document).
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "CorvaneCadDoc.h"
#include "dcDocumentShell.h"
#include "dcScriptHost.h"
#include "lbBind.h"
#include "luaCorvaneCadDoc.h"
#include "mcMaterialBlock.h"
#include "mcToolpathManager.h"
#include "utMessageBox.h"
#include "vcGuideLine.h"

namespace {

constexpr unsigned kProgramMessageStyle = 0x80;
constexpr const char* kInvalidOriginText = "SetXY_Origin - invalid origin point passed";
constexpr const char* kNoStlImportText = "STL import is not available in this program.";
// How close (world units) the point (0, 0) must lie to a corner or the centre of
// a new document's box for that place to become the origin.
constexpr double kOriginTolerance = 1e-5;

dcScriptHost gHeadlessHost;
// Borrowed, not owned: nothing here deletes it. A host must therefore outlive its use as the
// current one, or be taken out first with SetScriptHost(nullptr), after which gHeadlessHost
// answers again.
dcScriptHost* gHost = nullptr;

CorvaneCadDoc* Open() { return CorvaneCadDoc::GetOpen(); }

bool Finite(double value) { return std::isfinite(value); }

// The material block's XY box, or an invalid one when it has no size.
geBox2 MaterialBox() { return GetMaterialBox2D(); }

// An invalid box has no meaningful difference between its edges, so it counts as length 0. A box
// from MinX -50 to MaxX 250 gives 300 for the X axis, wherever the origin lies in it.
double BoxLength(bool xAxis) {
    const geBox2 box = MaterialBox();
    if (box.IsInvalid()) return 0.0;
    return xAxis ? box.MaxX - box.MinX : box.MaxY - box.MinY;
}

// Keeps three cases apart: nothing when no document is open, an empty string when the document has
// no path yet, and otherwise the file name without its folder and last extension, so
// "jobs/sign.v2.crv" gives "sign.v2".
std::optional<std::string> DocumentName() {
    CorvaneCadDoc* doc = Open();
    if (!doc) return std::nullopt;
    if (doc->GetPathName().empty()) return std::string();
    return std::filesystem::path(doc->GetPathName()).stem().string();
}

bool SetXYOrigin(int kind, double x, double y) {
    // The kind is checked before the document, so a bad kind brings up the message even when
    // nothing is open, while a missing document or a coordinate that is not finite fails silently.
    // The test relies on BLC and CENTRE being the lowest and highest kinds.
    if (kind < mcMBXYOrigin::BLC || kind > mcMBXYOrigin::CENTRE) {
        ShowMessageBox(kInvalidOriginText, kProgramMessageStyle);
        return false;
    }
    CorvaneCadDoc* doc = Open();
    if (!doc || !Finite(x) || !Finite(y)) return false;
    doc->SetModifiedFlag(true);
    // Must be read before DeleteSimulation, since it decides whether a simulation is made again
    // below. That happens after the block has its new origin, so the new simulation is built on
    // the moved block and not on the old one.
    const bool hadSimulation = doc->HasSimulation();
    doc->DeleteSimulation();
    doc->ClearWrapAxis();
    GetAppMaterialBlock().SetXYOrigin(kind, gePoint2(x, y));
    GetToolpathManager().WarnToolpathsBelowMaterial(true);
    if (hadSimulation) GetDocumentShell().SimulateToolpath(*doc);
    GetDocumentShell().UpdateSelectionInfo();
    return true;
}

// A document without stored wrap values still gets an answer when a material block is defined: the
// block is taken as a radius, so a thickness of 25 gives a diameter of 50. With no document or no
// block the result is 0.
double WrapDiameter() {
    CorvaneCadDoc* doc = Open();
    if (!doc) return 0.0;
    double diameter = 0.0;
    bool zOnSurface = false, wrapX = true, userCanChange = true;
    if (doc->GetRotaryWrapParameters(&diameter, &zOnSurface, &wrapX, &userCanChange)) return diameter;
    return IsMaterialBlockDefined() ? 2.0 * GetAppMaterialBlock().GetThickness() : 0.0;
}

// The stored wrap-around-X and Z-on-surface choices; nothing when not wrapping.
std::optional<std::pair<bool, bool>> WrapChoices() {
    CorvaneCadDoc* doc = Open();
    double diameter = 0.0;
    bool zOnSurface = false, wrapX = true, userCanChange = true;
    if (!doc || !doc->GetRotaryWrapParameters(&diameter, &zOnSurface, &wrapX, &userCanChange)) return std::nullopt;
    // The pair turns round the order in which the document hands the values out: first is
    // wrap-around-X, second is Z-on-surface. The two script methods that use it read by position,
    // so a swap here would compile and answer wrongly.
    return std::make_pair(wrapX, zOnSurface);
}

void AddGuide(double x, double y, double angle, bool flag) {
    CorvaneCadDoc* doc = Open();
    // A coordinate that is not finite makes no guide and gives no message. The angle needs no such
    // test because both callers pass a constant, 90 for vertical and 0 for horizontal.
    if (!doc || !Finite(x) || !Finite(y)) return;
    auto guide = std::make_unique<vcGuideLine>(x, y, angle);
    if (flag) guide->SetLocked(true);
    doc->AddGuideLine(std::move(guide), nullptr, false);
}

bool CopyToClipboard(const std::optional<std::string>& text) {
    // Missing or empty text is not copied as an empty string: the host is asked to clear the
    // clipboard, and the result is false although something was done.
    if (!text || text->empty()) {
        GetScriptHost().ClearClipboard();
        return false;
    }
    return GetScriptHost().CopyToClipboard(*text);
}

void DisplayToolpathPreview() {
    // An existing simulation is kept and shown as it is; one is made only when the document has
    // none. The host is asked for the preview even when no document is open.
    if (CorvaneCadDoc* doc = Open(); doc && !doc->HasSimulation()) GetDocumentShell().SimulateToolpath(*doc);
    GetScriptHost().ShowToolpathPreview();
}

bool ImportStl(const std::optional<std::string>& path) {
    if (!Open() || !path || path->empty()) return false;
    // No STL reader is part of this program: say so rather than claim an import.
    ShowMessageBox(kNoStlImportText, kProgramMessageStyle);
    return false;
}

bool Near(double a, double b) { return std::fabs(a - b) <= kOriginTolerance; }

// Where (0, 0) lies on the box decides the origin kind and its point.
std::pair<std::int32_t, gePoint2> OriginOf(const geBox2& box) {
    // The centre is tried first, then three corners; bottom left is both the last case and the
    // fallback. A box of -50..50 by -25..25 gives CENTRE, and 0..100 by -50..0 gives TLC at (0,
    // 0). A box of 10..110 by 20..70 touches the origin nowhere and gives BLC at (10, 20).
    const gePoint2 centre((box.MinX + box.MaxX) / 2.0, (box.MinY + box.MaxY) / 2.0);
    if (Near(centre.x, 0.0) && Near(centre.y, 0.0)) return {mcMBXYOrigin::CENTRE, centre};
    if (Near(box.MaxX, 0.0) && Near(box.MinY, 0.0)) return {mcMBXYOrigin::BRC, gePoint2(box.MaxX, box.MinY)};
    if (Near(box.MaxX, 0.0) && Near(box.MaxY, 0.0)) return {mcMBXYOrigin::TRC, gePoint2(box.MaxX, box.MaxY)};
    if (Near(box.MinX, 0.0) && Near(box.MaxY, 0.0)) return {mcMBXYOrigin::TLC, gePoint2(box.MinX, box.MaxY)};
    return {mcMBXYOrigin::BLC, gePoint2(box.MinX, box.MinY)};
}

bool UsableBox(const geBox2* box) {
    if (!box || box->IsInvalid()) return false;
    // The size test below would not catch an infinite edge: a box reaching to infinity has an
    // infinite width, which is greater than 0.
    if (!Finite(box->MinX) || !Finite(box->MinY) || !Finite(box->MaxX) || !Finite(box->MaxY)) return false;
    // Testing the smaller side covers both, so a box of 100 by 0 is refused.
    return std::min(box->MaxX - box->MinX, box->MaxY - box->MinY) > 0.0;
}

bool CreateNewDocument(const std::optional<std::string>& name, const geBox2* box, double thickness, bool inMM,
                       bool zZeroOnTop) {
    // An open document is not replaced: the script has to close it first. Refusals here come
    // before the host is asked for anything.
    if (Open() || !UsableBox(box) || !Finite(thickness) || !(thickness > 0.0)) return false;
    // NewDocument takes no arguments, so the title and block prepared here are not passed in the
    // call. Keep this object in scope until the host's work below is done.
    NewDocumentSetting pending;
    if (name && !name->empty()) pending.Title = *name;
    const auto [kind, point] = OriginOf(*box);
    // The block takes sizes, not edges: -50..50 becomes a width of 100, and the place of the box
    // is carried by the origin kind and point alone.
    if (!pending.Block->Setup(inMM, box->MaxX - box->MinX, box->MaxY - box->MinY, thickness, kind, point,
                              zZeroOnTop ? mcMBZOrigin::Z_TOP : mcMBZOrigin::Z_BOTTOM))
        return false;
    GetScriptHost().NewDocument();
    // Idle work runs before the result is read, so that a change the host leaves to idle time is
    // counted. Closing and opening follow the same order.
    GetScriptHost().ProcessIdle();
    // A new-document operation that made nothing is no success.
    return Open() != nullptr;
}

bool CloseCurrentDocument() {
    if (!Open()) return false;
    GetScriptHost().CloseDocument();
    GetScriptHost().ProcessIdle();
    // Success means that the document is really gone; if it is still open after the host's
    // attempt, the answer is false. Having had nothing to close is false as well.
    return Open() == nullptr;
}

bool SaveCurrentDocument() {
    if (!Open()) return false;
    GetScriptHost().SaveDocument();
    GetScriptHost().ProcessIdle();
    return Open() != nullptr;
}

bool OpenExistingDocument(const std::optional<std::string>& path) {
    if (Open() || !path || path->empty()) return false;
    // Both must hold for success: the host accepts the path, and a document is open once idle work
    // has run.
    if (!GetScriptHost().OpenDocument(*path)) return false;
    GetScriptHost().ProcessIdle();
    return Open() != nullptr;
}

bool InitDocumentMembers(lua_State* L) {
    if (!L) return false;
    using D = luaCorvaneCadDoc;
    // The lambdas ignore the object they are called on, because a CadDocument holds no state they
    // use: they go to whatever document is open at that moment. Width and XLength are two names
    // for one value, as are Height and YLength.
    lbClass<D>(L, "CadDocument")
        .Property("Name", [](D&) { return DocumentName(); })
        .Property("Width", [](D&) { return Open() ? BoxLength(true) : 0.0; })
        .Property("XLength", [](D&) { return Open() ? BoxLength(true) : 0.0; })
        .Property("Height", [](D&) { return Open() ? BoxLength(false) : 0.0; })
        .Property("YLength", [](D&) { return Open() ? BoxLength(false) : 0.0; })
        .Property("MinX", [](D&) { return Open() ? MaterialBox().MinX : 0.0; })
        .Property("MinY", [](D&) { return Open() ? MaterialBox().MinY : 0.0; })
        .Property("LayerManager",
                  [](D&) -> vcCadLayerManager* { return Open() ? &Open()->GetCadLayerManager() : nullptr; })
        .Property("Selection", [](D&) -> vcSelectionList* { return Open() ? Open()->GetSelection() : nullptr; })
        .Property("DocumentParameters",
                  [](D&) -> utParameterList* { return Open() ? &Open()->GetParameters() : nullptr; })
        .Method("Refresh2DView",
                [](D&) {
                    CorvaneCadDoc* doc = Open();
                    if (doc) doc->Refresh2DView(true);
                    return doc != nullptr;
                })
        .Method("DisplayToolpathPreviewForm", [](D&) { DisplayToolpathPreview(); })
        .Method("ImportSTLDirect", [](D&, std::optional<std::string> path) { return ImportStl(path); })
        .Method("ImportBitmap",
                [](D&, std::optional<std::string> path) {
                    CorvaneCadDoc* doc = Open();
                    // The order of the tests matters: the path is read only once it is known to be
                    // there, so a script passing nil gets false.
                    return doc && path && doc->ImportBitmapFile(*path, true);
                })
        .Method("GetBounds",
                [](D&) {
                    // Without a document the box goes back as it was default-built, so the script
                    // still receives a box and not nil.
                    geBox2 box;
                    if (Open()) box = MaterialBox();
                    return box;
                })
        .Method("SetXY_Origin", [](D&, int kind, double x, double y) { return SetXYOrigin(kind, x, y); })
        .Method("ClearClipboard", [](D&) { return GetScriptHost().ClearClipboard(); })
        .Method("CopyToClipboard", [](D&, std::optional<std::string> text) { return CopyToClipboard(text); })
        .Method("IsWrappedModel", [](D&) { return Open() && Open()->IsRotaryJob(); })
        .Method("GetWrapDiameter", [](D&) { return WrapDiameter(); })
        .Method("WrappingXValues",
                [](D&) {
                    const auto choices = WrapChoices();
                    // True is also the answer when nothing is wrapped, whereas WrapZOnSurface
                    // answers false in that case. A script that needs to know whether the job is
                    // wrapped must ask IsWrappedModel.
                    return !choices || choices->first;
                })
        .Method("WrapZOnSurface",
                [](D&) {
                    const auto choices = WrapChoices();
                    return choices && choices->second;
                })
        .Method("SetWrappedModel",
                [](D&, double diameter, bool zOnSurface, bool wrapX, bool userCanChange) {
                    if (CorvaneCadDoc* doc = Open()) doc->SetRotaryWrap(diameter, zOnSurface, wrapX, userCanChange);
                })
        .Method("ClearWrappedModel",
                [](D&) {
                    if (CorvaneCadDoc* doc = Open()) doc->ClearWrapAxis();
                })
        .Method("CreateVerticalGuide", [](D&, double x, bool flag) { AddGuide(x, 0.0, 90.0, flag); })
        .Method("CreateHorizontalGuide", [](D&, double y, bool flag) { AddGuide(0.0, y, 0.0, flag); })
        .Method("SetGuidesVisible",
                [](D&, bool visible) {
                    CorvaneCadDoc* doc = Open();
                    // The manager may be missing even when a document is open, so both are
                    // checked; without either the call does nothing.
                    if (vcGuideLineManager* guides = doc ? doc->GetGuideLineManager() : nullptr)
                        guides->SetVisible(visible);
                })
        .Method("GuidesVisible", [](D&) {
            CorvaneCadDoc* doc = Open();
            const vcGuideLineManager* guides = doc ? doc->GetGuideLineManager() : nullptr;
            return guides && guides->IsVisible();
        });
    lbFunction(L, "CloseCurrentDocument", &CloseCurrentDocument);
    lbFunction(L, "SaveCurrentDocument", &SaveCurrentDocument);
    lbFunction(L, "OpenExistingDocument", [](std::optional<std::string> path) { return OpenExistingDocument(path); });
    lbFunction(L, "CreateNewDocument",
               [](std::optional<std::string> name, const geBox2* box, double thickness, bool inMM, bool zZeroOnTop) {
                   return CreateNewDocument(name, box, thickness, inMM, zZeroOnTop);
               });
    return true;
}

bool DocumentIsOpen() { return Open() != nullptr; }

// While the library loads: CadDocument learns of documents from here on.
[[maybe_unused]] const bool registered =
    (AddCadDocumentExtension(InitDocumentMembers), SetCadDocumentOpenQuery(DocumentIsOpen), true);

}  // namespace

void SetScriptHost(dcScriptHost* host) { gHost = host; }

// Callers get a usable reference even before a host is set, which is why none of them tests for
// one.
dcScriptHost& GetScriptHost() { return gHost ? *gHost : gHeadlessHost; }
