/*
 * Forwards drawing, bounds and triangle walks from the list to its tabs and from each tab to the
 * one model it owns, and archives the same tree. A tab without a model answers false from Draw but
 * true from ForEachTriangle, so it ends a list's drawing yet not its triangle walk. Reading and
 * adding both finish by invalidating the bounding box, which is then worked out from the models'
 * boxes.
 */
#include "triModelTab.h"

#include <algorithm>

#include "arArchive.h"
#include "q3dGraphicsView.h"

AR_IMPLEMENT_SERIAL(triModelTab, q3dDrawable, 1)
AR_IMPLEMENT_SERIAL(triModelTabList, q3dDrawable, 1)

namespace {

constexpr std::int32_t kTabVersion = 2;
constexpr std::int32_t kTabListVersion = 1;
constexpr const char* kTabWrongVersion = "triModelTab::Serialize - wrong version";
constexpr const char* kTabListWrongVersion = "triModelTabList::Serialize - wrong version";
// The smallest archive form of a tab reference: a null object tag.
constexpr std::size_t kMinObjectBytes = 2;

void SyncPoint(arArchive& ar, gePoint3& p) {
    ar.Sync(p.x);
    ar.Sync(p.y);
    ar.Sync(p.z);
}

}  // namespace

// ---- a tab ---------------------------------------------------------------------

triModelTab::triModelTab() = default;
triModelTab::triModelTab(std::unique_ptr<triModel> model) : model_(std::move(model)) {}
triModelTab::~triModelTab() = default;

void triModelTab::Serialize(arArchive& ar) {
    q3dDrawable::Serialize(ar);
    std::int32_t version = kTabVersion;
    ar.Sync(version);
    if (ar.IsStoring()) {
        ar.WriteObject(model_.get());
    } else {
        // Storing leaves version at kTabVersion, so only a version that was read needs the range
        // check.
        if (version < 1 || version > kTabVersion) throw arException(kTabWrongVersion);
        model_ = ar.ReadObjectAs<triModel>();
        // A version 1 record carries neither drawAsBox_ nor flags, so both are reset here in case
        // the tab held other values before reading.
        highlighted_ = false;
        drawAsBox_ = false;
        flags = 0;
        InvalidateBoundingBox();
    }
    SyncPoint(ar, point1);
    SyncPoint(ar, point2);
    ar.Sync(value1);
    ar.Sync(value2);
    // A version 1 record ends here; syncing further would eat the bytes of whatever follows it.
    if (version < 2) return;
    ar.Sync(drawAsBox_);
    ar.Sync(flags);
}

bool triModelTab::Draw(q3dGraphicsView* view) {
    if (!model_ || !view) return false;
    const std::uint32_t colour = highlighted_ ? kHighlightColour : kNormalColour;
    if (drawAsBox_) {
        view->SetDrawColour(colour);
        view->DrawBoxEdges(model_->GetBoundingBox());
        return true;
    }
    // The colour is written into the model and stays there after drawing; the box branch leaves
    // the model's colour alone.
    model_->SetColour(colour);
    return model_->Draw(view);
}

void triModelTab::CalculateBoundingBox() {
    box.SetInvalid();
    if (model_) box = model_->GetBoundingBox();
}

int triModelTab::TriangleCount() const { return model_ ? model_->TriangleCount() : 0; }

bool triModelTab::ForEachTriangle(triTriangleFn callback, void* user) const {
    return model_ ? model_->ForEachTriangle(callback, user) : true;
}

// ---- the list ------------------------------------------------------------------

triModelTabList::triModelTabList() = default;
triModelTabList::~triModelTabList() = default;

void triModelTabList::Serialize(arArchive& ar) {
    q3dDrawable::Serialize(ar);
    if (ar.IsStoring()) {
        ar << kTabListVersion << static_cast<std::int32_t>(tabs_.size());
        for (const auto& tab : tabs_) ar.WriteObject(tab.get());
        return;
    }
    std::int32_t version = 0, count = 0;
    ar >> version;
    if (version != kTabListVersion) throw arException(kTabListWrongVersion);
    ar >> count;
    // A negative count reads as a huge one and is refused with the rest.
    ar.CheckCount(static_cast<std::uint64_t>(count), kMinObjectBytes, "triModelTabList tabs");
    tabs_.clear();
    // Add drops null references, so a count of 3 with one null leaves two tabs.
    for (std::int32_t i = 0; i < count; ++i) Add(ar.ReadObjectAs<triModelTab>());
    // Needed even after Add: with a count of 0 nothing is added, yet the old tabs are gone.
    InvalidateBoundingBox();
}

void triModelTabList::Add(std::unique_ptr<triModelTab> tab) {
    // Keeps tabs_ free of nulls, which the loops below rely on when they dereference each tab
    // unchecked.
    if (!tab) return;
    tabs_.push_back(std::move(tab));
    InvalidateBoundingBox();
}

bool triModelTabList::Draw(q3dGraphicsView* view) {
    // An empty list draws successfully, as all_of is true over no elements.
    return std::all_of(tabs_.begin(), tabs_.end(), [&](const auto& tab) { return tab->Draw(view); });
}

void triModelTabList::CalculateBoundingBox() {
    box.SetInvalid();
    for (const auto& tab : tabs_) box.Merge(tab->GetBoundingBox());
}

int triModelTabList::TriangleCount() const {
    int n = 0;
    for (const auto& tab : tabs_) n += tab->TriangleCount();
    return n;
}

bool triModelTabList::ForEachTriangle(triTriangleFn callback, void* user) const {
    // Refused up front, so a null callback gives false even for an empty list.
    if (!callback) return false;
    return std::all_of(tabs_.begin(), tabs_.end(),
                       [&](const auto& tab) { return tab->ForEachTriangle(callback, user); });
}
