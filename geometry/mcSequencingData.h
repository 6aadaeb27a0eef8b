#pragma once
// The cutting-order options of a toolpath: which orderings the toolpath ordering
// (mcToolpathOrder.h) tries and whether the contour sorter keeps the given order.
//
// The toolpath forms, the templates and the script interface exchange it through
// parameter lists ("_mcsd..." keys) and the form's last-used values through the
// profile ("sequencing..." entries); the option list travels as text, V1|count|
// value|value|..., e.g. the options 0, 2, 6 as "V1|3|0|2|6|".
//
//   mcSequencingData s;  s.SetDefaults(4);   // 0, 2, 6
//   s.SaveParameters(&list);  ...  other.LoadParameters(&list);
//
// Option values are 0 to 10 (mcSequenceType names the ones the ordering knows);
// each is held at most once, in the order added. The text reader takes text from
// files: it never overflows and refuses a value above 10.
//
// The toolpath model's type, kept here in the geometry library because the contour
// sorter reads it. User-interface thread (the profile); otherwise any thread.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "utUuid.h"

class utParameterList;
class vdContour;

// Sequence options the ordering and the sorter read.
namespace mcSequenceType {
inline constexpr std::int32_t GridByColumns = 0;    // cells column by column, nearest neighbour inside
inline constexpr std::int32_t GridByRows = 2;       // cells row by row
inline constexpr std::int32_t GridNearestCell = 6;  // cells in nearest-first order
inline constexpr std::int32_t LinKernighan = 8;     // a short path through the pieces' midpoints
inline constexpr std::int32_t KeepOrder = 10;       // the given order stands
inline constexpr std::int32_t Highest = 10;         // no value above this is accepted
}  // namespace mcSequenceType

class mcSequencingData {
public:
    mcSequencingData();
    mcSequencingData(const mcSequencingData& other);
    mcSequencingData& operator=(const mcSequencingData& other);
    virtual ~mcSequencingData();

    // Empties the list, deletes the attached contour, sets the UUID to nil.
    void Clear();
    bool HasSequenceType(std::int32_t value) const;
    // on: appends the value unless present; off: removes it.
    void SetSequenceType(std::int32_t value, bool on);
    int GetSequenceTypeCount() const { return static_cast<int>(types_.size()); }
    const std::vector<std::int32_t>& SequenceTypes() const { return types_; }
    // Clear, then kind 0 -> {0}, 1 -> {2}, 2 -> {6}, 4 -> {0, 2, 6}, others none.
    void SetDefaults(int kind);
    // Clear, then the other's UUID, a clone of its attached contour and its list.
    void Copy(const mcSequencingData& other);

    // "V1|<count>|<value>|...|".
    std::string ToText() const;
    // False for an empty text or a first token other than V1. Values follow the
    // count token (read, not used) up to the first token that is not all digits; a
    // value above 10 empties the list and answers false.
    bool FromText(std::string_view text);

    // True when the list holds "_mcsdVersion" as an int.
    static bool HasParameters(const utParameterList& list);
    // "_mcsdVersion" 1, "_mcsdInMM" (the job's units), "_mcsdSequenceOptions" (the
    // text), "_mcsdSequenceContourUUID". Nothing for a null list.
    void SaveParameters(utParameterList* list) const;
    // False without "_mcsdVersion"; otherwise clears and reads the rest (a version
    // above 1 sets NewerVersion(); a refused options text leaves the list empty)
    // and answers true.
    bool LoadParameters(utParameterList* list);
    // "sequencingVersion" 1, "sequencingInMM", "sequencingSequenceOptions".
    void SaveToProfile(const std::string& section) const;
    // Nothing for an empty section or one without "sequencingVersion"; otherwise
    // clears and reads the options text.
    void LoadFromProfile(const std::string& section);

    const utUuid& SequenceContourUuid() const { return sequenceContourUuid_; }
    void SetSequenceContourUuid(const utUuid& uuid) { sequenceContourUuid_ = uuid; }
    vdContour* AttachedContour() const { return attachedContour_.get(); }
    void SetAttachedContour(std::unique_ptr<vdContour> contour);
    bool NewerVersion() const { return newerVersion_; }

private:
    std::vector<std::int32_t> types_;
    utUuid sequenceContourUuid_{};
    std::unique_ptr<vdContour> attachedContour_;
    bool newerVersion_ = false;
};
