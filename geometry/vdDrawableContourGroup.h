#pragma once
// A contour group shown in the 3D view: every contour drawn as a polyline at one
// height in one colour.
//
// The drawable owns its group. Archive form (class "vdDrawableContourGroup"):
// int32 version 1; the group as an object (null for none); double drawing
// tolerance; double drawing height; int32 colour.
#include <cstdint>
#include <memory>

#include "q3dDrawable.h"

class vdContourGroup;

class vdDrawableContourGroup : public q3dDrawable {
    AR_DECLARE_SERIAL(vdDrawableContourGroup)
public:
    // Empty, as made when reading an archive: no group, tolerance 0.
    vdDrawableContourGroup();
    // Shows the group, which it takes over; tolerance 0.03 mm.
    explicit vdDrawableContourGroup(std::unique_ptr<vdContourGroup> group);
    // Deletes the group, then leaves the scene list.
    ~vdDrawableContourGroup() override;

    // False without a view. Sets the view's colour and draws each contour,
    // polygonised at the drawing tolerance (millimetres, converted in an inch
    // job), at the drawing height. True.
    bool Draw(q3dGraphicsView* view) override;
    // The flat box of the group's contours at the drawing height less 0.0001; an
    // empty group leaves the cached box as it was.
    void CalculateBoundingBox() override;
    // Reading throws "vdContourGroup::Serialize - wrong version" for a version
    // above 1.
    void Serialize(arArchive& ar) override;

    vdContourGroup* GetGroup() const { return group_.get(); }

    double drawTolerance = 0.0;
    double drawZ = 0.0;
    std::uint32_t colour = 0;

private:
    std::unique_ptr<vdContourGroup> group_;
};
