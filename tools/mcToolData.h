#pragma once
// The cutting data of a tool: units, diameter, pass depths, feeds and speeds, tool
// number, name, notes and the tool's group path in its tool database.
//
// Every tool (mcTool.h) holds one by value; forms, toolpaths and scripts read and
// change the values directly. Lengths (diameter, stepdown, stepover, clearance
// stepover) are in the record's own units (`InMM`); the feed and plunge rates are
// in `RateUnits` and never change with the length units.
//
//   mcToolData d;  d.InMM = true;  d.ToolDia = 6;  d.Stepdown = 3;  d.SetName("Ball");
//   mcToolData inches;  inches.CopyInUnits(d, false);      // 6 mm -> 0.23622 in
//
// Archive form, version 5 (written in place by the tool, not as an object):
// int32 5; byte InMM; doubles ToolDia, Stepdown, Stepover, FeedRate, PlungeRate;
// int32 RateUnits, SpindleSpeed, ToolNumber; int32 name length (bytes with the
// terminating zero, 0 for no name) and the Windows-1252 bytes; double
// ClearStepover; the parameter list (int32 1, then the list); Notes and GroupPath
// as wide strings. Older versions lack, in turn, ClearStepover (1), the
// parameters (2), Notes (3) and GroupPath (4).
//
// User-interface thread only, as every settings record.
#include <cstdint>
#include <optional>
#include <string>

#include "arObject.h"
#include "utParameterList.h"

// Units of the feed and plunge rates.
enum class mcFeedRateUnits : std::int32_t {
    MM_SEC = 0,
    MM_MIN = 1,
    METRES_MIN = 2,
    INCHES_SEC = 3,
    INCHES_MIN = 4,
    FEET_MIN = 5,
};

class mcToolData : public arObject, public utParameterObject {
    AR_DECLARE_SERIAL(mcToolData)
public:
    // Zero in every number, inches, no name, empty texts.
    mcToolData();
    mcToolData(const mcToolData& other);
    mcToolData& operator=(const mcToolData& other);
    ~mcToolData() override;

    // Text ids of the problems Validate reports.
    static constexpr unsigned kTextProblemsHeading = 230;
    static constexpr unsigned kTextBadDiameter = 231;
    static constexpr unsigned kTextBadStepdown = 233;
    static constexpr unsigned kTextBadSpindleSpeed = 234;
    static constexpr unsigned kTextBadFeedRate = 235;
    static constexpr unsigned kTextBadPlungeRate = 236;
    static constexpr unsigned kTextBadStepover = 533;
    static constexpr unsigned kTextBadClearStepover = 534;
    // Rate unit labels: 174 + the RateUnits code.
    static constexpr unsigned kTextFirstRateUnits = 174;

    // The name (UTF-8), or null when unset.
    const char* GetName() const { return Name ? Name->c_str() : nullptr; }
    // Keeps a copy; null clears the name.
    void SetName(const char* name);
    // The "ToolIsLocked" parameter, false when absent.
    bool IsLocked() const;
    void SetLocked(bool locked);

    // Copies every field and the parameter list from `source`, converting the four
    // lengths by 25.4 or 0.03937007874 when `inMM` differs from the source's units.
    void CopyInUnits(const mcToolData& source, bool inMM);

    // Tests the values in the order diameter, stepdown, stepover (with
    // checkStepover), clearance stepover (with checkClearStepover, only when the
    // stepover passed), feed rate, plunge rate and spindle speed; each failure
    // appends its text as one line. The lines go to `problems` when given; with
    // showMessage the heading (text 230) and the lines are shown in a message box.
    // True when every test passed. Changes nothing.
    virtual bool Validate(bool showMessage, bool checkStepover, bool checkClearStepover,
                          std::string* problems = nullptr) const;
    // What stops the tool from cutting at all, as Validate would show it: empty
    // when the feed rate, plunge rate and spindle speed are all finite and above 0;
    // otherwise the heading (text 230) and one line for each that is not. Used
    // where a tool reaches a toolpath or a machine file without passing a form.
    std::string CuttingRatesFault() const;

    // Values under "ToolInMM", "ToolDia", "Stepdown", "Stepover", "ClearStepover",
    // "FeedRate", "PlungeRate", "RateUnits", "SpindleSpeed", "ToolNumber" of a
    // profile section. Loading keeps each current value as the default, except
    // "ClearStepover", whose default is the "Stepover" just read.
    void SaveToProfile(const std::string& section) const;
    void LoadFromProfile(const std::string& section);

    // The display text of RateUnits (texts 174 to 179), "?" for another code.
    std::string GetRateUnitsText() const;

    // Throws arException "mcToolData::Serialize - wrong version" for a version
    // above 5, and "mcToolData::Serialize - out of memory" for a name length the
    // record cannot hold (negative or beyond the bytes left).
    void Serialize(arArchive& ar) override;

    bool InMM = false;
    double ToolDia = 0;
    double Stepdown = 0;
    double Stepover = 0;
    double ClearStepover = 0;   // 0 or less: Stepover applies
    double FeedRate = 0;
    double PlungeRate = 0;
    mcFeedRateUnits RateUnits = mcFeedRateUnits::MM_SEC;
    std::int32_t SpindleSpeed = 0;
    std::int32_t ToolNumber = 0;
    std::optional<std::string> Name;  // UTF-8; stored in files as Windows-1252
    std::string Notes;                // UTF-8; stored as UTF-16
    std::string GroupPath;            // group names, outermost first, joined by " | "

    static constexpr std::int32_t kVersion = 5;
};

// Millimetres to inches as the double conversions of tool data use it.
inline constexpr double kMcInchesPerMM = 0.03937007874;
