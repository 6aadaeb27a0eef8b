#pragma once
// A design document for the undo tests: a layer manager, a selection and an
// undo manager; it makes itself the current document while it lives and, as
// the real document does, empties its selection before every undo and redo.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "arArchive.h"
#include "umUndoRedoState.h"
#include "vcCadContour.h"
#include "vcCadLayer.h"
#include "vcCadObjectGroup.h"
#include "vcDesignDocument.h"
#include "vcSelectionList.h"
#include "vdContour.h"
#include "../../tests/vcDesignTestSupport.h"

namespace umTest {

inline std::unique_ptr<vcCadContour> Square(double x, double y, double side) {
    return std::make_unique<vcCadContour>(vcTest::Square(x, y, side));
}

class Document : public vcDesignDocument, public umUndoRedoMonitor {
public:
    Document() { SetCurrent(this); }
    ~Document() override {
        undo_.ClearUndoHistory();
        if (GetCurrent() == this) ResetCurrent();
    }

    vcSelectionList* GetSelection() override { return &selection_; }
    veLayerManager* GetLayerManager() override { return &layers_; }
    umUndoRedoManager* GetUndoManager() override { return &undo_; }
    bool OnBeforeUndo(umUndoRedoManager*, umUndoRedoState*) override { return Clear(); }
    bool OnBeforeRedo(umUndoRedoManager*, umUndoRedoState*) override { return Clear(); }

    vcCadLayerManager& Layers() { return layers_; }
    umUndoRedoManager& Undo() { return undo_; }
    bool Add(std::unique_ptr<umUndoRedoState> state) { return undo_.AddUndoState(std::move(state)); }
    template <class State, class... Args>
    bool Record(Args&&... args) {
        return Add(std::make_unique<State>(std::forward<Args>(args)...));
    }

    vcCadLayer* NewLayer(const std::string& name) {
        auto* layer = new vcCadLayer(name);
        layers_.AddLayer(layer, -1);
        return layer;
    }
    // A square on the layer; the layer owns it.
    vcCadContour* AddSquare(vcCadLayer* layer, double x, double y, double side = 1.0) {
        auto c = Square(x, y, side);
        vcCadContour* raw = c.get();
        layer->AddObject(c.release(), false);
        return raw;
    }

    // The layer manager's stored bytes, every modification count zeroed first
    // (undoing a transform counts as one more edit of the object).
    std::vector<std::uint8_t> Bytes() {
        for (int l = 0; l < layers_.GetCount(); ++l) layers_.GetLayerAt(l)->GetObjects().ForEach(ZeroCounts);
        std::vector<std::uint8_t> bytes;
        arArchive ar(bytes);
        layers_.Serialize(ar);
        return bytes;
    }

    // Ids of the top-level objects of a layer, in order.
    std::vector<utUuid> IdsOn(const vcCadLayer* layer) const {
        std::vector<utUuid> ids;
        layer->GetObjects().ForEach([&](vcCadObject* o) { ids.push_back(o->GetId()); });
        return ids;
    }

private:
    static void ZeroCounts(vcCadObject* o) {
        o->SetModificationCount(0);
        if (auto* g = dynamic_cast<vcCadObjectGroup*>(o)) g->ForEachMember(ZeroCounts);
    }
    bool Clear() {
        ClearSelection();
        return false;
    }

    vcSelectionList selection_;  // first: it outlives the objects that refer to it
    vcCadLayerManager layers_;
    umUndoRedoManager undo_;
};

}  // namespace umTest
