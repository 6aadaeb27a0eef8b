/*
 * Fills the document level of the command routes with the editing, selection, combine, guide line
 * and 3D model commands, and takes them out again. A handler built by Handler keeps a reference to
 * the host and asks it for the document when it runs, so it follows whichever document is open
 * then and does nothing without one. Enable rules work on apDocumentState, a snapshot made for
 * each query, or on the document itself where the snapshot carries too little. Two process-wide
 * hooks, for plate production and the geometry selector, are read at call time, so they may be set
 * before or after registration.
 */
#include "apDocumentCommands.h"

#include "CorvaneCadDoc.h"
#include "CorvaneModelManager.h"
#include "apCadDocumentHost.h"
#include "apCommandChecks.h"
#include "apCommandServices.h"
#include "apDocumentHost.h"
#include "dcClipboard.h"
#include "dcDocumentShell.h"
#include "dcVectorEditing.h"
#include "rsStringTable.h"
#include "umUndoRedoState.h"
#include "utAppShell.h"
#include "vcCadTool.h"
#include "txtBlock.h"
#include "utMessageBox.h"
#include "vcCadView.h"
#include "vcCadModelPreview.h"
#include "vcCadObjectGroup.h"
#include "vcEnvelopeDistorter.h"
#include "vcGuideLine.h"
#include "vcSelectionQueries.h"
#include "veEntityGroup.h"

namespace {

enum : int {
    kUndo = 57643, kRedo = 57644, kCopy = 57634, kCut = 57635,
    kPaste = 57637, kDelete = 33061, kGroup = 33078, kCentre = 32948,
};
enum : int {
    kToCurves = 33077, kUngroup = 33370, kPlates = 33130,
    kNoTextText = 374, kNothingSelectedText = 480,
};
constexpr int kJoinCommands[] = {33091, 33092, 33093};   // modes 0, 1, 2
// The position is the mode, and the ids are not in numeric order: 33096 closes with mode 0 and
// 33095 with mode 1, so the mode cannot be worked out by subtracting a first id.
constexpr int kCloseCommands[] = {33096, 33095, 33097};  // modes 0, 1, 2
enum : int {
    kSelectAll = 32981, kSelectNone = 33082, kSelectOpen = 32995, kSelectDuplicates = 33002,
    kSelectOnLayer = 33141, kSelectByFilter = 33362, kCentreAnyTime = 32938, kCentreX = 33101, kCentreY = 33102,
    kZoomToSelection = 32958, kSmoothPolyline = 32826, kShowGuides = 33159, kDeleteGuides = 33160,
    kMaterialBlock = 33202, kCompositePreview = 33219,
};
// The position is the kind handed to CombineSelection, so reordering the ids changes what each
// command does.
constexpr int kCombineCommands[] = {32861, 32862, 32863, 32864};  // weld, subtract, intersect, exclusive-or
// Align commands and the kinds they pass.
constexpr std::pair<int, int> kAlignCommands[] = {{32949, 3}, {32950, 4}, {32945, 5}, {32946, 6},
                                                  {32947, 7}, {32953, 12}, {32954, 13}};
// Read by apUnregisterDocumentCommands. An id registered below that is in neither this table nor
// one of the others walked there would stay in the routes after unregistering, with a handler that
// may still refer to the host.
constexpr int kOwnCommands[] = {kUndo,  kRedo,  kCopy,  kCut,   kPaste, kDelete, kGroup, kCentre, kToCurves,
                                kUngroup, kPlates, 33091, 33092, 33093, 33096, 33095, 33097,
                                kSelectAll, kSelectNone, kSelectOpen, kSelectDuplicates, kSelectOnLayer,
                                kSelectByFilter, kCentreAnyTime, kCentreX, kCentreY, kZoomToSelection,
                                kSmoothPolyline, kShowGuides, kDeleteGuides, kMaterialBlock, kCompositePreview};
// Margin of the zoom to the selection, a fraction of the box.
constexpr double kZoomMargin = 0.05;

// Both hooks are empty until set. Without the first, 33130 is disabled; without the second,
// apSelectByFilter returns at once.
std::function<void(CorvaneCadDoc&)> gPlateHook;
std::function<std::unique_ptr<veEntityGroup>(CorvaneCadDoc&)> gGeometrySelector;

bool IsBusy() { return GetAppWorkingCount() > 0; }
void ShowSelectionInfo() { GetDocumentShell().UpdateSelectionInfo(); }

// True when at least one selected object passes the test. The walk itself is not cut short, but
// after the first match the test is no longer called. Nothing selected gives false.
bool SelectionHolds(CorvaneCadDoc& d, bool (*what)(const vcCadObject*)) {
    bool found = false;
    d.GetSelection()->ForEach([&](vcCadObject* o) { found = found || what(o); });
    return found;
}

// The envelope distorter counts as well, so a selection of that kind also enables 33370.
bool IsGroupOrPreview(const vcCadObject* o) {
    return o->IsKindOf(vcCadObjectGroup::classInfo) || o->IsKindOf(vcCadModelPreview::classInfo) ||
           o->IsKindOf(vcComponentEnvelopeDistorter::classInfo);
}

bool IsText(const vcCadObject* o) { return o->IsKindOf(txtBlock::classInfo); }

// 33370: the select tool, and a group or component preview selected.
bool CanUngroup(CorvaneCadDoc& d) {
    // One matching object is enough, so a mixed selection of groups and plain vectors qualifies.
    // Both the enable rule and the command itself ask this.
    return d.IsSelectToolActive(nullptr) && !d.GetSelection()->IsEmpty() && SelectionHolds(d, IsGroupOrPreview);
}

// 33091-33093: the select tool, and one or two open contours.
bool CanJoin(CorvaneCadDoc& d) {
    return d.IsSelectToolActive(nullptr) &&
           (SelectionIsTwoOpenContours(d.GetSelection()) || SelectionIsSingleOpenContour(d.GetSelection()));
}

// 33095-33097: the select or the handle-edit tool, and one open contour.
bool CanClose(CorvaneCadDoc& d) {
    return (d.IsSelectToolActive(nullptr) || d.IsHandleEditToolActive()) &&
           SelectionIsSingleOpenContour(d.GetSelection());
}

// Turns a document function and an optional snapshot rule into a handler. The host is held by
// reference and must outlive the registration. Commands whose state does not fit a snapshot rule
// pass null here and set enabled or checked on the result afterwards.
apCommandHandler Handler(std::function<void(CorvaneCadDoc&)> run, std::function<bool(const apDocumentState&)> rule,
                         apCadDocumentHost& host) {
    apCommandHandler h;
    h.run = [run = std::move(run), &host](int) {
        // Opened before the document is looked up and closed only after the function has returned,
        // so the whole command runs inside the scope.
        apCadDocumentHost::CommandScope running(host);
        if (CorvaneCadDoc* doc = host.GetDocument()) run(*doc);
    };
    // The snapshot is taken anew for each query, also when no document is open; the rule then sees
    // nothing selected.
    if (rule) h.enabled = [rule = std::move(rule), &host](int) { return rule(apDocumentStateNow(host.GetDocument())); };
    return h;
}

// 32958: the selection's box, or the whole design when nothing is selected;
// a selection without a usable box leaves the view as it is.
void ZoomToSelection(CorvaneCadDoc& d) {
    vcCadView* view = d.GetCadView();
    if (!view) return;
    vcSelectionList& selection = *d.GetSelection();
    if (selection.IsEmpty()) {
        view->ZoomToAll(kZoomMargin);
        return;
    }
    // An invalid box is the case of a selection that has no usable extent; zooming is skipped for
    // it.
    const geBox2 box = selection.GetBoundingBox();
    if (!box.IsInvalid()) view->ZoomToBox(box, kZoomMargin);
}

// Guides are removed from the end and the count is read again on each turn: with three guides,
// positions 2, 1 and 0 go in that order, so no removal shifts one still to come. The loop ends
// only because RemoveGuide lowers the count. One redraw follows, whether or not there was a guide.
void DeleteAllGuides(CorvaneCadDoc& d) {
    vcGuideLineManager* guides = d.GetGuideLineManager();
    if (!guides) return;
    while (guides->GetCount() > 0) guides->RemoveGuide(guides->GetGuide(guides->GetCount() - 1));
    d.Refresh2DView(true);
}

}  // namespace

void apSelectByFilter(CorvaneCadDoc& d) {
    if (!gGeometrySelector) return;
    // The group belongs to this function and is destroyed on return; it only serves to mark its
    // entities as selected. A null group leaves the selection and the view untouched.
    const std::unique_ptr<veEntityGroup> group = gGeometrySelector(d);
    if (!group) return;
    group->SetSelected(&d, true);
    d.Refresh2DView(true);
}

namespace {

// 33202's enabled and checked states.
std::pair<bool, bool> MaterialBlockState(const apCadDocumentHost& host) {
    // Both stay false without a document, so 33202 is then disabled and unchecked.
    bool enabled = false, checked = false;
    if (CorvaneCadDoc* d = host.GetDocument())
        d->OnUpdateToggleMaterialBlock(apGet3dViewHost().Has3dView(), enabled, checked);
    return {enabled, checked};
}

// The Edit menu's selections, combine, centre and align, zoom, the guide lines
// and the two display switches.
void RegisterSelectionCommands(apCommandRoutes& routes, apCadDocumentHost& host) {
    const apCommandLevel level = apCommandLevel::Document;
    // Repeats the busy test at run time, so it holds even when a command is run without its enable
    // rule being asked. 33141 has no rule, which makes this its only busy test. The wrapper does
    // not look at the job setup form; apRuleIdle does.
    auto busyChecked = [](void (*run)(CorvaneCadDoc&)) {
        return [run](CorvaneCadDoc& d) {
            if (!IsBusy()) run(d);
        };
    };
    routes.Register(level, kSelectAll, Handler(busyChecked([](CorvaneCadDoc& d) {
                                                   d.SelectAllOnSheet(true, true, true);
                                                   ShowSelectionInfo();
                                               }),
                                               apRuleIdle, host));
    routes.Register(level, kSelectNone, Handler(
                                            [](CorvaneCadDoc& d) {
                                                d.ClearSelection();
                                                ShowSelectionInfo();
                                                d.Refresh2DView(true);
                                                ShowSelectionInfo();
                                            },
                                            apRuleIdle, host));
    routes.Register(level, kSelectOpen,
                    Handler(busyChecked([](CorvaneCadDoc& d) { d.SelectOpenVectors(); }), apRuleIdle, host));
    routes.Register(level, kSelectDuplicates,
                    Handler(busyChecked([](CorvaneCadDoc& d) { d.SelectDuplicateVectors(); }), apRuleIdle, host));
    // Shift is read when the command runs, not when it is registered, and is passed on as true
    // while held.
    routes.Register(level, kSelectOnLayer, Handler(busyChecked([](CorvaneCadDoc& d) {
                                                       d.SelectAllOnActiveLayer((GetHeldKeys() & dcKeyShift) != 0);
                                                   }),
                                                   nullptr, host));
    routes.Register(level, kSelectByFilter, Handler(apSelectByFilter, nullptr, host));
    // The kind is captured by value because the handler runs long after the loop has ended. 32861
    // passes 0 and 32864 passes 3.
    for (int kind = 0; kind < 4; ++kind)
        routes.Register(level, kCombineCommands[kind],
                        Handler([kind](CorvaneCadDoc& d) { d.CombineSelection(kind); }, nullptr, host));
    // Makes the same call as 32948, but without a rule: 32948 needs an idle program and a
    // selection, this one does not ask for either.
    routes.Register(level, kCentreAnyTime,
                    Handler([](CorvaneCadDoc& d) { d.CentreSelectionOnMaterial(true, true); }, nullptr, host));
    // The two flags choose the axes: the first is X, the second Y. Both true, as for 32938,
    // centres on both.
    const auto centreX = [](CorvaneCadDoc& d) { d.CentreSelectionOnMaterial(true, false); };
    const auto centreY = [](CorvaneCadDoc& d) { d.CentreSelectionOnMaterial(false, true); };
    // Centring and aligning move the selection: without one they stay disabled
    // rather than do nothing.
    routes.Register(level, kCentreX, Handler(busyChecked(centreX), apRuleIdleSelection, host));
    routes.Register(level, kCentreY, Handler(busyChecked(centreY), apRuleIdleSelection, host));
    // The init capture copies the kind out of the structured binding, which C++17 does not allow
    // to be captured by name. 32953, for example, passes 12 to AlignSelection.
    for (const auto& [id, kind] : kAlignCommands)
        routes.Register(level, id, Handler([kind = kind](CorvaneCadDoc& d) { d.AlignSelection(kind); },
                                           apRuleIdleSelection, host));
    routes.Register(level, kZoomToSelection, Handler(ZoomToSelection, nullptr, host));
    routes.Register(level, kSmoothPolyline,
                    Handler([](CorvaneCadDoc& d) { d.SetActiveTool("vcDrawSmoothPolylineTool"); }, nullptr, host));

    apCommandHandler guides = Handler(
        [](CorvaneCadDoc& d) {
            if (vcGuideLineManager* g = d.GetGuideLineManager()) g->SetVisible(!g->IsVisible());
            d.Refresh2DView(true);
        },
        nullptr, host);
    // The document is looked up for each query, since another one may be open by then. No document
    // or no guide manager shows the command unchecked.
    guides.checked = [&host](int) {
        vcGuideLineManager* g = host.GetDocument() ? host.GetDocument()->GetGuideLineManager() : nullptr;
        return g && g->IsVisible();
    };
    routes.Register(level, kShowGuides, std::move(guides));
    apCommandHandler deleteGuides = Handler(DeleteAllGuides, nullptr, host);
    // The snapshot given to a rule holds no guide count, so this asks the guide manager directly.
    // The command is disabled again as soon as the last guide is gone.
    deleteGuides.enabled = [&host](int) {
        vcGuideLineManager* g = host.GetDocument() ? host.GetDocument()->GetGuideLineManager() : nullptr;
        return g && g->GetCount() > 0;
    };
    routes.Register(level, kDeleteGuides, std::move(deleteGuides));

    apCommandHandler block = Handler([](CorvaneCadDoc& d) { d.OnToggleMaterialBlock(); }, nullptr, host);
    // Enabled and checked come from one call on the document, so each query computes the pair and
    // keeps its half.
    block.enabled = [&host](int) { return MaterialBlockState(host).first; };
    block.checked = [&host](int) { return MaterialBlockState(host).second; };
    routes.Register(level, kMaterialBlock, std::move(block));

    apCommandHandler preview = Handler(
        [](CorvaneCadDoc& d) {
            // This switch is a setting of the program and not of one document, which is why the
            // check mark below is read without asking the host.
            SetShowCompositePreviewIn2dView(!GetShowCompositePreviewIn2dView());
            d.Refresh2DView(true);
        },
        nullptr, host);
    preview.checked = [](int) { return GetShowCompositePreviewIn2dView(); };
    routes.Register(level, kCompositePreview, std::move(preview));
}

// The component commands of the 3D model (the "Model" popup): component from
// the simulated material, boundary vectors, split, merge.
constexpr int kModelFromSimulation = 33247, kModelBoundary = 33355, kModelSplit = 33341, kModelMerge = 33332;
constexpr int kModelPicture = 33246, kModelVolume = 33385;
// Used for unregistering only. A model command added to RegisterModelCommands needs its id here
// too.
constexpr int kModelCommands[] = {kModelFromSimulation, kModelBoundary, kModelSplit, kModelMerge, kModelPicture,
                                  kModelVolume};

void RegisterModelCommands(apCommandRoutes& routes, apCadDocumentHost& host) {
    const apCommandLevel level = apCommandLevel::Document;
    apCommandHandler fromSimulation =
        Handler([](CorvaneCadDoc& d) { d.CreateComponentFromSimulation(); }, nullptr, host);
    // Needs a document with a simulation, since the component is made from the simulated material.
    // The null test comes before the document is used.
    fromSimulation.enabled = [&host](int) {
        const CorvaneCadDoc* d = host.GetDocument();
        return !IsBusy() && d && d->HasSimulation();
    };
    routes.Register(level, kModelFromSimulation, std::move(fromSimulation));
    routes.Register(level, kModelBoundary,
                    Handler([](CorvaneCadDoc& d) { d.CreateSelectedComponentsBoundary(); }, nullptr, host));
    routes.Register(level, kModelSplit,
                    Handler([](CorvaneCadDoc& d) { d.SplitSelectedComponentWithVector(); }, nullptr, host));
    // Merging needs two components to combine: with fewer it would only record an
    // empty undo step, so it stays disabled.
    apCommandHandler merge = Handler([](CorvaneCadDoc& d) { d.MergeSelectedComponents(); }, nullptr, host);
    merge.enabled = [&host](int) {
        const CorvaneCadDoc* d = host.GetDocument();
        // The manager is tested here because the selected ids are fetched through it next; a
        // document without one has nothing to merge.
        if (IsBusy() || !d || !d->GetModelManager()) return false;
        cmModelTree::IdList ids;
        d->GetModelManager()->GetSelectedNodeIds(ids, false);
        return ids.size() >= 2;
    };
    routes.Register(level, kModelMerge, std::move(merge));
    // The composite relief's picture and volume: only with a composite relief.
    auto hasComposite = [&host](int) {
        // Each test guards the next: the document before its model manager, the manager before its
        // composite model.
        const CorvaneCadDoc* d = host.GetDocument();
        return !IsBusy() && d && d->GetModelManager() && d->GetModelManager()->GetCompositeModel();
    };
    apCommandHandler picture = Handler([](CorvaneCadDoc& d) { d.ExportCompositeImage(); }, nullptr, host);
    // Copied, not moved, because the volume command below uses the same test.
    picture.enabled = hasComposite;
    routes.Register(level, kModelPicture, std::move(picture));
    apCommandHandler volume = Handler([](CorvaneCadDoc& d) { d.ShowCompositeVolume(); }, nullptr, host);
    volume.enabled = hasComposite;
    routes.Register(level, kModelVolume, std::move(volume));
}

}  // namespace

// An empty function takes the selector out again, and apSelectByFilter then does nothing. The
// handler of 33362 reads the hook when it runs, so nothing has to be registered again.
void apSetGeometrySelectorHook(std::function<std::unique_ptr<veEntityGroup>(CorvaneCadDoc& document)> hook) {
    gGeometrySelector = std::move(hook);
}

// Setting an empty function disables 33130 at the next query of its enabled state.
void apSetPlateProductionHook(std::function<void(CorvaneCadDoc& document)> hook) { gPlateHook = std::move(hook); }

// Looks at the program's state alone and not at whether a document is open; without one the
// handler simply finds nothing to run on.
bool apRuleIdle(const apDocumentState& s) { return !s.working && !s.jobSetupOpen; }
bool apRuleIdleSelection(const apDocumentState& s) { return apRuleIdle(s) && s.selected > 0; }
// Unlike apRuleIdleSelection this ignores the job setup form, so copy, cut and delete stay enabled
// while the form is open.
bool apRuleNotBusySelection(const apDocumentState& s) { return !s.working && s.selected > 0; }
// Tests the active tool and the count only. With n = 2, as for grouping, one selected object fails
// and two pass.
bool apRuleSelectToolSelection(const apDocumentState& s, int n) { return s.selectTool && s.selected >= n; }

bool apUndoRedo(CorvaneCadDoc& document, bool redo) { return document.UndoRedoStep(redo); }

// Gives the menu text and the enabled state together, so the two cannot disagree. Undo uses texts
// 0 and 2 of the document, redo 1 and 3: the first of each pair is the plain text, the second a
// format that takes the step's description.
apUndoItem apUndoMenuItem(CorvaneCadDoc& document, bool redo) {
    umUndoRedoManager& undo = *document.GetUndoManager();
    apUndoItem item;
    item.text = document.GetUndoText(redo ? 1 : 0);
    // While the program is busy, or with no step on the stack asked about, the item leaves with
    // its plain text and enabled not set.
    if (GetAppWorkingCount() > 0 || (redo ? undo.GetRedoCount() : undo.GetUndoCount()) == 0) return item;
    item.enabled = true;
    const std::string* description = redo ? undo.GetRedoDescription() : undo.GetUndoDescription();
    const std::string& format = document.GetUndoText(redo ? 3 : 2);
    // A step without a description is still enabled; it only keeps the plain text.
    if (description && !description->empty()) {
        // A format from the string table that does not take one text keeps the plain text.
        const rsFormatArg arg = rs_detail::MakeArg(*description);
        // Filled separately, so that a failed format cannot spoil the text already in the item.
        std::string filled;
        if (rsFormatChecked(format, &arg, 1, filled)) item.text = filled;
    }
    return item;
}

// The busy and job setup flags are filled in with or without a document, the selection count and
// the tool only with one. A null document is therefore allowed, and rules that need a selection
// fail on it.
apDocumentState apDocumentStateNow(const CorvaneCadDoc* document) {
    apDocumentState s;
    s.working = GetAppWorkingCount() > 0;
    s.jobSetupOpen = apIsJobSetupOpen();
    if (document) {
        // The const_cast only serves to reach GetSelection on a const document; nothing but the
        // count is read through it.
        s.selected = const_cast<CorvaneCadDoc*>(document)->GetSelection()->GetCount();
        s.selectTool = document->IsSelectToolActive(nullptr);
    }
    return s;
}

void apRegisterDocumentCommands(apCommandRoutes& routes, apCadDocumentHost& host) {
    const apCommandLevel level = apCommandLevel::Document;
    // Each pass captures its direction by value: false registers 57643, true 57644.
    for (const bool redo : {false, true}) {
        apCommandHandler h = Handler([redo](CorvaneCadDoc& d) { apUndoRedo(d, redo); }, nullptr, host);
        h.enabled = [redo, &host](int) {
            return host.GetDocument() && apUndoMenuItem(*host.GetDocument(), redo).enabled;
        };
        routes.Register(level, redo ? kRedo : kUndo, std::move(h));
        // The text is asked for on each query, since it changes with the step on top of the stack.
        // Without a document it is empty.
        routes.SetText(level, redo ? kRedo : kUndo, [redo, &host](int) {
            return host.GetDocument() ? apUndoMenuItem(*host.GetDocument(), redo).text : std::string();
        });
    }
    routes.Register(level, kCopy, Handler([](CorvaneCadDoc& d) { d.CopySelectionToClipboard(); },
                                          apRuleNotBusySelection, host));
    // The selection goes only once the copy succeeded.
    routes.Register(level, kCut, Handler([](CorvaneCadDoc& d) { d.CutSelectionToClipboard(); },
                                         apRuleNotBusySelection, host));
    routes.Register(level, kDelete, Handler([](CorvaneCadDoc& d) { d.DeleteSelection(); }, apRuleNotBusySelection,
                                            host));
    apCommandHandler paste = Handler(
        [&host](CorvaneCadDoc& d) {
            // A pasted script may have closed or replaced the document.
            if (d.DoEditPaste((GetHeldKeys() & dcKeyShift) != 0, true) && host.GetDocument() == &d) {
                // Reached only when the paste succeeded and d is still the host's document. The
                // test compares addresses, so it does not touch a document that the paste may have
                // destroyed.
                d.Refresh2DView(true);
                GetDocumentShell().UpdateSelectionInfo();
            }
        },
        nullptr, host);
    // As the drawing commands, it waits for a new document's job setup: a
    // pasted script would run on a job that is not set up yet.
    paste.enabled = [](int) {
        // Either source is enough: vector data on the clipboard, which may be null and is tested
        // first, or a script. DoEditPaste is not asked here.
        const dcClipboard* clipboard = GetClipboard();
        return !IsBusy() && !apIsJobSetupOpen() && ((clipboard && clipboard->HasData(kVectorDataFormat)) ||
                             apGetCommandServices().IsScriptOnClipboard());
    };
    routes.Register(level, kPaste, std::move(paste));
    routes.Register(level, kGroup, Handler(
                                       [](CorvaneCadDoc& d) {
                                           // The same rule as for enabling, tested again on a
                                           // fresh snapshot, so a run with one object selected or
                                           // another tool active groups nothing.
                                           if (apRuleSelectToolSelection(apDocumentStateNow(&d), 2))
                                               d.GroupSelection(d.GetCadView());
                                       },
                                       [](const apDocumentState& s) { return apRuleSelectToolSelection(s, 2); }, host));
    routes.Register(level, kCentre, Handler([](CorvaneCadDoc& d) { d.CentreSelectionOnMaterial(true, true); },
                                            apRuleIdleSelection, host));
    routes.Register(level, kToCurves, Handler(
                                          [](CorvaneCadDoc& d) {
                                              // An empty selection ends here too, since
                                              // SelectionHolds finds no text in it. The command
                                              // has no rule, so this message is the answer to a
                                              // selection without text.
                                              if (!SelectionHolds(d, IsText))
                                                  ShowMessageBoxId(kNoTextText);
                                              else
                                                  d.ConvertSelectedTextToCurves(d.GetCadView());
                                          },
                                          nullptr, host));
    // Enabled once the plate production dialog is installed: without it the
    // command could only ever say that nothing is selected.
    apCommandHandler plates = Handler(
        [](CorvaneCadDoc& d) {
            // The selection is tested before the hook, so the hook can count on at least one
            // selected object.
            if (d.GetSelection()->IsEmpty())
                ShowMessageBoxId(kNothingSelectedText);
            else if (gPlateHook)
                gPlateHook(d);
        },
        nullptr, host);
    plates.enabled = [](int) { return gPlateHook != nullptr; };
    routes.Register(level, kPlates, std::move(plates));
    // Adapts a rule that needs the document itself and not just the snapshot. Without a document
    // the answer is false and the rule is not called, so CanUngroup, CanJoin and CanClose need no
    // null test.
    auto onDocument = [&host](bool (*rule)(CorvaneCadDoc&)) {
        return [&host, rule](int) { return host.GetDocument() && rule(*host.GetDocument()); };
    };
    apCommandHandler ungroup = Handler(
        [](CorvaneCadDoc& d) {
            if (!CanUngroup(d)) return;
            // Read once, so both flags below come from the same state of the keyboard. With no key
            // held the call gets false and true; Shift turns the first to true, Ctrl the second to
            // false.
            const unsigned held = GetHeldKeys();
            d.UngroupSelection(d.GetCadView(), (held & dcKeyShift) != 0, (held & dcKeyCtrl) == 0);
        },
        nullptr, host);
    ungroup.enabled = onDocument(CanUngroup);
    routes.Register(level, kUngroup, std::move(ungroup));
    // One pass registers a join and a close command for the same mode: mode 0 gives 33091 and
    // 33096, mode 2 gives 33093 and 33097.
    for (int mode = 0; mode < 3; ++mode) {
        apCommandHandler join = Handler(
            [mode](CorvaneCadDoc& d) {
                // The command tests only the tool; the number of open contours is checked by
                // CanJoin when the enabled state is asked for.
                if (d.IsSelectToolActive(nullptr)) d.JoinSelectedVectors(mode);
            },
            nullptr, host);
        join.enabled = onDocument(CanJoin);
        routes.Register(level, kJoinCommands[mode], std::move(join));
        apCommandHandler close = Handler(
            [mode](CorvaneCadDoc& d) {
                if (!CanClose(d)) return;
                // The handle-edit tool gives way to the select tool for the
                // close and comes back after it.
                const bool handleEdit = d.IsHandleEditToolActive();
                if (handleEdit) d.ActivateSelectTool(0, false);
                d.CloseSelectedVector(mode);
                // Uses the flag taken before the switch: asked again here, the document would
                // report the select tool and the handle-edit tool would not come back.
                if (handleEdit) d.ActivateHandleEditTool();
            },
            nullptr, host);
        close.enabled = onDocument(CanClose);
        routes.Register(level, kCloseCommands[mode], std::move(close));
    }
    // Running these does nothing, yet they have a handler at the document level and follow the
    // idle rule.
    for (int id : kIdleEmptyCommands) routes.Register(level, id, Handler([](CorvaneCadDoc&) {}, apRuleIdle, host));
    for (int id : kEmptyCommands) routes.Register(level, id, Handler([](CorvaneCadDoc&) {}, nullptr, host));
    for (int id : kIdleUpdateOnlyCommands) {
        apCommandHandler h = Handler([](CorvaneCadDoc&) {}, apRuleIdle, host);
        // Handler wraps whatever function it is given, so run is cleared afterwards to leave a
        // handler that carries the enable rule alone.
        h.run = nullptr;
        routes.Register(level, id, std::move(h));
    }
    RegisterSelectionCommands(routes, host);
    RegisterModelCommands(routes, host);
}

void apUnregisterDocumentCommands(apCommandRoutes& routes) {
    const apCommandLevel level = apCommandLevel::Document;
    // Must run before the host goes away, because the handlers hold a reference to it. The hooks
    // are not reset here and keep their functions for a later registration.
    for (int id : kOwnCommands) routes.Unregister(level, id);
    for (int id : kIdleEmptyCommands) routes.Unregister(level, id);
    for (int id : kEmptyCommands) routes.Unregister(level, id);
    for (int id : kIdleUpdateOnlyCommands) routes.Unregister(level, id);
    for (int id : kCombineCommands) routes.Unregister(level, id);
    // Only the id of each pair matters here; the kind was captured by the handler that goes with
    // it.
    for (const auto& [id, kind] : kAlignCommands) routes.Unregister(level, id);
    for (int id : kModelCommands) routes.Unregister(level, id);
}
