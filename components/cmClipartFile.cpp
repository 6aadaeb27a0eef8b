/*
 * Turns the records of a tagged file into one component with its master models. Open loads the
 * records, then ReadClipart walks them once in file order and ReadEntry sends each to the reader
 * for its tag. The readers share a cmClipartData: masters are listed first, instances raise their
 * master's count, and groups pull their members back out of the top-level list. A reader that
 * answers false ends the walk, and the partly filled data is destroyed with everything in it.
 */
#include "cmClipartFile.h"

#include <algorithm>
#include <utility>

#include "cmDistortedInstanceNode.h"
#include "cmGroupNode.h"
#include "cmInstanceNode.h"
#include "cmModelNode.h"
#include "tfComponentRecords.h"
#include "tfRecordKinds.h"
#include "tfStreamIO.h"
#include "vdEnvelopeDistorter.h"

// --- cmCDM_MasterModel ---------------------------------------------------------------

cmCDM_MasterModel::cmCDM_MasterModel() = default;
cmCDM_MasterModel::cmCDM_MasterModel(std::unique_ptr<cmModelNode> node_, std::int32_t count_)
    : node(std::move(node_)), count(count_)
{
}
// Defined here and not in the header, which only forward-declares cmModelNode: destroying a
// unique_ptr needs the complete type. The same holds for cmClipartData's destructor.
cmCDM_MasterModel::~cmCDM_MasterModel() = default;
cmCDM_MasterModel::cmCDM_MasterModel(cmCDM_MasterModel&&) noexcept = default;
cmCDM_MasterModel& cmCDM_MasterModel::operator=(cmCDM_MasterModel&&) noexcept = default;

// --- cmClipartData -------------------------------------------------------------------

cmClipartData::cmClipartData() = default;
cmClipartData::~cmClipartData() = default;

bool cmClipartData::IsEmpty() const { return nodes_.empty() || masters_.empty(); }

bool cmClipartData::FindMaster(const utUuid& id, bool addReference)
{
    // Stopping at the first match is enough, as AddMaster refuses a second master with the same
    // id.
    for (cmCDM_MasterModel& master : masters_) {
        if (master.node->GetId() != id) continue;
        if (addReference) ++master.count;
        return true;
    }
    return false;
}

std::unique_ptr<cmObjectNode> cmClipartData::TakeNode(const utUuid& id)
{
    const auto it = std::find_if(nodes_.begin(), nodes_.end(), [&](const auto& n) { return n->GetId() == id; });
    if (it == nodes_.end()) return nullptr;
    // Moved out before the erase, which would otherwise destroy the node along with its slot.
    std::unique_ptr<cmObjectNode> node = std::move(*it);
    nodes_.erase(it);
    return node;
}

bool cmClipartData::AddMaster(std::unique_ptr<cmModelNode>& node, std::int32_t count)
{
    if (!node) return false;
    for (const cmCDM_MasterModel& master : masters_)
        if (master.node == node || master.node->GetId() == node->GetId()) return false;
    // The move leaves the caller's pointer null; on the refusals above it still holds the node.
    masters_.emplace_back(std::move(node), count);
    return true;
}

bool cmClipartData::AddNode(std::unique_ptr<cmObjectNode>& node)
{
    if (!node) return false;
    for (const auto& listed : nodes_)
        if (listed == node || listed->GetId() == node->GetId()) return false;
    nodes_.push_back(std::move(node));
    return true;
}

// The exchange guarantees an empty list afterwards, which a bare move would not spell out.
std::vector<cmCDM_MasterModel> cmClipartData::TakeMasters() { return std::exchange(masters_, {}); }

// --- Reading the records -------------------------------------------------------------

namespace {

utUuid NewId()
{
    utUuid id;
    CreateUuid(id);
    return id;
}

// The record of an entry when it is of the kind its tag promises; null otherwise
// (a record of a known tag that the reader could not make into its kind).
template <class Record>
Record* RecordAs(const tfTaggedFileEntry* entry)
{
    return dynamic_cast<Record*>(tfTaggedFile::GetRecord(entry));
}

bool ReadMaster(tfMasterModelRecord* record, cmClipartData& data)
{
    if (!record) return false;
    std::unique_ptr<cmModelNode> node = record->CreateModelNode();
    // The count starts at 0 and AddInstance raises it, so a master placed by three instances ends
    // at 3. Should AddMaster refuse, the node dies here with the local pointer.
    return node && data.AddMaster(node, 0);
}

// An instance (or distorted instance) joins the top-level nodes once its master
// has been read.
bool AddInstance(std::unique_ptr<cmObjectNode> node, const utUuid& masterId, cmClipartData& data)
{
    // The reference is counted before AddNode can refuse a duplicate id. The count is then one too
    // high, which does no harm because the failed read discards all the data.
    if (!data.FindMaster(masterId, true)) return false;
    return data.AddNode(node);
}

bool ReadInstance(const tfModelInstanceInfoRecord* record, cmClipartData& data)
{
    if (!record) return false;
    auto node = std::make_unique<cmInstanceNode>();
    node->CopyProperties(*record, cmCopyAll);
    node->SetMasterId(record->masterId);
    return AddInstance(std::move(node), record->masterId, data);
}

bool ReadDistorted(const tfDistortedInstanceInfoRecord* record, cmClipartData& data)
{
    if (!record) return false;
    // A distorter whose corners give no four edges maps nothing: the node could
    // never draw, so the file is refused as one without an envelope.
    std::unique_ptr<vdEnvelopeDistorter> distorter = record->CreateEnvelopeDistorter();
    if (!distorter || !distorter->HasEnvelope()) return false;
    auto node = std::make_unique<cmDistortedInstanceNode>();
    if (!node->Setup(*record, record->masterId, std::move(distorter), record->cellSize, record->matrix))
        return false;
    return AddInstance(std::move(node), record->masterId, data);
}

// Members leave the top-level list and the group joins it: with A, B and C listed, a group of A
// and B leaves C and the group. A group read earlier is itself in that list, so groups can nest.
bool ReadGroup(const tfGroupInstanceInfoRecord* record, cmClipartData& data)
{
    if (!record) return false;
    auto group = std::make_unique<cmGroupNode>(record->GetName());
    group->CopyProperties(*record, cmCopyAll);
    for (const utUuid& memberId : record->memberIds) {
        // Taking the node out of the list is also what makes a member named twice fail: the second
        // lookup finds nothing.
        std::unique_ptr<cmObjectNode> child = data.TakeNode(memberId);
        if (!child) return false;
        // The new id may be given only after the lookup, which goes by the id stored in the file.
        child->SetId(NewId());
        if (!group->AddChild(child, true)) return false;
    }
    std::unique_ptr<cmObjectNode> node = std::move(group);
    return data.AddNode(node);
}

bool ReadUnits(const tfUnitsRecord* record, cmClipartData& data)
{
    if (!record) return false;
    // If a file has several units records, the last one decides.
    data.unitsMM = record->IsMillimetres();
    return true;
}

bool ReadEntry(const tfTaggedFileEntry* entry, cmClipartData& data)
{
    // Reads the tag without a null check, so the caller must pass only entries that have a record,
    // as ReadClipart does.
    switch (tfTaggedFile::GetRecord(entry)->tag) {
    case tfTagMasterModel:
        return ReadMaster(RecordAs<tfMasterModelRecord>(entry), data);
    case tfTagModelInstanceInfo:
        return ReadInstance(RecordAs<tfModelInstanceInfoRecord>(entry), data);
    case tfTagDistortedInstanceInfo:
        return ReadDistorted(RecordAs<tfDistortedInstanceInfoRecord>(entry), data);
    case tfTagGroupInstanceInfo:
        return ReadGroup(RecordAs<tfGroupInstanceInfoRecord>(entry), data);
    case tfTagUnits:
        return ReadUnits(RecordAs<tfUnitsRecord>(entry), data);
    default:
        // Records of other tags count as read, so they do not make the file fail.
        return true;
    }
}

}  // namespace

// --- cmClipartFile -------------------------------------------------------------------

cmClipartFile::cmClipartFile() = default;
cmClipartFile::~cmClipartFile() = default;

bool cmClipartFile::Open(const std::string& path)
{
    tfFileIO file(path, false);
    return Open(&file);
}

bool cmClipartFile::Open(tfStreamIO* stream)
{
    // Records already held refuse a second Open before opened_ is touched, so an earlier success
    // still stands.
    if (!stream || stream->IsInvalid() || GetFirstEntry()) return false;
    // ReadAll runs only once the identifier has been accepted.
    opened_ = ReadIdentifier(stream) == tfResultOK && ReadAll(stream) == tfResultOK;
    return opened_;
}

std::unique_ptr<cmClipartData> cmClipartFile::ReadClipart()
{
    if (!opened_) return nullptr;
    auto data = std::make_unique<cmClipartData>();
    for (const tfTaggedFileEntry* entry = GetFirstEntry(); entry; entry = GetNextEntry(entry))
        if (GetRecord(entry) && !ReadEntry(entry, *data)) return nullptr;
    // Counted after the whole walk, since a file may list several instances that a later group
    // gathers into one node.
    if (data->GetNodes().size() != 1) return nullptr;
    // Changed only now: during the walk, groups still look their members up by the stored ids.
    data->GetNodes().front()->SetId(NewId());
    // One node is certain at this point, so this turns away a component without masters, such as a
    // lone group with no members.
    if (data->IsEmpty()) return nullptr;
    return data;
}
