#pragma once
// Hit requests of the design view and the hit records objects hand back.
//
// The view fills a request with the cursor (world units), a tolerance and its
// square, and mode bits; an object that is hit creates a record and gives it to
// the request, which owns it. Headless: nothing here draws.
#include <cstdint>
#include <memory>

#include "gePoint.h"
#include "vdContour.h"

class vcCadObject;
class vcCadContour;

// Mode bits of a request.
namespace vcHitMode {
constexpr std::uint32_t kNodes = 0x01;
constexpr std::uint32_t kSpans = 0x02;
constexpr std::uint32_t kToolpathPreviews = 0x10;
}  // namespace vcHitMode

class vCursorHitInfo {
public:
    // The squared distance is taken between the hit point and the cursor.
    vCursorHitInfo(int kind, vcCadObject* object, const gePoint2& hitPoint, const gePoint2& cursor);
    virtual ~vCursorHitInfo() = default;

    int GetKind() const { return kind_; }
    vcCadObject* GetObject() const { return object_; }
    void SetObject(vcCadObject* object) { object_ = object; }
    const gePoint2& GetHitPoint() const { return hitPoint_; }
    double GetDistanceSq() const { return distanceSq_; }
    // Forgets the objects named (they are going away).
    virtual void ClearObject() { object_ = nullptr; }

private:
    int kind_;
    vcCadObject* object_;
    gePoint2 hitPoint_;
    double distanceSq_;
};

// A contour hit: kind 1 a node (parameter 0 or 1 of the span), kind 2 a span.
class vcCadContourHitInfo : public vCursorHitInfo {
public:
    static constexpr int kNodeHit = 1;
    static constexpr int kSpanHit = 2;

    vcCadContourHitInfo(int kind, vcCadContour* contour, const gePoint2& hitPoint, const gePoint2& cursor,
                        double parameter, vdContour::Position position);

    // The contour object itself; a group that is hit puts itself into the base's
    // object and leaves this one.
    vcCadContour* GetContourObject() const { return contour_; }
    double GetParameter() const { return parameter_; }
    vdContour::Position GetPosition() const { return position_; }
    void ClearObject() override;

private:
    vcCadContour* contour_;
    double parameter_;
    vdContour::Position position_;
};

struct vcHitTestRequest {
    vcHitTestRequest(const gePoint2& cursorPoint, double tol, std::uint32_t modeBits)
        : cursor(cursorPoint), tolerance(tol), toleranceSq(tol * tol), mode(modeBits) {}

    gePoint2 cursor;
    double tolerance;
    double toleranceSq;
    std::uint32_t mode;
    // The one record a hit hands back.
    std::unique_ptr<vCursorHitInfo> hit;

    void SetHit(std::unique_ptr<vCursorHitInfo> record) { hit = std::move(record); }
};
