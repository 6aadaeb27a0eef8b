#pragma once
// The design object that groups others: it owns its members and forwards most
// operations to them. Members are drawn with the group's pen.
//
//     auto g = std::make_unique<vcCadObjectGroup>();
//     g->AddObject(std::move(contour));
//
// Stored form: the object's fields, u32 version 1, u32 member count, then each
// member (any vcCadObject kind). Another version throws
// "vcCadObjectGroup::Serialize - wrong version".
#include <memory>
#include <vector>

#include "vcCadObject.h"
#include "vdPtrList.h"

class vcCadObjectList;

class vcCadObjectGroup : public vcCadObject {
    AR_DECLARE_SERIAL(vcCadObjectGroup)
public:
    using Position = vdPtrList<vcCadObject>::Position;
    static constexpr std::uint32_t kVersion = 1;

    vcCadObjectGroup() = default;
    ~vcCadObjectGroup() override;

    void Serialize(arArchive& ar) override;

    void CreateNewId() override;
    std::unique_ptr<vcCadObject> Clone() const override;
    void Transform(const geMatrix3& matrix) override;
    void DrawTransformed(vcCadView* view, const geMatrix3& matrix, std::uint32_t colour) override;
    void Draw(vcCadView* view, vcCadLayer* layer, vcCadObjectGroup* group) override;
    bool HitTest(vcHitTestRequest& request) override;
    bool IsInSelectionBox(const geBox2& box, bool crossing, vcCadView* view) override;
    bool AddContourCopy(vdContourGroup* group, double tolerance, bool* exact) override;
    vcCadObject* FindObjectWithId(const utUuid& id) override;
    void SetSheetIndex(std::int32_t sheet) override;
    bool IsCopyExact() const override;
    void SetCopyExact(bool exact) override;
    bool IsEditMarked() const override;
    void SetEditMarked(bool marked) override;
    std::optional<vdSnapPoint> FindSnapPoint(const gePoint2& cursor, double tolerance,
                                             const vcSnapOptions& options) override;
    void UpdateCachedBounds() override;
    // The widest of the members'.
    vcDrawReach GetDrawReach() override;

    // Takes the member; false for null (the object stays with the caller).
    bool AddObject(std::unique_ptr<vcCadObject>& object);
    bool AddObject(std::unique_ptr<vcCadObject>&& object) { return AddObject(object); }
    // Unlinks the first member and hands it over; null when empty.
    std::unique_ptr<vcCadObject> TakeFirst();

    // Releases every member into layer (with toOwnLayers, into the layer of
    // the member's own layer id when the manager has it), stamping the active
    // sheet; with recursive, nested groups are flattened and deleted. A
    // referring list collects the released objects. The group is left empty.
    virtual bool UngroupToLayer(vcCadLayer* layer, bool recursive, bool toOwnLayers, vcCadObjectList* list);

    int GetCount() const { return members_.GetCount(); }
    Position GetHeadPosition() const { return members_.GetHeadPosition(); }
    static vcCadObject* GetNext(Position& position) { return vdPtrList<vcCadObject>::GetNext(position); }
    template <class Fn>
    void ForEachMember(Fn fn) const {
        for (Position p = GetHeadPosition(); p;) fn(GetNext(p));
    }

    // False when empty; else every member is a contour or a contours-only group.
    bool ContainsOnlyContours() const;
    void CollectMemberIds(std::vector<utUuid>& ids, bool recursive) const;
    int CountTabs() const;
    // The contour operation on every member contour, nested groups included;
    // false when any of them fails.
    bool CreateTabsEvenly(double spacing, int minimumCount, int maximumCount, bool firstAtStart);

private:
    vdPtrList<vcCadObject> members_;
};
