#pragma once
// The calculator behind every numeric edit field of the forms and dialogs.
//
// The user may type an arithmetic expression into a numeric field and end it with
// "=": the field's text is then replaced by its value. The language knows + - * /,
// powers (^), factorials (! before or after the operand), brackets, signed decimal
// numbers with "." or "," as the decimal mark, feet marks (3'+6 is 42), the unit
// factors m (25.4) and i (0.03937), p (pi) and the current material's width,
// height and thickness (w/x, h/y, t/z).
//
//     CFL_Calc calc;
//     std::string answer = calc.Evaluate("3'+6=");   // "42"
//     if (answer.empty()) ...                           // an error was shown
//
// Errors ("Error in expression!", "Brackets disbalanced!", "Multiple decimal
// dots!", "Divizion by zero!") are shown through the application shell's message
// box without an owner and give the empty answer; a factorial of 1000 or more asks
// first and a No gives the empty answer silently. A text longer than
// kMaxExpressionLength after the constants are substituted is refused as an error
// in the expression: ordering recurses once per operator.
//
// The field side: a widget owns an FL_ControlDisp bound to itself (an
// flEditWindow) with a CFL_Calc added; when "=" is typed at the end of its text it
// dispatches controller 2, action 1, and the calculator rewrites the text.
// Numbers are read and written in the "C" locale whatever the process locale is.
// User-interface thread only (message boxes); Evaluate keeps no state.
#include <string>
#include <vector>

// The text of a window as the controllers see it; the edit widgets implement it.
class flEditWindow {
public:
    virtual ~flEditWindow() = default;
    virtual std::string GetWindowText() const = 0;
    virtual void SetWindowText(const std::string& text) = 0;
};

class FLbase_Controller {
public:
    explicit FLbase_Controller(int id) : id_(id) {}
    virtual ~FLbase_Controller() = default;
    FLbase_Controller(const FLbase_Controller&) = delete;
    FLbase_Controller& operator=(const FLbase_Controller&) = delete;

    // Action 0 runs DefaultAction; the base does nothing for other actions.
    virtual void Notify(int action, flEditWindow* window);
    virtual void DefaultAction(flEditWindow* window);
    int GetId() const { return id_; }

private:
    int id_;
};

// Why a field's text gives no value (flReadFieldValue).
enum class flValueProblem {
    None,
    Empty,            // nothing but blanks (or only "=")
    NotAnExpression,  // letters, bad brackets, two decimal points, a dangling operator...
    DivisionByZero,
    NotFinite,        // too large for a double
    Negative,         // below zero where the field allows none
    OutOfRange,       // outside the field's range (flFieldRange)
    NotWhole,         // a fraction where the field counts
};

enum class flValueBound { Any, NotNegative };

class CFL_Calc : public FLbase_Controller {
public:
    static constexpr int kControllerId = 2;
    static constexpr int kActionCalculate = 1;
    static constexpr std::size_t kMaxExpressionLength = 1000;

    CFL_Calc() : FLbase_Controller(kControllerId) {}

    // Action 1 with a window: CalculateWindowText.
    void Notify(int action, flEditWindow* window) override;
    // Replaces the window's text with its value; after an error the text stays.
    void CalculateWindowText(flEditWindow* window);
    // The value of the expression as text, or empty after an error.
    std::string Evaluate(const std::string& text) const;
    // The value of the expression, unrounded, without any message or question
    // (a factorial of 1000 or more is infinite and so NotFinite); `value` is
    // untouched unless the answer is None.
    flValueProblem EvaluateValue(const std::string& text, double& value) const;
};

// The value a numeric field's text stands for: a plain decimal number (sign,
// digits, one point) as it reads, anything else through the calculator, as if
// "=" had been typed after it. Text that is no expression is a problem, never 0;
// so is a negative value under NotNegative. `value` is set only without problem.
flValueProblem flReadFieldValue(const std::string& text, flValueBound bound, double& value);
// The message for a refused field: names the field and quotes the text.
std::string flValueProblemText(flValueProblem problem, const std::string& field, const std::string& text);

// The values a field allows: from `min` to `max` (both allowed), and only whole
// numbers when `whole`. A value is kept as typed or refused, never clamped.
struct flFieldRange {
    double min = 0;
    double max = 0;
    bool whole = false;
};
// The largest size a form's field takes: 100 m (no router table comes near it).
inline constexpr double kFlLargestSizeMm = 100000;
// A size field's range in the units `inMM` names: 0 up to the largest size, or
// from minus it for a coordinate or a signed offset.
inline flFieldRange flSizeRange(bool inMM, bool signedValue = false) {
    const double largest = inMM ? kFlLargestSizeMm : kFlLargestSizeMm / 25.4;
    return {signedValue ? -largest : 0.0, largest, false};
}
// None, OutOfRange or NotWhole.
flValueProblem flCheckFieldRange(double value, const flFieldRange& range);
// flReadFieldValue, then the range.
flValueProblem flReadFieldValue(const std::string& text, const flFieldRange& range, double& value);
// The message for a refused field, naming the range for OutOfRange and NotWhole:
//     Spindle speed: "1e30" is not within 0 to 200000.
std::string flValueProblemText(flValueProblem problem, const std::string& field, const std::string& text,
                               const flFieldRange& range);

// Passes a notification to the first of its controllers with a given id.
class FL_ControlDisp {
public:
    FL_ControlDisp() = default;
    FL_ControlDisp(const FL_ControlDisp&) = delete;
    FL_ControlDisp& operator=(const FL_ControlDisp&) = delete;

    void Bind(flEditWindow* window) { window_ = window; }
    void AddController(FLbase_Controller* controller);  // not owned
    // Nothing without a bound window.
    void Dispatch(int controllerId, int action);

private:
    std::vector<FLbase_Controller*> controllers_;
    flEditWindow* window_ = nullptr;
};

// What a calculator edit does after the edit inserted a typed character: with
// "=" typed and the text now ending in "=", dispatches the calculation.
void flOnCalcEditChar(FL_ControlDisp& dispatcher, char32_t typed, const std::string& textAfter);
