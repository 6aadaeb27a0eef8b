#pragma once
// The object property dialogs without windows: the bitmap fade's slider rule and
// the guide dialog's model (moving, locking, deleting and copying one guide).
//
//     uiGuideDialogModel guide(doc, view, line);
//     uiGuideControls c = guide.Load();          // what the controls show
//     c.copies = 3; c.mode = uiGuideCopyMode::Spacing; c.value = 5;
//     guide.Read(c);                             // c comes back normalised
//     const unsigned message = guide.Copy(c);    // 0, or 511 for a spacing of 0
//
// Positions are in document units. The number of copies and the spacing are
// shared by every guide dialog of the program run. Guide edits record no undo.
// User-interface thread only.
#include <string>

class CorvaneCadDoc;
class vcCadView;
class vcGuideLine;

// ---- bitmap fade -------------------------------------------------------------------------

// The bitmap dialog sets fade levels within 0 .. kMaxFadeLevel.
constexpr int kMaxFadeLevel = 230;
// level ÷ 230 × 100, truncated, within 0..100.
int FadePercentFromLevel(int level);
// percent ÷ 100 × 230, truncated toward zero.
int FadeLevelFromPercent(int percent);

// ---- guide dialog ---------------------------------------------------------------------------

enum class uiGuideCopyMode { Absolute, Spacing };

// The guide dialog's control values.
struct uiGuideControls {
    double position = 0;
    bool locked = false;
    uiGuideCopyMode mode = uiGuideCopyMode::Absolute;
    double value = 0;  // the copy target (absolute) or the spacing
    int copies = 1;
};

class uiGuideDialogModel {
public:
    static constexpr int kMinCopies = 1;
    static constexpr int kMaxCopies = 999;
    // A move or an absolute copy needs the position this far (document units)
    // from where the guide stands.
    static constexpr double kMoveTolerance = 0.001;
    static constexpr unsigned kZeroSpacingMessage = 511;
    // Result of the dialog when its guide was deleted.
    static constexpr int kDeletedResult = 8;

    // The values kept for the program run (tests put them back).
    static int& SharedCopies();
    static double& SharedSpacing();
    static void ResetShared();

    // Without a document or a guide the model does nothing.
    uiGuideDialogModel(CorvaneCadDoc* doc, vcCadView* view, vcGuideLine* guide);

    vcGuideLine* GetGuide() const { return guide_; }
    double GetPosition() const { return position_; }
    double GetStartPosition() const { return start_; }
    double GetCopyTarget() const { return copyTarget_; }
    uiGuideCopyMode GetMode() const { return mode_; }

    uiGuideControls Load() const;
    // Takes the controls' values; copies are kept within 1..999 and written
    // back into controls (so are the other normalised values).
    void Read(uiGuideControls& controls);
    // Choosing a mode: the value shown becomes that mode's.
    void ChooseMode(uiGuideControls& controls, uiGuideCopyMode mode);
    // The spin control: up adds one, down takes one, within 1..999.
    void Spin(uiGuideControls& controls, bool up);
    void SetLocked(bool locked);

    bool IsMoveEnabled() const;
    bool AreCopiesEnabled() const { return mode_ == uiGuideCopyMode::Spacing; }

    // Move button; then Load again.
    void Move(uiGuideControls& controls);
    // Delete button: the guide goes; the dialog ends with kDeletedResult.
    bool Delete();
    // Copy button: 0, or the message id shown (511, spacing 0).
    unsigned Copy(uiGuideControls& controls);

private:
    double PositionOf(const vcGuideLine& guide) const;
    // A guide moved or locked in place: the document's guides tell their listener.
    void GuideChanged() const;

    CorvaneCadDoc* doc_;
    vcCadView* view_;
    vcGuideLine* guide_;
    double position_ = 0;
    double start_ = 0;
    double copyTarget_ = 0;
    uiGuideCopyMode mode_ = uiGuideCopyMode::Absolute;
};
