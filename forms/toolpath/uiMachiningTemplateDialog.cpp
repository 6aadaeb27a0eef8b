/*
 * Gives the toolpath strategy forms their common behaviour: it follows the document's selection,
 * carries the vector selection controls and runs the calculation. A derived form supplies its
 * model through Model(), and the handlers here pass that model's filter, tool and depth to shared
 * functions and show the string id that comes back. Watching starts in the constructor, before a
 * form has built its controls, so a status update has to cope with a missing label.
 * uiShowToolpathForm gives the form to the toolbox first and sets it up afterwards.
 */
#include "uiMachiningTemplateDialog.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "CCalcEdit.h"
#include "CorvaneCadDoc.h"
#include "MainFrame.h"
#include "apAppDefaults.h"
#include "mcPocketParameterData.h"
#include "mcRecordLimits.h"
#include "mcTool.h"
#include "mcToolDatabaseDialog.h"
#include "rsStringTable.h"
#include "uiAppCommands.h"
#include "uiCommand.h"
#include "uiDrawingPanelDialog.h"
#include "uiGeometrySelectorModel.h"
#include "uiJobFormControls.h"
#include "uiToolpathFormModel.h"
#include "utAppShell.h"
#include "utCommonControls.h"
#include "vcGeometryFilter.h"

// Without an open document the form is still built but watches nothing, and a document opened
// later is not picked up here.
uiMachiningTemplateDialog::uiMachiningTemplateDialog(bool inTaskPanel, QWidget* parent)
    : utTaskPanelDlg(parent, 0), inTaskPanel_(inTaskPanel) {
    if (CorvaneCadDoc* doc = CorvaneCadDoc::GetOpen()) Attach(doc->GetSelection());
}

// Ends the watch, so that the selection does not call a form that is gone.
uiMachiningTemplateDialog::~uiMachiningTemplateDialog() { Detach(); }

namespace {
// Calculate's swap to the 3D view goes to the application; the preview form
// replaces (and so deletes) the form.
class AppCalculateHost : public uiCalculateHost {
public:
    void Show3dView() override { ::Show3dView(); }
    void ShowToolpathPreviewForm() override { ::ShowToolpathPreviewForm(); }
};
}  // namespace

bool uiMachiningTemplateDialog::CalculateModel() {
    uiCalculateInputs inputs;
    inputs.ctrlHeld = (uiKeyboardModifiers() & Qt::ControlModifier) != 0;
    inputs.createPreviews = GetCreate2dToolpathPreviews();
    inputs.swapTo3d = GetSwapTo3dWhenCalcToolpath();
    AppCalculateHost host;
    // The preview form may already have deleted this form when RunCalculate returns, so only the
    // local result is read from here on.
    return RunCalculate(Model(), inputs, host) == uiCalculateResult::SwappedTo3d;
}

std::unique_ptr<mcTool> uiMachiningTemplateDialog::ChooseTool(const mcTool* current, const std::vector<int>& kinds,
                                                              bool edit) {
    if (edit && !current) return nullptr;
    // The current tool goes in as the first pointer when editing and as the second when choosing;
    // the other one is null.
    mcToolDatabaseDialog dialog(edit ? current : nullptr, kinds, edit ? nullptr : current, "", !edit, true, this);
    if (dialog.DoModal() != 1) return nullptr;
    return dialog.GetSelectedToolCopy();
}

void uiMachiningTemplateDialog::ConnectCloseForm() {
    connect(uiJobControl<QAbstractButton>(this, 2), &QAbstractButton::clicked, this, [] { ResetToolpathToolbox(); });
}

// With a width of 236 the group spans x 4 to 232 and the button 104 to 224; the button ends at top
// + 73, inside the group's 78.
void uiMachiningTemplateDialog::BuildSelectorControls(int top, int width) {
    uiJobGroupBox(this, kVectorsGroupId, "Vector Selection", {4, top, width - 8, 78});
    // Caption and status each take a whole line: beside the button the caption was cut short.
    uiJobLabel(this, kSelectionCaptionId, "Vectors to machine:", {12, top + 18, width - 24, 16});
    status_ = uiJobLabel(this, kSelectionStatusId, QString::fromStdString(rsGetString(808)), {12, top + 35, width - 24, 16});
    auto* select = uiJobButton(this, kSelectButtonId, "Select Vectors...", {width - 132, top + 53, 120, 20});
    connect(select, &QPushButton::clicked, this, [this] { OnSelectVectors(); });
}

void uiMachiningTemplateDialog::ExchangeClearingRows(mcPocketParameterData& record, bool save) {
    const bool metric = IsAppInMM();
    auto edit = [this](int id) { return uiJobControl<QLineEdit>(this, id); };
    auto button = [this](int id) { return uiJobControl<QAbstractButton>(this, id); };
    if (save) {
        record.CutDirection = button(1195)->isChecked() ? 1 : 0;
        record.DoRasterClearance = button(1455)->isChecked();
        const double angle = GetEditDouble(edit(1457));
        if (IsRecordNumber(angle)) record.RasterAngle = angle;
        record.DoRamping = button(1460)->isChecked();
        const double ramp = GetEditDouble(edit(1005));
        if (IsRecordLength(ramp, metric)) record.RampDistance = ramp;
        return;
    }
    // A direction other than 1 shows as 1194, and saving that stores 0, so a load followed by a
    // save leaves 0 or 1 in the record.
    button(record.CutDirection == 1 ? 1195 : 1194)->setChecked(true);
    button(record.DoRasterClearance ? 1455 : 1454)->setChecked(true);
    SetEditDouble(edit(1457), record.RasterAngle, metric, 1);
    button(1460)->setChecked(record.DoRamping);
    SetEditDouble(edit(1005), record.RampDistance, metric, -1);
}

bool uiMachiningTemplateDialog::OnInitDialog() {
    utTaskPanelDlg::OnInitDialog();
    if (inTaskPanel_) {
        // Both groups must exist by now: the derived form builds the settings group itself and the
        // vector group through BuildSelectorControls.
        for (int id : {kSettingsGroupId, kVectorsGroupId}) uiStyleDrawingGroupBox(uiJobControl<utXPGroupBox>(this, id));
    }
    return true;
}

bool uiMachiningTemplateDialog::OnSelectionChanged() {
    SetStatusText(SelectionStatusTextId(Model().Filter()));
    return true;
}

void uiMachiningTemplateDialog::OnSelectVectors() {
    double depth = 0.0;
    const mcTool* tool = Model().GetTool(&depth);
    const bool ctrl = (uiKeyboardModifiers() & Qt::ControlModifier) != 0;
    // An id of 0 means there is nothing new to say, and the old status text stays.
    if (const unsigned id = SelectVectorsWithFilter(Model().Filter(), tool, depth, ctrl)) SetStatusText(id);
}

void uiMachiningTemplateDialog::SelectionChanged() {
    if (const unsigned id = FormSelectionChanged(Model().Filter())) SetStatusText(id);
}

void uiMachiningTemplateDialog::SetStatusText(unsigned id) {
    // status_ is null until BuildSelectorControls has run, while the selection is watched from
    // construction on.
    if (status_) status_->setText(QString::fromStdString(rsGetString(id)));
}

bool uiShowToolpathForm(std::unique_ptr<uiMachiningTemplateDialog> form, int templateId, int captionId, int iconId) {
    // The pointer is taken before the move empties `form`. It is used only after the toolbox has
    // accepted the form, since ownership has passed on by then.
    uiMachiningTemplateDialog* shown = form.get();
    if (!uiShowInToolpathToolbox(std::move(form), templateId, captionId, iconId)) return false;
    shown->OnInitDialog();
    return true;
}
