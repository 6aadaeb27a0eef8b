/*
 * Gathers parts, sheets and parameters call by call, then NNestOrder fetches the outlines through
 * callbacks, runs nsNest and reports each layout through another callback. Two pointers tie the
 * calls to those callbacks: target_ is set while an outline is being asked for, current_ while a
 * sheet is being reported, and outside those times the outline calls and inquiries return 0.
 * Opening must come first, since it resets all that was recorded before. nsCurrentEngine hands out
 * this engine unless another has been set.
 */
#include "nsEngine.h"

#include "nsNester.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

nsEngine::~nsEngine() = default;

namespace {

constexpr int kMessageError = 3;  // the message code that the adapter treats as a failure
constexpr int kProgressPlaced = 1;
constexpr std::size_t kNameBuffer = 128;

// Cuts a long name to fit: of 200 characters, 127 are copied and the zero goes to out[127]. The
// caller's buffer must hold kNameBuffer bytes.
void CopyName(const std::string& name, char* out) {
    if (!out) return;
    const std::size_t n = std::min(name.size(), kNameBuffer - 1);
    std::memcpy(out, name.data(), n);
    out[n] = '\0';
}

// The engine of our own: records what the calls send, places with nsNest when
// the order runs, and answers the inquiries from the layout being reported.
class TrueShapeEngine final : public nsEngine {
public:
    int NOpenNestLib(const char*, int, MessageFn message) override {
        *this = TrueShapeEngine();
        // Stored after the reset above, which would wipe it.
        message_ = message;
        open_ = true;
        return 1;
    }
    // Call it once NNestOrder has returned: the reset frees the part and sheet lists, which the
    // order still walks while its callbacks run.
    int NCloseNestLib() override {
        *this = TrueShapeEngine();
        return 1;
    }

    int NStartSettingCallBacks() override { return open_; }
    int NSetProgressFunctionCB(ProgressFn fn) override { return Set(progress_, fn); }
    int NSetNewPartGeomHandleCB(GeometryFn fn) override { return Set(partGeometry_, fn); }
    int NSetNewSheetGeomHandleCB(GeometryFn fn) override { return Set(sheetGeometry_, fn); }
    int NSetNestedSheetResultCB(SheetResultFn fn) override { return Set(sheetResult_, fn); }
    int NSetNestedOrderResultCB(OrderResultFn fn) override { return Set(orderResult_, fn); }
    int NEndSettingCallBacks() override { return open_; }

    int NStartNewPartList() override {
        parts_.clear();
        return open_;
    }
    // Quantity and rotation step are stored unchecked; nsNest refuses bad ones when the order
    // runs. The rings stay empty until the geometry callback sends them.
    int NAddPartInfo(const char* name, int quantity, int, int, double, double, double rotationStep, char, int, int,
                     int, int mirrorAllowed) override {
        if (!open_ || !name) return 0;
        nsPartType p;
        p.name = name;
        p.quantity = quantity;
        p.rotationStep = rotationStep;
        p.mirror = mirrorAllowed != 0;
        parts_.push_back(std::move(p));
        return 1;
    }
    int NEndNewPartList() override { return open_; }

    int NStartSetParams() override { return open_; }
    int NSetResolution(double resolution) override { return Param(params_.resolution, resolution); }
    int NSetPartDistType(int) override { return open_; }
    int NSetCutterDiameter(double cutter) override { return Param(params_.cutter, cutter); }
    int NSetClearance(double clearance) override { return Param(params_.clearance, clearance); }
    int NSetFitPartInPart(int partInPart, int) override {
        params_.partInPart = partInPart != 0;
        return open_;
    }
    int NEndSetParam() override { return open_; }

    int NStartNestOrder() override {
        sheets_.clear();
        return open_;
    }
    int NAddSheetInfo(const char* name, int quantity, int, int rectangular, double width, double height, int, double,
                      double, double, double, int startCorner, char direction, char, int, double borderGap, int,
                      int) override {
        if (!open_ || !name) return 0;
        nsSheetType s;
        s.name = name;
        s.quantity = quantity;
        // Zero for a shaped sheet, so that one whose callback sends no usable ring is refused by
        // nsNest as empty instead of being nested as a rectangle.
        s.width = rectangular ? width : 0.0;
        s.height = rectangular ? height : 0.0;
        s.startCorner = startCorner;
        s.direction = direction;
        s.borderGap = borderGap;
        sheets_.push_back(std::move(s));
        shaped_.push_back(rectangular == 0);
        return 1;
    }
    int NNestOrder() override;

    // Clearing drops the outline of an earlier order, so running the order again does not double
    // the rings.
    int NDwgGeomStart() override {
        if (!target_) return 0;
        target_->clear();
        return 1;
    }
    int NDwgProfsStart(int) override { return target_ != nullptr; }
    int NDwgClosedProfStart(int) override {
        ring_.clear();
        return target_ != nullptr;
    }
    // After the first line only end points are kept, so the lines must arrive as a chain. A square
    // sent as four lines gives five points, and NDwgClosedProfEnd drops the repeated fifth.
    int NDwgAddLine(double x1, double y1, double x2, double y2) override {
        if (!target_) return 0;
        if (ring_.empty()) ring_.push_back({x1, y1});
        ring_.push_back({x2, y2});
        return 1;
    }
    int NDwgClosedProfEnd() override {
        if (!target_) return 0;
        // Exact comparison meant: the closing line ends on the start point it was sent from.
        if (ring_.size() > 1 && ring_.back().x == ring_.front().x && ring_.back().y == ring_.front().y)
            ring_.pop_back();
        // A ring of fewer than three points is dropped, yet the call still succeeds.
        if (ring_.size() >= 3) target_->push_back(ring_);
        ring_.clear();
        return 1;
    }
    int NDwgProfsEnd() override { return target_ != nullptr; }
    int NDwgGeomEnd() override { return target_ != nullptr; }

    int NInqNestedParameters(double* values) override {
        if (!current_) return 0;
        if (values)
            for (int i = 0; i < 5; ++i) values[i] = 0.0;
        return 1;
    }
    int NInqNestedSheet(char* name, double* values) override {
        if (!current_) return 0;
        CopyName(sheets_[std::size_t(current_->sheet)].name, name);
        if (values) {
            for (int i = 0; i < 11; ++i) values[i] = 0.0;
            values[6] = double(types_.size());
        }
        return 1;
    }
    // partType counts from 1 through the types on this sheet, in the order of GroupByType; it is
    // not a position in the part list.
    int NInqNestedPartType(int partType, char* name, int* instances) override {
        if (!current_ || partType < 1 || std::size_t(partType) > types_.size()) return 0;
        const auto& t = types_[std::size_t(partType - 1)];
        CopyName(parts_[std::size_t(t.part)].name, name);
        if (instances) *instances = int(t.instances.size());
        return 1;
    }
    int NInqNestedInstance(int partType, int instance, double* values, int* flags) override {
        if (!current_ || partType < 1 || std::size_t(partType) > types_.size()) return 0;
        const auto& t = types_[std::size_t(partType - 1)];
        if (instance < 1 || std::size_t(instance) > t.instances.size()) return 0;
        // Two steps: the instance number picks an index from the type's list, and that index picks
        // the placement in the layout.
        const nsPlacement& p = current_->placements[std::size_t(t.instances[std::size_t(instance - 1)])];
        if (values) {
            for (int i = 0; i < 7; ++i) values[i] = 0.0;
            values[2] = p.x;
            values[3] = p.y;
            values[6] = p.angle;
        }
        if (flags) flags[0] = p.mirrored ? 1 : 0, flags[1] = 0;
        return 1;
    }

private:
    struct TypeOnSheet {
        int part;
        std::vector<int> instances;  // indices into the layout's placements
    };

    // Stores fn even when it returns 0, so a null clears the slot.
    template <class F>
    int Set(F& slot, F fn) {
        slot = fn;
        return open_ && fn != nullptr;
    }
    // A bad value is stored as well as answered with 0; a caller that ignores the 0 has the order
    // refused by nsNest's own check.
    int Param(double& slot, double value) {
        slot = value;
        return open_ && std::isfinite(value) && value >= 0.0;
    }
    int Fail(const std::string& why) {
        if (message_) message_(0, kMessageError, 0, why.c_str());
        return 0;
    }
    void GroupByType(const nsSheetLayout& layout);

    bool open_ = false;
    MessageFn message_ = nullptr;
    ProgressFn progress_ = nullptr;
    GeometryFn partGeometry_ = nullptr;
    GeometryFn sheetGeometry_ = nullptr;
    SheetResultFn sheetResult_ = nullptr;
    OrderResultFn orderResult_ = nullptr;
    std::vector<nsPartType> parts_;
    std::vector<nsSheetType> sheets_;
    std::vector<bool> shaped_;
    nsParameters params_;
    // Points at the rings of the part or sheet whose geometry callback is running, else null.
    std::vector<nsRing>* target_ = nullptr;
    nsRing ring_;
    // Borrowed from the result local to NNestOrder, so it must be null again before that returns.
    const nsSheetLayout* current_ = nullptr;
    std::vector<TypeOnSheet> types_;
};

// Types come in order of first appearance. Placements of parts 2, 0, 2 give part 2 with instances
// 0 and 2, then part 0 with instance 1.
void TrueShapeEngine::GroupByType(const nsSheetLayout& layout) {
    types_.clear();
    for (std::size_t i = 0; i < layout.placements.size(); ++i) {
        const int part = layout.placements[i].part;
        TypeOnSheet* slot = nullptr;
        for (TypeOnSheet& t : types_)
            if (t.part == part) slot = &t;
        if (!slot) slot = &types_.emplace_back(TypeOnSheet{part, {}});
        slot->instances.push_back(int(i));
    }
}

int TrueShapeEngine::NNestOrder() {
    if (!open_ || !partGeometry_ || !sheetResult_) return 0;
    for (nsPartType& part : parts_) {
        target_ = &part.rings;
        const int ok = partGeometry_(part.name.c_str(), 0);
        // Reset before ok is tested, so that a failed callback leaves no target behind either.
        target_ = nullptr;
        if (!ok) return 0;
    }
    for (std::size_t i = 0; i < sheets_.size(); ++i) {
        if (!shaped_[i]) continue;
        if (!sheetGeometry_) return Fail("a shaped sheet has no geometry");
        target_ = &sheets_[i].rings;
        const int ok = sheetGeometry_(sheets_[i].name.c_str(), 0);
        target_ = nullptr;
        if (!ok) return 0;
    }
    nsNestResult result;
    std::string reason;
    // Without a progress callback the run goes on; a 0 from one stops it.
    auto onProgress = [this](int) { return !progress_ || progress_(kProgressPlaced, "") != 0; };
    const nsOutcome outcome = nsNest(parts_, sheets_, params_, result, &reason, onProgress);
    if (outcome == nsOutcome::refused) return Fail("Nesting refused: " + reason + ".");
    if (outcome == nsOutcome::cancelled) return 1;  // stopped: nothing is reported
    for (const nsSheetLayout& layout : result.layouts) {
        current_ = &layout;
        GroupByType(layout);
        // Consecutive identical sheets share one call: three alike are reported once with a count
        // of 3.
        const int ok = sheetResult_(layout.count);
        current_ = nullptr;
        // Sheets already reported stay reported, but the order-result callback is not reached.
        if (!ok) return 0;
    }
    if (orderResult_) orderResult_();
    return 1;
}

nsEngine* g_override = nullptr;

}  // namespace

// The built-in engine is made on first use and keeps its state between calls, so all callers share
// one session.
nsEngine& nsCurrentEngine() {
    static TrueShapeEngine builtIn;
    return g_override ? *g_override : builtIn;
}

// The engine must outlive its use here; pass null before destroying it. A switch in mid-session
// sends later calls to an engine that has not seen the earlier ones.
void nsSetEngine(nsEngine* engine) { g_override = engine; }
