#pragma once
// Where a toolpath's tool may travel fast, where plunging begins and where the
// machine starts and ends; and the job's current copy of these values.
//
// The gaps are heights above the material surface; the home point is absolute.
// All lengths are in the units `InMM` names. One copy lives in every toolpath, one
// process-wide copy holds the job's settings (JobToolpathPosData), and forms keep
// theirs in the profile.
//
//     mcToolpathPosData pos;            // the defaults of the job's units
//     double safeZ = pos.GetSafeZ();    // absolute, through the job's material block
//
// Stored form (class "mcToolpathPosData", schema 1), version 2: int32 2, u8 InMM,
// f64 SafeZGap, f64 StartZGap, f32 HomeX, HomeY, HomeZ, HomeA (HomeA from version
// 2). Reading converts into the job's units. User-interface thread only.
#include <string>

#include "arObject.h"

class mcToolpathPosData : public arObject {
    AR_DECLARE_SERIAL(mcToolpathPosData)
public:
    // Millimetres: gaps 6 and 6, home (0, 0, 20); inches: 0.2, 0.2, (0, 0, 0.8);
    // by the job's units.
    mcToolpathPosData();
    mcToolpathPosData(const mcToolpathPosData&) = default;
    mcToolpathPosData& operator=(const mcToolpathPosData&) = default;
    ~mcToolpathPosData() override = default;

    bool InMM = true;
    double SafeZGap = 6.0;
    double StartZGap = 6.0;
    float HomeX = 0.0f;
    float HomeY = 0.0f;
    float HomeZ = 20.0f;
    float HomeA = 0.0f;

    void Copy(const mcToolpathPosData& other) { *this = other; }
    // Every field a finite number within the record limits (mcRecordLimits.h):
    // lengths up to a kilometre in the record's units, A up to 1e6 degrees.
    bool IsUsable() const;
    // The gap becomes |gap|; the start gap is lowered to it when larger. False,
    // nothing changed, for a value that is not a usable length.
    bool SetSafeZGap(double gap);
    // The safe gap becomes the default one, 5 mm or 0.2 in (the job's units),
    // and the start gap is lowered to it when larger.
    void UseDefaultSafeZGap();
    // The start gap becomes |gap|, at most the safe gap; false as above.
    bool SetStartZGap(double gap);
    // Home X, Y and Z (stored as floats); false, nothing changed, when any of the
    // three is not a usable length.
    bool SetHomePosition(double x, double y, double z);
    // Absolute Z of the safe plane above the job's material surface.
    double GetSafeZ() const;
    // Absolute Z of |depth| + StartZGap above the job's material surface.
    double GetStartZ(double depth) const;
    // Converts both gaps and HomeX, HomeY, HomeZ (not HomeA) into the units; the
    // factor is taken in single precision, as the stored floats need.
    void SetUnits(bool inMM);
    // A safe gap of 0 or less (or not a usable length) becomes 5 mm or 0.2 in
    // (the job's units) and the start gap is lowered to it; a start gap that is
    // no usable length becomes the safe gap, a home X, Y or A that is none 0; the
    // home point is raised to the safe height.
    void Validate();
    // Same units; gaps within `tol`; HomeA within 0.001; home points within `tol`.
    bool IsEqual(const mcToolpathPosData& other, double tol) const;

    // Reading throws arException "mcToolpathPosData::Serialize - wrong version"
    // for a version above 2 or a record that is not IsUsable, and changes nothing
    // then. A version 1 record keeps the current HomeA. Storing a record that is
    // not IsUsable throws "mcToolpathPosData::Serialize - value out of range"
    // before writing anything.
    void Serialize(arArchive& ar) override;

    // Profile keys "InMM", "SafeZGap", "StartZGap", "HomeX" ... "HomeA". Loading
    // takes the current values as defaults, keeps them all when any value read
    // is not usable, then converts to the job's units.
    void SaveParameters(const std::string& section) const;
    void LoadParameters(const std::string& section);
};

// ---- the job's position data ------------------------------------------------

// The job's process-wide position data: one heap instance, made on first use in
// the job's units (EnsureJobToolpathPosData) and deleted at exit
// (FreeJobToolpathPosData, the application's exit step 5). JobToolpathPosData
// ensures it, so a caller never sees it missing.
void EnsureJobToolpathPosData();
mcToolpathPosData& JobToolpathPosData();
void FreeJobToolpathPosData();
// Back to the defaults of the job's current units (tests, a new job).
void ResetJobToolpathPosData();
// Ensures the instance and reads it from the profile section "Material" (each
// key defaulting to the current value; a section holding any value that is not
// a usable length is ignored whole), then converts it to the job's units. A new
// document's setup calls it.
void LoadJobToolpathPosDefaults();
// The Z extent of the job's block; 0 for an empty box.
double GetMaterialThickness();
// GetMaterialThickness is above 0.
bool IsMaterialDefined();
// Z zero lies on the job block's top surface (Z-origin kind 0).
bool IsZZeroOnMaterialSurface();
// Copies the job's position data into `out`, in the job's units.
void GetJobToolpathPosData(mcToolpathPosData& out);
// Makes the job's position data usable: a safe gap of 0 or less, or one that is
// not a usable length (NaN would put every rapid at Z0), becomes 5 mm or 0.2 in
// (message 159) with the start gap held to it; a start gap or home X, Y, A that
// is not a number is repaired as Validate does; a home Z below the safe height
// (the block's surface Z plus the gap, whatever the Z-origin kind: with Z zero
// in the middle of 20 mm the surface is at 10), or not a number, is raised to
// it (message 149).
void ValidateJobToolpathPosData();

// The document's "ToolpathPosData" stream: int32 1, int32 0, f64 0 (both ignored
// when read), then the job's position data in place. Reading throws arException
// "ToolpathPosForm::Serialize - wrong version" unless the version is 1; the job's
// data changes only when the whole record was read.
void SerializeJobToolpathPosData(arArchive& ar);
