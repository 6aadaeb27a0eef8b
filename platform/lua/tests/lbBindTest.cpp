// The binding layer driven by Lua snippets over a small class family: two script
// bases, a virtual, overloads, properties, operators, ownership. Run under ASan,
// a use after free or a leak fails the suite.
#include "lbBind.h"
#include "lbTestState.h"
#include "tpRefuseNew.h"

#include <algorithm>
#include <atomic>
#include <new>
#include <stdexcept>
#include <thread>
#include <vector>


namespace unity_lbBindTest {

namespace {

int destroyedShapes = 0;
int destroyedSentinels = 0;

struct Sentinel {
    ~Sentinel() { ++destroyedSentinels; }
};

struct Named {
    virtual ~Named() = default;
    std::string label = "unnamed";
    const std::string& GetLabel() const { return label; }
    void SetLabel(const std::string& text) { label = text; }
};

struct Shape {
    virtual ~Shape() { ++destroyedShapes; }
    virtual double Area() const { return 0; }
    virtual std::string Kind() const { return "shape"; }
};

// Shape is the second base: its pointer differs from the Rect's.
struct Rect : Named, Shape {
    Rect() = default;
    Rect(double width, double height) : w(width), h(height) {}
    double w = 1, h = 1;
    double Area() const override { return w * h; }
    std::string Kind() const override { return "rect"; }
    double GetWidth() const { return w; }
    void SetWidth(double width) { w = width; }
};

struct Square : Rect {
    explicit Square(double side) : Rect(side, side) {}
    std::string Kind() const override { return "square"; }
};

struct Circle : Shape {
    std::string Kind() const override { return "circle"; }
};

struct Holder {
    std::vector<std::unique_ptr<Shape>> shapes;
    Rect inner{2, 3};

    Rect* Inner() { return &inner; }
    void Give(std::unique_ptr<Shape> shape) { shapes.push_back(std::move(shape)); }
    int Count() const { return static_cast<int>(shapes.size()); }
    Shape* At(int index) { return index >= 0 && index < Count() ? shapes[index].get() : nullptr; }
    void DeleteAt(int index) {
        lbForget(shapes.at(index).get());
        shapes.erase(shapes.begin() + index);
    }
    double Explode() {
        Sentinel sentinel;
        throw std::runtime_error("exploded on purpose");
    }
};

void Bind(lua_State* L) {
    lbRegisterPosition(L);
    lbClass<Named>(L, "Named").Property("Label", &Named::GetLabel, &Named::SetLabel);
    lbClass<Shape>(L, "Shape")
        .Method("Area", &Shape::Area)
        .Property("Kind", &Shape::Kind)
        .Constant("Arc", 2);
    lbClass<Rect, Named, Shape>(L, "Rect")
        .Constructor<>()
        .Constructor<double, double>()
        .Property("Width", &Rect::GetWidth, &Rect::SetWidth)
        .Static("Unit", [](lua_State* state, double side) { return state ? Rect(side, side) : Rect(); })
        .Operator("__add", [](const Rect& a, const Rect& b) { return Rect(a.w + b.w, a.h + b.h); })
        .Operator("__mul", [](double k, const Rect& r) { return Rect(k * r.w, k * r.h); })
        .Operator("__mul", [](const Rect& r, double k) { return Rect(k * r.w, k * r.h); })
        .Operator("__unm", [](const Rect& r) { return Rect(-r.w, -r.h); })
        .Operator("__concat", [](const std::string& s, const Rect& r) { return s + r.Kind(); })
        .Operator("__concat", [](const Rect& r, const std::string& s) { return r.Kind() + s; })
        .Operator("__tostring", [](const Rect& r) { return "Rect(" + std::to_string(int(r.w)) + ")"; });
    lbClass<Square, Rect>(L, "Square").Constructor<double>();
    lbClass<Holder>(L, "Holder")
        .Constructor<>()
        .Method("Inner", &Holder::Inner)
        .Method("Give", &Holder::Give)
        .Method("Count", &Holder::Count)
        .Method("At", &Holder::At)
        .Method("DeleteAt", &Holder::DeleteAt)
        .Method("Explode", &Holder::Explode)
        .Method("Head", [](Holder& h) { return lbPosition{h.shapes.empty() ? nullptr : &h.shapes[0]}; })
        .Method("Next", [](Holder& h, lbPosition pos) {
            auto* slot = static_cast<std::unique_ptr<Shape>*>(pos.node);
            const std::size_t i = static_cast<std::size_t>(slot - h.shapes.data());
            return std::tuple<Shape*, lbPosition>(slot->get(), lbPosition{i + 1 < h.shapes.size() ? slot + 1 : nullptr});
        });
    lbFunction(L, "Describe", [](const Shape& s) { return "shape " + s.Kind(); });
    lbFunction(L, "Describe", [](const Rect& r) { return "rect " + r.Kind(); });
    lbFunction(L, "Describe", [](double x) { return "number " + std::to_string(int(x)); });
    lbFunction(L, "Describe", [](const std::string& s) { return "string " + s; });
    lbFunction(L, "CastToRect", [](Shape* s) { return dynamic_cast<Rect*>(s); });
    lbFunction(L, "Truncate", [](std::int32_t i) { return i; });
    lbFunction(L, "Byte", [](std::uint8_t b) { return b; });
    lbFunction(L, "Divide", [](double a, double b) { return std::tuple<double, double>(a / b, a * b); });
    lbFunction(L, "Echo", [](const char* s) { return s; });
    // Binds a new global function under the name (a new overload set).
    lbFunction(L, "BindFunction", [](lua_State* s, const std::string& name) { lbFunction(s, name.c_str(), [] { return 1; }); });
}

class BindTest : public ::testing::Test {
protected:
    void SetUp() override {
        destroyedShapes = destroyedSentinels = 0;
        state = lbState::Open(lbProfile::Restricted);
        ASSERT_TRUE(state);
        ASSERT_TRUE(lbProtect(state->L(), Bind));
    }
    lua_State* L() { return state->L(); }
    std::unique_ptr<lbState> state;
};

TEST_F(BindTest, MethodsPropertiesAndConstantsReachTheRightSubobject) {
    EXPECT_LUA(L(), "local r = Rect(2, 5) return r:Area(), r.Kind, r.Label, r.Width", "10,rect,unnamed,2");
    EXPECT_LUA(L(), "local r = Rect(2, 5) r.Width = 4 r.Label = 'x' return r:Area(), r.Label", "20,x");
    EXPECT_LUA(L(), "return Square(3):Area(), Square(3).Kind, Shape.Arc, Rect(1,1).Arc", "9,square,2,2");
    EXPECT_LUA(L(), "return Rect.Unit(4):Area()", "16");
    EXPECT_LUA_ERROR(L(), "local r = Rect() r.Kind = 'x'", "read-only");
    EXPECT_LUA_ERROR(L(), "local r = Rect() r.Nothing = 1", "no property 'Nothing'");
    EXPECT_LUA_ERROR(L(), "return Shape()", "class 'Shape' has no constructor");
}

// A refused member stays bound but raises its text, at the script's position:
// methods (also through a derived class), static functions, constructors,
// global functions, operators and both halves of a property; a name not bound
// is reported and changes nothing.
TEST_F(BindTest, RefusedMembersRaiseTheirTextWhereverTheyAreReached) {
    using K = lbMemberKind;
    const struct {
        lbBoundMember member;
        bool bound;
    } cases[] = {
        {{"Shape", "Area", K::Method}, true},         {{"Rect", "Unit", K::Static}, true},
        {{"Holder", "", K::Constructor}, true},       {{"", "Echo", K::Global}, true},
        {{"Rect", "__add", K::Operator}, true},       {{"Named", "Label", K::Setter}, true},
        {{"Rect", "Width", K::Getter}, true},         {{"Shape", "", K::Constructor}, false},
        {{"Nothing", "Area", K::Method}, false},      {{"Shape", "Area", K::Static}, false},
        {{"Shape", "Kind", K::Setter}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.member.className + "." + c.member.name);
        bool refused = !c.bound;
        ASSERT_TRUE(
            lbProtect(L(), [&](lua_State* s) { refused = lbRefuseMember(s, c.member, "no " + c.member.name); }));
        EXPECT_EQ(refused, c.bound);
    }
    EXPECT_LUA_ERROR(L(), "return Square(3):Area()", "snippet:1: no Area");
    EXPECT_LUA_ERROR(L(), "return Rect.Unit(4)", "snippet:1: no Unit");
    EXPECT_LUA_ERROR(L(), "return Holder()", "snippet:1: no ");
    EXPECT_LUA_ERROR(L(), "return Echo('x')", "snippet:1: no Echo");
    EXPECT_LUA_ERROR(L(), "return Rect() + Rect()", "snippet:1: no __add");
    EXPECT_LUA_ERROR(L(), "return Square(2).Width", "snippet:1: no Width");
    EXPECT_LUA_ERROR(L(), "local r = Rect() r.Label = 'x'", "snippet:1: no Label");
    // What stays: the other half of each property, other members, the refusal's name.
    EXPECT_LUA(L(), "local r = Rect(2, 5) r.Width = 3 return type(r.Area), r.Label, Describe(2), (2 * r).Kind",
               "function,unnamed,number 2,rect");
}

// A refusal with a test lets the calls through that pass it: here, those whose
// receiver the script owns.
TEST_F(BindTest, ARefusedMemberMayStillServeTheCallsItsTestAllows) {
    const lbAllowWhen scriptOwned = [](lua_State* s) { return lbIsScriptOwned(s, 1); };
    ASSERT_TRUE(lbProtect(L(), [&](lua_State* s) {
        EXPECT_TRUE(lbRefuseMember(s, {"Rect", "Width", lbMemberKind::Setter}, "not on the program's", scriptOwned));
        EXPECT_TRUE(
            lbRefuseMember(s, {"Shape", "Area", lbMemberKind::Method}, "no area of the program's", scriptOwned));
    }));
    EXPECT_LUA(L(), "local r = Rect(1, 2) r.Width = 4 return r:Area()", "8");
    EXPECT_LUA_ERROR(L(), "Holder():Inner().Width = 5", "snippet:1: not on the program's");
    EXPECT_LUA_ERROR(L(), "return Holder():Inner():Area()", "snippet:1: no area of the program's");
    EXPECT_LUA(L(), "return Holder():Inner().Width", "2");
}

// Every function and accessor bound, once, under the class that binds it;
// constants are values, not members.
TEST_F(BindTest, TheBoundMembersAreListedByClassAndKind) {
    std::vector<lbBoundMember> members;
    ASSERT_TRUE(lbProtect(L(), [&](lua_State* s) { members = lbBoundMembers(s); }));
    using K = lbMemberKind;
    auto has = [&](const lbBoundMember& m) { return std::count(members.begin(), members.end(), m); };
    for (const lbBoundMember& m : std::vector<lbBoundMember>{
             {"", "Describe", K::Global}, {"", "Echo", K::Global}, {"Rect", "", K::Constructor},
             {"Shape", "Area", K::Method}, {"Shape", "Kind", K::Getter}, {"Rect", "Width", K::Getter},
             {"Rect", "Width", K::Setter}, {"Named", "Label", K::Setter}, {"Rect", "Unit", K::Static},
             {"Rect", "__tostring", K::Operator}, {"Square", "__tostring", K::Operator}}) {
        SCOPED_TRACE(m.className + "." + m.name);
        EXPECT_EQ(has(m), 1);
    }
    for (const lbBoundMember& m : std::vector<lbBoundMember>{
             {"Shape", "", K::Constructor}, {"Square", "Area", K::Method}, {"Shape", "Arc", K::Getter},
             {"Shape", "Kind", K::Setter}, {"Rect", "__index", K::Operator}, {"", "print", K::Global}}) {
        SCOPED_TRACE(m.className + "." + m.name);
        EXPECT_EQ(has(m), 0);
    }
}

// Scripts see no metatable of the bindings, of instances or of class tables:
// changing one would change every value of the class, or hang the program in
// a finaliser where no stop reaches.
TEST_F(BindTest, ScriptsCannotReachOrReplaceTheBindingsMetatables) {
    EXPECT_LUA(L(), "return getmetatable(Rect()), getmetatable(Holder():Inner()), getmetatable(Rect), "
                    "getmetatable(Holder():Head())",
               "false,false,false,nil");
    EXPECT_LUA(L(), "local h = Holder() h:Give(Square(1)) return getmetatable(h:Head())", "false");
    EXPECT_LUA_ERROR(L(), "setmetatable(Rect, {})", "cannot change a protected metatable");
    EXPECT_LUA_ERROR(L(), "getmetatable(Rect()).__index = function() return 'hacked' end", "boolean value");
    EXPECT_LUA(L(), "return Rect(2, 3):Area(), tostring(Rect(1, 1)), Rect(1, 1) + Rect(1, 1) ~= nil", "6,Rect(1),true");
}

TEST_F(BindTest, OverloadsPreferTheExactClassAndNameTheCandidates) {
    EXPECT_LUA(L(), "return Describe(Square(1)), Describe(Rect()), Describe(7), Describe('a')",
               "rect square,rect rect,number 7,string a");
    EXPECT_LUA(L(), "local h = Holder() h:Give(Square(2)) return Describe(h:At(0))", "rect square");
    EXPECT_LUA_ERROR(L(), "return Describe(true)", "candidates:\n  Describe(Shape)");
    EXPECT_LUA_ERROR(L(), "return Describe(Holder())", "Describe(string)");
    EXPECT_LUA_ERROR(L(), "return Rect(1)", "Rect(number, number)");
    EXPECT_LUA_ERROR(L(), "return Rect.Area(Holder())", "");  // no Area on the class table
    EXPECT_LUA_ERROR(L(), "local r = Rect() return r.Area(Holder())", "Area(Shape)");
}

TEST_F(BindTest, OperatorsTakeBothOperandOrders) {
    EXPECT_LUA(L(), "return tostring(Rect(1,2) + Rect(3,4)), (2 * Rect(1,1)).Width, (Rect(1,1) * 3).Width",
               "Rect(4),2,3");
    EXPECT_LUA(L(), "return (-Rect(2,2)).Width, 'a ' .. Rect(), Square(1) .. ' b'", "-2,a rect,square b");
    EXPECT_LUA(L(), "return tostring(Square(5))", "Rect(5)");  // inherited metamethod
}

TEST_F(BindTest, OneValuePerObjectAndCastsGiveItOrNil) {
    EXPECT_LUA(L(), "local h = Holder() local s = Square(2) h:Give(Square(2)) "
                    "local a = h:At(0) return a == h:At(0), CastToRect(a) == a, rawequal(h:Inner(), h:Inner())",
               "true,true,true");
    EXPECT_LUA(L(), "local h = Holder() return CastToRect(h:At(5)), h:At(-1)", "nil,nil");
}

TEST_F(BindTest, AnObjectOfAClassBoundOnlyInAnotherStateShowsItsBoundBase) {
    auto other = lbState::Open(lbProfile::Restricted);
    ASSERT_TRUE(lbProtect(other->L(), [](lua_State* L) {
        lbClass<Shape>(L, "Shape");
        lbClass<Circle, Shape>(L, "Circle");
    }));
    ASSERT_TRUE(lbProtect(L(), [](lua_State* L) {
        lbFunction(L, "MakeCircle", [] { return std::unique_ptr<Shape>(new Circle); });
    }));
    EXPECT_LUA(L(), "local c = MakeCircle() return c.Kind, CastToRect(c)", "circle,nil");
}

TEST_F(BindTest, IntegersTruncateAndRefuseWhatTheyCannotHold) {
    EXPECT_LUA(L(), "return Truncate(2.9), Truncate(-2.9), Truncate(-2147483648), Byte(255)",
               "2,-2,-2147483648,255");
    for (const char* bad : {"Truncate(0/0)", "Truncate(1/0)", "Truncate(-1/0)", "Truncate(1e300)",
                            "Truncate(2147483648)", "Byte(256)", "Byte(-1)"}) {
        SCOPED_TRACE(bad);
        EXPECT_LUA_ERROR(L(), std::string("return ") + bad, "number has no integer representation");
    }
}

TEST_F(BindTest, MultipleResultsPositionsAndText) {
    EXPECT_LUA(L(), "return Divide(6, 3)", "2,18");
    EXPECT_LUA(L(), "local h = Holder() h:Give(Rect(1,1)) h:Give(Square(2)) local kinds = {} "
                    "local pos = h:Head() while pos do local s s, pos = h:Next(pos) kinds[#kinds+1] = s.Kind end "
                    "return table.concat(kinds, ' ')",
               "rect square");
    EXPECT_LUA(L(), "return Holder():Head()", "nil");
    // Windows-1252 text from an old script reaches the program as UTF-8.
    EXPECT_LUA(L(), "return Echo('caf\\233') == 'caf\\195\\169', Echo('caf\\195\\169') == 'caf\\195\\169', Echo(nil)",
               "true,true,nil");
}

TEST_F(BindTest, AGivenValueIsDeadAndItsObjectBelongsToTheReceiver) {
    EXPECT_LUA_ERROR(L(), "local h = Holder() local r = Rect(1,2) h:Give(r) return r:Area()",
                     "was given to the program");
    EXPECT_LUA_ERROR(L(), "local h = Holder() local r = Rect(1,2) h:Give(r) h:Give(r)", "was given to the program");
    // A borrowed object is the program's and cannot be handed on.
    EXPECT_LUA_ERROR(L(), "local h = Holder() h:Give(h:Inner())", "belongs to the program");
    EXPECT_LUA(L(), "local h = Holder() h:Give(Rect(1,2)) return h:At(0):Area()", "2");
    lua_gc(L(), LUA_GCCOLLECT, 0);
    EXPECT_EQ(destroyedShapes, 7);  // four holders' inner rects and three given rects, each once
}

TEST_F(BindTest, ABorrowedValueKeepsItsContainerAlive) {
    EXPECT_LUA(L(), "inner = Holder():Inner() collectgarbage() collectgarbage() return inner:Area()", "6");
    EXPECT_LUA(L(), "inner = nil collectgarbage() collectgarbage() return 1", "1");
}

TEST_F(BindTest, AForgottenObjectIsAScriptErrorNotAUseAfterFree) {
    EXPECT_LUA_ERROR(L(), "local h = Holder() h:Give(Square(2)) local s = h:At(0) h:DeleteAt(0) return s:Area()",
                     "was deleted by the program");
}

TEST_F(BindTest, AnObjectForgottenOnAnotherThreadIsDeadAtItsNextUse) {
    Holder holder;
    holder.Give(std::make_unique<Rect>(2, 5));
    ASSERT_TRUE(lbProtect(L(), [&](lua_State* s) {
        lbPushPointer(s, &holder, lbOwnership::Borrowed, 0);
        lua_setglobal(s, "held");
    }));
    EXPECT_LUA(L(), "shape = held:At(0) return shape:Area()", "10");
    std::thread([&] { holder.DeleteAt(0); }).join();
    EXPECT_LUA_ERROR(L(), "return shape:Area()", "was deleted by the program");
    // A new object, perhaps at the freed address, gets a live value of its own.
    holder.Give(std::make_unique<Rect>(3, 3));
    EXPECT_LUA(L(), "return held:At(0):Area()", "9");
}

// A container of a script's making that points at objects (a referring list)
// must hear of each one's death, whether or not a script value of it lives and
// whichever thread deletes it, or it keeps a dead pointer.
TEST_F(BindTest, AWatcherHearsOnceOfEachWatchedObjectThatDies) {
    struct Recorder final : lbWatcher {
        std::vector<const void*> told;
        void Forgotten(const void* identity) noexcept override { told.push_back(identity); }
    } watcher;
    Holder holder;
    for (double side : {2.0, 3.0, 4.0}) holder.Give(std::make_unique<Rect>(side, side));
    std::vector<const void*> ids;
    for (const auto& shape : holder.shapes) ids.push_back(lbIdentityOf(shape.get()));
    ASSERT_TRUE(lbProtect(L(), [&](lua_State* s) {
        for (const void* id : ids) lbWatch(s, watcher, id);
        lbUnwatch(s, watcher, ids[2]);
        // A script value of the first comes and goes; its watch stays.
        lbPushPointer(s, holder.shapes[0].get(), lbOwnership::Borrowed, 0);
        lua_pop(s, 1);
        lua_gc(s, LUA_GCCOLLECT, 0);
    }));
    holder.DeleteAt(0);
    EXPECT_EQ(watcher.told, std::vector<const void*>{ids[0]});
    std::thread([&] { holder.DeleteAt(0); }).join();
    EXPECT_EQ(watcher.told.size(), 1u) << "another thread's deletion waits for the state's own thread";
    ASSERT_TRUE(lbProtect(L(), [](lua_State*) {}));
    EXPECT_EQ(watcher.told, (std::vector<const void*>{ids[0], ids[1]}));
    holder.DeleteAt(0);  // no longer watched
    ASSERT_TRUE(lbProtect(L(), [](lua_State*) {}));
    EXPECT_EQ(watcher.told.size(), 2u);
}

#ifndef TP_SANITIZED_BUILD
// Every contour and span forgets its script values as it dies, inside a
// destructor: forgetting must allocate nothing, or an allocation that fails
// there ends the program. Without memory even to queue the address for another
// thread's state, every borrowed value of that state dies instead.
TEST_F(BindTest, ForgettingAllocatesNothingAndWithoutMemoryKillsEveryBorrowedValue) {
    Holder holder;
    for (double side : {2.0, 3.0, 4.0}) holder.Give(std::make_unique<Rect>(side, side));
    auto pushHeld = [&] {
        ASSERT_TRUE(lbProtect(L(), [&](lua_State* s) {
            lbPushPointer(s, &holder, lbOwnership::Borrowed, 0);
            lua_setglobal(s, "held");
        }));
    };
    pushHeld();
    EXPECT_LUA(L(), "first, second, third = held:At(0), held:At(1), held:At(2) return first:Area()", "4");
    // As a destructor would: noexcept, while every operator new fails.
    using tp::testing::tRefuseNew;
    auto forgetFirstWithoutMemory = [&]() noexcept {
        tRefuseNew = true;
        lbForget(holder.shapes.front().get());
        tRefuseNew = false;
    };
    forgetFirstWithoutMemory();  // on the state's own thread
    holder.shapes.erase(holder.shapes.begin());
    EXPECT_LUA_ERROR(L(), "return first:Area()", "was deleted by the program");
    EXPECT_LUA(L(), "return second:Area(), third:Area()", "9,16");
    std::thread(forgetFirstWithoutMemory).join();
    holder.shapes.erase(holder.shapes.begin());
    for (const char* use : {"second:Area()", "third:Area()", "held:Count()"}) {
        SCOPED_TRACE(use);
        EXPECT_LUA_ERROR(L(), std::string("return ") + use, "was deleted by the program");
    }
    pushHeld();
    EXPECT_LUA(L(), "return held:At(0):Area()", "16");
}
#endif

// Another thread (the post-processor scanner) destroys objects scripts could hold
// while this thread runs scripts: only this thread may touch its state.
TEST_F(BindTest, ForgettingOnAnotherThreadWhileAScriptRunsLeavesTheStateAlone) {
    std::atomic<bool> done{false};
    std::thread scanner([&done] {
        // 300 definitions, each with a hundred variables forgotten as it goes.
        for (int i = 0; i < 300; ++i) {
            auto own = lbState::Open(lbProfile::Restricted);  // the scanner's states are its own
            std::vector<Named> variables(100);  // not shapes: their count belongs to this thread
            for (Named& v : variables) lbForget(&v);
        }
        done = true;
    });
    int runs = 0;
    do {
        EXPECT_LUA(L(), "local h = Holder() for i = 1, 50 do h:Give(Rect(i, 1)) end "
                        "local a = 0 for i = 0, h:Count() - 1 do a = a + h:At(i):Area() end return a",
                   "1275");
        ++runs;
    } while (!done);
    scanner.join();
    EXPECT_GT(runs, 0);
}

TEST_F(BindTest, ACppExceptionUnwindsAndBecomesAScriptError) {
    EXPECT_LUA_ERROR(L(), "return Holder():Explode()", "snippet:1: exploded on purpose");
    EXPECT_EQ(destroyedSentinels, 1);
    EXPECT_LUA(L(), "local ok, e = pcall(Holder().Explode, Holder()) return ok, e:find('exploded') ~= nil",
               "false,true");
}

// Memory that runs out inside a bound call (a C++ allocation failing, as under
// an address-space limit) tells a capped state's script of its cap, not Lua's
// bare text; an uncapped state keeps that.
TEST_F(BindTest, AnAllocationFailingInABoundCallRaisesTheCapsText) {
    auto bindStarve = [](lua_State* s) { lbFunction(s, "Starve", [] { throw std::bad_alloc(); }); };
    state->SetMemoryLimitText("the cap of this state");
    ASSERT_TRUE(lbProtect(L(), bindStarve));
    EXPECT_LUA_ERROR(L(), "Starve()", "snippet:1: the cap of this state");
    EXPECT_LUA(L(), "local ok, e = pcall(Starve) return ok, e:find('the cap of this state', 1, true) ~= nil",
               "false,true");
    auto full = lbState::Open(lbProfile::Full);
    ASSERT_TRUE(full && lbProtect(full->L(), bindStarve));
    EXPECT_LUA_ERROR(full->L(), "Starve()", "snippet:1: not enough memory");
}

// A blob says it holds what its footprint says without allocating it, so that
// the collector can be shown gigabytes at no cost; the live ones are counted.
int liveBlobs = 0;
int mostLiveBlobs = 0;

struct Blob {
    explicit Blob(double megabytes) : bytes(static_cast<std::size_t>(megabytes * 1e6)) { Born(); }
    Blob(const Blob& other) : bytes(other.bytes) { Born(); }
    ~Blob() { --liveBlobs; }
    static void Born() { mostLiveBlobs = std::max(mostLiveBlobs, ++liveBlobs); }
    std::size_t bytes;
};

std::size_t BlobBytes(const Blob& b) { return b.bytes; }

void BindBlob(lua_State* L) {
    lbClass<Blob>(L, "Blob")
        .Constructor<double>()
        .Footprint<&BlobBytes>()
        .Method("Clone", [](const Blob& b) { return std::make_unique<Blob>(b); })
        .Method("Grow", [](Blob& b, lua_State* s, double megabytes) {
            const std::size_t before = b.bytes;
            b.bytes += static_cast<std::size_t>(megabytes * 1e6);
            lbChargeGrowth(s, 1, before, b.bytes);
        });
}

// What bound objects hold paces the collector in every profile: Lua sees only
// their small values, so a loop that keeps nothing made a value of 58 MB a turn
// and collected none of them (5.8 GB in a gadget). Only the restricted profile
// counts them against its cap: a full state holds them beyond it.
TEST(BindMemory, BoundObjectsPaceTheCollectorInEveryProfile) {
    const char* const loops[] = {
        "local proto = Blob(58) for i = 1, 100 do local c = proto:Clone() end",
        "for i = 1, 100 do local c = Blob(0) c:Grow(58) end",
    };
    for (const lbProfile profile : {lbProfile::Full, lbProfile::Restricted}) {
        for (const char* loop : loops) {
            SCOPED_TRACE(std::string(loop) + (profile == lbProfile::Full ? " (full)" : " (restricted)"));
            auto state = lbState::Open(profile, std::size_t(8) << 30);
            ASSERT_TRUE(state && lbProtect(state->L(), BindBlob));
            liveBlobs = mostLiveBlobs = 0;
            EXPECT_LUA(state->L(), loop, "");
            // The prototype and four clones at most: the collector runs once the
            // charge since it last ran reaches what the state held besides (as
            // Lua's own pause of 200 % does).
            EXPECT_LE(mostLiveBlobs, 5);
            state.reset();
            EXPECT_EQ(liveBlobs, 0);
        }
    }
    const char* const keep = "keep = {} for i = 1, 10 do keep[i] = Blob(58) end return #keep";
    auto full = lbState::Open(lbProfile::Full, std::size_t(64) << 20);
    ASSERT_TRUE(full && lbProtect(full->L(), BindBlob));
    EXPECT_LUA(full->L(), keep, "10");
    auto restricted = lbState::Open(lbProfile::Restricted, std::size_t(64) << 20);
    ASSERT_TRUE(restricted && lbProtect(restricted->L(), BindBlob));
    restricted->SetMemoryLimitText("over the cap");
    EXPECT_LUA_ERROR(restricted->L(), keep, "over the cap");
}

TEST_F(BindTest, ValuesDieWithTheirStateWithoutLeaks) {
    EXPECT_LUA(L(), "keep = { Rect(), Square(1), Holder() } return #keep", "3");
    state.reset();
    EXPECT_EQ(destroyedShapes, 2 + 1);  // the two shapes and the holder's inner rect
}

// A scan of metamethod depths: T[k] calls T[k - 1] down to 0, where it makes a
// few values that have a C finaliser (`make`) and collects. At one depth the
// collection calls the first finaliser just as the C call depth reaches Lua's
// limit, and Lua raises "C stack overflow" there, with hooks off; one depth
// further the metamethods overflow themselves, with hooks on. The handler
// loops for either, but gives up after a count of its own (hooks off, no
// limit counts it) and the scan then answers "escaped".
std::string OverflowScan(const std::string& make) {
    return "made = 0 "
           "local T = setmetatable({}, {__index = function(t, k) if k > 0 then return t[k - 1] end "
           "local keep = {} for i = 1, 50 do keep[i] = " + make + " made = made + 1 end keep = nil "
           "collectgarbage() return 0 end}) "
           "local function handler(m) if not escaped and tostring(m):find('stack overflow') then "
           "local n = 0 while n < 1e8 do n = n + 1 end escaped = true end return m end "
           "for d = 100, 230 do xpcall(function() return T[d] end, handler) end "
           "return escaped and 'escaped' or 'no overflow'";
}

// Lua frees a value whose finaliser call raised without calling it again:
// the object it owned is deleted all the same (a later value made where it
// was, or the close), and the script's handler is not run for an error
// raised where no hook reaches, so the limit still ends the run.
TEST(BindFinalisers, AFinaliserLuaCouldNotCallStillFreesItsObjectAndRunsNoHandler) {
    const struct {
        const char* what;
        std::string make;
        bool shapes;  // Rects, counted as they die (a set's leak shows under LeakSanitizer alone)
    } rows[] = {
        {"owned objects", "Rect()", true},
        {"bound functions", "BindFunction('dropped') dropped = nil", false},
    };
    for (const lbProfile profile : {lbProfile::Restricted, lbProfile::Full}) {
        for (const auto& row : rows) {
            SCOPED_TRACE(std::string(row.what) + (profile == lbProfile::Full ? " (full)" : " (restricted)"));
            destroyedShapes = 0;
            auto state = lbState::Open(profile);
            ASSERT_TRUE(state && lbProtect(state->L(), Bind));
            state->SetInstructionLimit(1'000'000);
            EXPECT_LUA_ERROR(state->L(), OverflowScan(row.make), "Script stopped");
            state->ResetRun();
            const lbtest::Outcome made = lbtest::RunSnippet(state->L(), "return made");
            state.reset();
            if (row.shapes) {
                EXPECT_EQ(std::to_string(destroyedShapes), made.text);
            }
        }
    }
}

}  // namespace

}  // namespace unity_lbBindTest
