/*
 * Keeps an ordered collection of owned parameters, looked up by name and type together. Setters
 * change the first match or append; getters return their default when nothing matches and may
 * append it. The ANSI forms convert their text and call the same methods. CopyFrom and Merge work
 * on clones, so two lists never share a parameter. utParameterObject wraps one list behind an
 * archive version of its own, and one process-wide list is handed out at the end.
 */
#include "utParameterList.h"

#include <algorithm>
#include <limits>
#include <new>

#include "arArchive.h"
#include "tfPrimitives.h"
#include "tfResult.h"
#include "utText.h"

AR_IMPLEMENT_SERIAL(utParameterList, arObject, 1)

namespace {

constexpr std::int32_t kListArchiveVersion = 1;
constexpr std::int32_t kObjectArchiveVersion = 1;
constexpr std::uint16_t kListRecordVersion = 1;

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Only ASCII letters fold: the bytes of any other character must match, which
// also keeps UTF-8 sequences from folding into something else.
bool SameName(std::string_view a, std::string_view b) {
    // Sizes are compared first, since std::equal takes the second range to be as long as the
    // first. "Feed" matches "FEED", but an accented letter matches only in the same case.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return AsciiLower(x) == AsciiLower(y); });
}

// A name handed over as ANSI text. A name too long for the conversion is taken
// as empty (it matches nothing) rather than as the conversion's error text,
// which would otherwise become a key of its own.
std::string NameFromAnsi(const char* ansi) {
    if (!ansi) return {};
    const std::string_view text(ansi);
    // With the empty name that results, setters store nothing and getters return their default.
    if (text.size() >= utMaxAnsiInput) return {};
    return utChar_LPCTSTR(text);
}

// A string value handed over as ANSI text: converted whole, whatever its length.
std::string ValueFromAnsi(const char* ansi) {
    if (!ansi) return {};
    const std::string_view text(ansi);
    if (text.size() >= utMaxAnsiInput) return ToWideSecondBuffer(text);
    return utChar_LPCTSTR(text);
}

}  // namespace

// ---- utParameterList -----------------------------------------------------

utParameterList::utParameterList() = default;

utParameterList::utParameterList(const utParameterList& other) : arObject() { CopyFrom(&other); }

utParameterList& utParameterList::operator=(const utParameterList& other) {
    CopyFrom(&other);
    return *this;
}

utParameterList::~utParameterList() { RemoveAll(); }

// The list keeps ownership. The pointer stays valid while the list grows, because only the owning
// pointers move, and ends when the parameter is removed or replaced by Merge.
utParameter* utParameterList::GetAt(std::size_t index) {
    return index < parameters.size() ? parameters[index].get() : nullptr;
}

const utParameter* utParameterList::GetAt(std::size_t index) const {
    return index < parameters.size() ? parameters[index].get() : nullptr;
}

bool utParameterList::AddParameter(std::unique_ptr<utParameter> parameter) {
    // The argument is owned here from the start, so a refused parameter is destroyed. Names are
    // not checked: a second parameter of equal name and type is kept, but lookups go on finding
    // the first.
    if (!parameter) return false;
    try {
        parameters.push_back(std::move(parameter));
    } catch (const std::bad_alloc&) {
        return false;  // the list is as it was; the parameter goes with `parameter`
    }
    return true;
}

// T is the value's own type, so a bool or an int reaches its own constructor. No search for
// duplicates is made; callers look first. An empty name is ignored because FindIt could never find
// it again.
template <class T>
void utParameterList::Append(std::string_view name, const T& value) {
    if (name.empty()) return;
    try {
        parameters.push_back(std::make_unique<utParameter>(name, value));
    } catch (const std::bad_alloc&) {
        // Setters and getters do not fail: the list simply stays as it was.
    }
}

std::vector<std::unique_ptr<utParameter>>::iterator utParameterList::FindIt(std::string_view name,
                                                                            std::int32_t type) {
    if (name.empty()) return parameters.end();
    // The earliest match in list order wins. As the type is part of the match, SetInt on a name
    // held only as a double leaves the double alone and adds an int beside it.
    return std::find_if(parameters.begin(), parameters.end(), [&](const std::unique_ptr<utParameter>& p) {
        return p->GetType() == type && !p->GetName().empty() && SameName(p->GetName(), name);
    });
}

utParameter* utParameterList::Find(std::string_view name, std::int32_t type) {
    auto it = FindIt(name, type);
    return it == parameters.end() ? nullptr : it->get();
}

const utParameter* utParameterList::Find(std::string_view name, std::int32_t type) const {
    return const_cast<utParameterList*>(this)->Find(name, type);
}

bool utParameterList::ParameterExists(std::string_view name, std::int32_t type) const {
    return Find(name, type) != nullptr;
}

bool utParameterList::DeleteParameter(std::string_view name, std::int32_t type) {
    auto it = FindIt(name, type);
    if (it == parameters.end()) return false;
    parameters.erase(it);
    return true;
}

void utParameterList::RemoveAll() {
    while (!parameters.empty()) parameters.pop_back();
}

void utParameterList::CopyFrom(const utParameterList* other) {
    // Emptying first would leave nothing to copy from.
    if (other == this) return;
    RemoveAll();
    if (!other) return;
    for (const auto& p : other->parameters) {
        try {
            // Clone answers null for a parameter without a value and AddParameter refuses null, so
            // such parameters drop out and the copy may be shorter than its source.
            AddParameter(p->Clone());
        } catch (const std::bad_alloc&) {
            // left out, as with a failed append
        }
    }
}

void utParameterList::Merge(const utParameterList* other, bool replace, bool includeHidden) {
    if (!other || other->parameters.empty()) return;
    if (other == this) {
        // Merging walks the other list while changing this one: work from a copy.
        const utParameterList snapshot(*this);
        // The snapshot is another object, so this goes one level deep. Without replace, named
        // parameters meet themselves and are skipped; only nameless ones are doubled.
        Merge(&snapshot, replace, includeHidden);
        return;
    }
    for (const auto& incoming : other->parameters) {
        if (!includeHidden && incoming->NameStartsWith(U'_')) continue;
        std::unique_ptr<utParameter> clone;
        // Cloning comes before the erase, so running out of memory here keeps the parameter
        // already held.
        try {
            clone = incoming->Clone();
        } catch (const std::bad_alloc&) {
        }
        // A parameter without a value is never copied, so it must not displace
        // the one held either.
        if (!clone) continue;
        if (!incoming->GetName().empty()) {
            // The search also sees parameters added earlier in this loop. If the other list holds
            // a name and type twice and this one lacks it, the first stays without replace, the
            // last with it.
            auto held = FindIt(incoming->GetName(), incoming->GetType());
            if (held != parameters.end()) {
                if (!replace) continue;
                // The replacement goes to the end, not into the old position: A, B merged with a
                // new A becomes B, A. The erase leaves a free slot, so the append below needs no
                // larger array.
                parameters.erase(held);
            }
        }
        AddParameter(std::move(clone));
    }
}

void utParameterList::SetDouble(std::string_view name, double value) {
    // The type searched for and the SetValue overload must agree, or the parameter found would
    // change its type. The other setters follow the same pattern.
    if (utParameter* p = Find(name, UTP_DOUBLE)) p->SetValue(value); else Append(name, value);
}

void utParameterList::SetInt(std::string_view name, std::int32_t value) {
    if (utParameter* p = Find(name, UTP_INT)) p->SetValue(value); else Append(name, value);
}

void utParameterList::SetBool(std::string_view name, bool value) {
    if (utParameter* p = Find(name, UTP_BOOL)) p->SetValue(value); else Append(name, value);
}

void utParameterList::SetString(std::string_view name, std::string_view value) {
    if (utParameter* p = Find(name, UTP_STRING)) p->SetValue(value); else Append(name, value);
}

void utParameterList::SetUuid(std::string_view name, const utUuid& value) {
    if (utParameter* p = Find(name, UTP_UUID)) p->SetValue(value); else Append(name, value);
}

double utParameterList::GetDouble(std::string_view name, double defaultValue, bool addIfMissing) {
    // A stored default sticks: if "Feed" is missing, asking with default 10 and addIfMissing, then
    // with default 20, returns 10 both times.
    if (const utParameter* p = Find(name, UTP_DOUBLE)) return p->GetDouble();
    if (addIfMissing) Append(name, defaultValue);
    return defaultValue;
}

std::int32_t utParameterList::GetInt(std::string_view name, std::int32_t defaultValue, bool addIfMissing) {
    if (const utParameter* p = Find(name, UTP_INT)) return p->GetInt();
    if (addIfMissing) Append(name, defaultValue);
    return defaultValue;
}

bool utParameterList::GetBool(std::string_view name, bool defaultValue, bool addIfMissing) {
    if (const utParameter* p = Find(name, UTP_BOOL)) return p->GetBool();
    if (addIfMissing) Append(name, defaultValue);
    return defaultValue;
}

std::string utParameterList::GetString(std::string_view name, std::string_view defaultValue, bool addIfMissing) {
    if (const utParameter* p = Find(name, UTP_STRING)) return p->GetString();
    if (addIfMissing) Append(name, defaultValue);
    return std::string(defaultValue);
}

utUuid utParameterList::GetUuid(std::string_view name, const utUuid& defaultValue, bool addIfMissing) {
    if (const utParameter* p = Find(name, UTP_UUID)) return *p->GetUuid();
    if (addIfMissing) Append(name, defaultValue);
    return defaultValue;
}

// ---- ANSI-name forms -----------------------------------------------------

bool utParameterList::ParameterExistsA(const char* name, std::int32_t type) const {
    return ParameterExists(NameFromAnsi(name), type);
}

bool utParameterList::DeleteParameterA(const char* name, std::int32_t type) {
    return DeleteParameter(NameFromAnsi(name), type);
}

void utParameterList::SetDoubleA(const char* name, double value) { SetDouble(NameFromAnsi(name), value); }
void utParameterList::SetIntA(const char* name, std::int32_t value) { SetInt(NameFromAnsi(name), value); }
void utParameterList::SetBoolA(const char* name, bool value) { SetBool(NameFromAnsi(name), value); }

void utParameterList::SetStringA(const char* name, const char* value) {
    // The two arguments follow different rules: an overlong name cancels the call, while an
    // overlong value is still stored.
    SetString(NameFromAnsi(name), ValueFromAnsi(value));
}

double utParameterList::GetDoubleA(const char* name, double defaultValue) {
    return GetDouble(NameFromAnsi(name), defaultValue, false);
}

std::int32_t utParameterList::GetIntA(const char* name, std::int32_t defaultValue) {
    return GetInt(NameFromAnsi(name), defaultValue, false);
}

bool utParameterList::GetBoolA(const char* name, bool defaultValue) {
    // Passes true where the double, int and string forms pass false, so asking for a missing bool
    // adds it to the list with its default.
    return GetBool(NameFromAnsi(name), defaultValue, true);
}

std::string utParameterList::GetStringA(const char* name, const char* defaultValue) {
    return utChar_LPCSTR(GetString(NameFromAnsi(name), ValueFromAnsi(defaultValue), false));
}

// ---- archive form --------------------------------------------------------

void utParameterList::Serialize(arArchive& ar) {
    if (ar.IsStoring()) {
        // The count is stored as an int32, so a larger size is refused before the cast and before
        // anything is written.
        if (parameters.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
            throw arException("utParameterList::Serialize - too many parameters to store");
        ar << kListArchiveVersion << static_cast<std::int32_t>(parameters.size());
        for (const auto& p : parameters) ar.WriteObject(p.get());
        return;
    }

    std::int32_t version = 0;
    ar >> version;
    if (version < 0 || version > kListArchiveVersion) throw arException("utParameterList::Serialize - wrong version");
    std::int32_t count = 0;
    ar >> count;
    if (count < 0) throw arException("utParameterList::Serialize - negative parameter count");
    // Every object takes at least its 2-byte tag.
    ar.CheckCount(static_cast<std::uint64_t>(count), 2, "parameter");
    // Entries are appended to what the list already holds, and an exception partway leaves those
    // read so far.
    for (std::int32_t i = 0; i < count; ++i) {
        // A null entry holds nothing and is not kept.
        if (std::unique_ptr<utParameter> p = ar.ReadObjectAs<utParameter>()) parameters.push_back(std::move(p));
    }
}

// ---- tagged-record form --------------------------------------------------

std::uint32_t utParameterList::GetRecordSize() const {
    // The version takes 2 bytes and the count 4: a list with one int parameter named "ab" takes 6
    // + 19 = 25 bytes.
    std::uint32_t size = 2 + 4;
    for (const auto& p : parameters) size += p->GetRecordSize();
    return size;
}

int utParameterList::WriteRecord(tfStreamIO* stream) const {
    if (!stream) return tfResultNoStream;
    if (parameters.size() > std::numeric_limits<std::uint32_t>::max()) return tfResultWriteFailed;
    // A failure after this point leaves the count and the earlier parameters in the stream. One
    // parameter without a value is enough to fail the whole list.
    if (!tfWriteWord(stream, kListRecordVersion) || !tfWriteDword(stream, static_cast<std::uint32_t>(parameters.size())))
        return tfResultWriteFailed;
    for (const auto& p : parameters)
        if (p->WriteRecord(stream) != tfResultOK) return tfResultWriteFailed;
    return tfResultOK;
}

int utParameterList::ReadRecord(tfStreamIO* stream) {
    if (!stream) return tfResultNoStream;
    std::uint16_t version = 0;
    if (!tfReadWord(stream, version)) return tfResultReadFailed;
    if (version > kListRecordVersion) return tfResultVersionTooNew;
    // This appends without clearing, and parameters read before a failure stay in the list, unlike
    // utParameter::ReadRecord, which changes nothing when it fails.
    std::uint32_t count = 0;
    if (!tfReadDword(stream, count)) return tfResultReadFailed;
    // The count comes from the file: nothing is reserved for it. Each parameter
    // is read before it is kept, so a false count ends at the first read that
    // runs out of data.
    for (std::uint32_t i = 0; i < count; ++i) {
        std::unique_ptr<utParameter> p;
        try {
            p = std::make_unique<utParameter>();
        } catch (const std::bad_alloc&) {
            return tfResultOutOfMemory;
        }
        // The parameter's own code is not passed on: one with too new a version also comes back as
        // tfResultReadFailed.
        if (p->ReadRecord(stream) != tfResultOK) return tfResultReadFailed;
        if (!AddParameter(std::move(p))) return tfResultOutOfMemory;
    }
    return tfResultOK;
}

// ---- utParameterObject ---------------------------------------------------

utParameterObject::utParameterObject() = default;
utParameterObject::utParameterObject(const utParameterObject& other) : parameters(other.parameters) {}

utParameterObject& utParameterObject::operator=(const utParameterObject& other) {
    parameters.CopyFrom(&other.parameters);
    return *this;
}

utParameterObject::~utParameterObject() = default;

void utParameterObject::CopyParameters(const utParameterObject* other) {
    // A null source empties the list here, whereas both merge methods leave it as it is.
    parameters.CopyFrom(other ? &other->parameters : nullptr);
}

void utParameterObject::MergeObjectParameters(const utParameterObject* other, bool replace, bool includeHidden) {
    if (other) parameters.Merge(&other->parameters, replace, includeHidden);
}

void utParameterObject::MergeParameters(const utParameterList* other, bool replace, bool includeHidden) {
    parameters.Merge(other, replace, includeHidden);
}

void utParameterObject::SerializeParameters(arArchive& ar) {
    if (ar.IsStoring()) {
        // This version goes in front of the list's own version and count, so an object without
        // parameters is stored as the int32 values 1, 1, 0.
        ar << kObjectArchiveVersion;
    } else {
        std::int32_t version = 0;
        ar >> version;
        if (version < 0 || version > kObjectArchiveVersion)
            throw arException("utParameterObject::ParametersSerialize - wrong version");
    }
    // One call serves both directions, because the list asks the archive itself whether it is
    // storing.
    parameters.Serialize(ar);
}

// ---- the process-wide list -----------------------------------------------

utParameterList& GetGlobalParameterList() {
    // Built at the first call, so static initialisers in other files can already use it.
    static utParameterList list;
    return list;
}

// The list object stays, so references to it remain valid, but pointers to its parameters do not.
void ResetGlobalParameterList() { GetGlobalParameterList().RemoveAll(); }
