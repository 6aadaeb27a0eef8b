#pragma once
// One named, typed value of a settings record.
//
// Every settings record (toolpath parameters, tool and machine data, the
// document's own values, component properties) keeps its fields as named
// parameters, so that forms, engines, files and scripts exchange them by key.
// A parameter holds one of five kinds of value; its type is fixed by the
// constructor or by the SetValue that last stored a value.
//
// Names and string values are UTF-8 inside the program and UTF-16 in files.
//
// Two stored forms:
//  - archive (document files): int32 version 2, name, int32 type, then the
//    value (double 8 bytes, int32, bool 1 byte, string, UUID 16 bytes, nothing
//    for any other type); versions 0 to 2 are read;
//  - tagged record (component files): u16 version 1, tagged string name,
//    sized integer type (width 4), then the value (double 8 bytes, 4 bytes,
//    1 byte, tagged string, 16 bytes).
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include "arObject.h"
#include "utUuid.h"

class tfStreamIO;

// Type codes as stored in files and known to scripts.
enum utParameterType : std::int32_t {
    UTP_NONE = -1,     // a default-constructed parameter: nothing held
    UTP_DOUBLE = 0,
    UTP_INT = 1,
    UTP_BOOL = 2,
    UTP_STRING = 3,
    UTP_UUID = 4,
};

// True for the five types that hold a value (0 to 4).
constexpr bool utIsValueType(std::int32_t type) { return type >= UTP_DOUBLE && type <= UTP_UUID; }

class utParameter : public arObject {
    AR_DECLARE_SERIAL(utParameter)
public:
    // Empty name, type UTP_NONE.
    utParameter();
    utParameter(std::string_view name_, double v);
    utParameter(std::string_view name_, std::int32_t v);
    utParameter(std::string_view name_, bool v);
    utParameter(std::string_view name_, std::string_view v);
    // Without this a string literal would pick the bool constructor. Null is an
    // empty string.
    utParameter(std::string_view name_, const char* v);
    utParameter(std::string_view name_, const utUuid& v);
    ~utParameter() override;

    // A new parameter with the same name, type and value; null for a type that
    // holds no value (UTP_NONE or any code outside 0 to 4, as a file may give).
    std::unique_ptr<utParameter> Clone() const;

    // Store the value and make the parameter of the value's type.
    void SetValue(double v);
    void SetValue(std::int32_t v);
    void SetValue(bool v);
    void SetValue(std::string_view v);
    void SetValue(const char* v);  // null is an empty string
    void SetValue(const utUuid& v);

    const std::string& GetName() const { return name; }
    // The code as held; a parameter read from an archive may hold a code
    // outside the enumeration.
    std::int32_t GetType() const { return type; }
    // The value when the parameter is of that type, else 0 / false / empty.
    double GetDouble() const;
    std::int32_t GetInt() const;
    bool GetBool() const;
    const std::string& GetString() const { return stringValue; }
    // The stored 16 bytes of a UUID parameter; null for any other type.
    const utUuid* GetUuid() const;

    // True when the name is not empty and its first character is `c`.
    bool NameStartsWith(char32_t c) const;

    // Archive form (see the top of this file). Reading throws arException
    // "utParameter::Serialize - wrong version" for a version this program does
    // not know.
    void Serialize(arArchive& ar) override;

    // Tagged-record form. Size in bytes: 2 + (3 + 2 x name length) + 6 + value.
    std::uint32_t GetRecordSize() const;
    // 0; 3 without a stream; 9 when a write fails or the type holds no value.
    int WriteRecord(tfStreamIO* stream) const;
    // 0; 3 without a stream; 4 for a version above 1; 10 when anything cannot
    // be read, the type's width is not 4 or the type is not 0 to 4. On failure
    // the parameter is left as it was.
    int ReadRecord(tfStreamIO* stream);

private:
    // The double, int, bool and UUID share one storage; strings live apart.
    using Value = std::variant<std::monostate, double, std::int32_t, bool, utUuid>;

    std::string name;
    std::int32_t type = UTP_NONE;
    Value value;
    std::string stringValue;
};
