/*
 * Holds one named value and moves it between memory, an archive and a tagged-record stream. A type
 * code picks where the value lives: numbers, booleans and UUIDs share a variant, text sits in its
 * own string, and the SetValue overloads change these together so that getters and writers can
 * rely on the code. Both readers decode into locals and assign the members last, so a read that
 * fails partway leaves the parameter as it was. The archive keeps an unknown type code without a
 * value; the record form refuses it.
 */
#include "utParameter.h"

#include "arArchive.h"
#include "tfPrimitives.h"
#include "tfResult.h"

AR_IMPLEMENT_SERIAL(utParameter, arObject, 1)

namespace {

// Each of the two constants is both the version written and the highest one accepted; older
// versions are read with the same layout.
constexpr std::int32_t kArchiveVersion = 2;
constexpr std::uint16_t kRecordVersion = 1;

// The UTF-8 form of one code point; empty for a surrogate or a value beyond
// Unicode, which no name can start with.
std::string EncodeUtf8(char32_t c) {
    std::string s;
    if (c < 0x80) {
        s += static_cast<char>(c);
    } else if (c < 0x800) {
        // The lead byte carries the top bits and the next byte the low six: U+00E9 gives 0xC0 | 3
        // = 0xC3, then 0x80 | 0x29 = 0xA9.
        s += static_cast<char>(0xC0 | (c >> 6));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        if (c >= 0xD800 && c <= 0xDFFF) return {};
        s += static_cast<char>(0xE0 | (c >> 12));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c <= 0x10FFFF) {
        // U+1F600 becomes F0 9F 98 80. A value above 0x10FFFF matches no branch and leaves the
        // string empty.
        s += static_cast<char>(0xF0 | (c >> 18));
        s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    }
    return s;
}

}  // namespace

utParameter::utParameter() = default;
utParameter::~utParameter() = default;

utParameter::utParameter(std::string_view name_, double v) : name(name_) { SetValue(v); }
utParameter::utParameter(std::string_view name_, std::int32_t v) : name(name_) { SetValue(v); }
utParameter::utParameter(std::string_view name_, bool v) : name(name_) { SetValue(v); }
utParameter::utParameter(std::string_view name_, std::string_view v) : name(name_) { SetValue(v); }
utParameter::utParameter(std::string_view name_, const char* v) : name(name_) { SetValue(v); }
utParameter::utParameter(std::string_view name_, const utUuid& v) : name(name_) { SetValue(v); }

std::unique_ptr<utParameter> utParameter::Clone() const {
    if (!utIsValueType(type)) return nullptr;
    auto copy = std::make_unique<utParameter>();
    copy->name = name;
    copy->type = type;
    copy->value = value;
    copy->stringValue = stringValue;
    return copy;
}

// Storing a value of another type drops the string, so that a parameter never
// carries a stale string it would write with a later archive.
void utParameter::SetValue(double v) {
    type = UTP_DOUBLE;
    value = v;
    stringValue.clear();
}

void utParameter::SetValue(std::int32_t v) {
    type = UTP_INT;
    value = v;
    stringValue.clear();
}

void utParameter::SetValue(bool v) {
    type = UTP_BOOL;
    value = v;
    stringValue.clear();
}

void utParameter::SetValue(std::string_view v) {
    type = UTP_STRING;
    // Text is kept outside the variant, so the variant is emptied and no earlier number or UUID
    // lingers behind the string type.
    value = std::monostate{};
    stringValue.assign(v);
}

void utParameter::SetValue(const char* v) { SetValue(v ? std::string_view(v) : std::string_view()); }

void utParameter::SetValue(const utUuid& v) {
    type = UTP_UUID;
    value = v;
    stringValue.clear();
}

double utParameter::GetDouble() const {
    // Type code and variant alternative must both match, and nothing is converted: GetDouble on an
    // int parameter holding 5 gives 0.0.
    const double* v = std::get_if<double>(&value);
    return type == UTP_DOUBLE && v ? *v : 0.0;
}

std::int32_t utParameter::GetInt() const {
    const std::int32_t* v = std::get_if<std::int32_t>(&value);
    return type == UTP_INT && v ? *v : 0;
}

bool utParameter::GetBool() const {
    const bool* v = std::get_if<bool>(&value);
    return type == UTP_BOOL && v ? *v : false;
}

const utUuid* utParameter::GetUuid() const {
    return type == UTP_UUID ? std::get_if<utUuid>(&value) : nullptr;
}

bool utParameter::NameStartsWith(char32_t c) const {
    // Comparing bytes is enough, because no character's UTF-8 sequence is the beginning of
    // another's. utParameterList::Merge uses this to recognise names that start with an
    // underscore.
    const std::string first = EncodeUtf8(c);
    return !name.empty() && !first.empty() && name.starts_with(first);
}

// ---- archive form --------------------------------------------------------

void utParameter::Serialize(arArchive& ar) {
    if (ar.IsStoring()) {
        // The reading half below takes the fields in this same order, so a change to one half
        // needs the matching change in the other.
        ar << kArchiveVersion;
        ar.WriteString(name);
        ar << type;
        switch (type) {
        case UTP_DOUBLE: ar << GetDouble(); break;
        case UTP_INT: ar << GetInt(); break;
        case UTP_BOOL: ar << GetBool(); break;
        case UTP_STRING: ar.WriteString(stringValue); break;
        // The dereference relies on UTP_UUID going together with a utUuid in the variant, which
        // SetValue, Clone and both readers maintain.
        case UTP_UUID: ar.Write(GetUuid()->bytes, sizeof(utUuid::bytes)); break;
        default: break;  // nothing is held, nothing is written
        }
        return;
    }

    std::int32_t version = 0;
    ar >> version;
    // A negative version is no version this program ever wrote either.
    if (version < 0 || version > kArchiveVersion) throw arException("utParameter::Serialize - wrong version");
    std::string newName = ar.ReadString();
    std::int32_t newType = UTP_NONE;
    ar >> newType;
    Value newValue;
    std::string newString;
    switch (newType) {
    case UTP_DOUBLE: { double d; ar >> d; newValue = d; break; }
    case UTP_INT: { std::int32_t i; ar >> i; newValue = i; break; }
    case UTP_BOOL: { bool b; ar >> b; newValue = b; break; }  // any non-zero byte is true
    case UTP_STRING: newString = ar.ReadString(); break;
    case UTP_UUID: { utUuid u; ar.Read(u.bytes, sizeof u.bytes); newValue = u; break; }
    default: break;  // an unknown type carries no value; it is kept as read
    }
    // Nothing is left to read here. The assignments also clear what was held before: for a string
    // or unknown type newValue is still monostate, and for the other types newString is empty.
    name = std::move(newName);
    type = newType;
    value = newValue;
    stringValue = std::move(newString);
}

// ---- tagged-record form --------------------------------------------------

std::uint32_t utParameter::GetRecordSize() const {
    // An int parameter named "ab" takes 2 + (3 + 2 x 2) + 6 + 4 = 19 bytes. A type without a value
    // counts only the leading fields.
    std::uint32_t size = 2 + tfStringSize(name) + 6;
    switch (type) {
    case UTP_DOUBLE: size += 8; break;
    case UTP_INT: size += 4; break;
    case UTP_BOOL: size += 1; break;
    case UTP_STRING: size += tfStringSize(stringValue); break;
    case UTP_UUID: size += 16; break;
    default: break;
    }
    return size;
}

int utParameter::WriteRecord(tfStreamIO* stream) const {
    if (!stream) return tfResultNoStream;
    // Refused before the first byte, so such a type leaves the stream untouched; a write that
    // fails later can leave part of the record behind.
    if (!utIsValueType(type)) return tfResultWriteFailed;
    if (!tfWriteWord(stream, kRecordVersion) || !tfWriteString(stream, name) || !tfWriteSizedInt(stream, type))
        return tfResultWriteFailed;
    bool ok = false;
    switch (type) {
    case UTP_DOUBLE: ok = tfWriteDouble(stream, GetDouble()); break;
    // The cast keeps the bit pattern: -1 goes out as 0xFFFFFFFF, and the opposite cast in
    // ReadRecord gives -1 again.
    case UTP_INT: ok = tfWriteDword(stream, static_cast<std::uint32_t>(GetInt())); break;
    case UTP_BOOL: ok = tfWriteByte(stream, GetBool() ? 1 : 0); break;
    case UTP_STRING: ok = tfWriteString(stream, stringValue); break;
    case UTP_UUID: ok = tfWriteGuid(stream, *GetUuid()); break;
    default: break;
    }
    return ok ? tfResultOK : tfResultWriteFailed;
}

int utParameter::ReadRecord(tfStreamIO* stream) {
    if (!stream) return tfResultNoStream;
    std::uint16_t version = 0;
    if (!tfReadWord(stream, version)) return tfResultReadFailed;
    if (version > kRecordVersion) return tfResultVersionTooNew;

    std::string newName;
    std::int32_t newType = UTP_NONE;
    // tfReadSizedInt refuses any width other than 4.
    if (!tfReadString(stream, newName) || !tfReadSizedInt(stream, newType) || !utIsValueType(newType))
        return tfResultReadFailed;

    Value newValue;
    std::string newString;
    bool ok = false;
    switch (newType) {
    case UTP_DOUBLE: { double d = 0; ok = tfReadDouble(stream, d); newValue = d; break; }
    case UTP_INT: {
        std::uint32_t i = 0;
        ok = tfReadDword(stream, i);
        newValue = static_cast<std::int32_t>(i);
        break;
    }
    case UTP_BOOL: { std::uint8_t b = 0; ok = tfReadByte(stream, b); newValue = b != 0; break; }
    case UTP_STRING: ok = tfReadString(stream, newString); break;
    case UTP_UUID: { utUuid u; ok = tfReadGuid(stream, u); newValue = u; break; }
    default: break;
    }
    // newValue is filled even when the read failed, so this test has to come before the members
    // are touched.
    if (!ok) return tfResultReadFailed;

    name = std::move(newName);
    type = newType;
    value = newValue;
    stringValue = std::move(newString);
    return tfResultOK;
}
