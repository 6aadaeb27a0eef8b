#pragma once
// The V-groove carving toolpath: a V-bit follows the middle of the artwork and
// goes deeper where the shape is wider. Its moves and parameters come from the
// Tapercut form; this class keeps them, stores them and reopens the form.
//
// Stored form (class "mcTapercutToolpath", schema 1): the toolpath's record, then
// int32 version 1 ("mcTapercutToolpath::Serialize - wrong version" otherwise).
//
// mcTapercutToContours is the consumer that turns any toolpath into the closed
// rectangle bounding its cutting moves (feed, plunge and retract ends), the
// outline object of a toolpath in the design:
//
//     mcTapercutToContours outline(&tp, 0.01);
//     auto cursor = OpenToolpathOutputCursor(&tp, &outline, nullptr);
//     outline.Begin(&cursor->Info, &tp, nullptr); tp.Output(&outline, 0, cursor.get(), 0); outline.End();
//     std::unique_ptr<vdContourGroup> box = outline.TakeResult();   // empty without cutting moves
#include <memory>

#include "geBox.h"
#include "mcToolpath.h"
#include "mcToolpathOutput.h"
#include "vdContourGroup.h"

class mcTapercutToolpath : public mcToolpath {
    AR_DECLARE_SERIAL(mcTapercutToolpath)
public:
    mcTapercutToolpath() = default;
    using mcToolpath::mcToolpath;
    ~mcTapercutToolpath() override;

    void Serialize(arArchive& ar) override;
    // Marks the toolpath as the Tapercut form's ("EditingDialog", "ToolpathType",
    // flat-bottom settings off) and opens the form through its registry entry;
    // false when no form is registered or it could not open.
    bool Edit() override;
};

class mcTapercutToContours : public mcToolpathOutput {
public:
    mcTapercutToContours(mcToolpath* toolpath, double tolerance);
    ~mcTapercutToContours() override;

    bool QueryCapability(int code) override;
    // False while a result not yet taken exists.
    bool Begin(ToolpathOutputInfo* info, mcToolpath* toolpath, utParameterList* parameters) override;
    void NextToolpath(ToolpathOutputInfo* info) override;
    // False for arcs (chords are asked for).
    bool OutputMove(const mcToolpathMove& move, bool firstRapid) override;
    bool End() override;
    std::unique_ptr<vdContourGroup> TakeResult() { return std::move(result_); }

private:
    double tolerance_;
    std::int32_t moveCount_ = 0;
    float last_[4];
    std::int32_t lastKind_ = mcOutputMoveKind::StartPosition;
    std::unique_ptr<vdContourGroup> result_;
    geBox2 box_;
};
