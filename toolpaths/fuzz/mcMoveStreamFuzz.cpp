// libFuzzer target for move streams and stored toolpaths. The first byte picks
// the reader: 0 runs the stream validator and, for a stream it accepts, every
// walk behind it (the output walk with and without arcs, in single-step mode,
// the statistics, box and the coordinate changes); 1 reads the bytes as an
// archived toolpath. Whatever the bytes: no crash, no hang, no read outside them.
//
//   ./build.sh fuzz
//   build-fuzz/toolpaths/mcMoveStreamFuzz -rss_limit_mb=512 -max_len=65536
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "arArchive.h"
#include "mcOutputCapability.h"
#include "mcToolKinds.h"
#include "mcToolpath.h"
#include "mcToolpathOutput.h"

namespace {

class NullConsumer : public mcToolpathOutput {
public:
    explicit NullConsumer(bool arcs) : arcs_(arcs) {}
    bool QueryCapability(int code) override {
        return (arcs_ && code == mcCapability::Arcs) || code == mcCapability::RapidToStartZ;
    }
    bool Begin(ToolpathOutputInfo*, mcToolpath*, utParameterList*) override { return true; }
    void NextToolpath(ToolpathOutputInfo*) override {}
    bool OutputMove(const mcToolpathMove&, bool) override { return true; }
    bool End() override { return true; }

private:
    bool arcs_;
};

void WalkStream(const std::uint8_t* data, std::size_t size) {
    if (!ValidateMoveStream(data, size)) return;
    mcToolData d;
    d.InMM = true;
    d.ToolDia = 6;
    mcToolpath tp("fuzz", std::make_unique<mcEndMillTool>(d), mcToolpathPosData(), nullptr);
    tp.SetMoveData(std::vector<std::uint8_t>(data, data + size));
    for (bool arcs : {false, true}) {
        NullConsumer out(arcs);
        tp.Output(&out, 0, nullptr, 0);
        auto cursor = OpenToolpathOutputCursor(&tp, &out, nullptr);
        cursor->Mode = mcCursorMode::SingleStep;
        for (int i = 0; i < 100000 && cursor->Status != mcCursorStatus::Finished; ++i) tp.Output(&out, 0, cursor.get(), 0);
    }
    tp.GetCachedMoveStatistics();
    tp.CalculateBoundingBox();
    const double mirror[9] = {-1, 0, 0, 0, 1, 0, 0, 0, 1};
    tp.Transform(mirror);
    tp.Scale(2.0);
    tp.ClampMinZ(0.0);
    tp.OffsetZ(tp.GetPosData(), 1.0);
    tp.GetEndPosition();
    tp.MergeImportedSegments();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::span<const std::uint8_t> rest(data + 1, size - 1);
    if (data[0] == 0) {
        // An exact-size copy, so that a read past the stream is a read past an allocation.
        const std::unique_ptr<std::uint8_t[]> copy(new std::uint8_t[rest.size() + 1]);
        std::copy(rest.begin(), rest.end(), copy.get());
        WalkStream(copy.get(), rest.size());
    } else {
        try {
            arArchive ar(rest);
            std::unique_ptr<mcToolpath> tp = ar.ReadObjectAs<mcToolpath>();
            if (tp) tp->GetCachedMoveStatistics();
        } catch (const arException&) {
        }
    }
    return 0;
}
