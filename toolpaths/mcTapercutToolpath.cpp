/*
 * Stores a V-groove toolpath as a plain toolpath record plus a version number, and reduces a
 * stream of output moves to one bounding rectangle. The consumer works in a fixed order: Begin
 * makes the empty result group and resets the box, OutputMove grows the box, End turns it into a
 * contour, and TakeResult hands the group over, which is what lets Begin run again.
 */
#include "mcTapercutToolpath.h"

#include <cfloat>

#include "arArchive.h"
#include "mcEditingDialogRegistry.h"
#include "vdContour.h"

AR_IMPLEMENT_SERIAL(mcTapercutToolpath, mcToolpath, 1)

namespace {
constexpr std::int32_t kVersion = 1;
constexpr const char* kFormName = "TapercutFlatToolpathDialog";
}  // namespace

mcTapercutToolpath::~mcTapercutToolpath() = default;

void mcTapercutToolpath::Serialize(arArchive& ar) {
    mcToolpath::Serialize(ar);
    if (ar.IsStoring()) {
        ar << kVersion;
        return;
    }
    std::int32_t version = 0;
    ar >> version;
    // The match is exact, so a new layout needs this test widened as well or the records stored
    // before it stop loading.
    if (version != kVersion) throw arException("mcTapercutToolpath::Serialize - wrong version");
}

bool mcTapercutToolpath::Edit() {
    SetString("EditingDialog", kFormName);
    SetString("ToolpathType", "TapercutToolpath");
    SetDouble("StartDepth", 0.0);
    SetDouble("FlatDepth", 0.0);
    SetBool("DoFlatBottom", false);
    SetBool("UseAreaClearTool", false);
    return EditWithEditingDialog(kFormName, *this);
}

mcTapercutToContours::mcTapercutToContours(mcToolpath* toolpath, double tolerance)
    : tolerance_(tolerance), last_{FLT_MAX, FLT_MAX, FLT_MAX, FLT_MAX} {
    (void)toolpath;
}

mcTapercutToContours::~mcTapercutToContours() = default;

bool mcTapercutToContours::QueryCapability(int code) {
    (void)code;
    return false;
}

bool mcTapercutToContours::Begin(ToolpathOutputInfo* info, mcToolpath* toolpath, utParameterList* parameters) {
    (void)toolpath;
    (void)parameters;
    if (result_) return false;
    result_ = std::make_unique<vdContourGroup>();
    Info = info;
    if (info) {
        last_[0] = info->PosData.HomeX;
        last_[1] = info->PosData.HomeY;
        last_[2] = info->PosData.HomeZ;
        last_[3] = info->PosData.HomeA;
    }
    lastKind_ = mcOutputMoveKind::StartPosition;
    moveCount_ = 0;
    box_ = geBox2();
    return true;
}

void mcTapercutToContours::NextToolpath(ToolpathOutputInfo* info) { (void)info; }

bool mcTapercutToContours::OutputMove(const mcToolpathMove& move, bool firstRapid) {
    (void)firstRapid;
    ++moveCount_;
    switch (move.Kind) {
        case mcOutputMoveKind::Rapid:
        case mcOutputMoveKind::StartPosition: break;
        case mcOutputMoveKind::Feed:
        case mcOutputMoveKind::Plunge:
        // The end point alone is merged: a plunge ends where its cut starts and so brings that
        // point in. Rapids change the position but leave the box as it was.
        case mcOutputMoveKind::Retract: box_.Merge(move.X, move.Y); break;
        default: return false;
    }
    last_[0] = static_cast<float>(move.X);
    last_[1] = static_cast<float>(move.Y);
    last_[2] = static_cast<float>(move.Z);
    last_[3] = 0;
    lastKind_ = move.Kind;
    return true;
}

bool mcTapercutToContours::End() {
    // Without a cutting move the box is still invalid, and the caller then gets an empty group,
    // not null.
    if (result_ && !box_.IsInvalid()) {
        auto rect = std::make_unique<vdContour>(tolerance_);
        // Goes round from the lowest corner back to it: a box from 0,0 to 4,2 gives 0,0 then 4,0
        // then 4,2 then 0,2 then 0,0.
        rect->AppendLine(gePoint2{box_.MinX, box_.MinY}, gePoint2{box_.MaxX, box_.MinY});
        rect->LineTo(box_.MaxX, box_.MaxY);
        rect->LineTo(box_.MinX, box_.MaxY);
        rect->LineTo(box_.MinX, box_.MinY);
        result_->AddTail(std::move(rect));
    }
    return true;
}
