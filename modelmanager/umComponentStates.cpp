#include "umComponentStates.h"

#include "CorvaneModelManager.h"
#include "cmObjectNode.h"
#include "cmObjectNodeProperties.h"
#include "vcCadObject.h"
#include "vcCadObjectList.h"
#include "vdContour.h"

namespace {
const umComponentCommands* commands = nullptr;
}  // namespace

void umSetComponentCommands(const umComponentCommands* table) { commands = table; }
const umComponentCommands* umGetComponentCommands() { return commands; }

CorvaneModelManager* umGetModelManager(vcDesignDocument*) { return nullptr; }

umComponentMover::umComponentMover(vcDesignDocument*, const std::vector<cmObjectNode*>&) {}
umComponentMover::umComponentMover(vcDesignDocument*, const cmObjectNode*) {}
umComponentMover::~umComponentMover() = default;
std::int32_t umComponentMover::GetMemorySize() const { return 0; }
bool umComponentMover::RemoveNodes(vcDesignDocument*) { return false; }
bool umComponentMover::RestoreNodes(vcDesignDocument*) { return false; }

umMemoryFile umComponentSnapshot::Write(cmObjectNode*, cmObjectNode*, vcCadObject*) { return {}; }
bool umComponentSnapshot::Read(const umMemoryFile&, Contents&) { return false; }

umComponentCreate::umComponentCreate(std::int32_t kind, const cmInstanceNode*, bool workingModel)
    : umUndoRedoState(kind), workingModel_(workingModel ? 1 : 0) {}
bool umComponentCreate::Undo(vcDesignDocument*) { return false; }
bool umComponentCreate::Redo(vcDesignDocument*) { return false; }
std::int32_t umComponentCreate::GetMemorySize() const { return 72 + static_cast<std::int32_t>(snapshot_.size()); }

umComponentDelete::umComponentDelete(std::int32_t kind, vcDesignDocument* document,
                                     const std::vector<cmObjectNode*>& nodes)
    : umUndoRedoState(kind), mover_(std::make_unique<umComponentMover>(document, nodes)) {}
umComponentDelete::~umComponentDelete() = default;
bool umComponentDelete::Undo(vcDesignDocument*) { return false; }
bool umComponentDelete::Redo(vcDesignDocument*) { return false; }
std::int32_t umComponentDelete::GetMemorySize() const { return 32 + mover_->GetMemorySize(); }

umComponentImport::umComponentImport(std::int32_t kind, vcDesignDocument* document, const cmObjectNode* node,
                                     vcComponentPreview*)
    : umUndoRedoState(kind), mover_(std::make_unique<umComponentMover>(document, node)) {}
umComponentImport::~umComponentImport() = default;
bool umComponentImport::Undo(vcDesignDocument*) { return false; }
bool umComponentImport::Redo(vcDesignDocument*) { return false; }
std::int32_t umComponentImport::GetMemorySize() const { return 32 + mover_->GetMemorySize(); }

umComponentGroupState::umComponentGroupState(std::int32_t kind, const utUuid& groupFace, const utUuid& groupNode,
                                             std::unique_ptr<vcCadObjectList> members,
                                             const std::vector<utUuid>& formerOrder)
    : umVectorUndoRedoState(kind, members.get()), groupFaceId_(groupFace), groupNodeId_(groupNode),
      formerOrder_(formerOrder) {}
umComponentGroupState::~umComponentGroupState() = default;
bool umComponentGroupState::Undo(vcDesignDocument*) { return false; }
bool umComponentGroupState::Redo(vcDesignDocument*) { return false; }

umComponentUnGroupState::umComponentUnGroupState(std::int32_t kind, std::unique_ptr<vcCadObject> groupFace,
                                                 const vcCadObjectList* childFaces, const cmGroupNode*,
                                                 const utUuid& formerPlace)
    : umVectorUndoRedoState(kind, groupFace.get()), formerPlace_(formerPlace) { (void)childFaces; }
umComponentUnGroupState::~umComponentUnGroupState() = default;
bool umComponentUnGroupState::Undo(vcDesignDocument*) { return false; }
bool umComponentUnGroupState::Redo(vcDesignDocument*) { return false; }

umEnvelopeDistortComponent::umEnvelopeDistortComponent(std::int32_t kind, const cmDistortedInstanceNode*,
                                                       const vcEnvelopeDistorter*, const utUuid& source)
    : umUndoRedoState(kind), sourceId_(source) {}
bool umEnvelopeDistortComponent::Undo(vcDesignDocument*) { return false; }
bool umEnvelopeDistortComponent::Redo(vcDesignDocument*) { return false; }

umModelEnvelopeEditState::umModelEnvelopeEditState(std::int32_t kind, const vcEnvelopeDistorter*)
    : umUndoRedoState(kind) {}
umModelEnvelopeEditState::~umModelEnvelopeEditState() = default;
bool umModelEnvelopeEditState::Undo(vcDesignDocument* document) { return Swap(document); }
bool umModelEnvelopeEditState::Redo(vcDesignDocument* document) { return Swap(document); }
bool umModelEnvelopeEditState::Swap(vcDesignDocument*) { return false; }
