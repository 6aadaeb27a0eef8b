#pragma once
// Variable fields of a template text ("!!name!!") and the list plate
// production keeps them in. A field found by txtBlock::CollectVariables makes a
// text variable; the production form may bind it to a column of the plate data
// (plTextData.h) or turn it into a number or a counter, and each plate replaces
// the field with the variable's value text.
//
//     txtVariableList vars(true);
//     block.CollectVariables(&vars);
//     txtVariable* serial = vars.FindByName("serial");
//     serial->type = txtVariable::kCounter;  serial->SetWidth(3);  serial->Reset();   // "001"
//     serial->Increment();                                                              // "002"
//
// Whole numbers are truncated toward zero to an int32 and padded with "0" in
// front (in front of the sign: -5 with width 4 is "00-5"). A whole number that is
// NaN or outside int32 prints as "0"; padding stops at kMaxWidth digits whatever
// width a file asks for. Decimals > 0 print through FormatDouble (utFormat.h) with
// exactly that many decimals and no width (a value it cannot show in decimals, as
// stored: 1e16 is "1e+16").
//
// Stored forms (i32 version first; another version throws
// "<class>::Serialize - wrong version"):
//   txtVariable v1: string name, i32 type, string value text, 16 UUID bytes,
//                   start and end (txtPosition records), i32 width, i32 decimals,
//                   f64 start, increment, current, i32 column
//   txtVariableList v1: u8 owns, i32 count, txtVariable objects; reading sets
//                   owns whatever was stored (the reader owns what it made) and
//                   appends; a count the bytes left cannot hold or a second
//                   reference to a variable throws.
//
// User-interface thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "arObject.h"
#include "txtLine.h"
#include "utUuid.h"

class txtVariable : public arObject {
    AR_DECLARE_SERIAL(txtVariable)
public:
    static constexpr std::int32_t kVersion = 1;
    static constexpr std::int32_t kText = 0;
    static constexpr std::int32_t kNumber = 1;
    static constexpr std::int32_t kCounter = 2;
    // Zero padding never grows a value text past this many characters.
    static constexpr std::int32_t kMaxWidth = 255;

    txtVariable();
    txtVariable(std::string_view name, const utUuid& textId, const txtPosition& start, const txtPosition& end,
                std::int32_t type);

    void Serialize(arArchive& ar) override;

    // Sets the value text from the number (see above).
    void FormatValue(double value);
    // Type 0 keeps the text; any other type formats the text read as a number
    // ("C" locale, leading number only, 0 when there is none). The current value stays.
    void SetValueText(std::string_view text);
    // Counters only: current += increment, or current = start; then formatted.
    void Increment();
    void Reset();
    // Stores both and formats the current value, whatever the type.
    void SetStartAndIncrement(double start, double step);
    // Store; a counter formats its current value again.
    void SetDecimals(std::int32_t n);
    void SetWidth(std::int32_t n);

    // Read and set directly by the production form.
    std::string name;
    std::int32_t type = kText;
    std::string valueText;
    utUuid textId{};
    txtPosition start;
    txtPosition end;
    std::int32_t width = 0;
    std::int32_t decimals = 0;
    double startValue = 1.0;
    double increment = 1.0;
    double currentValue = 1.0;
    std::int32_t column = -1;
};

class txtVariableList : public arObject {
    AR_DECLARE_SERIAL(txtVariableList)
public:
    static constexpr std::int32_t kVersion = 1;

    explicit txtVariableList(bool owns = true);
    ~txtVariableList() override;
    txtVariableList(const txtVariableList&) = delete;
    txtVariableList& operator=(const txtVariableList&) = delete;

    void Serialize(arArchive& ar) override;

    // Appends: an owning list takes variables handed over, a list that does not
    // own borrows them (the caller keeps them alive). False for null or the
    // other kind.
    bool Add(std::unique_ptr<txtVariable> variable);
    bool Add(txtVariable* borrowed);
    // The first variable named exactly so (case-sensitive); null for an empty name.
    txtVariable* FindByName(std::string_view name) const;

    bool Owns() const { return owns_; }
    int GetCount() const { return static_cast<int>(variables_.size()); }
    txtVariable* GetAt(int index) const;

private:
    void Release();

    bool owns_;
    std::vector<txtVariable*> variables_;
};
