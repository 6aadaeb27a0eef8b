#pragma once
// The font-independent base of fonts: metrics, kerning table and the font
// description text every character carries.
//
// A font turns a character code into a txtChar (its outline, already scaled to
// a capital height of `text height`, its advance, and the kerning to the
// character before it). Text blocks keep nothing of the font but the
// description; ReadFontDescription reads metrics back from it.
//
//     MyFont font;                       // a subclass: TrueType, single-line, test
//     std::unique_ptr<txtChar> a = font.GetChar('A', nullptr);
//     std::unique_ptr<txtChar> v = font.GetChar('V', a.get());   // kerns a
//
// Description: "3" ",<kind>" <name, a comma in it written as a space> ","
// ",%4.4f height" ",%4.6f scale"
// ",%4.6f ascent" ",%4.6f descent" ",%4.6f reference" ",%4.4f spare"
// ",<style 0|1>" ",<weight>" ",<vertical 0|1>" "," then the subclass part.
// Numbers are written and read in the "C" form whatever the process locale.
//
// Stored forms: txtKerningPairs v1 (i32 1, i32 count, f64 factor, then per pair
// u16 first, u16 second, i32 amount); the shared font fields v3 (see
// SerializeVersionInfo). Readers throw "<class>::<operation> - wrong version"
// for an unknown version and "... - invalid value" for a negative count or a
// factor or metric that is not finite.
//
// A font is short-lived and used on one thread.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "arObject.h"

class arArchive;
class txtChar;

class txtKerningPairs : public arObject {
    AR_DECLARE_SERIAL(txtKerningPairs)
public:
    static constexpr std::int32_t kVersion = 1;
    struct Pair {
        std::uint16_t first = 0;
        std::uint16_t second = 0;
        std::int32_t amount = 0;  // font units
    };

    txtKerningPairs() = default;
    // The pairs a platform font source fetched, and the factor to text units.
    txtKerningPairs(std::vector<Pair> pairs, double factor) : pairs_(std::move(pairs)), factor_(factor) {}

    void Serialize(arArchive& ar) override;

    // factor x amount of the first pair (first, second); 0 when there is none.
    double GetKerning(int first, int second) const;
    int GetCount() const { return static_cast<int>(pairs_.size()); }
    double GetFactor() const { return factor_; }
    const std::vector<Pair>& GetPairs() const { return pairs_; }

private:
    std::vector<Pair> pairs_;
    double factor_ = 1.0;
};

class txtFont {
public:
    static constexpr std::int32_t kVersionInfo = 3;
    static constexpr std::int32_t kDescriptionVersion = 3;

    explicit txtFont(std::int32_t kind);
    txtFont(const txtFont&) = delete;
    txtFont& operator=(const txtFont&) = delete;
    virtual ~txtFont();

    // A new character for the code, or null when the font cannot make it. When
    // previous is given, it is the character made just before on the same line:
    // its kerning (extraSpacing) is set from the pair (previous, code) when both
    // carry the same description.
    virtual std::unique_ptr<txtChar> GetChar(std::int32_t code, txtChar* previous) = 0;
    virtual bool IsVertical() const { return vertical_; }
    // False, changing nothing, for a negative or non-finite height or a
    // reference height that is not above 0; else text height and scale.
    virtual bool SetTextHeight(double height);
    // The shared part (above) followed by the subclass's own part.
    virtual std::string GetDescription() const = 0;

    // Reads or writes the shared fields, version 3: i32 3, i32 kind, name,
    // f64 text height, scale, ascent, descent, reference height, spare factor,
    // the kerning pairs as an object or null, i32 style, i32 weight (v2),
    // u8 vertical (v3). Versions 1 to 3 are read.
    void SerializeVersionInfo(arArchive& ar);

    bool IsInvalid() const { return invalid_; }
    std::int32_t GetKind() const { return kind_; }
    const std::string& GetName() const { return name_; }
    double GetTextHeight() const { return textHeight_; }
    double GetScale() const { return scale_; }
    double GetAscent() const { return ascent_; }
    double GetDescent() const { return descent_; }
    double GetReferenceHeight() const { return referenceHeight_; }
    const txtKerningPairs* GetKerningPairs() const { return kerning_.get(); }

protected:
    // The shared part of the description.
    std::string GetSharedDescription() const;
    // Sets previous's kerning to the pair (previous, code) when previous carries
    // exactly `description`.
    void ApplyKerning(txtChar* previous, std::int32_t code, const std::string& description) const;

    bool invalid_ = false;
    std::int32_t kind_;
    std::string name_;
    double textHeight_ = 1.0;
    double scale_ = 1.0;
    double ascent_ = 1.0;
    double descent_ = 0.0;
    double referenceHeight_ = 1.0;
    double spareFactor_ = 1.0;
    std::int32_t styleFlag_ = 0;
    std::int32_t weight_ = 400;
    bool vertical_ = false;
    std::unique_ptr<txtKerningPairs> kerning_;
};

// Reads text height, ascent and descent back from a description; false (the
// outputs untouched) for a format version above 3. vertical, when given,
// receives the vertical field (false before version 3).
bool ReadFontDescription(std::string_view description, double& height, double& ascent, double& descent,
                         bool* vertical = nullptr);
