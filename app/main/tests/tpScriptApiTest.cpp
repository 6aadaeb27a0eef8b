// The script interface checked name by name against a manifest written by hand
// (testing/scriptapi/manifest.lua) with every module of the program bound: each
// name with its kind, constants with their values, read-only properties refusing
// writes, and nothing bound beyond the manifest.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "../../../document/tests/dcDocumentTestSupport.h"
#include "CorvaneScriptInterface.h"
#include "lbBind.h"
#include "luaCorvaneCadDoc.h"
#include "luaParameterList.h"
#include "luaScriptCheck.h"
#include "luaScriptEngine.h"
#include "luaScriptModule.h"
#include "mcToolpathManager.h"
#include "utParameterList.h"
#include "utRecordingShell.h"
#include "vcCadContour.h"
#include "vcCadMarker.h"
#include "vcCadObjectGroup.h"
#include "vcGuideLine.h"
#include "vcSelectionList.h"
#include "vdContour.h"
#include "vdContourGroup.h"

namespace unity_tpScriptApiTest {

namespace {

std::string ReadScriptApiFile(const char* name) {
    std::ifstream in(std::string(TP_DATA_DIR) + "/../testing/scriptapi/" + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(ScriptApi, EveryNameOfTheManifestIsBoundAsItSaysAndNothingElse) {
    const std::string manifest = ReadScriptApiFile("manifest.lua"), check = ReadScriptApiFile("check.lua");
    ASSERT_FALSE(manifest.empty() || check.empty()) << "testing/scriptapi is missing";
    utRecordingShell shell;
    utScopedAppShell installed(shell);
    EXPECT_EQ(RunScriptCheck("manifest = (function()\n" + manifest + "\nend)()\n" + check, shell), "");
}

// The program binds the interface's 29 modules, from the document's down to the
// bevel carving record's, and no other.
TEST(ScriptApi, TheProgramBindsItsModulesInTheirOrderAndNothingElse) {
    EXPECT_EQ(ScriptModuleOrder(),
              u"luaCorvaneCadDoc,luaVectorSelection,luaTapercutParameterData,luaUUID,luaToolpathPosData,"
              u"luaToolpathManager,luaToolDatabase,luaTool,luaTabFormData,luaSpan,luaRegistry,luaRampingData,"
              u"luaProfileParameterData,luaPostProcessor,luaPocketParameterData,luaParameterList,luaMaterialBlock,"
              u"luaLeadInOutData,luaHTML_Dialog,luaGeometry,luaExternalToolpath,luaDrillParameterData,luaDirRead,"
              u"luaContourGroup,luaContour,luaCadObject,luaCadLayerManager,luaCadLayer,luaBevelCarveParameterData");
}

// Every member bound in a state with the program's whole interface, as a
// definition's engine and a gadget's see it: the full profile refuses none; the
// restricted one refuses exactly what the definitions' list leaves out (and
// those it allows only on the script's own values or the post-processor
// parameters, only there), and keeps every name bound. Among the refused, what
// the issue found changing the open document; among the allowed, what a
// definition reads. Refused too: what runs in C++ for as long as its input
// asks (offsets, curve fitting), out of reach of the cap and the time limit.
// Comparing with DefinitionRefusalOf only shows that binding applied the list;
// what the list must hold is read from the members (ChangesWhatItIsCalledOn),
// so that a change the list allowed by mistake fails here.
// What a definition must not do to the program's objects, read from the members
// themselves rather than from the definitions' list: every property setter, and
// every member whose name starts with a verb that changes what it is called on.
bool ChangesWhatItIsCalledOn(const lbBoundMember& m) {
    if (m.kind == lbMemberKind::Setter) return true;
    if (m.kind == lbMemberKind::Operator || m.kind == lbMemberKind::Constructor) return false;
    for (const std::string_view verb :
         {"add", "append", "insert", "remove", "set", "delete", "create", "clear", "transform", "move"}) {
        if (m.name.size() < verb.size()) continue;
        bool same = true;
        for (std::size_t i = 0; i < verb.size(); ++i) same = same && std::tolower(m.name[i]) == verb[i];
        if (same && (m.name.size() == verb.size() || !std::islower(static_cast<unsigned char>(m.name[verb.size()]))))
            return true;
    }
    return false;
}

// The members of that kind a definition may call on anything, each with why.
// "Class:*" stands for every member of a class.
const std::map<std::string, std::string> kAllowedChanges = {
    {"Point2D:*", "a value: a script holds copies, never the program's own"},
    {"Point3D:*", "a value: a script holds copies, never the program's own"},
    {"Vector2D:*", "a value: a script holds copies, never the program's own"},
    {"Vector3D:*", "a value: a script holds copies, never the program's own"},
    {"Box2D:*", "a value: a script holds copies, never the program's own"},
    {"Box3D:*", "a value: a script holds copies, never the program's own"},
    {"luaUUID:*", "a value: a script holds copies, never the program's own"},
    {":CreateCircle", "makes a contour of the script's own"},
    {":CreateCadContour", "makes a design object of the script's own, in no layer"},
    {":CreateCadGroup", "makes a design group of the script's own, in no layer"},
    {":CreateCopyOfSelectedContours", "copies the selection into a group of the script's own"},
    {"Contour:CreatePolygonizedCopy", "makes a contour of the script's own"},
    {"ContourCarriage:Move", "moves the carriage, the script's own place on a contour, not the contour"},
    {"Tool:ClearStepover", "reads the clearance pass's stepover: 'Clear' is no verb here"},
};

TEST(ScriptApi, RestrictedEnginesRefuseEveryMemberOffTheDefinitionsListAndFullOnesNone) {
    utRecordingShell shell;
    utScopedAppShell installed(shell);
    CorvaneScriptInterface fullInterface, restrictedInterface;
    luaScriptEngine full, restricted;
    ASSERT_TRUE(full.OpenScriptEngine(lbProfile::Full) && full.BindScriptInterface(&fullInterface));
    ASSERT_TRUE(restricted.OpenScriptEngine(lbProfile::Restricted) &&
                restricted.BindScriptInterface(&restrictedInterface));
    std::vector<lbBoundMember> members, restrictedMembers;
    ASSERT_TRUE(lbProtect(full.GetLuaState(), [&](lua_State* L) { members = lbBoundMembers(L); }));
    ASSERT_TRUE(lbProtect(restricted.GetLuaState(), [&](lua_State* L) { restrictedMembers = lbBoundMembers(L); }));
    EXPECT_EQ(restrictedMembers, members);
    ASSERT_GT(members.size(), 500u);
    std::map<std::string, lbRefusal> restrictedRefusals;
    std::set<std::string> exceptionsUsed;
    for (const lbBoundMember& m : members) {
        const std::string name = m.className + ":" + m.name + "#" + std::to_string(static_cast<int>(m.kind));
        SCOPED_TRACE(name);
        lbRefusal inFull = lbRefusal::Always, inRestricted = lbRefusal::None;
        ASSERT_TRUE(lbProtect(full.GetLuaState(), [&](lua_State* L) { inFull = lbRefusalOf(L, m); }));
        ASSERT_TRUE(lbProtect(restricted.GetLuaState(), [&](lua_State* L) { inRestricted = lbRefusalOf(L, m); }));
        EXPECT_EQ(inFull, lbRefusal::None);
        EXPECT_EQ(inRestricted, DefinitionRefusalOf(m));
        if (ChangesWhatItIsCalledOn(m)) {
            const std::string key = m.className + ":" + m.name + (m.kind == lbMemberKind::Setter ? "=" : "");
            const std::string exception = kAllowedChanges.count(key) ? key : m.className + ":*";
            const bool excepted = kAllowedChanges.count(exception) != 0;
            if (excepted) exceptionsUsed.insert(exception);
            if (!excepted) {
                EXPECT_NE(inRestricted, lbRefusal::None) << key << " changes what it is called on";
            }
        }
        restrictedRefusals[m.className + ":" + m.name + (m.kind == lbMemberKind::Setter ? "=" : "")] = inRestricted;
    }
    for (const auto& [exception, reason] : kAllowedChanges) {
        EXPECT_TRUE(exceptionsUsed.count(exception)) << exception << " names no bound member that changes anything";
    }
    auto refusalOf = [&](const std::string& member) {
        const auto it = restrictedRefusals.find(member);
        return it == restrictedRefusals.end() ? std::string("unbound") : std::to_string(static_cast<int>(it->second));
    };
    const std::string always = std::to_string(static_cast<int>(lbRefusal::Always));
    const std::string ownOnly = std::to_string(static_cast<int>(lbRefusal::UnlessAllowed));
    const std::string allowed = std::to_string(static_cast<int>(lbRefusal::None));
    for (const char* member :
         {"CadLayer:AddObject", "CadLayer:RemoveAt", "CadLayer:RemoveObject", "CadLayer:Name=", "CadLayer:Visible=",
          "CadLayerManager:AddLayer", "CadLayerManager:RemoveLayer", "CadLayerManager:SetActiveLayer",
          "CadLayerManager:GetLayerWithName", "SelectionList:Clear", "SelectionList:Add", "CadObjectList:Transform",
          "CadDocument:SetXY_Origin", "CadDocument:SetWrappedModel", "CadDocument:ClearWrappedModel",
          "CadDocument:CreateVerticalGuide", "CadDocument:SetGuidesVisible", "CadDocument:ExportSelectionToDxf",
          "ToolpathManager:", "ToolpathManager:CreateProfilingToolpath", "ToolpathManager:AddExternalToolpath",
          "DirectoryReader:", "HTML_Dialog:", "ToolDatabase:SelectTool", "Registry:SetInt", ":SaveCurrentDocument",
          "ContourGroup:Offset", "ContourGroup:OffsetWithOpenVectors", "ContourGroup:CreateTolerancedCopy",
          "Contour:CreateTolerancedCopy"}) {
        SCOPED_TRACE(member);
        EXPECT_EQ(refusalOf(member), always);
    }
    for (const char* member : {"CadObject:Transform", "CadObject:SetLayer", "CadObject:IsVisible=",
                               "ParameterList:SetDouble", "ParameterList:DeleteParameter", "Contour:Transform",
                               "ContourGroup:AddTail", "utParameterList:SetString", "utParameterList:GetBool",
                               "CadObjectList:AddTail", "CadObject:AddContourCopy"}) {
        SCOPED_TRACE(member);
        EXPECT_EQ(refusalOf(member), ownOnly);
    }
    for (const char* member :
         {"PostProcessor:OutputLine", "PostProcessor:GetNumericVariable", ":MessageBox", "CadDocument:",
          "CadDocument:LayerManager", "CadDocument:DocumentParameters", "CadDocument:PostProcessorParameters",
          "CadLayerManager:FindLayerWithName", "CadLayer:GetNext", "CadObject:GetContour", "Contour:GetFirstSpan",
          "Tool:ToolDia", "MaterialBlock:Thickness", "utParameterList:GetDouble", ":CreateCircle",
          "ContourGroup:Clone", "Contour:CreatePolygonizedCopy"}) {
        SCOPED_TRACE(member);
        EXPECT_EQ(refusalOf(member), allowed);
    }
}

// Design objects, tools, markers and registries a definition makes, and the
// texts it stores in them or in the program's post-processor parameters, were
// not counted: 5.7 GB of design contours and 1.75 GB of texts against a cap of
// 256 MB. Under a cap of 16 MB each way ends with the cap's message before it
// has stored much past the cap, and what it made is given back when collected;
// texts in the program's list stay charged until the state closes. A contour
// of some 700 kB and a text of 1 MB stand in for the issue's larger ones, and
// each loop would store no more than about 100 MB uncounted.
TEST(ScriptApi, DesignObjectsAndTextsADefinitionMakesCountAgainstItsMemoryCap) {
    utRecordingShell shell;
    utScopedAppShell installed(shell);
    CorvaneScriptInterface scriptInterface;
    luaScriptEngine engine;
    ASSERT_TRUE(OpenCappedDefinitionEngine(engine, scriptInterface, 16));
    const std::string capText = DefinitionMemoryLimitText(std::size_t(16) << 20);
    const std::size_t idle = engine.GetState()->MemoryUsed();
    const std::string made = R"lua(
        local function check(ok, what) if not ok then error(what, 2) end end
        local big = CreateCircle(0, 0, 1000, 0.01, 0):CreatePolygonizedCopy(0.0001, 0)
        local text, keep = string.rep("x", 2^20), {}
        check(big.Count > 5000, "a large contour"))lua";
    const struct {
        const char* name;
        const char* script;
    } refused[] = {
        {"design contours of one contour", "for i = 1, 150 do keep[i] = CreateCadContour(big) end"},
        {"clones of a design contour",
         "local o = CreateCadContour(big) for i = 1, 150 do keep[i] = o:Clone() end"},
        {"design groups of one group",
         "local g = ContourGroup(true) g:AddTail(big) for i = 1, 150 do keep[i] = CreateCadGroup(g) end"},
        {"contour copies added to a group",
         "local o, g = CreateCadContour(big), ContourGroup(true) for i = 1, 150 do o:AddContourCopy(g, 0) end"},
        {"tools named by a long text", "for i = 1, 96 do keep[i] = Tool(text, 0) end"},
        {"markers of a long text", "for i = 1, 96 do keep[i] = CadMarker(text, Point2D(0, 0), 0) end"},
        {"registries of a long section name", "for i = 1, 96 do keep[i] = Registry(text) end"},
        {"a marker's text set anew",
         "for i = 1, 96 do local m = CadMarker('', Point2D(0, 0), 0) m.Text = text keep[i] = m end"},
        {"a marker's parameters",
         "local m = CadMarker('m', Point2D(0, 0), 0) for i = 1, 96 do m:SetString('k' .. i, text) end"},
        {"a tool's parameters", "local t = Tool('T', 0) for i = 1, 96 do t:SetString('k' .. i, text) end"},
        {"a tool's parameters read with the create flag",
         "local t = Tool('T', 0) for i = 1, 96 do t:GetString('k' .. i, text, true) end"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        const std::size_t before = shell.MessageTexts().size();
        EXPECT_EQ(engine.RunScriptCommand((made + "\n" + c.script).c_str(), false), kScriptFailed);
        const auto messages = shell.MessageTexts();
        EXPECT_EQ(messages.size(), before + 1);
        if (messages.size() > before) {
            EXPECT_NE(messages.back().find(capText), std::string::npos) << messages.back();
        }
        EXPECT_LT(engine.GetState()->MemoryUsed(), idle + (std::size_t(1) << 20));
    }
    // The program's list keeps what was written before the refusal, and no more
    // than the cap; the saver empties it for the next output.
    utParameterList& parameters = GetPostProcessorParameters();
    parameters.RemoveAll();
    EXPECT_EQ(engine.RunScriptCommand((made + R"lua(
        for i = 1, 96 do CadDocument().PostProcessorParameters:SetString("k" .. i, text) end)lua").c_str(),
                                      false),
              kScriptFailed);
    ASSERT_FALSE(shell.MessageTexts().empty());
    EXPECT_NE(shell.MessageTexts().back().find(capText), std::string::npos) << shell.MessageTexts().back();
    EXPECT_GE(parameters.GetCount(), 1u);
    EXPECT_LT(luaParameterBytes(&parameters), std::size_t(16) << 20);
    EXPECT_GE(engine.GetState()->MemoryUsed(), luaParameterBytes(&parameters));
    parameters.RemoveAll();
    // What a definition does with them fits.
    EXPECT_EQ(engine.RunScriptCommand(R"lua(
        local c = CreateCircle(0, 0, 10, 0.01, 0)
        local o, g = CreateCadContour(c), ContourGroup(true)
        local copy, group = o:Clone(), CreateCadGroup(g)
        for i = 1, 20 do o:AddContourCopy(g, 0) end
        local m = CadMarker("label", Point2D(1, 2), 0); m.Text = "another"; m:SetString("k", "v")
        local t = Tool("T", 0); t:SetString("k", "v")
        CadDocument().PostProcessorParameters:SetString("k", "v")
        if g.Count ~= 20 or m.Text ~= "another" or Registry("R"):GetInt("x", 3) ~= 3 then error("wrong") end)lua",
                                      false),
              kScriptSucceeded)
        << (shell.MessageTexts().empty() ? "" : shell.MessageTexts().back());
    EXPECT_EQ(parameters.GetString("k", ""), "v");
    parameters.RemoveAll();
}

// A refused constructor with arguments that would work, in a definition's
// engine: the refusal names the class, and no toolpath is made.
TEST(ScriptApi, ADefinitionMakesNoToolpath) {
    utRecordingShell shell;
    utScopedAppShell installed(shell);
    const int toolpaths = GetToolpathManager().GetCount();
    const char* const make = "ToolpathManager():CreateDrillingToolpath('D', Tool('T', Tool.END_MILL), "
                             "DrillParameterData(), ToolpathPosData())";
    EXPECT_NE(RunScriptCheck(make, shell, lbProfile::Restricted)
                  .find("ToolpathManager is not available to post-processor definitions"),
              std::string::npos);
    EXPECT_EQ(GetToolpathManager().GetCount(), toolpaths);
}

// What a definition may call, found from what each member does rather than from
// its name: on a job whose layers hold a contour of lines, arcs and a Bézier, a
// group, a marker and parameters, with an object selected, every member the
// restricted profile lets through (always, or where its test allows) is called
// on each of the document's own values of its class and on values the script
// made, with arguments of the kinds its overloads take (read from the overload
// error a call with a value of no kind raises), and after each member the
// document's stored layers, parameters, guides and selection, its modified
// flag and the job's material are as they were. The program's values come
// first, as receivers and as arguments, among them a contour group the program
// holds (ProgramContourGroup, handed out as a binding hands out the program's
// own): no member a definition may call answers one of the program's groups
// today, and a group verb allowed on them fails here all the same, before one
// does. Its contours are such that every group verb changes them: an open
// one, and an anticlockwise one with a Bézier and a concave arc. Each member of the document's
// classes that the list allows outright must have run at least once, so that
// the probe reached it. (CadObject:Modified does nothing in any class today, so
// no probe can tell it from a read.)
const char* const kProbePrelude = R"lua(
NIL = {}
sentinel = {}
pool, positions = {}, {}
local function add(v, ...)
    if v == nil then return end
    for _, c in ipairs({...}) do pool[c] = pool[c] or {}; table.insert(pool[c], v) end
end
local objectClasses = { vcCadContour = "CadContour", vcCadPolyline = "CadPolyline", vcCadMarker = "CadMarker",
                        vcCadObjectGroup = "CadObjectGroup", vcCadBitmap = "CadBitmap" }
local spanCasts = { LineSpan = CastSpanToLineSpan, ArcSpan = CastSpanToArcSpan, BezierSpan = CastSpanToBezierSpan,
                    TabLineSpan = CastSpanToTabLineSpan }
local function addContour(c)
    add(c, "Contour", "PathBuilder", "Object")
    local p = c:GetHeadPosition()
    if p then table.insert(positions, p) end
    while p do
        local s; s, p = c:GetNext(p)
        add(s, "Span", "Object")
        for kind, cast in pairs(spanCasts) do add(cast(s), kind) end
    end
end
local programGroup = ProgramContourGroup()
add(programGroup, "ContourGroup", "Object")
table.insert(positions, programGroup:GetHeadPosition())
do
    local p = programGroup:GetHeadPosition()
    while p do
        local c; c, p = programGroup:GetNext(p)
        addContour(c)
    end
end
local doc = CadDocument()
add(doc, "CadDocument")
local m = doc.LayerManager
add(m, "CadLayerManager", "Object")
add(doc.Selection, "SelectionList", "CadObjectList", "Object")
table.insert(positions, doc.Selection:GetHeadPosition())
add(doc.DocumentParameters, "utParameterList", "Object")
add(doc.PostProcessorParameters, "utParameterList", "Object")
local lp = m:GetHeadPosition()
table.insert(positions, lp)
while lp do
    local l; l, lp = m:GetNext(lp)
    add(l, "CadLayer", "Object")
    local op = l:GetHeadPosition()
    if op then table.insert(positions, op) end
    while op do
        local o; o, op = l:GetNext(op)
        add(o, "CadObject", "ParameterList", "Object")
        if objectClasses[o.ClassName] then add(o, objectClasses[o.ClassName]) end
        if o:GetContour() then addContour(o:GetContour()) end
    end
end
-- Values of the script's own, after the document's: arguments, and receivers of
-- the classes the document has none of.
add(Point2D(1, 2), "Point2D"); add(Point3D(1, 2, 0), "Point3D")
add(Vector2D(1, 0), "Vector2D"); add(Vector3D(0, 0, 1), "Vector3D")
add(Box2D(Point2D(0, 0), Point2D(4, 4)), "Box2D"); add(Box3D(Point3D(0, 0, 0), Point3D(4, 4, 4)), "Box3D")
add(TranslationMatrix2D(Vector2D(1, 0)), "Matrix2D"); add(luaUUID(), "luaUUID", "UUID")
local own = CreateCircle(0, 0, 5, 0.01, 0)
addContour(own)
local group = ContourGroup(true); group:AddTail(CreateCircle(0, 0, 2, 0.01, 0))
add(group, "ContourGroup", "Object"); add(ContourGroup(false), "ContourGroup", "Object")
table.insert(positions, group:GetHeadPosition())
add(CadObjectList(true), "CadObjectList", "Object"); add(CadObjectList(false), "CadObjectList", "Object")
local made = CreateCadContour(CreateCircle(0, 0, 3, 0.01, 0))
add(made, "CadObject", "CadContour", "ParameterList", "Object")
add(CadMarker("m", Point2D(0, 0), 1), "CadMarker", "CadObject", "ParameterList", "Object")
add(Tool("T", Tool.END_MILL), "Tool"); add(MaterialBlock(), "MaterialBlock"); add(Registry("Probe"), "Registry")
add(ContourCarriage(own, Point2D(5, 0)), "ContourCarriage", "Object")
local hasPost, post = pcall(PostProcessor)
if hasPost then add(post, "PostProcessor") end

local simple = { number = { 1, 0, 2.5, -1 }, boolean = { false, true }, string = { "Depth", "x", "" },
                 ["nil"] = { NIL }, any = { NIL } }
simple.POSITION = positions
-- A contour of the script's own made for each call, after the pool's: the
-- pool's own may have been emptied or given away by a member probed before, and
-- a group takes no empty contour.
local function valuesOf(kind)
    if kind ~= "Contour" then return simple[kind] or pool[kind] or {} end
    local values = { unpack(pool.Contour) }
    table.insert(values, CreateCircle(0, 0, 4, 0.01, 0))
    return values
end
local function call(f, args, n)
    local real = {}
    for i = 1, n do if args[i] ~= NIL then real[i] = args[i] end end
    return pcall(f, unpack(real, 1, n))
end
-- The parameter kinds of each overload the call's error lists.
local function overloads(text)
    local found = {}
    for list in tostring(text):gmatch("\n  [^\n(]*%(([^)\n]*)%)") do
        local kinds = {}
        for kind in list:gmatch("[^, ]+") do table.insert(kinds, kind) end
        table.insert(found, kinds)
    end
    return found
end
local setterValues = { 1, 0, -1, 2.5, true, false, "x", "", Point2D(1, 1), Point3D(1, 1, 1) }
local binary = { __add = function(a, b) return a + b end, __sub = function(a, b) return a - b end,
                 __mul = function(a, b) return a * b end, __div = function(a, b) return a / b end,
                 __concat = function(a, b) return a .. b end, __eq = function(a, b) return a == b end,
                 __lt = function(a, b) return a < b end, __le = function(a, b) return a <= b end }
local unary = { __unm = function(a) return -a end, __tostring = function(a) return tostring(a) end,
                __len = function(a) return #a end }

-- Calls the member every way it takes; answers how many calls went through.
function probe(className, name, kind)
    local ran = 0
    local receivers = pool[className] or {}
    local function try(f, args, n) if call(f, args, n) then ran = ran + 1 end end
    if kind == 4 then
        for _, r in ipairs(receivers) do try(function() return r[name] end, {}, 0) end
    elseif kind == 5 then
        for _, r in ipairs(receivers) do
            for _, v in ipairs(setterValues) do try(function() r[name] = v end, {}, 0) end
        end
    elseif kind == 6 then
        local others = { 1, "x", Point2D(1, 1), Vector2D(1, 1) }
        for _, r in ipairs(receivers) do
            if unary[name] then try(unary[name], { r }, 1) end
            if binary[name] then
                for _, v in ipairs(others) do try(binary[name], { r, v }, 2); try(binary[name], { v, r }, 2) end
                for _, v in ipairs(receivers) do try(binary[name], { r, v }, 2) end
            end
        end
    else
        local function fn(r)
            if kind == 0 then return _G[name] elseif kind == 1 then return _G[className]
            elseif kind == 3 then return _G[className][name] else return r[name] end
        end
        local selves = kind == 2 and receivers or { NIL }
        if #selves == 0 then return 0 end
        local _, text = pcall(fn(selves[1]), sentinel)
        local found = overloads(text)
        for _, r in ipairs(selves) do
            if #found > 0 then break end
            if r ~= NIL then _, text = pcall(fn(r), r, sentinel); found = overloads(text) end
        end
        for _, kinds in ipairs(found) do
            local first = kind == 2 and 2 or 1
            local rounds = 1
            for i = first, #kinds do rounds = math.max(rounds, math.min(#valuesOf(kinds[i]), 8)) end
            for _, r in ipairs(selves) do
                local f = fn(r)
                for t = 1, rounds do
                    local args, n, usable = {}, 0, true
                    if kind == 2 then args[1] = r; n = 1 end
                    for i = first, #kinds do
                        local values = valuesOf(kinds[i])
                        if #values == 0 then usable = false; break end
                        n = n + 1
                        args[n] = values[(t - 1) % #values + 1]
                    end
                    if usable then try(f, args, n) end
                end
            end
        end
    end
    return ran
end
)lua";

class DefinitionReach : public dcTest::DocumentTest {
protected:
    // A 100 x 50 x 20 mm job holding one of each kind of object a definition reads.
    CorvaneCadDoc& OpenJob() {
        NewDocumentSetting job;
        job.Block->Setup(true, 100, 50, 20, mcMBXYOrigin::BLC, gePoint2(0, 0), mcMBZOrigin::Z_TOP);
        document = std::make_unique<CorvaneCadDoc>();
        document->OnNewDocument();
        vcCadLayerManager& layers = document->GetCadLayerManager();
        auto shape = std::make_unique<vdContour>(0.001);
        shape->AppendPoint(0, 0);
        shape->LineTo(10, 0);
        shape->ArcTo(gePoint2(10, 10), 0.5);
        shape->BezierTo(gePoint2(0, 10), gePoint2(8, 14), gePoint2(2, 14));
        shape->LineTo(0, 0);
        auto* contour = new vcCadContour(std::move(shape));
        contour->SetDoubleParameter("Depth", 3.0);
        layers.GetActiveLayer()->AddObject(contour, true);
        auto group = std::make_unique<vcCadObjectGroup>();
        group->AddObject(std::make_unique<vcCadContour>(Square(20, 0)));
        group->AddObject(std::make_unique<vcCadContour>(Square(30, 0)));
        vcCadLayer* second = layers.GetLayerWithName("Second");
        second->AddObject(group.release(), true);
        second->AddObject(new vcCadMarker("mark", gePoint2(40, 5), 1), true);
        second->AddObject(new vcCadContour(Square(50, 0)), true);
        document->GetParameters().SetDouble("Depth", 1.5);
        document->GetSelection()->Add(contour, true, false);
        document->SetModifiedFlag(false);
        return *document;
    }
    static std::unique_ptr<vdContour> Square(double x, double y) {
        auto c = std::make_unique<vdContour>(0.001);
        c->AppendPoint(x, y);
        for (const gePoint2& p : {gePoint2(x + 5, y), gePoint2(x + 5, y + 5), gePoint2(x, y + 5), gePoint2(x, y)})
            c->LineTo(p);
        return c;
    }
    // What the document and the program's group hold, as stored, with every
    // contour's area asked for first (a contour stores whether it has been).
    std::vector<std::uint8_t> Fingerprint() {
        CorvaneCadDoc& doc = *document;
        vcCadLayerManager& layers = doc.GetCadLayerManager();
        for (int i = 0; i < layers.GetCount(); ++i)
            layers.GetLayerAt(i)->GetObjects().ForEach([](vcCadObject* o) {
                if (const vdContour* c = o->GetContour()) c->SignedArea();
            });
        for (vdContourGroup::Position p = programGroup->GetHeadPosition(); p;) vdContourGroup::GetNext(p)->SignedArea();
        return tp::testing::StoreBytes([&](arArchive& ar) {
            layers.Serialize(ar);
            doc.GetParameters().Serialize(ar);
            doc.GetGuideLineManager()->Serialize(ar);
            GetAppMaterialBlock().Serialize(ar);
            doc.GetSelection()->ForEach([&](const vcCadObject* o) { ar.Write(o->GetId().bytes, 16); });
            ar << doc.IsModified();
            programGroup->Serialize(ar);
        });
    }
    // The group the program holds, with what every group verb changes.
    static std::unique_ptr<vdContourGroup> ProgramGroup() {
        auto group = std::make_unique<vdContourGroup>(true);
        auto shape = std::make_unique<vdContour>(0.001);
        shape->AppendPoint(0, 0);
        shape->LineTo(10, 0);
        shape->LineTo(10, 4);
        shape->LineTo(5, 4);
        shape->ArcTo(gePoint2(4, 5), -std::tan(std::atan(1.0) / 2));  // a quarter, concave, radius 1
        shape->LineTo(4, 10);
        shape->BezierTo(gePoint2(0, 10), gePoint2(3, 12), gePoint2(1, 12));
        shape->LineTo(0, 0);
        group->AddTail(std::move(shape));
        auto open = std::make_unique<vdContour>(0.001);
        open->AppendPoint(20, 0);
        open->LineTo(30, 5);
        group->AddTail(std::move(open));
        return group;
    }
    std::unique_ptr<CorvaneCadDoc> document;
    std::unique_ptr<vdContourGroup> programGroup = ProgramGroup();
};

// The classes a definition reaches the document's own values of.
const std::set<std::string> kDocumentClasses = {
    "CadDocument", "CadLayerManager", "CadLayer",  "SelectionList", "CadObjectList", "CadObject", "CadContour",
    "CadMarker",   "ParameterList",   "utParameterList", "Contour", "Span", "LineSpan", "ArcSpan", "BezierSpan",
    "ContourGroup", "Object"};

TEST_F(DefinitionReach, NoMemberADefinitionMayCallChangesTheDocument) {
    OpenJob();
    CorvaneScriptInterface scriptInterface;
    luaScriptEngine engine;
    ASSERT_TRUE(engine.OpenScriptEngine(lbProfile::Restricted) && engine.BindScriptInterface(&scriptInterface));
    static vdContourGroup* held;
    held = programGroup.get();
    ASSERT_TRUE(lbProtect(engine.GetLuaState(), [](lua_State* L) {
        lbFunction(L, "ProgramContourGroup", [] { return held; });
    }));
    ASSERT_EQ(engine.RunScriptCommand(kProbePrelude, false), kScriptSucceeded)
        << (appShell.MessageTexts().empty() ? "" : appShell.MessageTexts().back());
    std::vector<lbBoundMember> members;
    ASSERT_TRUE(lbProtect(engine.GetLuaState(), [&](lua_State* L) { members = lbBoundMembers(L); }));
    std::vector<std::uint8_t> before = Fingerprint();
    int probed = 0;
    for (const lbBoundMember& m : members) {
        if (DefinitionRefusalOf(m) == lbRefusal::Always) continue;
        const std::string name = m.className + ":" + m.name + (m.kind == lbMemberKind::Setter ? "=" : "");
        SCOPED_TRACE(name);
        appShell.ClearRecords();
        const std::string call = "MessageBox('ran ' .. probe('" + m.className + "', '" + m.name + "', " +
                                 std::to_string(static_cast<int>(m.kind)) + "))";
        EXPECT_EQ(engine.RunScriptCommand(call.c_str(), false), kScriptSucceeded);
        const std::vector<std::string> texts = appShell.MessageTexts();
        const bool ran = !texts.empty() && texts.back() != "ran 0" && texts.back().rfind("ran ", 0) == 0;
        ++probed;
        const std::vector<std::uint8_t> after = Fingerprint();
        EXPECT_TRUE(after == before) << name << " changed the document";
        before = after;
        if (kDocumentClasses.count(m.className) && DefinitionRefusalOf(m) == lbRefusal::None) {
            EXPECT_TRUE(ran) << name << " never ran";
        }
    }
    EXPECT_GT(probed, 300);
}

}  // namespace

}  // namespace unity_tpScriptApiTest
