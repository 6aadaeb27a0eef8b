#pragma once
// A flat component for the program's tests: heights over the part (x0, y0)-(x1,
// y1) of the working model, no data elsewhere, added to the model manager as a
// person's import would add it.
#include <string>

#include "CorvaneModelManager.h"
#include "cmInstanceNode.h"
#include "cmMeshModel.h"
#include "rlfDrawableRelief.h"

namespace tpTesting {

inline cmInstanceNode* AddFlatComponent(CorvaneModelManager& manager, const std::string& name, double x0, double y0,
                                        double x1, double y1, float height = 1.0f) {
    const rlfDrawableRelief& w = *manager.GetExistingWorkingModel();
    cmMeshModel field(w.GetColumns(), w.GetRows(), w.GetSizeX(), w.GetSizeY());
    field.SetOrigin(w.GetOriginX(), w.GetOriginY(), w.GetOriginZ());
    field.FillAndInvalidate(cmNoDataHeight);
    for (std::int32_t r = 0; r < field.GetRows(); ++r)
        for (std::int32_t c = 0; c < field.GetColumns(); ++c) {
            const double x = w.GetOriginX() + (c + 0.5) * w.GetCellX();
            const double y = w.GetOriginY() + (r + 0.5) * w.GetCellY();
            if (x >= x0 && x <= x1 && y >= y0 && y <= y1) field.SetHeight(c, r, height);
        }
    return manager.AddComponent(field, 0, true, name, 0, utUuid{}, true, false);
}

}  // namespace tpTesting
