// The drawable base and the scene list with fake drawables and a recording view:
// membership, drawing order, bounds, and the position read-out.
#include "q3dDrawable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <memory>
#include <string>
#include <vector>

#include "geTestPrinters.h"
#include "q3dRecordingView.h"
#include "utAppShell.h"
#include "utRecordingShell.h"

namespace unity_q3dDrawableTest {

namespace {

// A drawable whose answers are set by the test through public fields. It logs its name when drawn,
// counts box calculations and reports preset hits, so the tests can tell which members a list
// called, in what order and how often. The log is borrowed and has to outlive the drawable; a null
// log records nothing.
class FakeDrawable : public q3dDrawable {
public:
    FakeDrawable(std::string n, std::vector<std::string>* log = nullptr, bool first = false)
        : name(std::move(n)), log_(log), first_(first) {}

    bool DrawsFirst() const override { return first_; }
    bool Draw(q3dGraphicsView*) override {
        if (log_) log_->push_back(name);
        return drawResult;
    }
    // Copies nextBox into the cached box of the base class. A nextBox left at its default stays
    // invalid, which is how the tests make an empty drawable.
    void CalculateBoundingBox() override {
        ++calculations;
        box = nextBox;
    }
    // The approximate pointer selects the question: null asks for an exact hit, non-null for an
    // approximate one, and each has its own switch. A miss returns before any output is written,
    // so the caller's values stay as they were.
    bool HitTest(q3dGraphicsView*, int, int, gePoint3* point, int* column, int* row, bool* approximate) override {
        if (approximate) {
            if (!approximateHit) return false;
            *point = hitPoint;
            *column = hitColumn;
            *row = hitRow;
            *approximate = true;
            return true;
        }
        if (!exactHit) return false;
        *point = hitPoint;
        *column = hitColumn;
        *row = hitRow;
        return true;
    }
    // Reads the cache without starting a calculation, unlike GetBoundingBox, so a test can see
    // that invalidating really emptied it.
    const geBox3& CachedBox() const { return box; }

    std::string name;
    bool drawResult = true;
    geBox3 nextBox;
    int calculations = 0;
    bool exactHit = false, approximateHit = false;
    gePoint3 hitPoint{1.5, 2.5, 3.5};
    int hitColumn = 7, hitRow = 9;

private:
    std::vector<std::string>* log_;
    bool first_;
};

// Both a drawable and a relief surface. It is put in lists as a plain drawable, so a read-out of
// height above the base or of the normal shows that the list found its relief side. It draws
// first, because other members are not hit-tested.
class FakeRelief : public FakeDrawable, public q3dReliefSurface {
public:
    FakeRelief() : FakeDrawable("relief", nullptr, true) {}
    float ReliefBaseZ() const override { return baseZ; }
    // Notes the cell before the validity check, so a refused request is recorded too. The preset
    // normal has unit length: 0.36 + 0.64 = 1.
    bool ReliefSurfaceNormal(int column, int row, geVector3& n) const override {
        asked = {column, row};
        if (!normalValid) return false;
        n = geVector3(0.0, 0.6, 0.8);
        return true;
    }
    float baseZ = 0.5f;
    bool normalValid = true;
    mutable std::pair<int, int> asked{-1, -1};
};

// Global because the modifier query is installed as a plain function pointer, which cannot carry a
// fixture object with it.
unsigned g_keys = 0;
unsigned HeldKeys() { return g_keys; }

// Gives each test an empty scene list, no held keys, a recording shell and a recording view. The
// scene list and the key query are global, so they are reset on both sides of a test.
class SceneListTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetSceneList();
        g_keys = 0;
        SetModifierKeysQuery(&HeldKeys);
    }
    void TearDown() override {
        ResetSceneList();
        SetModifierKeysQuery(nullptr);
    }
    // The cursor texts the status bar's position pane received.
    std::vector<std::string> PositionTexts() const {
        // Keeps the order in which the texts arrived, so tests can check how many times the pane
        // was written as well as what it showed last.
        std::vector<std::string> out;
        for (const auto& [pane, text] : shell.PaneTexts())
            if (pane == 2) out.push_back(text);
        return out;
    }

    // The shell is declared before the guard that installs it: members are destroyed in reverse
    // order, so the guard goes while the shell still exists.
    utRecordingShell shell;
    utScopedAppShell installed{shell};
    q3dRecordingView view;
};

}  // namespace

// The running redraw total is the main check here. It rises for a change only when that change
// asks for a redraw and really happens: a repeated add or remove returns false and leaves the
// count alone.
TEST_F(SceneListTest, MembershipVisibilityAndRedraws) {
    q3dDrawableList list;
    FakeDrawable a("a"), b("b"), c("c");
    EXPECT_FALSE(a.IsVisible());  // flag set, but in no list
    EXPECT_FALSE(DrawableListAdd(list, nullptr, false, false));

    EXPECT_TRUE(DrawableListAdd(list, &a, true, false));  // no view yet: nothing to redraw
    DrawableListSetView(list, &view);
    EXPECT_TRUE(DrawableListAdd(list, &b, false, false));
    // The last argument puts c at the front, giving c, a, b. This is the first add that both asks
    // for a redraw and has a view, so the count becomes 1.
    EXPECT_TRUE(DrawableListAdd(list, &c, true, true));
    EXPECT_FALSE(DrawableListAdd(list, &a, true, true));
    EXPECT_EQ(list.Members(), (std::vector<q3dDrawable*>{&c, &a, &b}));
    EXPECT_EQ(view.Count("Redraw"), 1);
    EXPECT_TRUE(a.IsVisible());
    EXPECT_EQ(a.GetOwner(), &list);

    // The first argument is the visibility, the second asks for a redraw. Hiding has to redraw
    // although the member is invisible afterwards, or its old picture would stay; that makes 2.
    a.SetVisible(false, true);
    EXPECT_FALSE(a.IsVisible());
    EXPECT_EQ(view.Count("Redraw"), 2);
    a.Redraw();  // invisible: no redraw
    b.Redraw();
    EXPECT_EQ(view.Count("Redraw"), 3);
    DrawableListRedrawView(list);
    EXPECT_EQ(view.Count("Redraw"), 4);

    EXPECT_TRUE(DrawableListRemove(list, &b, false));
    EXPECT_FALSE(DrawableListRemove(list, &b, true));
    EXPECT_FALSE(b.IsVisible());
    EXPECT_EQ(b.GetOwner(), nullptr);
    EXPECT_EQ(view.Count("Redraw"), 4);
    EXPECT_TRUE(DrawableListRemove(list, &c, true));
    EXPECT_EQ(view.Count("Redraw"), 5);
    EXPECT_EQ(list.Members(), (std::vector<q3dDrawable*>{&a}));
}

// The destructor has to take the drawable out of its list, which holds plain pointers and would
// otherwise keep a dangling one. Both adds ask for no redraw, so the single one counted comes from
// the destruction.
TEST_F(SceneListTest, DestroyingAMemberRemovesItAndRedraws) {
    DrawableListSetView(SceneList(), &view);
    FakeDrawable keep("keep");
    auto gone = std::make_unique<FakeDrawable>("gone");
    DrawableListAdd(SceneList(), &keep, false, false);
    DrawableListAdd(SceneList(), gone.get(), false, false);
    gone.reset();
    EXPECT_EQ(SceneList().Members(), (std::vector<q3dDrawable*>{&keep}));
    EXPECT_EQ(view.Count("Redraw"), 1);
}

// Adding to a second list moves the drawable instead of sharing it, since it has one owner
// pointer. The old list must drop it at the same time, or it would keep a member that no longer
// points back.
TEST_F(SceneListTest, ADrawableIsInOneListAtMost) {
    auto first = std::make_unique<q3dDrawableList>();
    q3dDrawableList second;
    FakeDrawable d("d");
    DrawableListAdd(*first, &d, false, false);
    EXPECT_TRUE(DrawableListAdd(second, &d, false, false));
    EXPECT_TRUE(first->Members().empty());
    EXPECT_EQ(d.GetOwner(), &second);

    // A list that goes first leaves its members in no list.
    FakeDrawable e("e");
    DrawableListAdd(*first, &e, false, false);
    // The drawable e outlives its list here. Its owner has to be cleared, because its own
    // destructor would otherwise turn to a list that is gone.
    first.reset();
    EXPECT_EQ(e.GetOwner(), nullptr);
    EXPECT_FALSE(e.IsVisible());
}

// Drawing runs in two passes: visible members that draw first, then the others. The background
// stands in when the first pass finds nobody to draw. With a, r, s and a failing r, the log ends
// at r: neither s nor the second pass is reached.
TEST_F(SceneListTest, DrawAllOrderAndStops) {
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, bool>> members;  // name, draws first
        std::vector<std::string> failing;                   // members whose Draw returns false
        std::vector<std::string> hidden;
        bool withFirstPass;
        std::vector<std::string> expected;                  // "bg" for the background
    } cases[] = {
        {"empty list", {}, {}, {}, true, {"bg"}},
        {"no first drawer: background once, then the others",
         {{"a", false}, {"b", false}}, {}, {}, true, {"bg", "a", "b"}},
        {"first drawers before the rest, no background",
         {{"a", false}, {"r", true}, {"b", false}, {"s", true}}, {}, {}, true, {"r", "s", "a", "b"}},
        {"a false first pass skips everything after it",
         {{"a", false}, {"r", true}, {"s", true}}, {"r"}, {}, true, {"r"}},
        {"a false second pass only ends that pass",
         {{"r", true}, {"a", false}, {"b", false}}, {"a"}, {}, true, {"r", "a"}},
        {"hidden members are skipped; a hidden first drawer leaves the background",
         {{"r", true}, {"a", false}, {"b", false}}, {}, {"r", "a"}, true, {"bg", "b"}},
        {"without the first pass", {{"r", true}, {"a", false}}, {}, {}, false, {"a"}},
    };
    for (const Case& c : cases) {
        q3dDrawableList list;
        std::vector<std::string> log;
        // Declared after the list and the log, so the drawables are destroyed while both still
        // exist. Holding them by pointer keeps their addresses fixed when the vector grows, and
        // the list stores those addresses.
        std::vector<std::unique_ptr<FakeDrawable>> drawables;
        for (const auto& [name, first] : c.members) {
            drawables.push_back(std::make_unique<FakeDrawable>(name, &log, first));
            FakeDrawable& d = *drawables.back();
            d.drawResult = std::find(c.failing.begin(), c.failing.end(), name) == c.failing.end();
            if (std::find(c.hidden.begin(), c.hidden.end(), name) != c.hidden.end()) d.SetVisible(false, false);
            DrawableListAdd(list, &d, false, false);
        }
        // Writes the background into the same log as the drawables, so its place relative to them
        // can be compared. The pointer has no initial value and must be set before the draw call.
        struct BackgroundLog : q3dRecordingView {
            std::vector<std::string>* log;
            void DrawBackground() override { log->push_back("bg"); }
        } bgView;
        bgView.log = &log;
        DrawableListDrawAll(list, &bgView, c.withFirstPass);
        EXPECT_EQ(log, c.expected) << c.what;
    }
}

// Bounds join the boxes of visible members, and the flag decides whether those that draw first
// count too. Members with an empty box add nothing, so a list of only such members has invalid
// bounds.
TEST_F(SceneListTest, BoundsAndTheCachedBox) {
    q3dDrawableList list;
    FakeDrawable empty1("e1"), empty2("e2");
    DrawableListAdd(list, &empty1, false, false);
    DrawableListAdd(list, &empty2, false, false);
    EXPECT_TRUE(DrawableListGetBounds(list, true).IsInvalid());

    FakeDrawable a("a"), relief("r", nullptr, true), hidden("h");
    a.nextBox = geBox3(gePoint3(0, 0, 0), gePoint3(1, 2, 3));
    relief.nextBox = geBox3(gePoint3(-5, -5, -1), gePoint3(0, 0, 0));
    hidden.nextBox = geBox3(gePoint3(100, 100, 100), gePoint3(101, 101, 101));
    hidden.SetVisible(false, false);
    for (FakeDrawable* d : {&a, &relief, &hidden}) DrawableListAdd(list, d, false, false);

    // Without the first drawers only a counts. With them the relief widens the box to (-5, -5, -1)
    // and (1, 2, 3); the hidden box near 100 must show up in neither result. These calls also
    // bring the requests to each empty drawable to three.
    EXPECT_EQ(DrawableListGetBounds(list, false), a.nextBox);
    EXPECT_EQ(DrawableListGetBounds(list, true), geBox3(gePoint3(-5, -5, -1), gePoint3(1, 2, 3)));
    EXPECT_TRUE(shell.Messages().empty());

    // Calculated once, then cached until invalidated.
    EXPECT_EQ(a.calculations, 1);
    a.GetBoundingBox();
    EXPECT_EQ(a.calculations, 1);
    // Needed after nextBox changes in real use as well as here: without it the cached box would be
    // returned and the new size would go unseen.
    a.InvalidateBoundingBox();
    EXPECT_TRUE(a.CachedBox().IsInvalid());
    a.nextBox = geBox3(gePoint3(0, 0, 0), gePoint3(4, 4, 4));
    EXPECT_EQ(a.GetBoundingBox(), a.nextBox);
    EXPECT_EQ(a.GetBoundingBox(), a.nextBox);
    EXPECT_EQ(a.calculations, 2);
    // An empty box is recalculated every time it is asked for.
    EXPECT_EQ(empty1.calculations, 3);

    // With Shift, Ctrl and Alt held the bounds are shown.
    g_keys = q3dKeyShift | q3dKeyCtrl;
    DrawableListGetBounds(list, false);
    EXPECT_TRUE(shell.Messages().empty());
    // All three keys are required; the two held before gave no message. The count shown is 1 out
    // of five members: the relief is left out by the flag, one is hidden, and the two with empty
    // boxes are not counted.
    g_keys = q3dKeyShift | q3dKeyCtrl | q3dKeyAlt;
    DrawableListGetBounds(list, false);
    ASSERT_EQ(shell.Messages().size(), 1u);
    EXPECT_EQ(shell.Messages()[0].text,
              "Bounding Box: blc = (0.000, 0.000, 0.000) trc = (4.000, 4.000, 4.000)\r\nNum objects visible = 1");
}

TEST_F(SceneListTest, HitTestIntoAPoint) {
    q3dDrawableList list;
    DrawableListSetView(list, &view);
    FakeDrawable second("second"), first("first", nullptr, true), toolpath("toolpath");
    toolpath.exactHit = true;  // does not draw first: never hit-tested
    toolpath.hitPoint = gePoint3(9, 9, 9);
    gePoint3 p(0, 0, 0);
    DrawableListAdd(list, &toolpath, false, false);
    DrawableListAdd(list, &first, false, false);
    // A miss overwrites the point with DBL_MAX, which marks it as no hit. The toolpath would have
    // answered (9, 9, 9), so this also proves that it was not asked.
    DrawableListHitTest(list, &view, 10, 20, &p);
    EXPECT_EQ(p, gePoint3(DBL_MAX, DBL_MAX, DBL_MAX));

    first.exactHit = true;
    first.hitPoint = gePoint3(1, 2, 3);
    DrawableListHitTest(list, &view, 10, 20, &p);
    EXPECT_EQ(p, gePoint3(1, 2, 3));
    // An exact hit into a point shows nothing.
    EXPECT_TRUE(PositionTexts().size() == 1 && PositionTexts()[0] == FormatCursorPositionText(false, 0, 0, 0, false));
}

TEST_F(SceneListTest, HitTestShowsThePositionByTheModifierKeys) {
    FakeRelief relief;
    relief.exactHit = true;
    relief.hitPoint = gePoint3(10.0, 20.0, 2.0);
    relief.hitColumn = 4;
    relief.hitRow = 6;
    FakeDrawable plane("plane", nullptr, true);
    plane.exactHit = true;
    plane.hitPoint = gePoint3(1.0, 2.0, 3.0);
    plane.hitColumn = 11;
    plane.hitRow = 12;

    // Height above the base is the hit height less the base: 2.0 - 0.5 = 1.5. With Shift and Ctrl,
    // column and row replace X and Y while Z stays. Alt together with Shift takes precedence over
    // Ctrl on a relief. The plane has no base or normal, so those keys fall back to its point.
    struct Case {
        const char* what;
        FakeDrawable* member;
        unsigned keys;
        std::string expected;
    } cases[] = {
        {"plain", &relief, 0, FormatCursorPositionText(true, 10, 20, 2, false)},
        {"Shift on a relief: above its base", &relief, q3dKeyShift, FormatCursorPositionText(true, 10, 20, 1.5, false)},
        {"Shift and Ctrl: column and row", &relief, q3dKeyShift | q3dKeyCtrl,
         FormatCursorPositionText(true, 4, 6, 2, false)},
        {"Shift and Alt on a relief: the normal", &relief, q3dKeyShift | q3dKeyAlt,
         FormatCursorPositionText(true, 0, 0.6, 0.8, false)},
        {"all three on a relief: the normal", &relief, q3dKeyShift | q3dKeyAlt | q3dKeyCtrl,
         FormatCursorPositionText(true, 0, 0.6, 0.8, false)},
        {"Shift on another drawable: the point", &plane, q3dKeyShift, FormatCursorPositionText(true, 1, 2, 3, false)},
        {"Shift and Alt on another drawable: the point", &plane, q3dKeyShift | q3dKeyAlt,
         FormatCursorPositionText(true, 1, 2, 3, false)},
        {"Shift and Ctrl on another drawable", &plane, q3dKeyShift | q3dKeyCtrl,
         FormatCursorPositionText(true, 11, 12, 3, false)},
    };
    for (const Case& c : cases) {
        q3dDrawableList one;
        DrawableListAdd(one, c.member, false, false);
        // The keys are read during the hit test, so they have to be set before it. Clearing the
        // records leaves just this case's text to compare.
        g_keys = c.keys;
        shell.ClearRecords();
        DrawableListHitTest(one, &view, 5, 5, nullptr);
        EXPECT_EQ(PositionTexts(), std::vector<std::string>{c.expected}) << c.what;
        DrawableListRemove(one, c.member, false);
    }
    // The normal was requested for the cell of the hit, column 4 and row 6, not for the pixel 5,
    // 5; the pair starts at -1, -1.
    EXPECT_EQ(relief.asked, (std::pair<int, int>{4, 6}));

    // No normal on the border or where there is no height: the position is cleared.
    relief.normalValid = false;
    q3dDrawableList one;
    DrawableListAdd(one, &relief, false, false);
    g_keys = q3dKeyShift | q3dKeyAlt;
    shell.ClearRecords();
    DrawableListHitTest(one, &view, 5, 5, nullptr);
    EXPECT_EQ(PositionTexts(), std::vector<std::string>{FormatCursorPositionText(false, 0, 0, 0, false)});
}

// Covers the ways a hit test ends without an exact hit. The order of the texts matters: a blank
// written by a miss may be followed by an approximate position, which then is what the user sees.
TEST_F(SceneListTest, HitTestApproximateAndMissing) {
    const std::string blank = FormatCursorPositionText(false, 0, 0, 0, false);
    q3dDrawableList list;
    FakeDrawable a("a", nullptr, true), b("b", nullptr, true);
    DrawableListAdd(list, &a, false, false);
    DrawableListAdd(list, &b, false, false);

    // No view, or one not ready: cleared at once.
    DrawableListHitTest(list, nullptr, 0, 0, nullptr);
    view.ready = false;
    DrawableListHitTest(list, &view, 0, 0, nullptr);
    view.ready = true;
    EXPECT_EQ(PositionTexts(), (std::vector<std::string>{blank, blank}));

    // Neither hits: cleared once, by the first miss.
    shell.ClearRecords();
    // Two members miss, yet just one blank is written, so the pane is not rewritten for every
    // member.
    DrawableListHitTest(list, &view, 0, 0, nullptr);
    EXPECT_EQ(PositionTexts(), std::vector<std::string>{blank});

    // An approximate hit shows X and Y only (column and row with Shift and Ctrl).
    b.approximateHit = true;
    b.hitPoint = gePoint3(3.0, 4.0, 5.0);
    shell.ClearRecords();
    // The first miss blanks the pane, then the approximate hit of b writes 3 and 4. Its height of
    // 5 is dropped and 0 passed instead.
    DrawableListHitTest(list, &view, 0, 0, nullptr);
    EXPECT_EQ(PositionTexts(), (std::vector<std::string>{blank, FormatCursorPositionText(true, 3, 4, 0, true)}));
    g_keys = q3dKeyShift | q3dKeyCtrl;
    shell.ClearRecords();
    DrawableListHitTest(list, &view, 0, 0, nullptr);
    EXPECT_EQ(PositionTexts().back(), FormatCursorPositionText(true, 7, 9, 0, true));
}

TEST(GraphicsViewTest, SwitchesStartOnAndRectanglesClampToTheView) {
    q3dRecordingView view;
    EXPECT_TRUE(view.ShowRapids() && view.ShowPlunges() && view.ShowRetracts());
    EXPECT_FALSE(view.IsLiveUpdate());
    view.SetShowPlunges(false);
    view.SetLiveUpdate(true);
    EXPECT_TRUE(view.ShowRapids() && !view.ShowPlunges() && view.ShowRetracts() && view.IsLiveUpdate());

    const struct {
        q3dPixelRect in, out;
    } cases[] = {
        {{-5, -7, 700, 500}, {0, 0, 640, 480}},
        {{10, 20, 30, 40}, {10, 20, 30, 40}},
        {{650, 490, 700, 600}, {640, 480, 640, 480}},  // wholly outside: empty
    };
    // Each edge is clamped on its own. In the last case left and right both become 640, and top
    // and bottom both 480, which leaves no area. It is the only case starting at or beyond 640,
    // hence the test for emptiness.
    for (const auto& c : cases) {
        q3dPixelRect r = c.in;
        view.ClampRectToView(r);
        EXPECT_EQ(r, c.out);
        EXPECT_EQ(r.IsEmpty(), c.in.left >= 640);
    }
}

// The settings are global and outlive the test, so they are reset at both ends.
TEST(GraphicsViewTest, SimulationSettingsLiveInTheShadingSection) {
    utRecordingShell shell;
    utScopedAppShell installed(shell);
    ResetSimulationSettings();
    EXPECT_TRUE(GetAnimateSimulation());
    EXPECT_EQ(GetSimulationQuality(), 0);

    // The setter clamps 5 to 2 and writes the profile at once, with no separate save. Reading back
    // with -1 as default would expose a missing entry.
    SetSimulationQuality(5);  // out of range: the best there is
    EXPECT_EQ(GetSimulationQuality(), 2);
    EXPECT_EQ(GetProfileInt("Shading", "SimulationQuality", -1), 2);
    // Written past the setter, so the clamp to 0 has to happen on loading.
    WriteProfileInt("Shading", "SimulationQuality", -3);
    LoadSimulationQuality();
    EXPECT_EQ(GetSimulationQuality(), 0);

    SetAnimateSimulation(false);
    SaveSimulationSettings();
    // Makes memory differ from the saved value; the false read afterwards can then only come from
    // the profile.
    SetAnimateSimulation(true);
    LoadSimulationSettings();
    EXPECT_FALSE(GetAnimateSimulation());
    ResetSimulationSettings();
}

}  // namespace unity_q3dDrawableTest
