#pragma once
// What the geometry library asks of the design document, as interfaces.
//
// An entity group names design objects by integer entity id or by UUID and has to
// find them again, select them and copy their contours. The design objects, the
// layer manager, the selection and the document live in folders above geometry,
// so geometry declares what it needs here and the design layer implements it:
// vcCadObject is a veDesignObject, vcCadLayerManager a veLayerManager,
// vcSelectionList a veSelectionList and the design document a veDesignDocument.
// Tests implement them with small fakes.
//
// Nothing here owns anything: every pointer handed out stays owned by the design
// layer and is valid until the document changes.
#include <cstdint>
#include <functional>

#include "utUuid.h"

class vdContourGroup;

// One design object (a contour, a polyline, a bitmap, a group ...).
class veDesignObject {
public:
    // State-word bit of an object that is part of the selection.
    static constexpr std::uint32_t kSelectedFlag = 0x10;

    virtual ~veDesignObject() = default;

    // The object's identity in the document, in undo states and in entity groups.
    virtual const utUuid& GetId() const = 0;
    // True when any bit of mask is set in the object's state word.
    virtual bool TestFlag(std::uint32_t mask) const = 0;
    // True for a placed raster image, which selection snapshots may leave out.
    virtual bool IsBitmap() const = 0;
    // Appends copies of the object's contours to group at tolerance; clears
    // *exact when the copies are not exact.
    virtual bool AddContourCopy(vdContourGroup* group, double tolerance, bool* exact) = 0;

protected:
    veDesignObject() = default;
    veDesignObject(const veDesignObject&) = default;
    veDesignObject& operator=(const veDesignObject&) = default;
};

// The document's layers, as far as finding objects in them goes.
class veLayerManager {
public:
    virtual ~veLayerManager() = default;

    // The first object, in layer order, whose integer entity id is id; objects
    // without an id (-1) never match. Null when there is none.
    virtual veDesignObject* FindObjectById(std::int32_t id) const = 0;
    // The first object held at the top level of a layer with that UUID, or null.
    virtual veDesignObject* FindObject(const utUuid& id) const = 0;
    // The number of design objects summed over all layers.
    virtual int GetObjectCount() const = 0;

    // A UUID-sorted index of every top-level object, for many lookups in a row:
    // build it, search it, free it. Build returns false when it cannot be made;
    // Find returns null without an index.
    virtual bool BuildSortedObjectIndex() = 0;
    virtual veDesignObject* FindInSortedObjectIndex(const utUuid& id) const = 0;
    virtual void FreeSortedObjectIndex() = 0;

protected:
    veLayerManager() = default;
    veLayerManager(const veLayerManager&) = default;
    veLayerManager& operator=(const veLayerManager&) = default;
};

// The document's selection: the selected objects in selection order.
class veSelectionList {
public:
    virtual ~veSelectionList() = default;

    // Calls fn with every selected object, in selection order.
    virtual void ForEachObject(const std::function<void(veDesignObject&)>& fn) const = 0;
    // Selects the object, linking it at the tail when atTail is set. False when a
    // monitor refuses it or it is selected already.
    virtual bool Add(veDesignObject* object, bool atTail, bool batch) = 0;
    // Deselects the object; false when it was not in the selection.
    virtual bool Remove(veDesignObject* object, bool batch) = 0;

protected:
    veSelectionList() = default;
    veSelectionList(const veSelectionList&) = default;
    veSelectionList& operator=(const veSelectionList&) = default;
};

// The design document: its layers and its selection.
class veDesignDocument {
public:
    virtual ~veDesignDocument() = default;

    virtual veLayerManager* GetLayerManager() = 0;
    virtual veSelectionList* GetSelectionList() = 0;

protected:
    veDesignDocument() = default;
    veDesignDocument(const veDesignDocument&) = default;
    veDesignDocument& operator=(const veDesignDocument&) = default;
};
