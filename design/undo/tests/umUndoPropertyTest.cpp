// Random sequences of edits, each recorded as the commands record them (single
// states and nested batches), then undone and redone: the layer manager's stored
// bytes must come back exactly at every point of the history.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "mcMaterialBlock.h"
#include "umLayerUndoRedoState.h"
#include "umTestDocument.h"
#include "umVectorUndoRedoState.h"
#include "vcCadObjectGroup.h"

namespace unity_umUndoPropertyTest {

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr int kSequences = 10;  // a sanitized debug build runs each sequence ~60 times slower
#else
// Each sequence uses its number as seed, so a failing seed can be run again by itself.
constexpr int kSequences = 300;
#endif
constexpr int kMaxSteps = 30;
// Coordinates and offsets on a 1/64 grid, and matrices of 0, ±1, 2 and 0.5:
// every transform and its inverse are exact in binary floating point.
constexpr double kGrid = 1.0 / 64.0;

using Bytes = std::vector<std::uint8_t>;

// One random editing history on its own document. Step picks a batch or a single edit, and each
// edit method changes the design and records the state for it, before or after the change
// depending on what the state has to capture. The log gathers the names of the edits so that a
// failure can be followed by hand.
class Session {
public:
    explicit Session(std::uint32_t seed) : rng_(seed) {
        for (int l = 0; l < 3; ++l) {
            vcCadLayer* layer = doc.NewLayer("L" + std::to_string(l));
            for (int i = 0; i < 3; ++i) doc.AddSquare(layer, Coordinate(), Coordinate(), Side());
        }
        doc.Layers().SetupSheets(1, SheetBox(), false);
    }

    // One step of the history: one edit, or a batch of edits with batches
    // nested in it. True when it left an undo step.
    bool Step() {
        // An edit that finds nothing to work on records no state. Comparing the counts lets the
        // caller skip such a step, so its list of designs stays in line with the undo history.
        const int before = doc.Undo().GetUndoCount();
        if (Rand(3) == 0) Batch(0); else Edit();
        return doc.Undo().GetUndoCount() > before;
    }

    static geBox2 SheetBox() { return geBox2{gePoint2{0, 0}, gePoint2{100, 50}}; }

    umTest::Document doc;
    std::string log;

private:
    // Gives 0 to n - 1. n must be above zero, so callers check for empty lists before they draw.
    int Rand(int n) { return static_cast<int>(rng_() % static_cast<std::uint32_t>(n)); }
    // Runs from -2000/64 = -31.25 to 1999/64 = 31.234375.
    double Coordinate() { return (Rand(4000) - 2000) * kGrid; }
    // From 1/64 to 2, never 0, so a square always has an area.
    double Side() { return (1 + Rand(128)) * kGrid; }

    // Opens and closes a batch with the same kind, 1000 to 1002 by depth, around one to three
    // entries. Each entry has a one in five chance of being a further batch until depth 2, where
    // only edits follow. The brackets in the log show the nesting.
    void Batch(int depth) {
        const int kind = 1000 + depth;
        log += "(";
        doc.Add(std::make_unique<umBatchUndoRedoState>(kind, true));
        for (int n = 1 + Rand(3); n > 0; --n) {
            if (depth < 2 && Rand(5) == 0) Batch(depth + 1); else Edit();
        }
        doc.Add(std::make_unique<umBatchUndoRedoState>(kind, false));
        log += ")";
    }

    void Edit() {
        using Fn = void (Session::*)();
        static const std::pair<const char*, Fn> edits[] = {
            {"create ", &Session::Create},       {"delete ", &Session::Delete},
            {"modify ", &Session::Modify},       {"transform ", &Session::Transform},
            {"group ", &Session::Group},         {"ungroup ", &Session::Ungroup},
            {"move ", &Session::MoveToLayer},    {"addlayer ", &Session::AddLayer},
            {"droplayer ", &Session::DropLayer}, {"order ", &Session::Order},
            {"visibility ", &Session::Visibility}, {"select ", &Session::Select},
            {"nest ", &Session::Nest},
        };
        const auto& [name, fn] = edits[Rand(static_cast<int>(std::size(edits)))];
        // Logged before the edit runs, so an edit that fails is the last name in the log.
        log += name;
        (this->*fn)();
    }

    vcCadLayerManager& Layers() { return doc.Layers(); }
    std::vector<vcCadLayer*> UserLayers() {
        std::vector<vcCadLayer*> layers;
        for (int i = 0; i < Layers().GetCount(); ++i) layers.push_back(Layers().GetLayerAt(i));
        return layers;
    }
    // Needs at least one layer. The session starts with three and DropLayer refuses to take the
    // last one.
    vcCadLayer* AnyLayer() {
        auto layers = UserLayers();
        return layers[static_cast<std::size_t>(Rand(static_cast<int>(layers.size())))];
    }
    // Up to max distinct top-level objects, from one layer when given.
    vcCadObjectList Some(int max, vcCadLayer* only = nullptr) {
        std::vector<vcCadObject*> all;
        for (vcCadLayer* l : UserLayers())
            if (!only || l == only) l->GetObjects().ForEach([&](vcCadObject* o) { all.push_back(o); });
        // The list only refers to the objects; their layers go on owning them.
        vcCadObjectList picked(false);
        for (int n = 1 + Rand(max); n > 0 && !all.empty(); --n) {
            const auto i = static_cast<std::size_t>(Rand(static_cast<int>(all.size())));
            picked.AddTail(all[i]);
            // Taking the drawn object out of the pool keeps the picks distinct. With two objects
            // left and three asked for, the loop stops at two.
            all.erase(all.begin() + static_cast<std::ptrdiff_t>(i));
        }
        return picked;
    }
    template <class State, class... Args>
    void Record(Args&&... args) {
        // A failing ASSERT returns from Record only, and the edit goes on. The test therefore
        // looks for a fatal failure after each step.
        ASSERT_TRUE(doc.Record<State>(std::forward<Args>(args)...));
    }

    void Create() {
        vcCadLayer* layer = AnyLayer();
        vcCadObjectList made(false);
        for (int n = 1 + Rand(2); n > 0; --n) {
            vcCadContour* c = doc.AddSquare(layer, Coordinate(), Coordinate(), Side());
            // Any sheet that exists: always 0 before nesting, and 0 to 3 once there are four
            // sheets.
            c->SetSheetIndex(Rand(static_cast<int>(Layers().GetSheetCount())));
            made.AddTail(c);
        }
        // Recorded after the squares are on their layer, the other way round from a deletion,
        // whose state must see the objects before they go.
        Record<umVectorCreateState>(322, &made);
    }
    void Delete() {
        vcCadObjectList picked = Some(3);
        if (picked.IsEmpty()) return;
        Record<umVectorDeleteState>(345, &picked);
        picked.ForEach([&](vcCadObject* o) {
            // RemoveObject only detaches the object, so it is deleted separately.
            Layers().RemoveObject(o);
            delete o;
        });
        // The list still holds pointers to deleted objects and is emptied before anything can
        // follow them.
        picked.RemoveAll();
    }
    void Modify() {
        vcCadObjectList picked = Some(2);
        if (picked.IsEmpty()) return;
        // Taken before the change to keep the old colour and position; redo then has to bring back
        // both the new colour and the shift.
        Record<umVectorModifyState>(400, &picked);
        const std::uint32_t colour = static_cast<std::uint32_t>(Rand(0x1000000));
        picked.ForEach([&](vcCadObject* o) { o->SetColour(colour); });
        picked.Transform(geMatrix3{{1, 0, Coordinate()}, {0, 1, Coordinate()}, {0, 0, 1}});
    }
    void Transform() {
        vcCadObjectList picked = Some(3);
        if (picked.IsEmpty()) return;
        const double t = Coordinate(), u = Coordinate();
        // The last matrix sends every x to t, so the old points cannot be computed back from it
        // and undo has to get them another way.
        const geMatrix3 matrices[] = {
            {{1, 0, t}, {0, 1, u}, {0, 0, 1}},     // translation
            {{2, 0, 0}, {0, 2, 0}, {0, 0, 1}},     // scale 2
            {{0.5, 0, t}, {0, 0.5, 0}, {0, 0, 1}}, // scale 0.5, moved
            {{0, -1, 0}, {1, 0, u}, {0, 0, 1}},    // quarter turn
            {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}},    // quarter turn back
            {{-1, 0, 0}, {0, 1, 0}, {0, 0, 1}},    // mirror in Y
            {{1, 0, 0}, {0, -1, t}, {0, 0, 1}},    // mirror in X
            {{0, 0, t}, {0, 1, 0}, {0, 0, 1}},     // flattened: no inverse
        };
        const geMatrix3& m = matrices[Rand(static_cast<int>(std::size(matrices)))];
        Record<umVectorTransformState>(500, &picked, m);
        picked.Transform(m);
    }
    void Group() {
        vcCadLayer* layer = AnyLayer();
        // Members come from a single layer because the group takes their place on that layer. Some
        // may be groups themselves, which builds up nested groups.
        vcCadObjectList members = Some(3, layer);
        if (members.IsEmpty()) return;
        auto group = std::make_unique<vcCadObjectGroup>();
        // The state gets the id of a group that is not yet on any layer, and sees the members
        // while they are still in their old places.
        Record<umVectorGroupState>(600, group->GetId(), &members);
        members.ForEach([&](vcCadObject* o) {
            layer->RemoveObject(o);
            group->AddObject(std::unique_ptr<vcCadObject>(o));
        });
        // The group owns the members now, so the list lets go of its references.
        members.RemoveAll();
        layer->AddObject(group.release(), false);
    }
    void Ungroup() {
        // Collected together with their layers first, since ungrouping changes the very lists
        // being walked.
        std::vector<std::pair<vcCadLayer*, vcCadObjectGroup*>> groups;
        for (vcCadLayer* l : UserLayers())
            l->GetObjects().ForEach([&](vcCadObject* o) {
                if (auto* g = dynamic_cast<vcCadObjectGroup*>(o)) groups.emplace_back(l, g);
            });
        if (groups.empty()) return;
        auto [layer, group] = groups[static_cast<std::size_t>(Rand(static_cast<int>(groups.size())))];
        const bool recursive = Rand(2) == 0;
        Record<umVectorUnGroupState>(700, group, recursive);
        group->UngroupToLayer(layer, recursive, false, nullptr);
        // Its members are on the layer by now; the group left behind is taken off and destroyed.
        delete layer->RemoveObject(group);
    }
    // The list must not be a layer's own, because every pass takes an object out of one layer and
    // puts it in another.
    void MoveObjects(vcCadObjectList& list, vcCadLayer* to) {
        list.ForEach([&](vcCadObject* o) {
            Layers().RemoveObject(o);
            to->AddObject(o, false);
        });
    }
    void MoveToLayer() {
        vcCadLayer* to = AnyLayer();
        vcCadLayer* from = AnyLayer();
        const bool single = Rand(2) == 0;
        vcCadObjectList picked = Some(3, single ? from : nullptr);
        vcCadObjectList moving(false);
        picked.ForEach([&](vcCadObject* o) {
            // Objects already on the target are left out. When from and to are the same layer
            // nothing remains, and no step is recorded.
            if (!(o->GetLayerId() == to->GetId())) moving.AddTail(o);
        });
        if (moving.IsEmpty()) return;
        // Two forms of the state are tried: one is told the single source layer, the other takes
        // objects from several layers and is given only the target.
        if (single) Record<umVectorLayerMoveState>(800, &moving, from, to);
        else Record<umVectorLayerMoveState>(800, &moving, to);
        MoveObjects(moving, to);
    }
    void AddLayer() {
        auto* layer = new vcCadLayer("N" + std::to_string(Rand(1000)));
        layer->SetColour(static_cast<std::uint32_t>(Rand(0x1000000)));
        // The index runs from -1, which NewLayer passes too, up to the layer count: with three
        // layers, -1 to 3.
        ASSERT_TRUE(Layers().AddLayer(layer, Rand(Layers().GetCount() + 2) - 1));
        Record<umLayerCreateState>(810, layer);
    }
    // As the layer dialog deletes a layer: its objects go to another layer first.
    void DropLayer() {
        auto layers = UserLayers();
        if (layers.size() < 2) return;
        vcCadLayer* layer = AnyLayer();
        // The first layer inherits the objects, or the second when the first is the one being
        // dropped.
        vcCadLayer* heir = layer == layers[0] ? layers[1] : layers[0];
        // The batch makes moving the objects and deleting the layer one undo step.
        doc.Add(std::make_unique<umBatchUndoRedoState>(820, true));
        // A copy of the list, because MoveObjects empties the layer's own list while it walks.
        vcCadObjectList objects(layer->GetObjects());
        if (!objects.IsEmpty()) {
            Record<umVectorLayerMoveState>(820, &objects, layer, heir);
            MoveObjects(objects, heir);
        }
        // Comes after the move: a delete state takes no snapshot of a layer that still holds
        // objects, and undo could not rebuild it.
        Record<umLayerDeleteState>(820, layer, &Layers());
        delete Layers().RemoveLayer(layer);
        doc.Add(std::make_unique<umBatchUndoRedoState>(820, false));
    }
    void Order() {
        vcCadLayer* layer = AnyLayer();
        const bool towardHead = Rand(2) == 0;
        // The move comes first and is recorded only if it happened; a layer already at that end
        // stays put and leaves no step.
        if (towardHead ? Layers().MoveLayerBackward(layer) : Layers().MoveLayerForward(layer))
            Record<umLayerOrderChange>(towardHead ? umLayerOrderChange::kKindTowardHead
                                                  : umLayerOrderChange::kKindTowardTail,
                                       layer->GetId(), towardHead);
    }
    void Visibility() {
        vcCadLayer* layer = AnyLayer();
        Record<umLayerVisibilityState>(471, layer);
        layer->SetVisible(!layer->IsVisible());
        layer->NotifyChanged();
    }
    void Select() {
        Record<umSelectionState>(900, doc.GetSelection());
        doc.GetSelection()->Clear();
        vcCadObjectList picked = Some(3);
        picked.ForEach([&](vcCadObject* o) { doc.GetSelection()->Add(o, true, false); });
    }
    // As nesting does: remember the selection, make the sheets, move parts onto them.
    void Nest() {
        // Happens at most once in a session, since no edit brings the sheet count back down to 1.
        if (Layers().GetSheetCount() != 1 || Layers().HasObjectsOnOtherSheets()) return;
        const int sheets = 2 + Rand(3);
        doc.Add(std::make_unique<umBatchUndoRedoState>(950, true));
        Record<umSelectionState>(950, doc.GetSelection());
        Layers().SetupSheets(static_cast<std::uint32_t>(sheets), SheetBox(), false);
        Record<umSheetCreateState>(950, sheets);
        vcCadObjectList parts = Some(3);
        if (!parts.IsEmpty()) {
            Record<umVectorModifyState>(950, &parts);
            // Gives 1 to sheets - 1, so every picked part leaves sheet 0; with four sheets, 1 to
            // 3.
            parts.ForEach([&](vcCadObject* o) { o->SetSheetIndex(1 + Rand(sheets - 1)); });
        }
        doc.Add(std::make_unique<umBatchUndoRedoState>(950, false));
    }

    std::mt19937 rng_;
};

::testing::AssertionResult Matches(Session& s, const Bytes& expected, const char* what, std::size_t step) {
    if (s.doc.Bytes() == expected) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << what << " to step " << step << " gave other bytes; edits: " << s.log;
}

class UndoProperty : public ::testing::Test {
protected:
    void SetUp() override {
        umUndoRedoMonitor::ResetMonitorList();
        saved_ = GetAppMaterialBlock().Box;
        // Redone sheets are laid out over the job's block, as the nesting made them.
        const geBox2 box = Session::SheetBox();
        GetAppMaterialBlock().Box = geBox3(gePoint3{box.MinX, box.MinY, -5}, gePoint3{box.MaxX, box.MaxY, 0});
    }
    void TearDown() override {
        GetAppMaterialBlock().Box = saved_;
        umUndoRedoMonitor::ResetMonitorList();
    }

private:
    geBox3 saved_;
};

TEST_F(UndoProperty, UndoAndRedoOfRandomNestedEditsGiveBackEveryRecordedDesign) {
    for (std::uint32_t seed = 1; seed <= kSequences; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Session s(seed);
        // A generator of its own, so drawing the step count and the later rounds does not shift
        // the session's edits.
        std::mt19937 pick(seed * 7919u);
        // Entry 0 is the starting design and entry k the design after k recorded steps.
        std::vector<Bytes> history{s.doc.Bytes()};
        const int steps = 1 + static_cast<int>(pick() % kMaxSteps);
        for (int i = 0; i < steps; ++i) {
            if (s.Step()) history.push_back(s.doc.Bytes());
            if (::testing::Test::HasFatalFailure()) return;
            s.log += "| ";
        }
        const std::size_t n = history.size() - 1;
        // A batch counts as one step however many states it holds, so the undo count must equal
        // the designs stored after the first.
        ASSERT_EQ(static_cast<std::size_t>(s.doc.Undo().GetUndoCount()), n) << s.log;

        // Walks back from design from, checking after each undo: undo(5, 2) compares with entries
        // 4 and 3. count must not exceed from, or the unsigned subtraction wraps.
        auto undo = [&](std::size_t from, std::size_t count) {
            for (std::size_t k = from; k > from - count; --k) {
                ASSERT_TRUE(s.doc.Undo().UndoLastState(&s.doc)) << "undo of step " << k << "; edits: " << s.log;
                ASSERT_TRUE(Matches(s, history[k - 1], "undo", k - 1));
            }
        };
        // The mirror image: redo(3, 2) compares with entries 4 and 5.
        auto redo = [&](std::size_t from, std::size_t count) {
            for (std::size_t k = from + 1; k <= from + count; ++k) {
                ASSERT_TRUE(s.doc.Undo().RedoLastState(&s.doc)) << "redo of step " << k << "; edits: " << s.log;
                ASSERT_TRUE(Matches(s, history[k], "redo", k));
            }
        };
        undo(n, n);
        redo(0, n);
        // Each round goes back k steps, 0 to n, and forward again, so it starts and ends at the
        // newest design. An ASSERT inside the lambdas leaves only the lambda, hence the failure
        // check in the condition.
        for (int round = 0; round < 3 && !::testing::Test::HasFatalFailure(); ++round) {
            const std::size_t k = pick() % (n + 1);
            undo(n, k);
            redo(n - k, k);
        }
        // Stops at the first bad seed, so later ones do not bury its log.
        if (::testing::Test::HasFatalFailure()) return;
    }
}

}  // namespace

}  // namespace unity_umUndoPropertyTest
