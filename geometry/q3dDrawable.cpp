/*
 * Keeps ordered lists of drawables and runs drawing, bounds and cursor hit tests over them. A list
 * holds plain pointers to its members and each member points back to its list through owner_;
 * adding, removing and both destructors keep the two sides in step. Member order is drawing order,
 * and DrawsFirst splits the members into a first and a second pass. Redraw requests go to the
 * list's view and are dropped when it has none. The modifier keys that change what is reported
 * come from a function installed with SetModifierKeysQuery.
 */
#include "q3dDrawable.h"

#include <algorithm>
#include <cfloat>

#include "q3dGraphicsView.h"
#include "utAppShell.h"
#include "utFormat.h"
#include "utMessageBox.h"

AR_IMPLEMENT_SERIAL_ABSTRACT(q3dDrawable, arObject, 1)

// ---- the drawable ------------------------------------------------------------

q3dDrawable::q3dDrawable() = default;

q3dDrawable::~q3dDrawable() {
    // The derived part is already destroyed here. DrawableListRemove takes the object out of the
    // list before it asks for the redraw, so that redraw cannot reach it through the list.
    if (owner_) DrawableListRemove(*owner_, this, true);
    owner_ = nullptr;
}

void q3dDrawable::Serialize(arArchive&) {}

// The box is computed on demand and kept, so a change of geometry needs InvalidateBoundingBox to
// show up here. A box still invalid after the calculation is computed again on the next call.
geBox3 q3dDrawable::GetBoundingBox() {
    if (box.IsInvalid()) CalculateBoundingBox();
    return box;
}

bool q3dDrawable::DrawsFirst() const { return false; }

void q3dDrawable::InvalidateBoundingBox() { box.SetInvalid(); }

bool q3dDrawable::HitTest(q3dGraphicsView*, int, int, gePoint3*, int*, int*, bool*) { return false; }

// A drawable outside any list counts as hidden whatever its flag says. A true answer therefore
// implies an owner, which Redraw relies on.
bool q3dDrawable::IsVisible() const { return owner_ != nullptr && visible_; }

void q3dDrawable::SetVisible(bool visible, bool redraw) {
    visible_ = visible;
    // Tests the owner and not IsVisible, because hiding a drawable must also refresh the view;
    // Redraw would do nothing by then.
    if (redraw && owner_) DrawableListRedrawView(*owner_);
}

void q3dDrawable::Redraw() {
    if (IsVisible()) DrawableListRedrawView(*owner_);
}

// ---- the list ------------------------------------------------------------------

q3dDrawableList::q3dDrawableList() = default;

q3dDrawableList::~q3dDrawableList() {
    // The members outlive the list: they must not point at it afterwards.
    for (q3dDrawable* d : members_) d->owner_ = nullptr;
}

q3dDrawableList& SceneList() {
    // Never destroyed: drawables held in other process-wide objects may leave the
    // list while the process ends, in whatever order those are destroyed.
    static q3dDrawableList* const scene = new q3dDrawableList;
    return *scene;
}

// Empties the scene without destroying the drawables or redrawing for each one, then detaches the
// view.
void ResetSceneList() {
    q3dDrawableList& scene = SceneList();
    while (!scene.Members().empty()) DrawableListRemove(scene, scene.Members().back(), false);
    DrawableListSetView(scene, nullptr);
}

void DrawableListSetView(q3dDrawableList& list, q3dGraphicsView* view) { list.view_ = view; }

void DrawableListRedrawView(q3dDrawableList& list) {
    if (list.View()) list.View()->Redraw(true);
}

// A drawable already in this list is refused and keeps its place, even with atHead; to move it,
// remove it first.
bool DrawableListAdd(q3dDrawableList& list, q3dDrawable* drawable, bool redraw, bool atHead) {
    if (!drawable || drawable->owner_ == &list) return false;
    // A drawable is in one list at most: the list it leaves would otherwise keep
    // a pointer to it after it is destroyed.
    if (drawable->owner_) DrawableListRemove(*drawable->owner_, drawable, redraw);
    if (atHead)
        list.members_.insert(list.members_.begin(), drawable);
    else
        list.members_.push_back(drawable);
    // Must precede the redraw, because IsVisible is false without an owner and the new member
    // would be skipped.
    drawable->owner_ = &list;
    if (redraw) DrawableListRedrawView(list);
    return true;
}

// The pointer is only compared until it is found, so a null or a member of another list gives
// false and is not touched.
bool DrawableListRemove(q3dDrawableList& list, q3dDrawable* drawable, bool redraw) {
    auto it = std::find(list.members_.begin(), list.members_.end(), drawable);
    if (it == list.members_.end()) return false;
    list.members_.erase(it);
    drawable->owner_ = nullptr;
    if (redraw) DrawableListRedrawView(list);
    return true;
}

void DrawableListDrawAll(q3dDrawableList& list, q3dGraphicsView* view, bool withFirstPass) {
    // Members are reached by index, not by iterator: a Draw may add or remove
    // members, which must not leave the loop on freed memory.
    const auto& members = list.Members();
    if (withFirstPass) {
        bool drew = false;
        for (std::size_t i = 0; i < members.size(); ++i) {
            q3dDrawable* d = members[i];
            if (!d->IsVisible() || !d->DrawsFirst()) continue;
            drew = true;
            // A false from Draw here ends the whole drawing, second pass included; in the loop
            // below it only skips the members that follow.
            if (!d->Draw(view)) return;
        }
        // The view's own background stands in when no visible member draws first.
        if (!drew && view) view->DrawBackground();
    }
    for (std::size_t i = 0; i < members.size(); ++i) {
        q3dDrawable* d = members[i];
        if (!d->IsVisible() || d->DrawsFirst()) continue;
        if (!d->Draw(view)) break;
    }
}

geBox3 DrawableListGetBounds(q3dDrawableList& list, bool includeFirstDrawn) {
    geBox3 bounds;
    int count = 0;
    const auto& members = list.Members();
    for (std::size_t i = 0; i < members.size(); ++i) {
        q3dDrawable* d = members[i];
        if (!d->IsVisible() || (!includeFirstDrawn && d->DrawsFirst())) continue;
        const geBox3 b = d->GetBoundingBox();
        // Members without a valid box neither widen the bounds nor count in the number shown in
        // the message.
        if (b.IsInvalid()) continue;
        bounds.Merge(b);
        ++count;
    }
    const unsigned all = q3dKeyShift | q3dKeyCtrl | q3dKeyAlt;
    // All three keys must be down; the comparison with the full mask rejects any two of them.
    if ((GetModifierKeys() & all) == all) {
        ShowMessageBox(utFormatC("Bounding Box: blc = (%4.3f, %4.3f, %4.3f) trc = (%4.3f, %4.3f, %4.3f)\r\n"
                                 "Num objects visible = %d",
                                 bounds.MinX, bounds.MinY, bounds.MinZ, bounds.MaxX, bounds.MaxY, bounds.MaxZ,
                                 count));
    }
    return bounds;
}

// Only visible members that draw first are tested. With a point, the first exact hit is stored and
// ends the search, and the point stays at DBL_MAX if there is none. Without one, hits are shown as
// the cursor position and a later hit replaces an earlier one.
void DrawableListHitTest(q3dDrawableList& list, q3dGraphicsView* view, int x, int y, gePoint3* point) {
    if (point) point->Set(DBL_MAX, DBL_MAX, DBL_MAX);
    const unsigned keys = GetModifierKeys();
    const bool shift = keys & q3dKeyShift, ctrl = keys & q3dKeyCtrl, alt = keys & q3dKeyAlt;
    const auto& members = list.Members();
    if (!view || !view->IsReady() || members.empty()) {
        ShowCursorPosition(false, 0, 0, 0, false);
        return;
    }
    bool shown = false;
    for (std::size_t i = 0; i < members.size(); ++i) {
        q3dDrawable* d = members[i];
        if (!d->IsVisible() || !d->DrawsFirst()) continue;
        gePoint3 hit;
        int column = 0, row = 0;
        if (d->HitTest(view, x, y, &hit, &column, &row, nullptr)) {
            if (point) {
                *point = hit;
                return;
            }
            const auto* relief = dynamic_cast<const q3dReliefSurface*>(d);
            // The order of these cases matters: with Shift, Ctrl and Alt all down, a relief shows
            // its surface normal and any other drawable its column and row. Shift alone shows the
            // height above the relief's base, so a hit at 12 over a base of 10 reads 2.
            if (shift && alt && relief) {
                geVector3 n;
                const bool valid = relief->ReliefSurfaceNormal(column, row, n);
                ShowCursorPosition(valid, n.x, n.y, n.z, false);
            } else if (shift && ctrl) {
                ShowCursorPosition(true, column, row, hit.z, false);
            } else if (shift && !ctrl && !alt && relief) {
                ShowCursorPosition(true, hit.x, hit.y, hit.z - relief->ReliefBaseZ(), false);
            } else {
                ShowCursorPosition(true, hit.x, hit.y, hit.z, false);
            }
            shown = true;
            continue;
        }
        bool approximate = false;
        // Second try after an exact miss, this time with a flag pointer. A hit is displayed as
        // approximate, with 0 in place of its height.
        if (d->HitTest(view, x, y, &hit, &column, &row, &approximate)) {
            if (shift && ctrl)
                ShowCursorPosition(true, column, row, 0, true);
            else
                ShowCursorPosition(true, hit.x, hit.y, 0, true);
            shown = true;
        } else if (!shown) {
            // A miss blanks the display only while nothing has been shown, so it does not wipe an
            // earlier member's hit.
            ShowCursorPosition(false, 0, 0, 0, false);
            shown = true;
        }
    }
    if (!shown) ShowCursorPosition(false, 0, 0, 0, false);
}

// ---- modifier keys --------------------------------------------------------------

namespace {
q3dModifierKeysFn g_modifierKeys = nullptr;
}

void SetModifierKeysQuery(q3dModifierKeysFn query) { g_modifierKeys = query; }

// With no query installed, no key counts as pressed.
unsigned GetModifierKeys() { return g_modifierKeys ? g_modifierKeys() : 0u; }
