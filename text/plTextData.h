#pragma once
// The table plate production fills a template text from (one row per plate, one
// column per variable field, txtVariable.h), and the two settings records of
// where the plates go on the sheet. The production form owns one of each, loads
// them from its profile section when it opens and from a saved parameter list
// when it re-edits.
//
//     plTextData data;
//     data.SetSeparator(2, 124);                   // ";"
//     data.AddLine("Ann;Lee");  data.AddLine("Bo;Ek");
//     std::string surname = data.GetField(1, 1);   // "Ek"
//
// Lines are split at every separator, without quoting or trimming: "a,,b" has an
// empty middle field, a leading separator an empty first field, a trailing one
// no empty last field. Separators: 0 ",", 1 tab, 2 ";", 3 space, anything else
// the custom code; a custom code outside 1-0xFFFF or a surrogate is no
// character, so it splits nothing and the whole line is one field.
//
// Parameter-list keys (the text data's keys other than its version begin with
// "_plpld", as stored lists carry them) and profile keys are those of the .cpp.
// Lengths are in the job's units (IsAppInMM); a record saved in the other units
// is converted on loading (x 25.4, or x 0.03937007874 to inches); plate counts
// are never converted. A Load without its version key returns false and changes
// nothing; plTextData::Load appends, and ignores text after the last "\n".
//
// Stored forms (i32 version 1 first; another throws "<class>::Serialize - wrong
// version"): plTextData: u8 headings, i32 separator, i32 custom, i32 count,
// plTextLine objects (appended); plTextLine: string raw, i32 count, field
// strings (read as stored, not split again). Counts the bytes left cannot hold
// and second references to a line are refused.
//
// User-interface thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "arObject.h"

class utParameterList;

class plTextLine : public arObject {
    AR_DECLARE_SERIAL(plTextLine)
public:
    static constexpr std::int32_t kVersion = 1;

    plTextLine() = default;
    plTextLine(std::string_view text, std::int32_t separator, std::int32_t customSeparator);

    void Serialize(arArchive& ar) override;

    bool Split(std::int32_t separator, std::int32_t customSeparator);
    // A copy of the field; empty for an index outside the fields.
    std::string GetField(int index) const;
    int GetFieldCount() const { return static_cast<int>(fields_.size()); }
    const std::string& GetText() const { return text_; }

private:
    std::string text_;
    std::vector<std::string> fields_;
};

class plTextData : public arObject {
    AR_DECLARE_SERIAL(plTextData)
public:
    static constexpr std::int32_t kVersion = 1;
    static constexpr std::int32_t kDefaultCustomSeparator = 124;  // '|'

    plTextData() = default;
    ~plTextData() override;

    void Serialize(arArchive& ar) override;

    // Splits the line with the table's separator; a line without fields is refused.
    bool AddLine(std::string_view text);
    int GetDataLineCount() const;
    void GetFieldCountRange(int& largest, int& smallest) const;
    // Rows and columns from 0; empty outside the data.
    std::string GetField(int row, int column) const;
    // The heading line's field, trimmed, when there is one and it is not empty;
    // else the string with that id formatted with the column.
    std::string GetColumnHeading(int column, unsigned stringId) const;
    // Every line's raw text followed by "\r\n".
    std::string GetText() const;
    std::int32_t GetSeparator(std::int32_t& custom) const {
        custom = customSeparator_;
        return separator_;
    }
    // Stores both and splits every line again.
    bool SetSeparator(std::int32_t separator, std::int32_t custom);
    void Clear();
    int GetLineCount() const { return static_cast<int>(lines_.size()); }

    bool firstLineIsHeadings = false;

    bool Save(utParameterList* list) const;
    bool Load(utParameterList* list);
    void SaveToProfile(const std::string& section) const;
    void LoadFromProfile(const std::string& section);

private:
    std::int32_t separator_ = 0;
    std::int32_t customSeparator_ = kDefaultCustomSeparator;
    std::vector<std::unique_ptr<plTextLine>> lines_;
};

struct plMarginData {
    double left = 0.0, right = 0.0, top = 0.0, bottom = 0.0;
    double xSpacing = 0.0, ySpacing = 0.0;

    bool Save(utParameterList* list) const;
    bool Load(utParameterList* list);
    void SaveToProfile(const std::string& section) const;
    void LoadFromProfile(const std::string& section);
    void ConvertUnits(bool storedInMM);
};

struct plPlateLayoutData {
    double sheetWidth = 0.0, sheetHeight = 0.0, plateWidth = 0.0, plateHeight = 0.0;
    plMarginData margins;
    std::int32_t numPlatesX = 1, numPlatesY = 1;

    bool Save(utParameterList* list) const;
    bool Load(utParameterList* list);
    void SaveToProfile(const std::string& section) const;
    void LoadFromProfile(const std::string& section);
};
