/*
 * Holds the offset form's direction and distance in process-wide values and turns the selected
 * vectors into offset contours on request. ApplyOffset passes from its checks to gathering
 * contours, the offset engine, optional corner squaring and the adding of new objects. The
 * settings are written back only after that whole path, so a refused or failed offset does not
 * store them.
 */
#include "vcOffsetFormModel.h"

#include <cmath>

#include "CorvaneCadDoc.h"
#include "apCommandChecks.h"
#include "utMessageBox.h"
#include "utProfile.h"
#include "vdContourGroup.h"
#include "vdOffset.h"
#include "veEntityGroup.h"

namespace {

constexpr const char* kSection = "Offset";
// The notice style of the form's messages.
constexpr unsigned kNoticeStyle = 0x80;

// Zero passes here although ApplyOffset refuses it; NaN, infinities and negative values do not.
bool ValidDistance(double v) { return std::isfinite(v) && v >= 0.0; }

}  // namespace

int& COffsetFormModel::OffsetMode() {
    static int mode = 0;
    return mode;
}

double& COffsetFormModel::OffsetDistance() {
    static double distance = 1.0;
    return distance;
}

void COffsetFormModel::ResetProcessValues() {
    OffsetMode() = 0;
    OffsetDistance() = 1.0;
}

COffsetFormModel::COffsetFormModel() : vcDrawingFormModel("vcSelectTool", kSection) {
    // Assigns the shared value, so building another model also changes what existing ones see.
    OffsetMode() = ReadInt("OffsetMode", OffsetMode(), 0, 1);
    OffsetDistance() = ReadDouble("OffsetDistance", OffsetDistance(), ValidDistance);
    sharpCorners = ProfileGetBool(kSection, "SharpOffsetCorners", false);
}

COffsetFormModel::~COffsetFormModel() = default;

// A typed -2 is kept as 2. NaN stays NaN and is refused later by ApplyOffset.
void COffsetFormModel::SetDistanceField(double typed) { OffsetDistance() = std::fabs(typed); }

void COffsetFormModel::OnInitDialog() {
    if (CorvaneCadDoc* doc = CorvaneCadDoc::GetOpen()) doc->ActivateSelectTool(0, false);
}

bool COffsetFormModel::ApplyOffset() {
    const double distance = OffsetDistance();
    CorvaneCadDoc* doc = CorvaneCadDoc::GetOpen();
    // Exact: only a distance of exactly nothing is refused; tiny ones are the engine's to judge.
    if (distance == 0.0 || !std::isfinite(distance) || !doc) {
        apBeep(kOffsetBeepHz, kOffsetBeepMs);
        return false;
    }
    const veEntityGroup entities(doc->GetSelection(), true);
    if (entities.GetCount() == 0) {
        ShowMessageBoxId(kOffsetNothingSelectedMsg, kNoticeStyle);
        return false;
    }
    std::unique_ptr<vdContourGroup> sources = doc->GetSelectedContourGroup(&entities, nullptr, true, false, true);
    if (!sources) return false;
    // Any mode but 1 counts as outwards; a distance of 2 in mode 1 becomes -2.
    const bool outwards = OffsetMode() != 1;
    const double signedDistance = outwards ? distance : -distance;
    std::unique_ptr<vdContourGroup> result =
        OffsetWithOpenVectorsEx(*sources, signedDistance, 0.0, 1, true, false, nullptr);
    if (!result || result->Count() == 0) {
        ShowMessageBoxId(kOffsetFailedMsg, kNoticeStyle);
        return false;
    }
    // Takes the unsigned distance with the direction apart; a distance of 2 gives an extension
    // limit of 10.
    if (sharpCorners) result->MakeOffsetsSquare(distance, outwards, kCornerExtensionFactor * distance);
    // Ownership of the contours passes on here, so result must not be used afterwards.
    const bool added = doc->AddContoursAsObjects(std::move(result), false, true, kOffsetUndoId, false, nullptr, -1);
    doc->Refresh2DView(true);
    WriteProfile();
    return added;
}

void COffsetFormModel::WriteProfile() const {
    ProfileWriteInt(kSection, "OffsetMode", OffsetMode());
    ProfileWriteDouble(kSection, "OffsetDistance", OffsetDistance());
    ProfileWriteBool(kSection, "SharpOffsetCorners", sharpCorners);
}
