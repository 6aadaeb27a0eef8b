#pragma once
// The 3D drawables of the job's material block: the flat block as a box, and the
// material of a rotary job as a wireframe cylinder wrapped round the X or the Y
// axis. The design document makes one of each over the application's block, puts
// both into the scene list and shows the one that fits the job.
//
//     mcDrawableWrappedMaterialBlock wrapped(&GetAppMaterialBlock(), 2);
//     DrawableListAdd(SceneList(), &wrapped, false, false);
//     double d = wrapped.GetDiameter();   // 2 x thickness once the block has a size
//
// Neither owns the block: both read it each time they draw or compute their box,
// so a changed block needs only InvalidateBoundingBox and a redraw. For a rotary
// job the block's thickness T is the cylinder's radius and its X (kind 2) or Y
// (kind 1) extent the cylinder's length. Lengths in the block's units. Neither is
// serialisable: each has a class record of its own name but cannot be created by
// name. User-interface thread only.
#include <cstdint>

#include "q3dDrawable.h"

class mcMaterialBlock;

class mcDrawableMaterialBlock : public q3dDrawable {
    AR_DECLARE_SERIAL(mcDrawableMaterialBlock)
public:
    static constexpr std::uint32_t kDefaultColour = 5242880;  // 0x500000

    explicit mcDrawableMaterialBlock(const mcMaterialBlock* block = nullptr);

    // No view: false. An empty block draws nothing (true); otherwise the block's
    // box in Colour with depth testing on for the box only.
    bool Draw(q3dGraphicsView* view) override;
    void CalculateBoundingBox() override;

    const mcMaterialBlock* Block;
    std::uint32_t Colour = kDefaultColour;
};

class mcDrawableWrappedMaterialBlock : public q3dDrawable {
    AR_DECLARE_SERIAL(mcDrawableWrappedMaterialBlock)
public:
    // Spokes drawn round the cylinder; each step turns by 2 pi / 49, so the last
    // passes the starting angle by one step (the strips overlap there).
    static constexpr int kSteps = 50;
    static constexpr double kStepAngle = 0.1282282715750936;  // 2 pi / 49, radians

    // kind: 0 not wrapped, 1 X wraps (axis along Y through X = 0, Z = 0),
    // 2 Y wraps (axis along X through Y = 0, Z = 0). IsWrapped is worked out
    // only when the block has a size now; otherwise drawing works it out later.
    explicit mcDrawableWrappedMaterialBlock(const mcMaterialBlock* block = nullptr, std::int32_t kind = 0);

    // Nothing drawn (true) while not wrapped; otherwise kSteps line strips.
    bool Draw(q3dGraphicsView* view) override;
    void CalculateBoundingBox() override;

    void SetWrapKind(std::int32_t kind);
    // 2 T while wrapped with kind 1 or 2 over a block with a size; 0 otherwise.
    double GetDiameter() const;

    const mcMaterialBlock* Block;
    std::int32_t WrapKind = 0;
    std::uint32_t Colour = 0;  // set by the owner
    bool IsWrapped = false;

private:
    static bool KindWraps(std::int32_t kind) { return kind == 1 || kind == 2; }
};
