// Toolpath templates against a real document: the layer of a toolpath's vectors,
// layers found ignoring case, new layers keeping the active one, the stored
// geometry filter's layers and the dialog's stored option.
#include "dcToolpathTemplateHost.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "../../design/tests/vcDesignTestSupport.h"
#include "../../toolpaths/tests/mcToolpathTestSupport.h"
#include "dcDocumentTestSupport.h"
#include "mcToolpathManager.h"
#include "mcToolpathTemplate.h"
#include "utProfile.h"
#include "vcCadContour.h"
#include "vcCadLayer.h"
#include "vcGeometryFilter.h"

namespace unity_dcToolpathTemplateHostTest {

using namespace dcTest;

namespace {

// Ask has no parameter for a context, so the names it received and the reply it gives are kept
// here. SetUp clears only the names; a test that installs Ask sets gAnswer itself.
std::vector<std::string> gAsked;
int gAnswer = 0;
int Ask(const std::vector<std::string>& names) {
    gAsked = names;
    return gAnswer;
}

// Gives each test a new document and an installed host. The host and the missing-layers question
// are global, so both are withdrawn again after each test.
class TemplateHostTest : public DocumentTest {
protected:
    void SetUp() override {
        DocumentTest::SetUp();
        doc = std::make_unique<CorvaneCadDoc>();
        doc->OnNewDocument();
        // Installed once per test. Tests later replace or drop doc without installing again, so
        // the host has to follow whichever document is open.
        InstallToolpathTemplateHost();
        gAsked.clear();
    }
    void TearDown() override {
        // Both hooks are withdrawn while the document still exists, so neither outlives the test
        // that set it.
        SetMissingLayersQuestion(nullptr);
        SetToolpathTemplateHost(nullptr);
        doc.reset();
        DocumentTest::TearDown();
    }
    vcCadLayerManager& Layers() { return doc->GetCadLayerManager(); }
    // The layer is handed to the document's manager and never deleted here; the returned pointer
    // is good only as long as that document.
    vcCadLayer* NewLayer(const char* name) {
        auto* l = new vcCadLayer(name);
        EXPECT_TRUE(Layers().AddLayer(l, -1));
        return l;
    }
    // Returns the id, not the object, because toolpaths and entity groups refer to their vectors
    // by id.
    utUuid AddSquare(vcCadLayer* layer, double x) {
        auto* object = new vcCadContour(vcTest::Square(x, 0, 10));
        EXPECT_TRUE(layer->AddObject(object, true));
        return object->GetId();
    }
    std::unique_ptr<mcToolpath> Toolpath(const char* name, std::initializer_list<utUuid> vectors) {
        auto g = std::make_unique<veEntityGroup>();
        for (const utUuid& id : vectors) g->AddGuid(id);
        return std::make_unique<mcToolpath>(name, mctest::EndMill(), mcToolpathPosData(), std::move(g));
    }
    std::unique_ptr<CorvaneCadDoc> doc;
};

}  // namespace

// A name comes back only when all the vectors share a layer: a1 and a2 give "Cuts", while a1 with
// b1, or no group at all, gives an empty string.
TEST_F(TemplateHostTest, LayerOfVectorsNeedsOneCommonLayer) {
    vcCadLayer* a = NewLayer("Cuts");
    vcCadLayer* b = NewLayer("Other");
    const utUuid a1 = AddSquare(a, 0), a2 = AddSquare(a, 20), b1 = AddSquare(b, 40);
    // The cast relies on SetUp having installed this very type of host.
    dcToolpathTemplateHost& host = *static_cast<dcToolpathTemplateHost*>(GetToolpathTemplateHost());
    veEntityGroup same, mixed;
    same.AddGuid(a1), same.AddGuid(a2);
    mixed.AddGuid(a1), mixed.AddGuid(b1);
    EXPECT_EQ(host.LayerOfVectors(&same), "Cuts");
    EXPECT_EQ(host.LayerOfVectors(&mixed), "");
    EXPECT_EQ(host.LayerOfVectors(nullptr), "");

    std::vector<utUuid> objects;
    // The spelling differs from "Cuts" in case only and still matches; the layer's objects come
    // back in the order they were added.
    EXPECT_TRUE(host.FindLayer("cUTS", objects));
    EXPECT_EQ(objects, (std::vector<utUuid>{a1, a2}));
    EXPECT_FALSE(host.FindLayer("Nowhere", objects));

    utParameterList parameters;
    std::vector<std::string> names;
    EXPECT_FALSE(host.FilterLayerNames(parameters, names));  // none stored
    vcGeometryFilter filter;
    // The names are stored together with the switch that limits the filter to layers. "Holes" is
    // no layer of this document and is still returned, so the names come from the stored filter
    // and not from a lookup.
    filter.onlyOnLayers = true;
    filter.layerNames = {"Cuts", "Holes"};
    ASSERT_TRUE(filter.SaveToParameters(&parameters));
    EXPECT_TRUE(host.FilterLayerNames(parameters, names));
    EXPECT_EQ(names, (std::vector<std::string>{"Cuts", "Holes"}));

    // With the document gone the host must answer no, not reach for layers that no longer exist.
    doc.reset();
    EXPECT_FALSE(host.HasDocument());
    EXPECT_FALSE(host.FindLayer("Cuts", objects));
}

// Saves two toolpaths as a template and loads them into a different job, where one layer exists in
// another case and the other is missing.
TEST_F(TemplateHostTest, LoadingCreatesMissingLayersAndKeepsTheActiveOne) {
    vcCadLayer* cuts = NewLayer("Cuts");
    vcCadLayer* holes = NewLayer("Holes");
    const utUuid c1 = AddSquare(cuts, 0), h1 = AddSquare(holes, 20);
    mcToolpathManager& m = GetToolpathManager();
    ASSERT_TRUE(m.AppendToolpath(Toolpath("Outline", {c1})));
    ASSERT_TRUE(m.AppendToolpath(Toolpath("Drill", {h1})));
    const std::string path = ::testing::TempDir() + "/host.ToolpathTemplate";
    ASSERT_TRUE(m.SaveToolpathTemplate(path, false));
    // Emptied before the next job, so the two toolpaths counted at the end can only come from the
    // template. From here on the manager is fetched anew instead of through m.
    m.DeleteAllToolpaths();

    // Another job: only "CUTS" exists, with two objects; another layer is active.
    doc = std::make_unique<CorvaneCadDoc>();
    doc->OnNewDocument();
    vcCadLayer* upper = NewLayer("CUTS");
    // The outline was saved with one vector, c1, but must come back with n1 and n2: loading picks
    // up what lies on the matching layer, not the old ids.
    const utUuid n1 = AddSquare(upper, 0), n2 = AddSquare(upper, 20);
    vcCadLayer* active = Layers().GetActiveLayer();
    ASSERT_NE(active, nullptr);
    // Taken once "CUTS" is in place, so that the one layer added by loading is "Holes".
    const int layerCount = Layers().GetCount();

    SetMissingLayersQuestion(&Ask);
    // With the answer 0 the load goes ahead and creates the missing layer. Only "Holes" may be
    // asked about, since "CUTS" already stands for "Cuts".
    gAnswer = 0;
    ASSERT_TRUE(GetToolpathManager().LoadToolpathTemplate(path));
    EXPECT_EQ(gAsked, (std::vector<std::string>{"Holes"}));
    EXPECT_EQ(Layers().GetCount(), layerCount + 1);
    EXPECT_NE(Layers().LookupLayerByName("Holes"), nullptr);
    EXPECT_EQ(Layers().GetActiveLayer(), active);
    ASSERT_EQ(GetToolpathManager().GetCount(), 2);
    const mcToolpath* outline = GetToolpathManager().GetToolpath(0);
    ASSERT_NE(outline->GetSourceVectors(), nullptr);
    EXPECT_EQ(outline->GetSourceVectors()->Guids(), (std::vector<utUuid>{n1, n2}));
    GetToolpathManager().DeleteAllToolpaths();
    std::remove(path.c_str());
}

// A template's missing layers, however many, reach the layer windows as one
// change: each rebuilds itself over every layer.
TEST(TemplateHostLayers, ManyMissingLayersAreOneChangeToTheWindows) {
    // No document is needed: this host is built directly on a layer manager.
    vcCadLayerManager layers;
    layers.AddLayer(new vcCadLayer("Layer 1"), -1);
    // Starts counting after "Layer 1" is in, so that layer is not part of the result.
    dcTest::LayerWindowRebuilds window(&layers);
    std::vector<std::string> names;
    for (int i = 0; i < 50; ++i) names.push_back("Cut " + std::to_string(i));
    dcToolpathTemplateHost(&layers).AddLayers(names);
    EXPECT_EQ(layers.GetCount(), 51);
    // One layer plus 50 new ones makes 51, yet at most two rebuilds are allowed; a notice for each
    // layer would give about 50.
    EXPECT_LE(window.rebuilds, 2);
}

TEST_F(TemplateHostTest, WithoutADialogTheStoredOptionApplies) {
    EXPECT_EQ(GetMissingLayersDefaultOption(), 0);
    // No question is installed yet, so the stored 1 must come back in place of the default 0.
    ProfileWriteInt("uiTemplateMissingLayersDialog", "DefaultOption", 1);
    EXPECT_EQ(GetToolpathTemplateHost()->AskMissingLayers({"X"}), 1);
    SetMissingLayersQuestion(&Ask);
    // The stored option is still 1, so getting 2 shows that an installed question takes
    // precedence.
    gAnswer = 2;
    EXPECT_EQ(GetToolpathTemplateHost()->AskMissingLayers({"X"}), 2);
}

// The suggestion keeps the document's folder and uses the toolpath's name if one is given,
// otherwise the document's. Each character unfit for a file name becomes one underscore and spaces
// stay: the seven characters between "a" and "x" turn into seven underscores.
TEST(TemplateFileNames, SuggestionsFollowTheDocumentAndTheToolpath) {
    const std::string name = "Pocket: 1/2\" <a>?*|^'\\x";
    EXPECT_EQ(SuggestTemplateFileName("/jobs/sign.ktp", "sign", nullptr), "/jobs/sign.ToolpathTemplate");
    EXPECT_EQ(SuggestTemplateFileName("/jobs/sign.ktp", "sign", &name), "/jobs/Pocket_ 1_2_ _a_______x.ToolpathTemplate");
    // Without a document path there is no folder to suggest, so the title comes back alone, with
    // no extension, even though a toolpath name is given.
    EXPECT_EQ(SuggestTemplateFileName("", "Untitled", &name), "Untitled");
    EXPECT_TRUE(CanSaveVisibleTemplates(0, 1));
    // Either argument is enough to refuse: -1 as the first, or 0 as the second.
    EXPECT_FALSE(CanSaveVisibleTemplates(-1, 3));
    EXPECT_FALSE(CanSaveVisibleTemplates(0, 0));
    EXPECT_FALSE(CanSaveCurrentTemplate(-1));
}

}  // namespace unity_dcToolpathTemplateHostTest
