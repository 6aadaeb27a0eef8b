/*
 * Builds a new document on top of DocumentTest for each test and gives short access to its layers,
 * selection and undo manager. A test usually calls MakeLayers first, then finds layers by name and
 * fills them. Layers and contours go to the document as raw pointers, so those the helpers return
 * are borrowed and end with the layer or the document.
 */
#pragma once
// An open design document with named layers, shared by the drawing forms' tests.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../../../../design/tests/vcDesignTestSupport.h"
#include "../../../../document/tests/dcDocumentTestSupport.h"
#include "vcCadContour.h"
#include "vcCadLayer.h"

namespace uiLayerTest {

class LayerDocumentTest : public dcTest::DocumentTest {
protected:
    void SetUp() override {
        DocumentTest::SetUp();
        doc = std::make_unique<CorvaneCadDoc>();
        doc->OnNewDocument();
        // Drops what opening the document recorded, so that tests count only their own messages.
        appShell.ClearRecords();
    }
    void TearDown() override {
        // The document goes before the base fixture's surroundings, the reverse of SetUp.
        doc.reset();
        DocumentTest::TearDown();
    }
    vcCadLayerManager& Layers() { return doc->GetCadLayerManager(); }
    // Replaces the new document's layers with ordinary layers of these names.
    void MakeLayers(const std::vector<std::string>& names) {
        // New layers go to the end before old ones leave from the front, so with names given the
        // list never becomes empty. One old layer and two names make three layers, and one is
        // removed.
        for (const std::string& n : names) Layers().AddLayer(new vcCadLayer(n), -1);
        while (Layers().GetCount() > static_cast<int>(names.size()))
            delete Layers().RemoveLayer(Layers().GetLayerAt(0));
    }
    vcCadLayer* Layer(const std::string& name) {
        for (int i = 0; i < Layers().GetCount(); ++i)
            if (Layers().GetLayerAt(i)->GetName() == name) return Layers().GetLayerAt(i);
        // Null for an unknown name; many tests dereference the result directly, so the name must
        // exist.
        return nullptr;
    }
    std::vector<std::string> Names() {
        std::vector<std::string> out;
        for (int i = 0; i < Layers().GetCount(); ++i) out.push_back(Layers().GetLayerAt(i)->GetName());
        return out;
    }
    vcCadContour* AddSquare(vcCadLayer* layer, double x) {
        auto* object = new vcCadContour(vcTest::Square(x, 0, 5));
        EXPECT_TRUE(layer->AddObject(object, true));
        return object;
    }
    bool Undo() { return doc->GetUndoManager()->UndoLastState(doc.get()); }
    bool Redo() { return doc->GetUndoManager()->RedoLastState(doc.get()); }
    std::vector<std::uint8_t> Bytes() { return dcTest::DocumentLayerBytes(*doc); }
    int UndoCount() { return doc->GetUndoManager()->GetUndoCount(); }
    // Requires an active layer, because the pointer is dereferenced unchecked.
    vcCadLayer& Active() { return *Layers().GetActiveLayer(); }
    // Adds the contour to the active layer and to the selection.
    vcCadObject* AddSelected(std::unique_ptr<vdContour> c) {
        auto* o = new vcCadContour(std::move(c));
        Active().AddObject(o, true);
        doc->GetSelection()->Add(o, true, false);
        return o;
    }

    std::unique_ptr<CorvaneCadDoc> doc;
};

}  // namespace uiLayerTest
