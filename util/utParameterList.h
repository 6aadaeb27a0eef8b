#pragma once
// Ordered, owning lists of named, typed parameters, and the base of every
// settings record.
//
// A parameter is found by its name and its type together: the name compares
// without regard to the case of ASCII letters (other characters must match
// exactly), and a parameter of the same name but another type never matches.
// Names are therefore not unique: "Depth" may be held once as a double and once
// as an int. An empty name matches nothing, even a parameter whose name is
// empty. The list keeps insertion order; readers and the text loader append
// without looking for an existing entry.
//
// The "A" forms take ANSI (Windows-1252) names and string values, for the
// script interface and the post-processor reader.
//
// Stored forms:
//  - archive: int32 version 1, int32 count, then each parameter as an object
//    (class "utParameter", schema 1; a class reference after the first);
//  - tagged record: u16 version 1, u32 count, then each parameter's record.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "arObject.h"
#include "utParameter.h"
#include "utUuid.h"

class tfStreamIO;

class utParameterList : public arObject {
    AR_DECLARE_SERIAL(utParameterList)
public:
    utParameterList();
    // An empty list, then CopyFrom(&other).
    utParameterList(const utParameterList& other);
    utParameterList& operator=(const utParameterList& other);
    ~utParameterList() override;

    std::size_t GetCount() const { return parameters.size(); }
    // The parameter at `index` in list order, or null past the end.
    utParameter* GetAt(std::size_t index);
    const utParameter* GetAt(std::size_t index) const;
    // Appends at the tail and takes ownership; false (and the parameter
    // deleted) for null or when memory runs out.
    bool AddParameter(std::unique_ptr<utParameter> parameter);

    // The first parameter of that name (ASCII case ignored) and type, or null.
    utParameter* Find(std::string_view name, std::int32_t type);
    const utParameter* Find(std::string_view name, std::int32_t type) const;
    bool ParameterExists(std::string_view name, std::int32_t type) const;
    // Removes and deletes the first match; false when there is none.
    bool DeleteParameter(std::string_view name, std::int32_t type);
    // Deletes every parameter, from the tail towards the head.
    void RemoveAll();
    // RemoveAll, then appends a clone of each parameter of `other` in order;
    // parameters that hold no value are left out. Null leaves this list empty;
    // copying a list from itself changes nothing.
    void CopyFrom(const utParameterList* other);
    // Appends clones of the parameters of `other`, in order. A name starting
    // with "_" is taken only with `includeHidden`. Where this list already holds
    // the name and type, the incoming one is skipped, or with `replace` the held
    // one is deleted and the clone appended at the tail (so it moves to the end).
    void Merge(const utParameterList* other, bool replace, bool includeHidden);

    // Setters: replace the value of the parameter of that name and type in
    // place, or append a new one. An empty name stores nothing, since nothing
    // could ever find it again.
    void SetDouble(std::string_view name, double value);
    void SetInt(std::string_view name, std::int32_t value);
    void SetBool(std::string_view name, bool value);
    void SetString(std::string_view name, std::string_view value);
    void SetUuid(std::string_view name, const utUuid& value);

    // Getters: the value of the parameter of that name and type; when there is
    // none, `defaultValue`, which `addIfMissing` first appends as a new
    // parameter (not for an empty name). Getters never fail.
    double GetDouble(std::string_view name, double defaultValue, bool addIfMissing = false);
    std::int32_t GetInt(std::string_view name, std::int32_t defaultValue, bool addIfMissing = false);
    bool GetBool(std::string_view name, bool defaultValue, bool addIfMissing = false);
    std::string GetString(std::string_view name, std::string_view defaultValue, bool addIfMissing = false);
    utUuid GetUuid(std::string_view name, const utUuid& defaultValue, bool addIfMissing = false);

    // ANSI-name forms; a null or empty name matches nothing.
    bool ParameterExistsA(const char* name, std::int32_t type) const;
    bool DeleteParameterA(const char* name, std::int32_t type);
    void SetDoubleA(const char* name, double value);
    void SetIntA(const char* name, std::int32_t value);
    void SetBoolA(const char* name, bool value);
    void SetStringA(const char* name, const char* value);
    // Without adding a missing parameter.
    double GetDoubleA(const char* name, double defaultValue);
    std::int32_t GetIntA(const char* name, std::int32_t defaultValue);
    // With adding: a missing parameter is appended with the default (scripts
    // rely on reading a flag creating it).
    bool GetBoolA(const char* name, bool defaultValue);
    // Without adding; the result is ANSI text of its own.
    std::string GetStringA(const char* name, const char* defaultValue);

    // Archive form. Reading appends after whatever the list holds and throws
    // arException "utParameterList::Serialize - wrong version" for a version
    // this program does not know.
    void Serialize(arArchive& ar) override;

    // Tagged-record form: 2 + 4 + the parameters' sizes.
    std::uint32_t GetRecordSize() const;
    // 0; 3 without a stream; 9 when anything cannot be written.
    int WriteRecord(tfStreamIO* stream) const;
    // 0; 3 without a stream; 4 for a version above 1; 10 when the header cannot
    // be read or a parameter is refused (the parameters read before it are
    // kept); 2 when memory runs out. Appends after whatever the list holds.
    int ReadRecord(tfStreamIO* stream);

private:
    std::vector<std::unique_ptr<utParameter>>::iterator FindIt(std::string_view name, std::int32_t type);
    // Appends a parameter of that name, typed by the value; nothing for an empty name.
    template <class T>
    void Append(std::string_view name, const T& value);

    std::vector<std::unique_ptr<utParameter>> parameters;
};

// The base of every settings record: one parameter list, with typed access.
class utParameterObject {
public:
    utParameterObject();
    utParameterObject(const utParameterObject& other);
    utParameterObject& operator=(const utParameterObject& other);
    virtual ~utParameterObject();

    // Replaces this object's parameters by clones of `other`'s (null: empties them).
    virtual void CopyParameters(const utParameterObject* other);
    void MergeObjectParameters(const utParameterObject* other, bool replace, bool includeHidden);
    void MergeParameters(const utParameterList* other, bool replace, bool includeHidden);

    void SetDouble(std::string_view name, double value) { parameters.SetDouble(name, value); }
    void SetInt(std::string_view name, std::int32_t value) { parameters.SetInt(name, value); }
    void SetBool(std::string_view name, bool value) { parameters.SetBool(name, value); }
    void SetString(std::string_view name, std::string_view value) { parameters.SetString(name, value); }
    void SetUuid(std::string_view name, const utUuid& value) { parameters.SetUuid(name, value); }
    void SetDoubleA(const char* name, double value) { parameters.SetDoubleA(name, value); }

    bool ParameterExists(std::string_view name, std::int32_t type) const {
        return parameters.ParameterExists(name, type);
    }
    double GetDouble(std::string_view name, double defaultValue, bool addIfMissing = false) {
        return parameters.GetDouble(name, defaultValue, addIfMissing);
    }
    std::int32_t GetInt(std::string_view name, std::int32_t defaultValue, bool addIfMissing = false) {
        return parameters.GetInt(name, defaultValue, addIfMissing);
    }
    bool GetBool(std::string_view name, bool defaultValue, bool addIfMissing = false) {
        return parameters.GetBool(name, defaultValue, addIfMissing);
    }
    std::string GetString(std::string_view name, std::string_view defaultValue, bool addIfMissing = false) {
        return parameters.GetString(name, defaultValue, addIfMissing);
    }
    utUuid GetUuid(std::string_view name, const utUuid& defaultValue, bool addIfMissing = false) {
        return parameters.GetUuid(name, defaultValue, addIfMissing);
    }

    utParameterList& GetParameters() { return parameters; }
    const utParameterList& GetParameters() const { return parameters; }

    // int32 version 1, then the list's archive form. Reading throws
    // arException "utParameterObject::ParametersSerialize - wrong version" for
    // a version this program does not know, and appends to the list.
    void SerializeParameters(arArchive& ar);

protected:
    utParameterList parameters;
};

// The process-wide list: the machine-file output puts its output variables
// here ("ppPostProcessor", "FileName", ...). Empty at start-up, destroyed at
// exit. User-interface thread only.
utParameterList& GetGlobalParameterList();
// Empties the process-wide list, so that each test starts from nothing.
void ResetGlobalParameterList();
