/*
 * Moves window placements between the live windows and a vwmStateList. Floating windows are
 * reached through callbacks held in one registry shared by the whole program, view frames through
 * the apLayoutViews object the caller passes, and the notes rectangle through the document. Saving
 * writes one named entry per window, and restoring looks the same names up again, so a window must
 * be registered before either call to take part. The options choose separately whether floating
 * windows and view frames are handled.
 */
#include "apWindowLayout.h"

#include "CorvaneCadDoc.h"
#include "apAppDefaults.h"

#include <map>

namespace {

// Built on first use, so a window can register even while other static objects are still being set
// up.
std::map<std::string, apLayoutWindow>& Windows() {
    static std::map<std::string, apLayoutWindow> windows;
    return windows;
}

// The floating windows the layout keeps, in the order it stores them.
constexpr const char* kFloatingWindows[] = {kLayerWindowLayoutName, kToolpathWindowLayoutName};

bool IsEmpty(const q3dRect& r) { return r.right <= r.left || r.bottom <= r.top; }

q3dRect ToRect(const dcScreenRect& r) { return {r.left, r.top, r.right, r.bottom}; }
dcScreenRect ToScreenRect(const q3dRect& r) { return {r.left, r.top, r.right, r.bottom}; }

void SaveFloatingWindows(vwmStateList& list, CorvaneCadDoc& document) {
    for (const char* name : kFloatingWindows) {
        vwmState state;
        const auto it = Windows().find(name);
        // A window that is not registered, or whose callback fails, still gets an entry. The reset
        // drops anything the callback wrote before it returned false.
        if (it == Windows().end() || !it->second.save(state)) state = vwmState{};
        state.name = name;
        state.floating = true;
        list.StoreState(state);
    }
    // An empty notes rectangle stores nothing, so a notes entry already in the list is left as it
    // was.
    if (!document.GetNotesRect().IsEmpty())
        list.StoreState({kNotesLayoutName, false, true, false, ToRect(document.GetNotesRect())});
}

void SaveViews(vwmStateList& list, apLayoutViews& views) {
    const std::pair<const char*, bool (apLayoutViews::*)(vwmState&)> frames[] = {
        {kMainWindowLayoutName, &apLayoutViews::MainWindow},
        {kDesignViewLayoutName, &apLayoutViews::DesignFrame},
        {k3dViewLayoutName, &apLayoutViews::View3dFrame},
    };
    for (const auto& [name, ask] : frames) {
        vwmState state;
        if (!(views.*ask)(state)) continue;
        // Name and flag are set after the call, so the frame's own code cannot change which entry
        // is written.
        state.name = name;
        state.floating = false;
        list.StoreState(state);
    }
}

void RestoreFloatingWindows(const vwmStateList& list, CorvaneCadDoc& document) {
    for (const char* name : kFloatingWindows) {
        const vwmState* state = list.FindState(name);
        const auto it = Windows().find(name);
        if (state && !IsEmpty(state->rect) && it != Windows().end()) it->second.restore(*state);
    }
    if (const vwmState* notes = list.FindState(kNotesLayoutName); notes && !IsEmpty(notes->rect))
        document.SetNotesRect(ToScreenRect(notes->rect));
}

void RestoreViews(const vwmStateList& list, apLayoutViews& views) {
    const vwmState* main = list.FindState(kMainWindowLayoutName);
    const vwmState* design = list.FindState(kDesignViewLayoutName);
    const vwmState* view3d = list.FindState(k3dViewLayoutName);
    vwmState now;
    // All three entries are needed, and one maximised frame keeps both from being placed. The main
    // entry serves only for the size check below; the main window itself is not moved.
    if (!main || !design || !view3d || design->maximised || view3d->maximised || !views.MainWindow(now)) return;
    // Placements made for a main window of another size would put the frames
    // where the user never had them.
    const auto width = [](const q3dRect& r) { return static_cast<std::int64_t>(r.right) - r.left; };
    // Subtracted in 64 bits, like the width: corners at -2000000000 and 2000000000 lie further
    // apart than 32 bits can hold.
    const auto height = [](const q3dRect& r) { return static_cast<std::int64_t>(r.bottom) - r.top; };
    if (width(main->rect) != width(now.rect) || height(main->rect) != height(now.rect)) return;
    // The cascade comes first because it moves the frames; run later, it would undo the stored
    // placements.
    views.CascadeFrames();
    views.PlaceDesignFrame(*design);
    views.Place3dFrame(*view3d);
}

}  // namespace

void apRegisterLayoutWindow(const std::string& name, apLayoutWindow window) {
    // Both callbacks must be set, since saving and restoring call them without a test of their
    // own.
    if (!window.save || !window.restore) {
        apUnregisterLayoutWindow(name);
        return;
    }
    Windows()[name] = std::move(window);
}

void apUnregisterLayoutWindow(const std::string& name) { Windows().erase(name); }

apLayoutOptions apLayoutOptionsNow() {
    apLayoutOptions options;
    options.dialogs = GetWindowPreserveDialogLayout();
    options.views = GetWindowPreserveViewLayout();
    return options;
}

void apSaveWindowLayout(vwmStateList& list, CorvaneCadDoc& document, apLayoutViews& views, apLayoutOptions options) {
    if (options.dialogs) SaveFloatingWindows(list, document);
    if (options.views) SaveViews(list, views);
}

void apRestoreWindowLayout(const vwmStateList& list, CorvaneCadDoc& document, apLayoutViews& views,
                           apLayoutOptions options) {
    if (options.dialogs) RestoreFloatingWindows(list, document);
    if (options.views) RestoreViews(list, views);
}
