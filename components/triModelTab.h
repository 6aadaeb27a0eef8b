#pragma once
// 3D holding tabs: a triangle model left standing in the relief while it is
// machined, and the list of a job's tabs.
//
//     triModelTabList tabs;                      // read from the machining data's archive
//     tabs.ForEachTriangle(WriteIntoRelief, &relief);
//
// A tab draws in the normal colour 0xAA6464, highlighted in 0x4646C8 (0x00BBGGRR),
// either as its model or as the twelve edges of the model's box. User-interface
// thread.
#include <cstdint>
#include <memory>
#include <vector>

#include "q3dDrawable.h"
#include "triModel.h"

class triModelTab : public q3dDrawable {
    AR_DECLARE_SERIAL(triModelTab)
public:
    static constexpr std::uint32_t kNormalColour = 0xAA6464;
    static constexpr std::uint32_t kHighlightColour = 0x4646C8;

    triModelTab();
    explicit triModelTab(std::unique_ptr<triModel> model);
    ~triModelTab() override;

    // Version 2: model object, two points and two doubles, drawAsBox, an int32.
    // Version 1 ends after the second double. Reading throws
    // "triModelTab::Serialize - wrong version" above 2 and clears the highlight.
    void Serialize(arArchive& ar) override;
    // False without a model.
    bool Draw(q3dGraphicsView* view) override;
    // The model's box.
    void CalculateBoundingBox() override;

    // Those of the model: 0 and true without one.
    int TriangleCount() const;
    bool ForEachTriangle(triTriangleFn callback, void* user) const;

    triModel* GetModel() const { return model_.get(); }
    bool IsHighlighted() const { return highlighted_; }
    void SetHighlighted(bool on) { highlighted_ = on; }
    bool GetDrawAsBox() const { return drawAsBox_; }
    void SetDrawAsBox(bool on) { drawAsBox_ = on; }

    // Stored for the tab's editor; nothing here reads them.
    gePoint3 point1, point2;
    double value1 = 0.0, value2 = 0.0;
    std::int32_t flags = 0;

private:
    bool highlighted_ = false;
    std::unique_ptr<triModel> model_;
    bool drawAsBox_ = false;
};

class triModelTabList : public q3dDrawable {
    AR_DECLARE_SERIAL(triModelTabList)
public:
    triModelTabList();
    ~triModelTabList() override;

    // Version 1: count, then that many tab objects (a null one is skipped).
    // Reading throws "triModelTabList::Serialize - wrong version" for any other.
    void Serialize(arArchive& ar) override;
    // The tabs in order, stopping with false at the first that fails.
    bool Draw(q3dGraphicsView* view) override;
    // The union of the tabs' boxes.
    void CalculateBoundingBox() override;

    void Add(std::unique_ptr<triModelTab> tab);
    const std::vector<std::unique_ptr<triModelTab>>& Tabs() const { return tabs_; }
    int TriangleCount() const;
    // Over the tabs in order, stopping at the first refusal (false).
    bool ForEachTriangle(triTriangleFn callback, void* user) const;

private:
    std::vector<std::unique_ptr<triModelTab>> tabs_;
};
