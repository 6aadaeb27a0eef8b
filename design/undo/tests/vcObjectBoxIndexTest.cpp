// The object box index against the linear walk, on a document edited by the
// same calls and undo states the program uses, with no notice to the index.
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "umTestDocument.h"
#include "umVectorUndoRedoState.h"
#include "vcHitTest.h"
#include "vcCadMarker.h"
#include "vcObjectBoxIndex.h"

namespace unity_vcObjectBoxIndexTest {

namespace {

using umTest::Document;

bool Meets(const geBox2& a, const geBox2& b) {
    return a.MinX <= b.MaxX && b.MinX <= a.MaxX && a.MinY <= b.MaxY && b.MinY <= a.MaxY;
}

// Layers last to first, objects in list order; box-less objects always answer.
std::vector<vcCadObject*> LinearWalk(vcCadLayerManager& m, const geBox2& query) {
    std::vector<vcCadObject*> out;
    for (int i = m.GetCount() - 1; i >= 0; --i)
        m.GetLayerAt(i)->GetObjects().ForEach([&](vcCadObject* o) {
            const geBox2& b = o->GetBoundingBox();
            if (b.IsInvalid() || Meets(b, query)) out.push_back(o);
        });
    return out;
}

// The same for painting: box-less objects and unbounded reaches always answer;
// the others when their box, grown by the world reach and by the pixel reach
// plus the slack at this scale, meets the query.
std::vector<vcCadObject*> LinearDrawnWalk(vcCadLayerManager& m, const geBox2& query, double scale) {
    std::vector<vcCadObject*> out;
    for (int i = m.GetCount() - 1; i >= 0; --i)
        m.GetLayerAt(i)->GetObjects().ForEach([&](vcCadObject* o) {
            geBox2 b = o->GetBoundingBox();
            const vcDrawReach reach = o->GetDrawReach();
            if (b.IsInvalid() || reach.IsUnbounded()) {
                out.push_back(o);
                return;
            }
            b.Expand(reach.world + (reach.pixels + vcObjectBoxIndex::kPaintSlackPixels) / scale);
            if (Meets(b, query)) out.push_back(o);
        });
    return out;
}

std::vector<vcCadObject*> IndexedDrawn(vcObjectBoxIndex& index, const geBox2& query, double scale) {
    std::vector<const vcObjectBoxIndex::Entry*> entries;
    EXPECT_TRUE(index.QueryDrawn(query, scale, entries));
    std::vector<vcCadObject*> out;
    for (const auto* e : entries) out.push_back(e->object);
    return out;
}

std::vector<vcCadObject*> Indexed(vcObjectBoxIndex& index, const geBox2& query) {
    std::vector<const vcObjectBoxIndex::Entry*> entries;
    index.Query(query, entries);
    std::vector<vcCadObject*> out;
    for (const auto* e : entries) out.push_back(e->object);
    return out;
}

// The hit walk without an index: layers from the top, the bitmap layer last.
vcCadObject* LinearHit(vcCadLayerManager& m, const gePoint2& cursor, double tol) {
    vcHitTestRequest r(cursor, tol, vcHitMode::kNodes | vcHitMode::kSpans);
    vcCadLayer* bitmap = nullptr;
    bool hit = false;
    for (int i = m.GetCount() - 1; i >= 0 && !hit; --i) {
        vcCadLayer* l = m.GetLayerAt(i);
        if (l->IsBitmapLayer()) bitmap = l;
        else hit = l->IsVisible() && !l->IsLocked() && l->HitTestObjects(r);
    }
    if (!hit && bitmap && bitmap->IsVisible() && !bitmap->IsLocked()) hit = bitmap->HitTestObjects(r);
    return hit && r.hit ? r.hit->GetObject() : nullptr;
}

vcCadObject* IndexedHit(vcCadLayerManager& m, const gePoint2& cursor, double tol) {
    vcHitTestRequest r(cursor, tol, vcHitMode::kNodes | vcHitMode::kSpans);
    return m.HitTestEditableLayers(r) && r.hit ? r.hit->GetObject() : nullptr;
}

vcCadObject* Nth(vcCadLayer* layer, int n) {
    vcCadObject* found = nullptr;
    layer->GetObjects().ForEach([&](vcCadObject* o) {
        if (n-- == 0) found = o;
    });
    return found;
}

}  // namespace

TEST(vcObjectBoxIndex, AnswersAsTheLinearWalkAfterSeededEditsAndUndo) {
    umUndoRedoMonitor::ResetMonitorList();
    auto doc = std::make_unique<Document>();
    std::vector<vcCadLayer*> layers{doc->NewLayer("A"), doc->NewLayer("B"), doc->NewLayer("C")};
    std::mt19937 rng(63);
    std::uniform_real_distribution<double> pos(0.0, 100.0), side(0.1, 8.0), unit(0.0, 1.0);
    auto layerOf = [&] { return layers[rng() % layers.size()]; };
    for (int i = 0; i < 400; ++i) doc->AddSquare(layerOf(), pos(rng), pos(rng), side(rng));
    // A marker has a point box; one without a position has none at all.
    auto* marker = new vcCadMarker;
    marker->SetPosition(gePoint2{50, 50});
    layers[0]->AddObject(marker, false);
    layers[1]->AddObject(new vcCadMarker, false);
    // Markers reach their size in pixels; a labelled one, anywhere.
    for (int i = 0; i < 20; ++i)
        layerOf()->AddObject(new vcCadMarker(gePoint2{pos(rng), pos(rng)}, i % 4 ? "" : "label", vcCadMarker::kSquare,
                                             1 + static_cast<std::uint32_t>(rng() % 20), 0, false, 0),
                             false);

    vcObjectBoxIndex index(&doc->Layers());
    int undoable = 0;
    for (int step = 0; step < 300; ++step) {
        vcCadLayer* layer = layerOf();
        vcCadObject* victim = layer->GetCount() ? Nth(layer, static_cast<int>(rng() % layer->GetCount())) : nullptr;
        switch (rng() % 6) {
            case 0: {  // add
                vcCadObjectList list(false);
                list.AddTail(doc->AddSquare(layer, pos(rng), pos(rng), side(rng)));
                undoable += doc->Record<umVectorCreateState>(1, &list);
                break;
            }
            case 1:  // delete
                if (victim) {
                    vcCadObjectList list(false);
                    list.AddTail(victim);
                    undoable += doc->Record<umVectorDeleteState>(2, &list);
                    doc->Layers().RemoveObject(victim);
                    delete victim;
                }
                break;
            case 2:  // transform
                if (victim) {
                    const geMatrix3 move{{1, 0, pos(rng) - 50}, {0, 1, pos(rng) - 50}, {0, 0, 1}};
                    vcCadObjectList list(false);
                    list.AddTail(victim);
                    undoable += doc->Record<umVectorTransformState>(3, &list, move);
                    list.Transform(move);
                }
                break;
            case 3:  // reorder within the layer and move to another
                if (victim && layer->RemoveObject(victim)) layerOf()->AddObject(victim, false);
                break;
            case 4:  // undo, now and then with the top layer locked or hidden
                layers[2]->SetLocked(rng() % 4 == 0);
                layers[1]->SetVisible(rng() % 4 != 0);
                if (undoable > 0 && doc->Undo().UndoLastState(doc.get())) --undoable;
                break;
            default:
                marker->Transform(geMatrix3{{1, 0, pos(rng) - 50}, {0, 1, pos(rng) - 50}, {0, 0, 1}});
                // A moved marker's box follows it (it once kept the old one).
                ASSERT_EQ(marker->GetBoundingBox().MinX, marker->GetPosition().x);
                break;
        }
        for (int q = 0; q < 4; ++q) {
            const double x = pos(rng), y = pos(rng), w = 20 * unit(rng) * unit(rng);
            const geBox2 query{gePoint2{x, y}, gePoint2{x + w, y + w}};
            ASSERT_EQ(Indexed(index, query), LinearWalk(doc->Layers(), query)) << "step " << step;
            const double scale = 0.2 + 20 * unit(rng);
            ASSERT_EQ(IndexedDrawn(index, query, scale), LinearDrawnWalk(doc->Layers(), query, scale)) << "step " << step;
            // Hits near edges and corners as well as inside and between squares.
            const gePoint2 cursor{x, y};
            const double tol = q == 3 ? 2.0 : 0.05 + unit(rng);
            ASSERT_EQ(IndexedHit(doc->Layers(), cursor, tol), LinearHit(doc->Layers(), cursor, tol)) << "step " << step;
        }
    }
    EXPECT_TRUE(index.IsCurrent());
    doc.reset();
    EXPECT_FALSE(index.IsCurrent());
    umUndoRedoMonitor::ResetMonitorList();
}

TEST(vcObjectBoxIndex, NonFiniteOrEmptyQueriesAnswerNothing) {
    vcCadLayerManager none;
    vcObjectBoxIndex index(&none);
    std::vector<const vcObjectBoxIndex::Entry*> out;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    index.Query(geBox2{}, out);
    index.Query(geBox2{gePoint2{0, 0}, gePoint2{nan, 1}}, out);
    EXPECT_TRUE(out.empty());
    // A paint query it cannot answer says so, and the caller draws everything.
    const geBox2 unit{gePoint2{0, 0}, gePoint2{1, 1}};
    EXPECT_FALSE(index.QueryDrawn(unit, 0.0, out));
    EXPECT_FALSE(index.QueryDrawn(unit, nan, out));
    geBox2 notFinite = unit;
    notFinite.MaxX = nan;
    EXPECT_FALSE(index.QueryDrawn(notFinite, 1.0, out));
    EXPECT_FALSE(index.QueryDrawn(geBox2{}, 1.0, out));
    EXPECT_TRUE(out.empty());
}

}  // namespace unity_vcObjectBoxIndexTest
