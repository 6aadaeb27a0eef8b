#pragma once
// The model manager's tests: a job with a 100 x 50 x 10 mm material block and a
// recording shell, a current document that counts view refreshes, an empty scene
// list, and helpers that place flat components.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "CorvaneModelManager.h"
#include "cmModelTreeTestTree.h"
#include "mcTestJob.h"
#include "q3dDrawable.h"
#include "rlfDrawableRelief.h"
#include "vcDesignDocument.h"
#include "vcSelectionList.h"

class cmManagerDocument : public vcDesignDocument {
public:
    cmManagerDocument() { SetCurrent(this); }
    ~cmManagerDocument() override {
        if (GetCurrent() == this) ResetCurrent();
    }
    vcSelectionList* GetSelection() override { return &selection; }
    void Refresh2DView(bool) override { ++refresh2D; }
    void Refresh3DView() override { ++refresh3D; }

    vcSelectionList selection;
    int refresh2D = 0;
    int refresh3D = 0;
};

// Counts composite updates; may run a call from inside the notification.
class cmUpdateCounter : public cmModelTreeMonitor {
public:
    using cmModelTreeMonitor::cmModelTreeMonitor;
    void OnCompositeModelUpdated() override {
        ++updates;
        if (inside) inside();
    }
    int updates = 0;
    std::function<void()> inside;
};

// Cells a working model of this target gets over the test block: 316 x 158.
inline constexpr std::int32_t cmTestTargetCells = 50000;

class cmManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetSceneList();
        ResetAppWorkingCount();
        job.Block().Setup(true, 100, 50, 10, mcMBXYOrigin::BLC, gePoint2(0, 0), mcMBZOrigin::Z_TOP);
    }
    void TearDown() override {
        ResetSceneList();
        ResetAppWorkingCount();
        CorvaneModelManager::SetWorkingModelPreviewShown(false);
        SetTimingOutput(false);
    }

    // A small grid: the working model first, so that the composite takes its grid.
    void MakeSmallGrid() { ASSERT_TRUE(manager.CreateWorkingModel(cmTestTargetCells, false, false)); }

    // A flat square component of height h, `size` mm wide, centred at (x, y) (the
    // instance's scale scales heights too, so the master is lower by as much).
    cmInstanceNode* AddFlat(float h, double x, double y, double size, const std::string& name) {
        const utUuid master =
            cmTestAddMaster(manager, cmTestFlatMaster(static_cast<float>(h / (size / 2)), name + " master"));
        cmInstanceNode* node = cmTestAddInstance(manager, master, cmTestPlace(0, size / 2, x, y), 2, name);
        manager.RecalculateBounds();   // as the component commands do after an edit
        if (node) node->RecomputeZRange();
        return node;
    }

    // The composite height at a world point (relative to its origin Z).
    float CompositeAt(double x, double y) const {
        const rlfDrawableRelief* c = manager.GetCompositeModel();
        std::int32_t column = 0, row = 0;
        double fx = 0, fy = 0;
        c->WorldToCell(x, y, column, row, fx, fy);
        return c->GetHeight(column, row);
    }

    // Heights after the instance scale: single-precision products.
    static void ExpectHeight(float actual, float expected) {
        EXPECT_NEAR(actual, expected, 1e-5 * std::max(1.0f, std::fabs(expected)));
    }

    mcTestJob job;
    cmManagerDocument document;
    CorvaneModelManager manager;
};
