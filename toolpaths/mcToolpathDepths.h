#pragma once
// Pass depths: the list of depths a toolpath cuts at, and the settings that make
// it from a cut depth and a stepdown.
//
//     mcToolpathDepthData d;
//     d.KeepToolStepdown = true;
//     d.CalculatePassDepths(10.0, 3.0);       // 3, 6, 9, 10
//     d.SaveParameters(toolpath.GetParameters());
//
// Depths are positive below the start depth, in the job's units. Two stored forms:
//  - archive (mcToolpathDepths): int32 2, int32 count, count f64 depths, f64
//    StartDepth (from version 2); reading appends;
//  - parameter list (mcToolpathDepthData): the "_mctdd" keys below, the depths as
//    one text of "%4.4f;" items in the "C" locale.
// User-interface thread only.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class arArchive;
class utParameterList;

class mcToolpathDepths {
public:
    mcToolpathDepths() = default;
    mcToolpathDepths(const mcToolpathDepths&) = default;
    mcToolpathDepths& operator=(const mcToolpathDepths&) = default;
    virtual ~mcToolpathDepths() = default;

    double StartDepth = 0.0;     // added to every depth by the getters
    std::vector<double> Depths;  // measured from the start depth

    // Reading throws arException "mcToolpathDepths::Serialize - wrong version"
    // for a version above 2 or a depth that is not a usable length (finite,
    // within the record limits of mcRecordLimits.h), and the archive's error for
    // a count the data cannot hold; the list is unchanged then. Storing such a
    // depth throws "mcToolpathDepths::Serialize - value out of range".
    virtual void Serialize(arArchive& ar);

    int GetNumDepths() const { return static_cast<int>(Depths.size()); }
    // Depth + StartDepth; the index must be in range.
    double GetDepth(int index) const;
    // The last depth + StartDepth; 0 when empty.
    double GetLastDepth() const;
    // Some stored depth differs from `value` by less than `tol`.
    bool ContainsDepth(double value, double tol) const;
    // Appends unless a stored depth lies within 1e-5 or the depth is not a
    // usable length (false).
    bool AddDepth(double depth);
    // False for an index out of range, a negative or unusable depth or one within
    // 1e-5 of a stored depth; else replaces.
    bool SetPassDepth(int index, double depth);
    // The index of the depth nearest `value` (the first of equals); -1 when empty.
    int FindNearestDepth(double value) const;
    void Sort();
    void Copy(const mcToolpathDepths& other) { *this = other; }
    void Clear() { Depths.clear(); }

    // Fills the list for a total depth and a step: one pass when the total is not
    // above 1.01 steps, otherwise passes of at most about a step, an extra pass only
    // when the remainder is above 10 % of a step; equal passes unless
    // `keepStepdown` keeps whole steps and makes the last pass thinner. False, list
    // unchanged, for a step of 0 or less, a value that is not a usable length, or
    // more passes than any machine would cut (kMaxPasses).
    bool CalculateDepths(double total, double step, bool keepStepdown);

    // Every depth as "%4.4f;".
    std::string DepthsToText() const;
    // A count below 1: true, list unchanged. Otherwise the list is cleared and
    // filled from the ";"-ended items of the text, each times `factor`; true when
    // it then holds `count` depths. An item that is not a usable length ends the
    // reading (false).
    bool DepthsFromText(int count, std::string_view text, double factor);

    static constexpr int kMaxPasses = 100000;
};

class mcToolpathDepthData {
public:
    mcToolpathDepthData() = default;
    mcToolpathDepthData(const mcToolpathDepthData&) = default;
    mcToolpathDepthData& operator=(const mcToolpathDepthData&) = default;
    virtual ~mcToolpathDepthData() = default;

    mcToolpathDepths Depths;
    bool UseLastPassThickness = false;
    double LastPassThickness = 0.0;
    bool KeepToolStepdown = false;
    bool Calculated = false;  // the list was calculated or loaded
    bool Invalid = false;     // loading failed

    // The list for a cut depth and a stepdown, with the last-pass and
    // keep-stepdown settings. A stepdown of 0 or less gives one pass at the full
    // depth and false; a depth that is not a usable length, no pass and false.
    bool CalculatePassDepths(double depth, double stepdown);

    // Keys: "_mctddVersion" (int 1), "_mctddInMM" (the job's units),
    // "_mctddUseLastPassThickness", "_mctddLastPassThickness",
    // "_mctddKeepToolStepdown", "_mctddStartDepth", "_mctddNumPasses",
    // "_mctddDepthValues".
    bool SaveParameters(utParameterList& list) const;
    // Lengths are converted from the stored units into the job's. Without the
    // version key, when the pass count and the text disagree, or when a length
    // is not usable, the record becomes Invalid and the answer is false (a bad
    // thickness or start depth leaves the record's values as they were).
    bool LoadParameters(utParameterList& list);
    static bool HasDepthData(const utParameterList& list);

    // Everything but Invalid.
    void Copy(const mcToolpathDepthData& other);
};
