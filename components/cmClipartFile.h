#pragma once
// Component and clipart files: one ready-made 3D component, as the master models
// it needs and the instance, distorted-instance or group nodes that place them,
// stored as a tagged-record file. The program only reads them; the document's
// import hands the result to the model manager, which adds it to the tree.
//
//     cmClipartFile file;
//     if (!file.Open(path)) return false;
//     std::unique_ptr<cmClipartData> data = file.ReadClipart();   // none: not a component
//     double toJob = data->unitsMM ? ... : ...;                    // the importer scales
//
// Records read (others, such as identifier, time, thumbnail and category, are
// passed over): 12 master model, 9 instance, 11 distorted instance, 10 group
// (whose children are nodes read before it, by id), 16 units. Masters precede the
// instances that use them and a group's children precede the group.
// The result: exactly one top-level node (given a new id, as every group child
// is, so that importing a file twice gives distinct components) and at least one
// master. Lengths are millimetres with a units record of value 1, else inches.
//
// Failure: Open and ReadClipart answer false or none without a message (the
// importing command reports it). A failed read keeps nothing: every node and
// master made so far dies with it. Refused: a record of these tags that is not
// of its kind, a master that makes no node, an instance whose master was not read
// before it, a distorted instance without a usable envelope, a node id (or master
// id) read twice, a group child that names no node read so far (itself, a child
// named twice, or one still to come), and anything but exactly one top-level node.
// Lifetime: a cmClipartFile is used once: ReadClipart takes the reliefs out of
// the master records, so a second call answers none.
// Ownership: cmClipartData owns its nodes and masters; whoever takes them over
// uses TakeNode / TakeMasters.
// Threads: one file, one thread.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tfTaggedFile.h"
#include "utUuid.h"

class cmModelNode;
class cmObjectNode;
class tfStreamIO;

// A master model of a clipart and how many of its nodes use it.
struct cmCDM_MasterModel {
    cmCDM_MasterModel();
    cmCDM_MasterModel(std::unique_ptr<cmModelNode> node_, std::int32_t count_);
    ~cmCDM_MasterModel();
    cmCDM_MasterModel(cmCDM_MasterModel&&) noexcept;
    cmCDM_MasterModel& operator=(cmCDM_MasterModel&&) noexcept;

    std::unique_ptr<cmModelNode> node;
    std::int32_t count = 0;
};

// What a clipart file holds: its top-level nodes in record order and its masters.
class cmClipartData {
public:
    cmClipartData();
    ~cmClipartData();
    cmClipartData(const cmClipartData&) = delete;
    cmClipartData& operator=(const cmClipartData&) = delete;

    // True unless there is at least one node and one master.
    bool IsEmpty() const;
    // True when a master whose node has that id is listed; with addReference its
    // count goes up by 1.
    bool FindMaster(const utUuid& id, bool addReference);
    // The top-level node with that id, taken out of the list; none when absent.
    std::unique_ptr<cmObjectNode> TakeNode(const utUuid& id);
    // Refused (false, node left with the caller) for none, or when the same node
    // or a node with the same id is listed; else appended (moved from).
    bool AddMaster(std::unique_ptr<cmModelNode>& node, std::int32_t count);
    bool AddNode(std::unique_ptr<cmObjectNode>& node);

    const std::vector<std::unique_ptr<cmObjectNode>>& GetNodes() const { return nodes_; }
    const std::vector<cmCDM_MasterModel>& GetMasters() const { return masters_; }
    // Every master with its count, handed over; the list is left empty.
    std::vector<cmCDM_MasterModel> TakeMasters();

    // The file's lengths are millimetres (else inches).
    bool unitsMM = false;

private:
    std::vector<std::unique_ptr<cmObjectNode>> nodes_;
    std::vector<cmCDM_MasterModel> masters_;
};

class cmClipartFile : public tfTaggedFile {
public:
    cmClipartFile();
    ~cmClipartFile() override;

    // Reads every record of the file (the stream is closed before it returns).
    // False when the file cannot be opened, when records are held already, when
    // the first record is not a file identifier, or when a later record cannot be
    // read.
    bool Open(const std::string& path);
    // The same over a stream (component bytes held in memory).
    bool Open(tfStreamIO* stream);
    // A new clipart from the records; none when Open did not succeed or the
    // records do not make one component (see above).
    std::unique_ptr<cmClipartData> ReadClipart();

private:
    bool opened_ = false;
};
