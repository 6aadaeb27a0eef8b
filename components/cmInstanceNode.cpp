/*
 * Places a master node's shape at another spot by holding the master's id, never a copy of its
 * geometry. The owning tree turns that id into a node, and its reference count for the id is
 * raised on construction and given up on destruction. Box, texture and colour calls look the
 * master up and forward to it, so a change made through one instance reaches the shared master.
 * Heights come only from the pointer cached for a render pass, so they must be asked between
 * BeginRender and EndRender.
 */
#include "cmInstanceNode.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "arArchive.h"
#include "cmGroupNode.h"
#include "cmMeshModel.h"
#include "cmModelTree.h"

AR_IMPLEMENT_SERIAL(cmInstanceNode, cmObjectNode, 1)

namespace {
// Version 2 ends after the master id; later ones add a float and a byte. The float counts only in
// version 3, the byte in 3 and 4, and version 5 reads past both.
constexpr std::int32_t kVersion = 5;
constexpr std::int32_t kOldestVersion = 2;
}  // namespace

cmInstanceNode::cmInstanceNode() = default;

// Without a tree, or with a nil id, no reference is taken and no properties are copied, even when
// a source is given.
cmInstanceNode::cmInstanceNode(const utUuid& masterId, cmModelTree* tree, const cmObjectNode* source)
    : masterId_(masterId)
{
    if (!tree || IsNilUuid(masterId_)) return;
    tree->AddMasterReference(masterId_);
    if (!source) source = tree->FindMaster(masterId_);
    if (source) CopyFrom(*source);
}

cmInstanceNode::~cmInstanceNode()
{
    // The tree is reached through the parent link, so that link must still be valid here. A nil id
    // holds no reference, so after ClearMasterIds deletion leaves the tree's counts alone.
    if (!parent_ || IsNilUuid(masterId_)) return;
    if (cmModelTree* tree = FindOwningTree()) tree->ReleaseMaster(masterId_, true);
}

void cmInstanceNode::Serialize(arArchive& ar)
{
    cmObjectNode::Serialize(ar);
    if (ar.IsStoring()) {
        ar << kVersion;
        ar.Write(masterId_.bytes, sizeof masterId_.bytes);
        ar << 1.0f << std::uint8_t(0);   // the retired scale and texture flag
        return;
    }
    std::int32_t version = 0;
    ar >> version;
    if (version < kOldestVersion || version > kVersion)
        throw arException("cmInstanceNode::Serialize - wrong version");
    ar.Read(masterId_.bytes, sizeof masterId_.bytes);
    if (version < 3) return;
    float scale = 1.0f;
    std::uint8_t textureFlag = 0;
    ar >> scale >> textureFlag;
    if (version == 3) {
        // Written as a negated condition so that NaN is refused along with infinity, zero and
        // negative scales.
        if (!(std::isfinite(scale) && scale > 0.0f)) throw arException("cmInstanceNode::Serialize - damaged node");
        xyScale_ = scale;
    }
    // Runs after the base class has read its block, so a set flag overrides the colour mode found
    // there.
    if (version <= 4 && textureFlag) colourMode_ = 2;
}

// ---- Master -----------------------------------------------------------------------

void cmInstanceNode::ClearMasterIds() { CreateNilUuid(masterId_); }

cmObjectNode* cmInstanceNode::FindMasterInTree() const
{
    if (IsNilUuid(masterId_)) return nullptr;
    cmModelTree* tree = FindOwningTree();
    return tree ? tree->FindMaster(masterId_) : nullptr;
}

const cmObjectNode* cmInstanceNode::GetMaster() const
{
    if (IsNilUuid(masterId_)) return nullptr;
    return cachedMaster_ ? cachedMaster_ : FindMasterInTree();
}

// ---- Node protocol ----------------------------------------------------------------

// Asked for every child at every cell of a pass: no call into the UUID library.
bool cmInstanceNode::IsMasterMissing() const
{
    // True only for a nil id; an id the tree cannot find does not count as missing here.
    return std::all_of(std::begin(masterId_.bytes), std::end(masterId_.bytes), [](std::uint8_t b) { return b == 0; });
}

bool cmInstanceNode::UsesMaster(const utUuid& id) const { return masterId_ == id; }

std::unique_ptr<cmObjectNode> cmInstanceNode::Clone() const
{
    return std::make_unique<cmInstanceNode>(masterId_, FindOwningTree(), this);
}

std::size_t cmInstanceNode::GetMemorySize() const { return sizeof(*this); }

bool cmInstanceNode::SetColourMode(std::int32_t mode)
{
    cmObjectNode::SetColourMode(mode);
    bool masterTook = true;
    if (!IsMasterMissing()) {
        cmObjectNode* master = FindMasterInTree();
        masterTook = master != nullptr;
        // Hands on the mode that stood after the base rule, which may differ from the one
        // requested.
        if (master) master->SetColourMode(colourMode_);
    }
    return masterTook && colourMode_ == mode;
}

bool cmInstanceNode::CanHaveTexture() const
{
    const cmObjectNode* master = GetMaster();
    return master && master->CanHaveTexture();
}

bool cmInstanceNode::IsTextureShown() const
{
    const cmObjectNode* master = GetMaster();
    return colourMode_ == 2 && master && master->IsTextureShown();
}

bool cmInstanceNode::HasTexture() const
{
    const cmObjectNode* master = GetMaster();
    return master && master->HasTexture();
}

bool cmInstanceNode::LoadTexture(const std::string& file, const std::string& name)
{
    cmObjectNode* master = FindMasterInTree();
    return master && master->LoadTexture(file, name);
}

void cmInstanceNode::RemoveTexture()
{
    if (cmObjectNode* master = FindMasterInTree()) master->RemoveTexture();
    if (colourMode_ == 2) colourMode_ = 0;
}

std::string cmInstanceNode::GetTextureFile() const
{
    const cmObjectNode* master = GetMaster();
    return master ? master->GetTextureFile() : std::string();
}

std::string cmInstanceNode::GetTextureName() const
{
    const cmObjectNode* master = GetMaster();
    return master ? master->GetTextureName() : std::string();
}

void cmInstanceNode::CalculateBoundingBox(geBox2& box)
{
    cmObjectNode* master = FindMasterInTree();
    if (!master) {
        localBox_.SetInvalid();
        worldBox_.SetInvalid();
    } else {
        // Called ahead of GetLocalBox for its effect; the result is dropped because the master's
        // own placement must not enter this box.
        master->GetBoundingBox();
        localBox_ = master->GetLocalBox();
        worldBox_ = cmTransformBox(toWorld_, localBox_);
    }
    box = worldBox_;
}

void cmInstanceNode::BeginRender() { ResolveMaster(); }

void cmInstanceNode::EndRender() { cachedMaster_ = nullptr; }

float cmInstanceNode::GetLocalHeight(const gePoint2& local, float below, std::uint32_t* colourOut, bool includeHidden,
                                     bool markedOnly, const cmCellIndex& cell) const
{
    if (!cachedMaster_) return below;
    // The master combines onto no data with its own mode, scale and base.
    std::uint32_t masterColour = cmNoColour;
    // Starting from no data keeps the terrain below out of the master's answer, so it is combined
    // just once, at the end.
    const float answer =
        cachedMaster_->GetLocalHeight(local, cmNoDataHeight, &masterColour, includeHidden, markedOnly, cell);
    if (!cmHasData(answer)) return below;
    float h = answer * xyScale_;
    // Heights grow with the horizontal scale: answer 4, base 3 and xyScale_ 2 give h 8 and offset
    // 6.
    float offset = baseHeight_ * xyScale_;
    if (tiltEnabled_ || fadeEnabled_) ApplyEffects(h, offset, local);
    std::uint32_t colour = masterColour;
    if (colourMode_ == 1) colour = colour_;
    else if (colourMode_ == 0 && colourOut) colour = *colourOut;
    return CombineHeight(below, h, combineMode_, heightScale_, offset, colour, colourOut);
}
