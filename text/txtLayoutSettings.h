#pragma once
// Text made from a small record of layout settings: font, style, justification,
// and either an anchor with a text height or a box the text is fitted into with
// margins and rules for the spare room. The text form and plate production keep
// the record on the block itself, as "_txtAL_" parameters, so the block can be
// made again with new words (variable values) and fitted the same way.
//
//     txtLayoutSettings s;  s.fontName = "DejaVu Sans";  s.autoLayout = true;
//     s.textBox = geBox2({0, 0}, {200, 280});
//     std::unique_ptr<txtBlock> block = CreateTextFromLayoutSettings(s, "Ann\r\nLee");
//
// Lengths are drawing units in the job's units (IsAppInMM). Settings read in the
// other units convert width and height only (x 25.4, or x 0.03937007874 to
// inches); the box and anchor are positions and stay. Corners or an anchor read
// from an object that are not finite make the box or anchor invalid; a width or
// height that is not finite reads as 0.
//
// txtConstraints stored form: i32 1, i32 vertical, horizontal, justification,
// marginKind, then left, right, bottom, top margins each as u8 1, f64 value, u8
// absolute; other versions throw "txtConstraints::Serialize - wrong version" or
// "txtConstraintValue::Serialize - wrong version", a value that is not finite
// "txtConstraints::Serialize - invalid value".
//
// User-interface thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "arObject.h"
#include "geBox.h"
#include "gePoint.h"

class txtBlock;
class utParameterList;
class vcCadObject;

struct txtLayoutSettings {
    bool useTrueType = true;
    std::string fontName;
    bool bold = false;
    bool italic = false;
    std::int32_t justification = 0;  // 0 left, 1 right, 2 centre; others as 0
    bool autoLayout = false;
    geBox2 textBox;                  // invalid by default
    gePoint2 anchor;                 // invalid by default
    std::int32_t marginSpacing = 1;  // txtConstraints margin kind
    std::int32_t verticalConstraint = 0;
    std::int32_t horizontalConstraint = 0;
    double width = 0.0;   // fitting box width; 0: the text box's
    double height = 0.0;  // fitting box height (0: the box's), or the text height without autoLayout
};

// A margin: value itself when absolute, else value x the extent it resolves against.
struct txtConstraintValue {
    double value = 0.0;
    bool absolute = true;

    double Resolve(double extent) const { return absolute ? value : value * extent; }
    void Serialize(arArchive& ar);
};

class txtConstraints : public arObject {
    AR_DECLARE_SERIAL(txtConstraints)
public:
    static constexpr std::int32_t kVersion = 1;

    txtConstraints() = default;
    // Margins by kind: 0 none, 1 a tenth, 2 a fifth of the box on each side
    // (relative); any other kind no margins (absolute 0).
    txtConstraints(std::int32_t kind, std::int32_t vertical, std::int32_t horizontal, std::int32_t justify);

    void Serialize(arArchive& ar) override;

    // When the box is relatively higher than the text: 0 scale to the width, 1
    // also spread the lines over the height, 2 stretch the glyphs to the height,
    // other values keep the height. Otherwise, fitting the height: 0 plain, 1
    // stretch the spaces, 2 add letter spacing, 3 stretch glyphs to the width,
    // other values keep the width.
    std::int32_t verticalConstraint = 0;
    std::int32_t horizontalConstraint = 0;
    std::int32_t justification = 0;
    std::int32_t marginKind = -1;
    txtConstraintValue leftMargin, rightMargin, bottomMargin, topMargin;
};

// The object holds "_txtAL_Version" as an int.
bool HasTextLayoutSettings(const vcCadObject* object);
// False for null or without the version key; otherwise every key is read with
// the record's value as default (missing keys are added to the object).
bool ReadTextLayoutSettings(txtLayoutSettings& settings, vcCadObject* object, std::string* text);
// The same from a parameter list (a copy, to read a const object's settings).
bool ReadTextLayoutSettings(txtLayoutSettings& settings, utParameterList& list, std::string* text);
// Writes every key in order; false only for null.
bool WriteTextLayoutSettings(const txtLayoutSettings& settings, vcCadObject* object, std::string_view text);
// A block of the text in the settings' font, fitted into the box or stood at
// the anchor, carrying the settings; null for empty text or font name, a font
// that cannot be made, or neither a usable box nor anchor and height.
std::unique_ptr<txtBlock> CreateTextFromLayoutSettings(const txtLayoutSettings& settings, std::string_view text);
