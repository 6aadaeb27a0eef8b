#pragma once
// The small records that travel with a relief to machine: machining hints, the
// data of one side, the margins the relief is grown by, and a depths record.
//
//     triMC_HintList hints;  hints.Set(triMC_HintList::kFillNoDataOnly, 0.0);
//     triReliefMachiningManager manager(&relief, box, 6, &boundary, baseZ, nullptr, nullptr, {}, &hints);
//
// Each is a serialisable object of its own with the archive form its Serialize
// comment gives. Reading throws arException with the class's
// "<class>::Serialize - wrong version" text for a newer version, and for a count
// that the bytes left cannot hold (checked before anything is allocated).
// Values read are kept as stored: nothing here shapes a toolpath from them, and
// the hint the builders read (key 4) counts by its presence alone.
// User-interface thread.
#include <cstdint>
#include <memory>
#include <vector>

#include "arObject.h"
#include "utParameterObject.h"

// Machining hints: at most one value per key 0 to 4.
class triMC_HintList : public arObject {
    AR_DECLARE_SERIAL(triMC_HintList)
public:
    // Present: the relief's cells without data are filled at the base level and
    // nothing else is raised.
    static constexpr std::int32_t kFillNoDataOnly = 4;
    static constexpr std::int32_t kLowestKey = 0;
    static constexpr std::int32_t kHighestKey = 4;

    struct Hint {
        std::int32_t key = 0;
        double value = 0.0;
    };

    triMC_HintList() = default;
    triMC_HintList(const triMC_HintList&) = default;
    triMC_HintList& operator=(const triMC_HintList&) = default;
    ~triMC_HintList() override = default;

    // Replaces the value of the key, or appends the pair.
    void Set(std::int32_t key, double value);
    // True, with the value, when the key is present.
    bool Get(std::int32_t key, double& value) const;
    bool Has(std::int32_t key) const;
    // Every pair of the other list set into this one.
    void Merge(const triMC_HintList& other);
    void Clear() { hints_.clear(); }
    const std::vector<Hint>& Hints() const { return hints_; }

    // Version 1: count, then count x (int32 key, double value). Pairs whose key
    // lies outside 0..4 are skipped when read; reading replaces the list.
    void Serialize(arArchive& ar) override;

private:
    std::vector<Hint> hints_;
};

// The data of one side of the job (this program machines side 0 only).
class triMC_SideData : public triMC_HintList, public utParameterObject {
    AR_DECLARE_SERIAL(triMC_SideData)
public:
    triMC_SideData() = default;
    triMC_SideData(const triMC_SideData&) = default;
    triMC_SideData& operator=(const triMC_SideData&) = default;
    ~triMC_SideData() override = default;

    std::int32_t Side = -1;
    // Stored for the side's editor; SideValue2 is the home's rotary position.
    double SideValue1 = 0.0;
    double SideValue2 = 0.0;

    // The hint list's form, the parameter record, then version 2, side, two
    // doubles. Version 1 stores one double, which fills both.
    void Serialize(arArchive& ar) override;
};

class triMC_SideDataArray : public arObject {
    AR_DECLARE_SERIAL(triMC_SideDataArray)
public:
    triMC_SideDataArray() = default;
    ~triMC_SideDataArray() override = default;

    std::vector<std::unique_ptr<triMC_SideData>> Items;

    // Version 1: count, then count side-data objects (null ones skipped when read).
    void Serialize(arArchive& ar) override;
};

class triModelMargins : public arObject {
    AR_DECLARE_SERIAL(triModelMargins)
public:
    triModelMargins() = default;
    triModelMargins(const triModelMargins&) = default;
    triModelMargins& operator=(const triModelMargins&) = default;
    ~triModelMargins() override = default;

    double Left = 0.0, Right = 0.0, Bottom = 0.0, Top = 0.0;
    double Extra1 = 0.0, Extra2 = 0.0;   // stored, not used here
    bool Uniform = true;
    double UniformMargin = 0.0;
    bool Flag1 = false;
    bool Flag2 = false;                  // true when read from version 1

    // Uniform: the uniform margin is not 0; otherwise any side margin is not 0.
    bool HasMargins() const;

    // Version 2: the six doubles, uniform (byte), uniform margin, the two flags
    // (bytes). Version 1 ends after the first flag.
    void Serialize(arArchive& ar) override;
};

// Stored and read; nothing here gives its values a use.
class triMachiningDepths : public arObject {
    AR_DECLARE_SERIAL(triMachiningDepths)
public:
    triMachiningDepths() = default;
    triMachiningDepths(const triMachiningDepths&) = default;
    triMachiningDepths& operator=(const triMachiningDepths&) = default;
    ~triMachiningDepths() override = default;

    std::int32_t Value = 0;
    double Depths[6] = {0, 0, 0, 0, 0, 0};
    bool Flag = true;

    // Version 2: the int32, six doubles, the bool (byte, from version 2).
    void Serialize(arArchive& ar) override;
};
