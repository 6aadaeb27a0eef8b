// libFuzzer target for the layer manager reader (the design stream): whatever
// the bytes, reading must neither crash, hang nor allocate beyond the input's
// size, and what was read must write again and answer lookups. Envelope
// distorters read are mapped again from their stored envelope and corners, and
// copied, as a document does after loading and on copy and paste; toolpath
// outlines are copied, hit and transformed.
//
//   ./build.sh fuzz
//   build-fuzz/design/vcCadLayerManagerFuzz -rss_limit_mb=512 -max_len=65536
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "arArchive.h"
#include "vcCadLayer.h"
#include "vcCadToolpathOutline.h"
#include "vcCadToolpathPreview.h"
#include "vcDistortableObject.h"
#include "vcHitTest.h"
#include "vcEnvelopeDistorter.h"
#include "vdContourGroup.h"

namespace {

void UseDistorters(const vcCadLayerManager& manager) {
    for (int i = 0; i < manager.GetCount(); ++i)
        manager.GetLayerAt(i)->GetObjects().ForEach([](vcCadObject* object) {
            auto* distorter = dynamic_cast<vcEnvelopeDistorter*>(object);
            if (!distorter) return;
            distorter->ApplyDistortion();
            geBox2 box;
            if (distorter->GetDistortable()) distorter->GetDistortable()->GetBounds(box);
            vdContourGroup copies(true);
            distorter->AddContourCopy(&copies, 0.01, nullptr);
            std::unique_ptr<vcCadObject> copy = distorter->Clone();
        });
}

// Outlines are copied, hit in the middle, mirrored and turned a quarter (their
// pictures with them); previews answer their bounds.
void UseToolpathObjects(const vcCadLayerManager& manager) {
    for (int i = 0; i < manager.GetCount(); ++i)
        manager.GetLayerAt(i)->GetObjects().ForEach([](vcCadObject* object) {
            if (auto* preview = dynamic_cast<vcCadToolpathPreview*>(object)) preview->GetBoundingBox();
            auto* outline = dynamic_cast<vcCadToolpathOutline*>(object);
            if (!outline) return;
            std::unique_ptr<vcCadToolpathOutline> copy = outline->Copy();
            const geBox2 box = outline->GetBoundingBox();
            if (!box.IsInvalid()) {
                vcHitTestRequest request({(box.MinX + box.MaxX) / 2, (box.MinY + box.MaxY) / 2}, 0.1, 0);
                outline->HitTest(request);
            }
            geMatrix3 mirror = IdentityMatrix2D();
            mirror[0].x = -1.0;
            mirror[1].y = -1.0;
            outline->Transform(mirror);
            outline->Transform(RotationMatrix2D({0, 0}, 90.0));
        });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        arArchive ar{std::span<const std::uint8_t>(data, size)};
        std::unique_ptr<vcCadLayerManager> manager = ar.ReadObjectAs<vcCadLayerManager>();
        if (!manager) return 0;
        manager->GetActiveLayer();
        manager->BuildSortedObjectIndex();
        manager->SetSheetLayout(gePoint2{0, 0}, 100, 50);
        UseDistorters(*manager);
        UseToolpathObjects(*manager);
        std::vector<std::uint8_t> out;
        arArchive writer(out);
        writer.WriteObject(manager.get());
    } catch (const arException&) {
    }
    return 0;
}
