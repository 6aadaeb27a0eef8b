#pragma once
// A design document with guides, a grid and layers for the snapping tests, and
// a fixture that puts every process-wide snapping value back and gives each test
// a fresh in-memory profile.
#include <gtest/gtest.h>

#include "mcMaterialBlock.h"
#include "utRecordingShell.h"
#include "vcCadLayer.h"
#include "vcDesignDocument.h"
#include "vcGuideLine.h"
#include "vcSelectionList.h"
#include "vcSnapGrid.h"
#include "vcSnapManager.h"

namespace vcTest {

// Becomes the current document while it lives.
class SnapDocument : public vcDesignDocument {
public:
    SnapDocument() { SetCurrent(this); }
    ~SnapDocument() override {
        if (GetCurrent() == this) ResetCurrent();
    }
    vcSelectionList* GetSelection() override { return &selection; }
    veLayerManager* GetLayerManager() override { return &layers; }
    vcGuideLineManager* GetGuideLineManager() override { return &guides; }
    vcSnapGrid* GetSnapGrid() override { return &grid; }

    vcSelectionList selection;
    vcCadLayerManager layers;
    vcGuideLineManager guides;
    vcSnapGrid grid;
};

class SnapTest : public ::testing::Test {
protected:
    void SetUp() override {
        savedInMM_ = GetAppMaterialBlock().InMM;
        SetInMM(true);
        vcSnapManager::ResetForTests();
        vcSnapGrid::ResetSharedValues();
        vcDesignDocument::ResetCurrent();
    }
    void TearDown() override {
        vcSnapManager::ResetForTests();
        vcSnapGrid::ResetSharedValues();
        vcDesignDocument::ResetCurrent();
        GetAppMaterialBlock().InMM = savedInMM_;
    }

    // The job's units come from the material block, or from the shell when
    // another test took the block's answer away: both are set.
    void SetInMM(bool inMM) {
        GetAppMaterialBlock().InMM = inMM;
        shell_.inMM = inMM;
    }

    utRecordingShell shell_;
    utScopedAppShell installed_{shell_};

private:
    bool savedInMM_ = true;
};

}  // namespace vcTest
