// Scripts reach a design object's parameters through its second base, lose the
// object when it is deleted, and work design objects, lists and the selection
// through "CadObject", its kinds, "CadObjectList" and "SelectionList".
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "CorvaneScriptInterface.h"
#include "lbBind.h"
#include "luaScriptCheck.h"
#include "luaScriptEngine.h"
#include "luaScriptModule.h"
#include "utRecordingShell.h"
#include "vcBitmapTestSupport.h"
#include "vcCadBitmap.h"
#include "vcCadContour.h"
#include "vcCadLayer.h"
#include "vcCadObject.h"
#include "vcCadObjectScript.h"
#include "vcDesignTestSupport.h"
#include "vcSelectionList.h"
#include "vdContour.h"

// design/vcSelectionScript.cpp: the nodes a script's referring list visited to
// drop its dead members, and the positions it looked up.
std::pair<std::uint64_t, std::uint64_t> vcReferringListWork(const vcCadObjectList& list);

namespace unity_vcCadObjectScriptTest {

namespace {
vcCadObject* currentObject = nullptr;
vcCadObjectList* doomed = nullptr;
vcCadLayerManager* currentLayers = nullptr;
vcSelectionList* currentSelection = nullptr;
std::string reported;

const luaScriptModule objectModule(u"vcCadObjectTestModule", [](lua_State* L) {
    lbFunction(L, "GetObject", [] { return currentObject; });
    lbFunction(L, "TestLayers", [] { return currentLayers; });
    lbFunction(L, "TestSelection", [] { return currentSelection; });
    lbFunction(L, "Note", [](const std::string& text) { reported += text + ";"; });
    // The program deleting what a script holds: a layer as it is (still listed),
    // a layer's last object through its layer.
    lbFunction(L, "DeleteLayer", [](const std::string& name) { delete currentLayers->LookupLayerByName(name); });
    lbFunction(L, "DeleteLastObject", [](const std::string& name) {
        vcCadLayer* layer = currentLayers->LookupLayerByName(name);
        delete layer->RemoveAt(layer->GetObjects().GetTailPosition());
    });
    lbFunction(L, "Doomed", [] { return doomed; });
    lbFunction(L, "DeleteDoomedTail", [] { delete doomed->RemoveTail(); });
    lbFunction(L, "ListWork", [](const vcCadObjectList& l) {
        const auto [nodes, lookups] = vcReferringListWork(l);
        return std::tuple<double, double>(static_cast<double>(nodes), static_cast<double>(lookups));
    });
    return true;
});

class ObjectScript : public ::testing::Test {
protected:
    ObjectScript() : installed_(shell_) {
        engine.OpenScriptEngine(lbProfile::Full);
        engine.BindScriptInterface(&scriptInterface_);
        currentLayers = &layers;
        currentSelection = &selection;
        reported.clear();
        // The test's layers stand for the open document's.
        SetCadObjectScriptDocument({nullptr, nullptr, [](const vcCadObject* o) {
                                        return currentLayers && currentLayers->HoldsObject(o);
                                    }});
    }
    ~ObjectScript() override {
        currentObject = nullptr;
        currentLayers = nullptr;
        currentSelection = nullptr;
        SetCadObjectScriptDocument({});
    }
    // The status, and on failure the script's error as the program showed it.
    std::string Run(const std::string& script) {
        shell_.ClearRecords();
        std::string status = engine.RunScriptCommand(script.c_str(), false);
        if (status != kScriptSucceeded)
            for (const std::string& text : shell_.MessageTexts()) status += "\n" + text;
        return status;
    }
    vcCadObject* AddSquare(vcCadLayer* layer, double x) {
        auto* o = new vcCadContour(vcTest::Square(x, 0, 1));
        layer->AddObject(o, false);
        return o;
    }

    vcCadLayerManager layers;
    vcSelectionList selection;
    luaScriptEngine engine;

private:
    utRecordingShell shell_;
    utScopedAppShell installed_;
    CorvaneScriptInterface scriptInterface_;
};

struct Refuser : vcSelectionMonitor {
    const vcCadObject* refused = nullptr;
    bool CanSelect(vcCadObject* object) override { return object != refused; }
};

}  // namespace

TEST_F(ObjectScript, ScriptsShareTheListAndLoseADeletedObject) {
    auto object = std::make_unique<vcCadObject>();
    currentObject = object.get();
    EXPECT_EQ(Run("kept = GetObject(); kept:SetDouble('Depth', 2.5)"), kScriptSucceeded);
    EXPECT_EQ(object->GetDoubleParameter("Depth", 0.0, false), 2.5);

    object.reset();
    currentObject = nullptr;
    EXPECT_NE(Run("return kept:GetDouble('Depth', 0, false)"), kScriptSucceeded);
}

TEST_F(ObjectScript, VirtualMembersAndCastsAnswerForTheRealKind) {
    vcCadLayer* cuts = layers.GetLayerWithName("Cuts");
    vcCadObject* square = AddSquare(cuts, 0);
    cuts->AddObject(new vcCadPolyline(), false);
    vcCadBitmap bitmap(vcTest::FourColourImage(2, 2), {0, 0}, 2, 2, "");
    currentObject = &bitmap;
    ASSERT_EQ(Run(R"(
        local l = TestLayers():FindLayerWithName("Cuts")
        local o, pos = l:GetNext(l:GetHeadPosition())
        local poly = l:GetAt(pos)
        Note(o.ClassName .. " " .. o:Clone().ClassName .. " " .. tostring(o.IsBitmap) .. " " ..
               tostring(GetObject().IsBitmap))
        Note(tostring(CastCadObjectToCadContour(poly) == poly) .. " " ..
               tostring(CastCadObjectToCadContour(GetObject())) .. " " ..
               tostring(CastCadObjectToCadBitmap(GetObject()) == GetObject()))
        Note(o.Id .. " " .. o.LayerId .. " " .. o:GetBoundingBox().MaxX .. " " .. o:GetContour().Count)
        o.IsLocked = true; o.IsVisible = false
        o:IncrementModificationCount()
        Note(o:GetModificationCount() .. " " .. tostring(o.IsSelected))
    )"), kScriptSucceeded) << reported;
    EXPECT_EQ(reported, "vcCadContour vcCadContour false true;true nil true;" + UuidToText(square->GetId()) + " " +
                            UuidToText(cuts->GetId()) + " 1 4;1 false;");
    EXPECT_TRUE(square->TestFlag(vcCadObject::kLocked));
    EXPECT_FALSE(square->TestFlag(vcCadObject::kVisible));
}

TEST_F(ObjectScript, ContourAndGroupObjectsAreMadeFromCopies) {
    ASSERT_EQ(Run(R"(
        Note(tostring(CreateCadContour(nil)))
        local dot = Contour(0.01); dot:AppendPoint(1, 1)
        Note(tostring(CreateCadContour(dot)))
        local c = CreateCircle(0, 0, 5, 0.01, 0)
        local o = CreateCadContour(c)
        c:Transform(TranslationMatrix2D(Vector2D(100, 0)))
        Note(o.ClassName .. " " .. o:GetBoundingBox().MaxX .. " " .. c.BoundingBox2D.MaxX)
        local g = ContourGroup(true)
        for i = 1, 3 do g:AddTail(CreateCircle(10 * i, 0, 1, 0.01, 0)) end
        Note(tostring(CreateCadGroup(ContourGroup(true))))
        local made = CreateCadGroup(g)
        Note(made.ClassName .. " " .. g.Count)
        Made = made
    )"), kScriptSucceeded) << reported;
    EXPECT_EQ(reported, "nil;nil;vcCadContour 5 105;nil;vcCadObjectGroup 3;");
    // Members in the group's order, each its own contour object.
    ASSERT_EQ(Run(R"(
        local copies = ContourGroup(true)
        Made:AddContourCopy(copies, 0.01, nil)
        local pos, xs = copies:GetHeadPosition(), {}
        while pos do local c; c, pos = copies:GetNext(pos); xs[#xs + 1] = c.BoundingBox2D.Centre.X end
        Note(table.concat(xs, ","))
        Note(tostring(Made:AddContourCopy(ContourGroup(false), 0.01, nil)))
    )"), kScriptSucceeded) << reported;
    EXPECT_EQ(reported, "nil;nil;vcCadContour 5 105;nil;vcCadObjectGroup 3;10,20,30;false;");
}

TEST_F(ObjectScript, MarkersKeepTextAndPosition) {
    ASSERT_EQ(Run(R"(
        local m = CadMarker("Cut here", Point2D(3, 4), 7)
        Note(m.Text .. " " .. m.Position.X .. " " .. m.Position.Y)
        m.Text = nil
        m.Position = Point2D(-1, 2)
        m:SetColour(1, 0, 0.5)
        Note(tostring(m.Text) .. " " .. m.Position.X .. " " .. tostring(CastCadObjectToCadContour(m)))
    )"), kScriptSucceeded) << reported;
    EXPECT_EQ(reported, "Cut here 3 4;nil -1 nil;");
}

// The id is what toolpath vectors and undo states find an object by: two
// objects with one id made either find the wrong one.
TEST_F(ObjectScript, AnIdOfAnotherObjectOfTheDocumentIsRefusedAndTheIdStays) {
    static vcCadLayerManager* documentLayers = nullptr;
    documentLayers = &layers;
    SetCadObjectScriptDocument({nullptr, [](const utUuid& id) { return documentLayers->FindObjectDeep(id); }});
    vcCadLayer* cuts = layers.GetLayerWithName("Cuts");
    vcCadObject* first = AddSquare(cuts, 0);
    vcCadObject* second = AddSquare(cuts, 5);
    const utUuid before = second->GetId();
    currentObject = second;
    const std::string firstId = UuidToText(first->GetId());
    ASSERT_EQ(Run(R"(
        local o = GetObject()
        local ok, err = pcall(function() o.Id = ")" + firstId + R"(" end)
        Note(tostring(ok) .. " " .. tostring(err:find("another object") ~= nil))
        ok = pcall(function() o.Id = "not an id" end)
        Note(tostring(ok))
        o.Id = ""
        o.Id = o.Id
        local free = CreateCadContour(CreateCircle(0, 0, 1, 0.01, 0))
        ok = pcall(function() free.Id = ")" + firstId + R"(" end)
        Note(tostring(ok))
    )"), kScriptSucceeded) << reported;
    EXPECT_EQ(reported, "false true;false;false;");
    EXPECT_TRUE(IsEqualUuid(second->GetId(), before));
    EXPECT_EQ(layers.FindObjectDeep(first->GetId()), first);

    const std::string fresh = "0123abcd-0000-4000-8000-00000000beef";
    ASSERT_EQ(Run("GetObject().Id = '" + fresh + "'"), kScriptSucceeded);
    EXPECT_EQ(UuidToText(second->GetId()), fresh);
}

TEST_F(ObjectScript, TransformRefusesAnUnsetOrNonFiniteMatrixAndNothingMoves) {
    vcCadLayer* cuts = layers.GetLayerWithName("Cuts");
    vcCadObject* square = AddSquare(cuts, 0);
    currentObject = square;
    ASSERT_EQ(Run(R"(
        local o = GetObject()
        local list = CadObjectList(false)
        list:AddTail(o)
        local bad = { Matrix2D(), TranslationMatrix2D(Vector2D(1 / 0, 0)), ScalingMatrix2D(Vector2D(0 / 0, 1)) }
        for _, m in ipairs(bad) do Note(tostring(o:Transform(m)) .. " " .. tostring(list:Transform(m))) end
        Note(tostring(o:GetBoundingBox().MinX))
        Note(tostring(list:Transform(TranslationMatrix2D(Vector2D(2, 0)))) .. " " .. o:GetBoundingBox().MinX)
        Note(tostring(o:Transform(TranslationMatrix2D(Vector2D(3, 0)))) .. " " .. o:GetBoundingBox().MinX)
    )"), kScriptSucceeded) << reported;
    EXPECT_EQ(reported, "false false;false false;false false;0;true 2;true 5;");
}

TEST_F(ObjectScript, OwningListsTakeWhatTheyAreGivenAndReferringListsOnlyPoint) {
    vcCadLayer* cuts = layers.GetLayerWithName("Cuts");
    vcCadObject* square = AddSquare(cuts, 0);
    currentObject = square;
    ASSERT_EQ(Run(R"(
        local owning, referring = CadObjectList(true), CadObjectList(false)
        local made = CreateCadContour(CreateCircle(0, 0, 1, 0.01, 0))
        Note(tostring(owning:AddTail(made)) .. " " .. owning.Count .. " " .. tostring(pcall(function() return made.Id end)))
        Note(tostring(pcall(function() return owning:AddTail(GetObject()) end)) .. " " .. owning.Count)
        local back = owning:RemoveHead()
        Note(back.ClassName .. " " .. tostring(owning.IsEmpty))
        Note(tostring(referring:AddHead(GetObject())) .. " " .. tostring(referring:RemoveTail() == GetObject()))
        local own = CreateCadContour(CreateCircle(0, 0, 1, 0.01, 0))
        Note(tostring(referring:AddTail(own)) .. " " .. referring.Count)
        referring:AddTail(GetObject())
        local pos = referring:GetHeadPosition()
        Note(tostring(referring:GetAt(pos) == GetObject()) .. " " .. tostring(referring:CanTransform(1)))
        referring = nil
        collectgarbage()
    )"), kScriptSucceeded) << reported;
    EXPECT_EQ(reported, "true 1 false;false 1;vcCadContour true;true true;false 0;true true;");
    // The object a referring list lent out is still the layer's.
    ASSERT_EQ(cuts->GetCount(), 1);
    EXPECT_EQ(Run("collectgarbage(); Note(GetObject().ClassName)"), kScriptSucceeded);
}

// A referring list a script made kept pointing at members that something else
// deleted; its next walk read the freed object (SIGSEGV in the walk's GetAt,
// under ASan a heap-use-after-free), in definitions and gadgets alike. Each way
// of deleting a member now takes it out of the list: walks, counts and
// transforms see only the living, and a position kept across is refused.
TEST(ReferringListScript, AReferringListLosesEveryMemberThatIsDeleted) {
    utRecordingShell shell;
    utScopedAppShell installed(shell);
    // Churn reuses the freed memory, so that a dead pointer would read garbage.
    const std::string prelude = R"lua(
        function check(ok, what) if not ok then error(what, 2) end end
        function churn() local junk = {} for i = 1, 2000 do junk[i] = CreateCircle(0, 0, i, 0.01, 0) end end
        function circle(r) return CreateCadContour(CreateCircle(0, 0, r, 0.01, 0)) end
        function walk(list)
            local n, pos = 0, list:GetHeadPosition()
            while pos do local o; o, pos = list:GetNext(pos); n = n + o:GetBoundingBox().MaxX end
            return n
        end
    )lua";
    const struct {
        const char* name;
        const char* script;
    } cases[] = {
        {"the owning list collected", R"lua(
            local ref = CadObjectList(false)
            do local own = CadObjectList(true) own:AddTail(CreateCadContour(CreateCircle(0,0,5,0.01,0)))
               ref:AddTail(own:GetAt(own:GetHeadPosition())) end
            collectgarbage() collectgarbage()
            local junk = {} for i = 1, 2000 do junk[i] = CreateCircle(0,0,i,0.01,0) end
            check(ref.Count == 0 and ref.IsEmpty and ref:GetHeadPosition() == nil, "the member is gone")
            check(ref:CanTransform(1), "nothing to ask"))lua"},
        {"an object handed back by RemoveHead and collected", R"lua(
            local own, ref = CadObjectList(true), CadObjectList(false)
            own:AddTail(circle(5))
            ref:AddTail(own:GetAt(own:GetHeadPosition()))
            local back = own:RemoveHead()
            check(walk(ref) == 5, "still alive while the script holds it")
            back = nil
            collectgarbage() churn()
            check(ref.Count == 0 and walk(ref) == 0, "gone with its value"))lua"},
        {"given to another owning list that is collected", R"lua(
            local own, ref = CadObjectList(true), CadObjectList(false)
            own:AddTail(circle(5))
            ref:AddTail(own:GetAt(own:GetHeadPosition()))
            do local other = CadObjectList(true); other:AddTail(own:RemoveTail()) end
            check(walk(ref) == 5, "alive in the other list")
            collectgarbage() churn()
            check(ref.Count == 0, "gone with the other list"))lua"},
        {"only the dead leave, duplicates and order kept", R"lua(
            local keep, ref = CadObjectList(true), CadObjectList(false)
            keep:AddTail(circle(1)); keep:AddTail(circle(3))
            local one, three = keep:GetAt(keep:GetHeadPosition()), keep:GetAt(keep:GetTailPosition())
            local pos
            do local own = CadObjectList(true); own:AddTail(circle(100))
               local dead = own:GetAt(own:GetHeadPosition())
               ref:AddTail(one); ref:AddTail(dead); ref:AddTail(one); ref:AddHead(dead); ref:AddTail(three)
               pos = ref:GetHeadPosition() end
            collectgarbage() churn()
            check(ref.Count == 3 and walk(ref) == 5, "three left: " .. ref.Count)
            check(ref:RemoveHead() == one and ref:RemoveTail() == three and ref.Count == 1, "in order")
            check(not pcall(function() return ref:GetAt(pos) end), "a position of a dead member is refused"))lua"},
    };
    for (const lbProfile profile : {lbProfile::Restricted, lbProfile::Full}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (profile == lbProfile::Full ? " (full)" : " (restricted)"));
            EXPECT_EQ(RunScriptCheck(prelude + c.script, shell, profile), "");
        }
    }
}

// Adding a borrowed object to a list allocates a node in C++ and nothing in
// Lua, so a definition's loop of adds grew past its cap (1 GB in 5 s). Nodes
// count now: the loop ends with the cap's message and its memory comes back.
TEST(ReferringListScript, AddingOneObjectOverAndOverMeetsTheDefinitionsMemoryCap) {
    utRecordingShell shell;
    utScopedAppShell installed(shell);
    CorvaneScriptInterface scriptInterface;
    luaScriptEngine engine;
    ASSERT_TRUE(OpenCappedDefinitionEngine(engine, scriptInterface, 16));
    const std::size_t idle = engine.GetState()->MemoryUsed();
    // Two million nodes: 64 MB, four times the cap.
    EXPECT_EQ(engine.RunScriptCommand(R"lua(
        local own = CadObjectList(true); own:AddTail(CreateCadContour(CreateCircle(0, 0, 5, 0.01, 0)))
        local o, ref = own:GetAt(own:GetHeadPosition()), CadObjectList(false)
        for i = 1, 2e6 do ref:AddTail(o) end)lua",
                                      false),
              kScriptFailed);
    ASSERT_FALSE(shell.MessageTexts().empty());
    EXPECT_NE(shell.MessageTexts().back().find(DefinitionMemoryLimitText(std::size_t(16) << 20)), std::string::npos)
        << shell.MessageTexts().back();
    EXPECT_LT(engine.GetState()->MemoryUsed(), idle + (std::size_t(1) << 20));
}

// A walk of a referring list whose every step sees a member die grew with the
// square of the members: each death changed the list, and the position handed
// back after it was then found by walking the list from its head (at 100,000
// members a second). Counted rather than timed: each step now costs the dead
// member's own nodes and one lookup of the position, whatever the list's length.
TEST_F(ObjectScript, AWalkOfAReferringListWhoseMembersDieCostsEachStepAFewNodes) {
    vcCadObjectList owner(true);
    for (int i = 0; i < 3000; ++i) owner.AddTail(new vcCadContour(vcTest::Square(i, 0, 1)));
    doomed = &owner;
    // Every member twice (its nodes chained), in the doomed list's order; the
    // walk takes the first quarter of the nodes while the tail dies, a member a
    // step.
    ASSERT_EQ(Run(R"(
        local ref, pos = CadObjectList(false), Doomed():GetHeadPosition()
        while pos do local o; o, pos = Doomed():GetNext(pos); ref:AddTail(o) ref:AddTail(o) end
        local steps, walk = 0, ref:GetHeadPosition()
        while walk and steps < 1500 do
            local o; o, walk = ref:GetNext(walk)
            DeleteDoomedTail()
            steps = steps + 1
        end
        local count = ref.Count
        local nodes, lookups = ListWork(ref)
        Note(steps .. " " .. count .. " " .. nodes .. " " .. lookups)
    )"), kScriptSucceeded) << reported;
    doomed = nullptr;
    // 1500 steps and deaths: 3000 nodes left, the dead ones' 3000 visited and
    // one lookup a step (but the first, made before any death).
    EXPECT_EQ(reported, "1500 3000 3000 1499;");
}

// What a binding adds to an object in place paces the collector in the full
// profile too, as a new object's footprint does: a gadget loop that keeps
// nothing, copying a document's contour into a group of its own a turn (or
// filling a parameter, or smashing a group's arcs to lines), held every turn's
// copy, as the collector saw only the small values. The most values alive at
// once are counted through a table that does not keep them.
TEST_F(ObjectScript, WhatObjectsGrowByInPlacePacesTheCollectorInTheFullProfile) {
    auto shape = std::make_unique<vdContour>(0.001);
    shape->AppendPoint(0, 0);
    for (int i = 1; i <= 20000; ++i) shape->LineTo(i, i % 2);
    layers.GetLayerWithName("Cuts")->AddObject(new vcCadContour(std::move(shape)), false);
    const std::string prelude = R"(
        local cuts = TestLayers():FindLayerWithName("Cuts")
        local big, text = cuts:GetAt(cuts:GetHeadPosition()), string.rep("x", 2000000)
        local alive, most = setmetatable({}, {__mode = "k"}), 0
        local function live(v)
            alive[v] = true
            local n = 0
            for _ in pairs(alive) do n = n + 1 end
            most = math.max(most, n)
        end
        for i = 1, 40 do )";
    const char* const turns[] = {
        "local c = big:Clone() live(c)",
        "local g = ContourGroup(true) live(g) big:AddContourCopy(g, 0.01, 0)",
        "local c = CreateCadContour(CreateCircle(0, 0, 1, 0.01, 0)) live(c) c:SetString('Note', text)",
        "local g = ContourGroup(true) g:AddTail(CreateCircle(0, 0, 100, 0.01, 0)) live(g) g:Smash(0.000001, false)",
    };
    for (const char* turn : turns) {
        SCOPED_TRACE(turn);
        reported.clear();
        ASSERT_EQ(Run(prelude + turn + " end Note(tostring(most))"), kScriptSucceeded) << reported;
        // The collector runs once the charge since it last ran reaches what
        // the state held besides (the text in Lua's heap too): a few turns'
        // values at most, where unpaced every turn's stayed (40).
        EXPECT_LE(std::stoi(reported), 8);
    }
}

// A gadget's referring list over the document's objects: deleted by the program
// between runs, or with a layer the script removed, they leave the list.
TEST_F(ObjectScript, AReferringListLosesObjectsTheDocumentDeletes) {
    vcCadLayer* cuts = layers.GetLayerWithName("Cuts");
    vcCadObject* first = AddSquare(cuts, 0);
    AddSquare(cuts, 5);
    AddSquare(layers.GetLayerWithName("Other"), 10);
    ASSERT_EQ(Run(R"(
        ref = CadObjectList(false)
        for _, name in ipairs({ "Cuts", "Other" }) do
            local l = TestLayers():FindLayerWithName(name)
            local pos = l:GetHeadPosition()
            while pos do local o; o, pos = l:GetNext(pos); ref:AddTail(o) end
        end
        Note(tostring(ref.Count))
    )"), kScriptSucceeded) << reported;
    delete cuts->RemoveObject(first);
    ASSERT_EQ(Run(R"(
        Note(ref.Count .. " " .. ref:GetAt(ref:GetHeadPosition()):GetBoundingBox().MinX)
        local m = TestLayers()
        m:RemoveLayer(m:FindLayerWithName("Cuts"))
        collectgarbage()
        local junk = {} for i = 1, 2000 do junk[i] = CreateCircle(0, 0, i, 0.01, 0) end
        Note(ref.Count .. " " .. ref:GetAt(ref:GetHeadPosition()):GetBoundingBox().MinX)
        ref:Transform(TranslationMatrix2D(Vector2D(1, 0)))
    )"), kScriptSucceeded) << reported;
    EXPECT_EQ(reported, "3;2 5;1 10;");
}

// A gadget's finaliser that runs as its state closes, after the owning list of
// the objects it reaches was finalised (Lua finalises the newest first): the
// close did not tell the state of the objects dying, so a referring list kept
// its freed members and a value its freed object, and the finaliser read them.
TEST_F(ObjectScript, AFinaliserAtTheCloseReachesNoObjectFreedBeforeIt) {
    ASSERT_EQ(Run(R"(
        local ref = CadObjectList(false)
        local p = newproxy(true)
        keep = p
        local own = CadObjectList(true)
        for i = 1, 3 do own:AddTail(CreateCadContour(CreateCircle(0, 0, i, 0.01, 0))) end
        local pos = own:GetHeadPosition()
        while pos do local o; o, pos = own:GetNext(pos); ref:AddTail(o) end
        local one = own:GetAt(own:GetHeadPosition())
        getmetatable(p).__gc = function()
            Note(ref.Count .. " " .. tostring(ref:GetHeadPosition() == nil))
            Note(tostring(pcall(function() return one:GetBoundingBox().MaxX end)))
            -- Lua frees what a finaliser makes at the close without finalising
            -- it: an object made now would never be deleted.
            Note(tostring(pcall(CadObjectList, true)))
            Note(tostring(pcall(CreateCircle, 0, 0, 1, 0.01, 0)))
        end
        keepOwn = own
    )"), kScriptSucceeded) << reported;
    engine.CloseScriptEngine();
    EXPECT_EQ(reported, "0 true;false;false;false;");
}

TEST_F(ObjectScript, TheSelectionHonoursItsMonitorsAndClearsByLayer) {
    vcCadLayer* cuts = layers.GetLayerWithName("Cuts");
    vcCadLayer* other = layers.GetLayerWithName("Other");
    vcCadObject* a = AddSquare(cuts, 0);
    AddSquare(cuts, 5);
    vcCadObject* c = AddSquare(other, 10);
    Refuser refuser;
    refuser.refused = c;
    ASSERT_TRUE(refuser.Attach(&selection));
    ASSERT_EQ(Run(R"(
        local s, m = TestSelection(), TestLayers()
        for _, name in ipairs({ "Cuts", "Other" }) do
            local l = m:FindLayerWithName(name)
            local pos = l:GetHeadPosition()
            while pos do
                local o; o, pos = l:GetNext(pos)
                Note(tostring(s:CanSelect(o)) .. " " .. tostring(s:Add(o, true, true)))
            end
        end
        s:GroupSelectionFinished()
        Note(s.Count .. " " .. s:GetBoundingBox().MaxX)
        local cuts = m:FindLayerWithName("Cuts")
        local id = luaUUID(); id:Set(cuts:GetAt(cuts:GetHeadPosition()).LayerId)
        Note(s:RemoveOnLayer(id) .. " " .. s.Count)
    )"), kScriptSucceeded) << reported;
    EXPECT_EQ(reported, "true true;true true;false false;2 6;2 0;");
    EXPECT_FALSE(a->IsSelected());
    EXPECT_FALSE(c->IsSelected());
}

// A gadget made a layer it had just removed the active one
// (m:SetActiveLayer(m:RemoveLayer(m:GetActiveLayer())) answered true); once the
// script's value was collected the layer was freed and the manager's active
// layer pointed at it (the next GetActiveLayer, or a paste, read and wrote the
// freed layer). Every bound member that keeps what it is given where the
// document keeps it is fed a value the script owns, one it removed from the
// document, each kept or collected right after the call, and one the program
// deleted. After each the document lists only its own: the active layer is
// one of its layers, the selection holds only objects its layers list, and
// every object carries its layer's id.
// The members audited that take a layer or a design object and keep it (all
// binding files): the active layer, the selection (Add and the list's
// AddHead/AddTail), an object's layer label, and the two that take ownership
// (AddLayer, AddObject), which keep what the script gives up. The rest that
// take one only read it or hand it back (RemoveLayer, RemoveObject, Remove,
// CanSelect, Find...; what leaves the document leaves the selection: the next test) or keep copies (AddContourCopy); guides and toolpaths
// take numbers and records, and toolpaths take their vectors from the selection.
TEST_F(ObjectScript, NoMemberKeepsALayerOrObjectTheDocumentDoesNotList) {
    const std::string prelude = R"lua(
        m, s = TestLayers(), TestSelection()
        cuts = m:FindLayerWithName("Cuts")
        function churn() local junk = {} for i = 1, 2000 do junk[i] = CreateCircle(0, 0, i, 0.01, 0) end end
        function first(l) return l:GetAt(l:GetHeadPosition()) end
        values = {
            ["object: own"] = function() return CreateCadContour(CreateCircle(0, 0, 1, 0.01, 0)) end,
            ["object: removed"] = function() return cuts:RemoveObject(first(cuts)) end,
            ["object: deleted"] = function()
                local o = cuts:GetAt(cuts:GetTailPosition())
                DeleteLastObject("Cuts")
                return o
            end,
            ["layer: own"] = function() return m:RemoveLayer(m:GetLayerWithName("Made here")) end,
            ["layer: removed"] = function() return m:RemoveLayer(m:GetActiveLayer()) end,
            ["layer: deleted"] = function()
                local l = m:FindLayerWithName("Spare")
                DeleteLayer("Spare")
                return l
            end,
        }
        function try(call, kind, keep)
            local x = values[kind]()
            local ok, result = pcall(call, x)
            if keep then kept = x end
            x = nil
            collectgarbage() churn() collectgarbage()
            return ok and tostring(result) or "error"
        end
    )lua";
    const struct {
        const char* member;
        const char* call;
        const char* kind;  // "object" or "layer"
        const char* own;   // what it answers for the script's own value and one it removed
        const char* removed;
    } members[] = {
        {"CadLayerManager:SetActiveLayer", "m:SetActiveLayer(x)", "layer", "false", "false"},
        {"CadLayerManager:AddLayer", "m:AddLayer(x)", "layer", "true", "true"},
        {"CadObject:SetLayer", "first(cuts):SetLayer(x)", "layer", "error", "error"},
        {"SelectionList:Add", "s:Add(x, true, false)", "object", "false", "false"},
        {"CadObjectList:AddTail (the selection)", "s:AddTail(x)", "object", "false", "false"},
        {"CadObjectList:AddHead (the selection)", "s:AddHead(x)", "object", "false", "false"},
        {"CadLayer:AddObject", "cuts:AddObject(x)", "object", "true", "true"},
    };
    auto reset = [&] {
        engine.RunScriptCommand("kept = nil; collectgarbage()", false);
        selection.Clear();
        while (layers.GetCount() > 0) delete layers.RemoveLayer(layers.GetLayerAt(0));
        layers.GetLayerWithName("Spare");
        vcCadLayer* cuts = layers.GetLayerWithName("Cuts");
        for (double x : {0.0, 5.0}) AddSquare(cuts, x);
        ASSERT_TRUE(layers.SetActiveLayer(cuts));
    };
    // What the document lists, found by walking it (not through the checks under test).
    auto fault = [&]() -> std::string {
        std::vector<const vcCadObject*> listed;
        for (int i = 0; i < layers.GetCount(); ++i) {
            const vcCadLayer* l = layers.GetLayerAt(i);
            for (auto p = l->GetObjects().GetHeadPosition(); p;) {
                const vcCadObject* o = vcCadObjectList::GetNext(p);
                if (!(o->GetLayerId() == l->GetId())) return "an object labelled with another layer";
                listed.push_back(o);
            }
        }
        std::string text;
        selection.ForEach([&](const vcCadObject* o) {
            if (std::find(listed.begin(), listed.end(), o) == listed.end()) text = "a selected object not listed";
        });
        const vcCadLayer* active = layers.GetActiveLayer();
        bool activeListed = false;
        for (int i = 0; i < layers.GetCount(); ++i) activeListed = activeListed || layers.GetLayerAt(i) == active;
        if (!activeListed) text += " an active layer not listed";
        return text;
    };
    for (const auto& m : members) {
        for (const char* value : {"own", "removed", "deleted"}) {
            for (const bool keep : {true, false}) {
                if (std::string(value) == "deleted" && !keep) continue;
                const std::string kind = std::string(m.kind) + ": " + value;
                SCOPED_TRACE(std::string(m.member) + ", " + kind + (keep ? ", kept" : ", collected"));
                reset();
                reported.clear();
                ASSERT_EQ(Run(prelude + "Note(try(function(x) return " + m.call + " end, \"" + kind + "\", " +
                              (keep ? "true" : "false") + "))"),
                          kScriptSucceeded);
                const std::string expected = std::string(value) == "own"       ? m.own
                                             : std::string(value) == "removed" ? m.removed
                                                                               : "error";
                EXPECT_EQ(reported, expected + ";");
                EXPECT_EQ(fault(), "");
                // The next script finds the active layer alive.
                EXPECT_EQ(Run("Note(TestLayers():GetActiveLayer().Name)"), kScriptSucceeded);
            }
        }
    }
}

// The other way into the same fault: a selected object the script takes out of
// the document (by itself, by its position, or with its layer) stayed in the
// selection while the script held it, so the program's commands worked it as
// the document's. Each way of taking it out leaves the selection with the
// document's own objects, and the selection's watchers hear of it.
TEST_F(ObjectScript, ASelectedObjectTakenOutOfTheDocumentLeavesTheSelection) {
    struct Watcher : vcSelectionMonitor {
        int changes = 0;
        void SelectionChanged() override { ++changes; }
    };
    const struct {
        const char* way;
        const char* take;
        int left;  // selected objects left: the other layer's
    } ways[] = {
        {"RemoveObject", "kept = cuts:RemoveObject(cuts:GetAt(cuts:GetHeadPosition()))", 2},
        {"RemoveAt", "kept = cuts:RemoveAt(cuts:GetHeadPosition())", 2},
        {"RemoveLayer", "kept = TestLayers():RemoveLayer(cuts)", 1},
    };
    for (const auto& w : ways) {
        SCOPED_TRACE(w.way);
        engine.RunScriptCommand("kept = nil; collectgarbage()", false);
        selection.Clear();
        while (layers.GetCount() > 0) delete layers.RemoveLayer(layers.GetLayerAt(0));
        vcCadLayer* cuts = layers.GetLayerWithName("Cuts");
        vcCadObject* stays = AddSquare(layers.GetLayerWithName("Other"), 9);
        for (vcCadObject* o : {AddSquare(cuts, 0), AddSquare(cuts, 5), stays}) ASSERT_TRUE(selection.Add(o, true, false));
        Watcher watcher;
        ASSERT_TRUE(watcher.Attach(&selection));
        ASSERT_EQ(Run(std::string("cuts = TestLayers():FindLayerWithName('Cuts') ") + w.take), kScriptSucceeded);
        EXPECT_EQ(selection.GetCount(), w.left);
        selection.ForEach([&](const vcCadObject* o) { EXPECT_TRUE(layers.HoldsObject(o)); });
        EXPECT_TRUE(stays->IsSelected());
        EXPECT_EQ(watcher.changes, 1);
        watcher.Detach();
    }
}

TEST_F(ObjectScript, WithoutADocumentThereIsNothingToCopy) {
    ASSERT_EQ(Run("Note(tostring(CreateCopyOfSelectedContours(true, true, 0)))"), kScriptSucceeded);
    EXPECT_EQ(reported, "nil;");
}

}  // namespace unity_vcCadObjectScriptTest
