#pragma once
// What tools and form models ask of the windows around the design view: the
// drawing toolbox's current form, closing it, a popup menu given as data, a
// modal dialog by kind and the cursor by resource id. The Qt view installs its
// shell at start-up; headless, the recording shell answers from a queue and
// writes down what was asked.
//
//     vcMenuModel menu;  menu.items = {{1001, "Delete"}, {}, {1002, "Properties..."}};
//     const int id = vcGetViewShell().TrackPopupMenu(menu, {x, y});    // 0: dismissed
//     if (vcGetViewShell().DoModal(vcDialogKind::LayerProperties, &model) == vcDialogOk) ...
//
// Dialogs: the library that owns a dialog registers a runner for its kind
// (vcRegisterDialogRunner); DoModal hands the caller's model to it unchanged, so
// the model's type is the agreement between the caller and that runner, named
// at each kind below. A kind without a runner answers vcDialogCancel.
// User-interface thread only.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "vcCadView.h"

class vcDrawingFormModel;  // the drawing forms define it

struct vcMenuItem {
    vcMenuItem() = default;  // a separator
    vcMenuItem(int itemId, std::string itemText) : id(itemId), text(std::move(itemText)) {}

    int id = 0;  // 0 with empty text: a separator
    std::string text;    // the command's name
    std::string prompt;  // what the status bar says while the item is hovered; may be empty
    bool enabled = true;
    bool checked = false;
    std::vector<vcMenuItem> submenu;
};

struct vcMenuModel {
    std::vector<vcMenuItem> items;
};

enum class vcDialogKind : int {
    LayerProperties = 1,   // model: the layer dialog's model (forms/drawing)
    VectorProperties = 2,  // model: the object properties model (forms/drawing)
    SnapSettings = 3,      // model: the snapping dialog's model (forms/drawing)
    GuideProperties = 4,   // model: the open document's vcGuideLine
    NewLayer = 5,          // model: vcNewLayerRequest
    NodeProperties = 6,    // model: vcNodePropertiesRequest
    BitmapProperties = 7,  // model: the vcCadBitmap
};

// The new-layer dialog's answer: whether it asked to keep the new layer active.
struct vcNewLayerRequest {
    bool makeActive = false;
};

// A node's position, shown and (on OK) edited in place, world units.
struct vcNodePropertiesRequest {
    double x = 0.0, y = 0.0;
};

inline constexpr int vcDialogOk = 1;      // IDOK
inline constexpr int vcDialogCancel = 2;  // IDCANCEL

using vcDialogRunner = std::function<int(void* model)>;
// Registers (or with an empty runner removes) the runner of a kind.
void vcRegisterDialogRunner(vcDialogKind kind, vcDialogRunner runner);
// The registered runner's answer, or vcDialogCancel.
int vcRunDialog(vcDialogKind kind, void* model);

// The drawing toolbox as the forms' library reaches it, for shells that do not
// answer themselves; unset entries: no form, nothing to close.
struct vcDrawingFormHooks {
    std::function<vcDrawingFormModel*()> current;
    std::function<void()> close;
};
void vcSetDrawingFormHooks(vcDrawingFormHooks hooks);

class vcViewShell {
public:
    virtual ~vcViewShell() = default;
    // The form the drawing toolbox shows, or null (by default: the hooks').
    virtual vcDrawingFormModel* GetCurrentDrawingForm();
    virtual void CloseDrawingForm();
    // The chosen item's id; 0 when the menu was dismissed. The menu's top left
    // corner goes to `clientPoint`, in the design view's client pixels (the
    // shell maps it to the screen).
    virtual int TrackPopupMenu(const vcMenuModel& menu, const vcPixel& clientPoint) = 0;
    virtual int DoModal(vcDialogKind kind, void* model) { return vcRunDialog(kind, model); }
    // A cursor resource id (0: the arrow).
    virtual void SetCursor(int resourceId) = 0;
};

class vcRecordingViewShell : public vcViewShell {
public:
    std::vector<std::string> calls;
    std::vector<int> menuAnswers;  // taken from the front; empty: 0
    vcDrawingFormModel* currentForm = nullptr;
    int cursor = 0;

    vcDrawingFormModel* GetCurrentDrawingForm() override { return currentForm; }
    void CloseDrawingForm() override {
        calls.push_back("CloseDrawingForm");
        currentForm = nullptr;
    }
    int TrackPopupMenu(const vcMenuModel& menu, const vcPixel& at) override;
    int DoModal(vcDialogKind kind, void* model) override {
        calls.push_back("DoModal " + std::to_string(static_cast<int>(kind)));
        return vcViewShell::DoModal(kind, model);
    }
    void SetCursor(int resourceId) override { cursor = resourceId; }
};

// The installed shell; a process-wide recording shell until one is installed.
vcViewShell& vcGetViewShell();
// Not owned; null goes back to the recording shell.
void vcSetViewShell(vcViewShell* shell);
