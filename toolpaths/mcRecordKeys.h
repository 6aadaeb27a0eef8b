#pragma once
// Reading a settings record's keys from a parameter list by the version that
// stored it: keys of that version or earlier are read with the field as default
// (and added when missing); keys of later versions keep the field's value and are
// added to the list, so that the list is complete when saved again.
#include <cstdint>
#include <string>

#include "utParameterList.h"

class mcRecordKeyReader {
public:
    mcRecordKeyReader(utParameterList& list, std::int32_t storedVersion) : list_(list), version_(storedVersion) {}

    std::int32_t StoredVersion() const { return version_; }

    void Read(const char* key, double& field, std::int32_t since = 1) {
        if (version_ >= since) field = list_.GetDouble(key, field, true);
        else if (!list_.ParameterExists(key, UTP_DOUBLE)) list_.SetDouble(key, field);
    }
    void Read(const char* key, std::int32_t& field, std::int32_t since = 1) {
        if (version_ >= since) field = list_.GetInt(key, field, true);
        else if (!list_.ParameterExists(key, UTP_INT)) list_.SetInt(key, field);
    }
    void Read(const char* key, bool& field, std::int32_t since = 1) {
        if (version_ >= since) field = list_.GetBool(key, field, true);
        else if (!list_.ParameterExists(key, UTP_BOOL)) list_.SetBool(key, field);
    }

private:
    utParameterList& list_;
    std::int32_t version_;
};

// The start of every record's load: the version (999 when missing, so that it
// reads as newer), the newer-version flag, the list merged into the record's own
// (names beginning with "_" left out) and the name when the record has none.
// Returns the stored version.
template <class Record>
std::int32_t BeginRecordLoad(Record& record, utParameterList& list, const char* versionKey,
                             std::int32_t currentVersion, const char* nameKey, std::string& name,
                             bool& newer) {
    const std::int32_t version = list.GetInt(versionKey, 999);
    newer = newer || version > currentVersion;
    record.MergeParameters(&list, true, false);
    if (name.empty()) name = list.GetString(nameKey, "", true);
    return version;
}

// The start of every record's save: the record's own visible parameters merged
// into the target, then the version, units and name keys.
template <class Record>
void BeginRecordSave(Record& record, utParameterList& target, const char* versionKey,
                     std::int32_t currentVersion, const char* inMMKey, bool inMM, const char* nameKey,
                     const std::string& name) {
    target.Merge(&record.GetParameters(), true, false);
    target.SetInt(versionKey, currentVersion);
    target.SetBool(inMMKey, inMM);
    target.SetString(nameKey, name);
}
