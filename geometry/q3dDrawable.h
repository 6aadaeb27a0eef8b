#pragma once
// The base of everything the 3D view shows, and the scene list that holds them.
//
// A drawable (the material block, reliefs and meshes, toolpaths, contour groups,
// planes, model tabs) keeps a cached 3D bounding box, a visible flag and the list
// it belongs to. The process-wide scene list (SceneList) draws its members in two
// passes, gives the scene's bounds, and reads the 3D position under the mouse
// for the status bar. The list does not own its members: a drawable leaves its
// list when it is destroyed, and the view is redrawn.
//
// Drawing order: first every visible member that draws first (a relief, the
// material block; the view's background is drawn when none does), then every
// other visible member, each pass in list order. A Draw that returns false in
// the first pass ends the whole drawing; in the second pass it ends that pass.
//
// All of it runs on the user-interface thread.
#include <cstdint>
#include <vector>

#include "arObject.h"
#include "geBox.h"

class q3dDrawableList;
class q3dGraphicsView;

class q3dDrawable : public arObject {
    AR_DECLARE_SERIAL(q3dDrawable)
public:
    q3dDrawable();
    q3dDrawable(const q3dDrawable&) = delete;
    q3dDrawable& operator=(const q3dDrawable&) = delete;
    // Leaves the owner list, redrawing its view.
    ~q3dDrawable() override;

    // Nothing of its own to store.
    void Serialize(arArchive& ar) override;

    // The cached box, calculated first when it is out of date (empty).
    virtual geBox3 GetBoundingBox();
    // True for drawables of the first drawing pass.
    virtual bool DrawsFirst() const;
    // Marks the cached box out of date.
    virtual void InvalidateBoundingBox();
    // The 3D point under window position (x, y) of the view. A grid drawable (a
    // relief) also gives the grid column and row. With `approximate` given and no
    // exact hit, a drawable may give an approximate point and set the flag. Any
    // out pointer may be null. The base has nothing to hit: false.
    virtual bool HitTest(q3dGraphicsView* view, int x, int y, gePoint3* point, int* column, int* row,
                         bool* approximate);
    // Draws into the view; false asks the list to stop drawing.
    virtual bool Draw(q3dGraphicsView* view) = 0;
    // Fills the cached box (`box`).
    virtual void CalculateBoundingBox() = 0;

    // The visible flag, for a drawable that belongs to a list; false without one.
    bool IsVisible() const;
    // Stores the flag; with redraw, and a list, redraws the list's view.
    void SetVisible(bool visible, bool redraw);
    // Redraws the owner list's view when the drawable is visible and in a list.
    void Redraw();

    q3dDrawableList* GetOwner() const { return owner_; }

protected:
    geBox3 box;  // the cached bounding box; empty while out of date

private:
    friend bool DrawableListAdd(q3dDrawableList& list, q3dDrawable* drawable, bool redraw, bool atHead);
    friend bool DrawableListRemove(q3dDrawableList& list, q3dDrawable* drawable, bool redraw);
    friend class q3dDrawableList;

    bool visible_ = true;
    q3dDrawableList* owner_ = nullptr;
};

// What the scene list's position read-out needs of a relief drawable, which the
// relief subsystem provides: a relief drawable derives from q3dDrawable and from
// this interface, and the hit test recognises it by this base.
class q3dReliefSurface {
public:
    virtual ~q3dReliefSurface() = default;
    // The relief's base Z value (0 for a new relief).
    virtual float ReliefBaseZ() const = 0;
    // The unit normal of the height field at a grid cell; false on the grid's
    // border cells and where the cell holds no height.
    virtual bool ReliefSurfaceNormal(int column, int row, geVector3& normal) const = 0;
};

class q3dDrawableList {
public:
    q3dDrawableList();
    q3dDrawableList(const q3dDrawableList&) = delete;
    q3dDrawableList& operator=(const q3dDrawableList&) = delete;
    // The members live on and belong to no list from then on.
    ~q3dDrawableList();

    q3dGraphicsView* View() const { return view_; }
    // In drawing order.
    const std::vector<q3dDrawable*>& Members() const { return members_; }

private:
    friend void DrawableListSetView(q3dDrawableList& list, q3dGraphicsView* view);
    friend bool DrawableListAdd(q3dDrawableList& list, q3dDrawable* drawable, bool redraw, bool atHead);
    friend bool DrawableListRemove(q3dDrawableList& list, q3dDrawable* drawable, bool redraw);

    q3dGraphicsView* view_ = nullptr;
    std::vector<q3dDrawable*> members_;
};

// The one process-wide scene list; the 3D view attaches itself to it.
q3dDrawableList& SceneList();
// Tests: detaches the view and every member from the scene list.
void ResetSceneList();

// Attaches the view (null detaches it).
void DrawableListSetView(q3dDrawableList& list, q3dGraphicsView* view);
// Asks the attached view, if any, to redraw.
void DrawableListRedrawView(q3dDrawableList& list);
// False, changing nothing, for null or a member of this list. Otherwise the
// drawable leaves any other list it is in, joins this one at the head or the
// tail, and the view is redrawn when asked.
bool DrawableListAdd(q3dDrawableList& list, q3dDrawable* drawable, bool redraw, bool atHead);
// False when the drawable is not a member. Otherwise it leaves the list (and
// belongs to none) and the view is redrawn when asked.
bool DrawableListRemove(q3dDrawableList& list, q3dDrawable* drawable, bool redraw);
// Draws the visible members in the two passes described at the top.
void DrawableListDrawAll(q3dDrawableList& list, q3dGraphicsView* view, bool withFirstPass);
// The merge of the non-empty boxes of the visible members (without the members
// that draw first unless includeFirstDrawn). With Shift, Ctrl and Alt all held
// down the box and the member count are also shown in a message box.
geBox3 DrawableListGetBounds(q3dDrawableList& list, bool includeFirstDrawn);
// The position read-out while the mouse moves over the view: hit-tests the
// visible members that draw first, in order. With `point` given, the first exact
// hit is copied into it (else it keeps DBL_MAX in all three coordinates) and the
// call ends. Without, the hit is shown in the status bar: with Shift and Alt on a
// relief its surface normal, with Shift and Ctrl the grid column and row as X and
// Y, with Shift alone on a relief the height above its base Z, otherwise the
// point; an approximate hit is shown without Z; no hit clears the position.
void DrawableListHitTest(q3dDrawableList& list, q3dGraphicsView* view, int x, int y, gePoint3* point);

// The modifier keys held down, as the user interface reads them at the time of
// the call. Headless, none is held; the application installs its query.
enum : unsigned { q3dKeyShift = 1, q3dKeyCtrl = 2, q3dKeyAlt = 4 };
using q3dModifierKeysFn = unsigned (*)();
// Installs the query (null: none held).
void SetModifierKeysQuery(q3dModifierKeysFn query);
unsigned GetModifierKeys();
