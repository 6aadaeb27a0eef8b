#pragma once
// The measuring tool of the design view: two clicked points (snapped to the
// snap engine, else to a node) or the span of a clicked vector. It shows no
// numbers itself: after every change it tells each vcMeasureToolMonitor, and
// the measuring form is the monitor that shows the read-outs.
//
//     vcRegisterMeasureTool();                   // before a document makes its tools
//     doc.SetActiveTool("vcMeasureTool");
//     tool.SetMode(vcMeasureTool::kVector, &view);   // the form's mode buttons
//
// States: kNoPoint -> (click) kFirstPoint -> (click) kNoPoint in point and
// cross-section modes; kVector in vector mode, each click replacing the span.
// A finished line stays drawn until the next first click. Points are in world
// units; "not set" is DBL_MAX on both axes.
//
// In cross-section mode the second click hands both points to the document's
// cross section (CorvaneCadDoc::CreateCrossSection), which adds the section of
// the 3D model as a new vector or warns that there is none.
//
// Monitors link themselves into one process-wide list at construction and
// unlink at destruction; the tool calls every monitor in the list. User-
// interface thread only; the list is not locked.
#include <cfloat>
#include <cstdint>
#include <memory>

#include "vcSelectTool.h"

class vcMeasureTool;
class vdSpan;

class vcMeasureToolMonitor {
public:
    vcMeasureToolMonitor();
    virtual ~vcMeasureToolMonitor();
    vcMeasureToolMonitor(const vcMeasureToolMonitor&) = delete;
    vcMeasureToolMonitor& operator=(const vcMeasureToolMonitor&) = delete;

    // After every change of the tool's measurement.
    virtual void OnMeasureChanged(vcMeasureTool& tool) = 0;
    // The right button went up in the tool; true: handled (the others are not asked).
    virtual bool OnMeasureRightButtonUp(vcMeasureTool& tool) = 0;

    // Calls OnMeasureChanged on every monitor, newest first.
    static void NotifyChanged(vcMeasureTool& tool);
    // Asks the monitors, newest first, until one answers true.
    static bool NotifyRightButtonUp(vcMeasureTool& tool);
    static int CountForTests();
    // Forgets the list (the monitors still alive unlink nothing afterwards).
    static void ResetForTests();

private:
    vcMeasureToolMonitor* next_ = nullptr;
    bool linked_ = false;
};

namespace vcMeasureCursor {
constexpr int kDefault = 306, kOverHandle = 313, kVector = 314, kPoint = 347, kPointSnap = 348;
}  // namespace vcMeasureCursor

class vcMeasureTool : public vcSelectTool {
public:
    enum State : std::int32_t { kNoPoint = 0, kFirstPoint = 1, kVectorState = 2 };
    enum Mode : std::int32_t { kPointToPoint = 0, kVector = 1, kCrossSection = 2 };
    static constexpr std::uint32_t kLineColour = 0xC8C800;  // RGB(0, 200, 200)
    static constexpr std::uint32_t kSpanColour = 0x0000C8;  // RGB(200, 0, 0)
    // An arc centre's cross is drawn only inside this pixel range (both axes).
    static constexpr int kCrossPixelLimit = 3999;

    vcMeasureTool(std::string name, CorvaneCadDoc* document);
    ~vcMeasureTool() override;

    void SetMode(int mode, vcCadView* view);

    bool Activate(vcCadView* view) override;
    void Deactivate(vcCadView* view) override;
    void RedrawFeedback(vcCadView* view, bool beforeObjects) override;
    void OnLButtonDown(vcCadView* view, unsigned flags, const vcPixel& client, const gePoint2& world) override;
    void OnLButtonUp(vcCadView* view, unsigned flags, const vcPixel& client, const gePoint2& world) override;
    void OnMouseMove(vcCadView* view, unsigned flags, const vcPixel& client, const gePoint2& world) override;
    void OnRButtonDown(vcCadView*, unsigned, const vcPixel&, const gePoint2&) override {}
    void OnRButtonUp(vcCadView* view, unsigned flags, const vcPixel& client, const gePoint2& world) override;
    void OnLButtonDblClk(vcCadView*, unsigned, const vcPixel&, const gePoint2&) override {}
    void OnKeyDown(vcCadView* view, unsigned key, unsigned repeat, unsigned keyFlags, const vcPixel& cursor,
                   const gePoint2& world) override;
    void SetHandleCursor(vcCadView* view, int handleKind) override;

    // ---- the measurement, for the monitors ---------------------------------------------------
    static bool IsSet(const gePoint2& p) { return p.x != DBL_MAX && p.y != DBL_MAX; }  // exact: the marker
    int GetState() const { return state_; }
    int GetMode() const { return mode_; }
    const gePoint2& GetFirstPoint() const { return first_; }
    const gePoint2& GetSecondPoint() const { return second_; }
    const gePoint2& GetCursorPosition() const { return cursor_; }
    // The clone of the measured span, placed as drawn; null when none.
    const vdSpan* GetSpan() const { return span_.get(); }
    bool HasContourFigures() const { return figuresValid_; }
    bool IsContourOpen() const { return open_; }
    double GetContourArea() const { return area_; }
    double GetContourLength() const { return length_; }
    int GetSpanCount() const { return spanCount_; }
    const gePoint2& GetArcCentre() const { return arcCentre_; }
    bool IsDrawn() const { return drawn_; }

private:
    void Reset();
    void ForgetSpan();
    bool Snap(vcDesignView& view, const gePoint2& at, gePoint2& snapped);
    void PlacePoint(vcDesignView& view, const gePoint2& world);
    void PickSpan(vcDesignView& view, const gePoint2& world);
    void DrawLine(vcDesignView& view);
    void DrawSpan(vcDesignView& view);
    // Exclusive-or drawing: drawing again erases.
    void EraseLine(vcDesignView& view);
    void EraseSpan(vcDesignView& view);

    gePoint2 first_{DBL_MAX, DBL_MAX};
    gePoint2 second_{DBL_MAX, DBL_MAX};
    gePoint2 cursor_;
    std::unique_ptr<vdSpan> span_;
    bool figuresValid_ = false;
    bool open_ = false;
    double area_ = 0.0, length_ = 0.0;
    int spanCount_ = 0;
    gePoint2 arcCentre_{DBL_MAX, DBL_MAX};
    bool drawn_ = false;
    int state_ = kNoPoint;
    int mode_ = kPointToPoint;
    bool snap_ = true;
};

// Registers "vcMeasureTool" with the tool factory; call before a document makes its tools.
void vcRegisterMeasureTool();
