#include "uiDrawingPanelDialog.h"

#include "CCalcEdit.h"
#include "utCommonControls.h"

namespace {
const QColor kCaptionBand(240, 240, 240);
const QColor kBody(255, 255, 255);
constexpr int kCaptionBandStyle = 2;
}  // namespace

void uiStyleDrawingGroupBox(utXPGroupBox* box) {
    if (!box) return;
    box->SetStyle(kCaptionBandStyle).SetBackgroundColours(kCaptionBand, kBody).SetFontBold(true);
}

uiDrawingPanelDialog::uiDrawingPanelDialog(QWidget* parent, int templateId) : utTaskPanelDlg(parent, templateId) {}

uiDrawingPanelDialog::~uiDrawingPanelDialog() = default;

bool uiDrawingPanelDialog::OnInitDialog() {
    utTaskPanelDlg::OnInitDialog();
    uiStyleDrawingGroupBox(findChild<utXPGroupBox*>(QString::number(kGroupBoxId)));
    UpdateData(false);
    return true;
}

// A blank field is the forms' own business: the shape forms beep on one, and
// the polyline form leaves the entry groups it does not use blank.
bool uiDrawingPanelDialog::AcceptValues() { return AcceptEditValues(this, uiBlankFields::Allowed); }

bool uiDrawingPanelDialog::TakeValues() {
    if (!AcceptValues()) return false;
    DoDataExchange(true);
    return true;
}
