// libFuzzer target for the guide lines and the snap grid of a document: whatever
// the bytes, reading a guide-line manager and then a grid must neither crash,
// hang nor allocate beyond the input's size, and snapping over what was read must
// give finite points for finite cursors.
//
//   ./build.sh fuzz
//   build-fuzz/design/vcGuideLineManagerFuzz -dict=design/fuzz/vcGuideLineManagerFuzz.dict \
//       /tmp/scratch design/fuzz/corpus/vcGuideLineManagerFuzz
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "arArchive.h"
#include "vcCadLayer.h"
#include "vcDesignDocument.h"
#include "vcGuideLine.h"
#include "vcSelectionList.h"
#include "vcSnapGrid.h"
#include "vcSnapManager.h"

namespace {

class FuzzDocument : public vcDesignDocument {
public:
    vcSelectionList* GetSelection() override { return &selection; }
    veLayerManager* GetLayerManager() override { return &layers; }
    vcGuideLineManager* GetGuideLineManager() override { return guides.get(); }
    vcSnapGrid* GetSnapGrid() override { return grid.get(); }

    vcSelectionList selection;
    vcCadLayerManager layers;
    std::unique_ptr<vcGuideLineManager> guides;
    std::unique_ptr<vcSnapGrid> grid;
};

void SnapAFewPoints(const FuzzDocument& doc) {
    const gePoint2 cursors[] = {{0, 0}, {10.3, -7.25}, {-1e6, 3e5}, {0.125, 1e-9}};
    for (const gePoint2& p : cursors) {
        for (double tol : {0.5, 1e3}) {
            gePoint2 out;
            int cursor = 0;
            const int code = vcSnapManager::Get().Snap(p, out, tol, &cursor, gePoint2{1, 2});
            if (code < 0 || code > vcSnapCode::kLast || !std::isfinite(out.x) || !std::isfinite(out.y))
                __builtin_trap();
            if (doc.guides) doc.guides->FindGuideNear(p, tol);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzDocument doc;
    try {
        arArchive ar{std::span<const std::uint8_t>(data, size)};
        doc.guides = ar.ReadObjectAs<vcGuideLineManager>();
        doc.grid = ar.ReadObjectAs<vcSnapGrid>();
    } catch (const arException&) {
    }
    vcDesignDocument::SetCurrent(&doc);
    if (doc.grid) doc.grid->SetSnapOn(true);
    SnapAFewPoints(doc);
    if (doc.guides) {
        std::vector<std::uint8_t> out;
        arArchive writer(out);
        writer.WriteObject(doc.guides.get());
    }
    vcDesignDocument::ResetCurrent();
    vcSnapGrid::ResetSharedValues();
    return 0;
}
