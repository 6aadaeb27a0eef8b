/*
 * Moves values, strings, counts and object graphs between memory and a byte buffer, in one
 * direction per archive. Whatever is stored passes through Write, and the typed reads end in Read,
 * which hands over to ReadFailed on a shortage. WriteObject and ReadObjectImpl recurse through
 * Serialize, and both number classes and objects from 1 in the order met, a new class just before
 * its first object. That shared order is what makes references resolve, so a change to when one
 * side takes an index has to be made on the other too.
 */
#include "arArchive.h"

#include <algorithm>
#include <bit>
#include <cstdio>

#include "tpEncoding.h"

// Multi-byte values are copied to and from the buffer as they lie in memory, with no swapping, so
// this check is what ties the stored order to the host.
static_assert(std::endian::native == std::endian::little,
              "the archive writes host values as little-endian bytes");

namespace {
constexpr std::uint16_t kNullTag = 0;
constexpr std::uint16_t kNewClassTag = 0xFFFF;
constexpr std::uint16_t kClassTag = 0x8000;
constexpr std::uint32_t kBigClassTag = 0x80000000u;
constexpr std::uint16_t kBigObjectTag = 0x7FFF;
constexpr std::uint16_t kWideMarker = 0xFFFE;
constexpr std::size_t kMaxClassName = 63;

[[noreturn]] void Fail(const std::string& what) { throw arException(what); }
}  // namespace

arArchive::arArchive(std::vector<std::uint8_t>& out) : out_(&out), outStart_(out.size()) {}

arArchive::arArchive(std::span<const std::uint8_t> in) : in_(in) {}

arArchive::~arArchive() = default;

std::size_t arArchive::Position() const { return out_ ? out_->size() - outStart_ : pos_; }

void arArchive::Write(const void* data, std::size_t size) {
    if (!out_) Fail("Archive: write to an archive opened for reading");
    const auto* p = static_cast<const std::uint8_t*>(data);
    out_->insert(out_->end(), p, p + size);
}

// Read comes here both for the wrong direction and for a shortage, so the direction is tested
// first. In the second case size exceeds Remaining(), which keeps the subtraction from wrapping: 4
// bytes wanted with 2 left reports 2 more needed.
void arArchive::ReadFailed(std::size_t size) const {
    if (out_) Fail("Archive: read from an archive opened for writing");
    char msg[96];
    std::snprintf(msg, sizeof msg, "Archive: unexpected end of data at byte %zu (needed %zu more)", pos_,
                  size - Remaining());
    Fail(msg);
}

void arArchive::CheckCount(std::uint64_t count, std::size_t minBytesEach, const char* what) const {
    if (minBytesEach == 0) minBytesEach = 1;
    // Dividing the remaining bytes, rather than multiplying the count, cannot overflow for a huge
    // count. With 5 bytes left and 2 per item the limit is 2, so a count of 3 throws.
    if (count > Remaining() / minBytesEach) {
        char msg[160];
        std::snprintf(msg, sizeof msg, "Archive: %s count %llu is larger than the data that remains",
                      what, static_cast<unsigned long long>(count));
        Fail(msg);
    }
}

// ---- strings -------------------------------------------------------------

namespace {
// Each form stops short of the values the reader takes as escapes. 254 is the single byte FE, 255
// becomes FF FF 00, and 0xFFFE already needs FF FF FF FE FF 00 00, because as 16 bits it would
// read as the wide marker.
void WriteLength(arArchive& ar, std::size_t len) {
    if (len < 255) {
        ar << static_cast<std::uint8_t>(len);
    } else if (len < 0xFFFE) {
        ar << std::uint8_t(0xFF) << static_cast<std::uint16_t>(len);
    } else {
        if (len >= 0xFFFFFFFFu) Fail("Archive: string too long to store");
        ar << std::uint8_t(0xFF) << std::uint16_t(0xFFFF) << static_cast<std::uint32_t>(len);
    }
}
}  // namespace

void arArchive::WriteString(std::string_view utf8) {
    const std::u16string wide = tp::enc::Utf8ToUtf16(utf8);
    *this << std::uint8_t(0xFF) << kWideMarker;
    WriteLength(*this, wide.size());
    for (char16_t c : wide) *this << static_cast<std::uint16_t>(c);
}

void arArchive::WriteNarrowString(std::string_view utf8) {
    const std::string ansi = tp::enc::Utf8ToAnsi(utf8);
    WriteLength(*this, ansi.size());
    Write(ansi.data(), ansi.size());
}

std::string arArchive::ReadString() {
    // The length prefix; a 16-bit 0xFFFE in place of a length marks UTF-16 text
    // and is followed by the real length.
    bool wide = false;
    std::uint64_t len = 0;
    // Runs a second time only after the wide marker. The bytes FF FE FF 01 78 00 give the marker,
    // then length 1, then the unit 0x0078, which is "x".
    for (;;) {
        std::uint8_t b;
        *this >> b;
        if (b < 0xFF) { len = b; break; }
        std::uint16_t w;
        *this >> w;
        if (w == kWideMarker) {
            if (wide) Fail("Archive: garbled string length");
            wide = true;
            continue;
        }
        if (w < 0xFFFF) { len = w; break; }
        std::uint32_t d;
        *this >> d;
        if (d < 0xFFFFFFFFu) { len = d; break; }
        std::uint64_t q;
        *this >> q;
        len = q;
        break;
    }
    if (wide) {
        CheckCount(len, 2, "string");
        std::u16string s(static_cast<std::size_t>(len), u'\0');
        for (auto& c : s) {
            std::uint16_t u;
            *this >> u;
            c = static_cast<char16_t>(u);
        }
        return tp::enc::Utf16ToUtf8(s);
    }
    CheckCount(len, 1, "string");
    std::string s(static_cast<std::size_t>(len), '\0');
    Read(s.data(), s.size());
    return tp::enc::AnsiToUtf8(s);
}

// ---- counts --------------------------------------------------------------

void arArchive::WriteCount(std::uint32_t count) {
    // 0xFFFF is the escape, so it takes the long form itself, and 0x12345 is stored as FF FF 45 23
    // 01 00. Unlike string lengths, counts have no one-byte form.
    if (count < 0xFFFF) {
        *this << static_cast<std::uint16_t>(count);
    } else {
        *this << std::uint16_t(0xFFFF) << count;
    }
}

std::uint32_t arArchive::ReadCount() {
    std::uint16_t w;
    *this >> w;
    if (w != 0xFFFF) return w;
    std::uint32_t d;
    *this >> d;
    return d;
}

// ---- objects -------------------------------------------------------------

std::uint32_t arArchive::NextIndex() {
    if (nextIndex_ > kMaxMapCount) Fail("Archive: too many objects");
    return nextIndex_++;
}

void arArchive::WriteClass(const arClass& cls) {
    auto it = storeMap_.find(&cls);
    if (it != storeMap_.end()) {
        const std::uint32_t index = it->second;
        // At 0x7FFF the short form would give 0xFFFF, which announces a new class, so from there
        // on the index moves into a u32 behind the escape.
        if (index < kBigObjectTag) {
            *this << static_cast<std::uint16_t>(kClassTag | index);
        } else {
            *this << kBigObjectTag << (kBigClassTag | index);
        }
        return;
    }
    const std::size_t len = std::strlen(cls.name);
    if (len > kMaxClassName) Fail(std::string("Archive: class name too long: ") + cls.name);
    *this << kNewClassTag << cls.schema << static_cast<std::uint16_t>(len);
    Write(cls.name, len);
    // The class takes its index before WriteObject numbers the object: a first object gets 2 when
    // its class gets 1.
    storeMap_.emplace(&cls, NextIndex());
}

void arArchive::WriteObject(const arObject* obj) {
    if (!IsStoring()) Fail("Archive: write to an archive opened for reading");
    if (!obj) {
        *this << kNullTag;
        return;
    }
    // Identity is the address, so an object has to stay alive until the archive is finished; a new
    // one at a reused address would be written as a reference to the old.
    auto it = storeMap_.find(obj);
    if (it != storeMap_.end()) {
        const std::uint32_t index = it->second;
        if (index < kBigObjectTag) {
            *this << static_cast<std::uint16_t>(index);
        } else {
            *this << kBigObjectTag << index;
        }
        return;
    }
    const arClass& cls = obj->GetRuntimeClass();
    WriteClass(cls);
    // Entered before Serialize, so that a pointer back to this object from inside it becomes a
    // reference instead of endless recursion.
    storeMap_.emplace(obj, NextIndex());
    const unsigned savedSchema = objectSchema_;
    objectSchema_ = cls.schema;
    // Serialize does not change a storing object; the framework's signature is non-const.
    const_cast<arObject*>(obj)->Serialize(*this);
    objectSchema_ = savedSchema;
}

void arArchive::TooManyObjects() { Fail("Archive: too many objects"); }

const arClass* arArchive::FindClass(std::uint32_t index) {
    // Indices 1 and 9 share a slot, so the stored index is compared as well. Entries of
    // loadClasses_ are never changed or removed, which keeps a cached one valid; cls is null in a
    // slot not yet used.
    ClassEntry& recent = recentClasses_[index % kRecentClasses];
    if (recent.index == index && recent.cls) return recent.cls;
    auto it = std::lower_bound(loadClasses_.begin(), loadClasses_.end(), index,
                               [](const ClassEntry& e, std::uint32_t i) { return e.index < i; });
    if (it == loadClasses_.end() || it->index != index) return nullptr;
    recent = *it;
    return it->cls;
}

arObject* arArchive::FindObject(std::uint32_t index) const {
    auto it = std::lower_bound(loadObjects_.begin(), loadObjects_.end(), index,
                               [](const ObjectEntry& e, std::uint32_t i) { return e.index < i; });
    return it == loadObjects_.end() || it->index != index ? nullptr : it->obj;
}

void arArchive::ForgetObject(std::uint32_t index) {
    if (!loadObjects_.empty() && loadObjects_.back().index == index) {  // nothing shared was read inside it
        loadObjects_.pop_back();
        return;
    }
    // Objects kept during its Serialize stand behind this entry, so it is searched for and erased,
    // leaving the list in ascending order for lower_bound.
    auto it = std::lower_bound(loadObjects_.begin(), loadObjects_.end(), index,
                               [](const ObjectEntry& e, std::uint32_t i) { return e.index < i; });
    if (it != loadObjects_.end() && it->index == index) loadObjects_.erase(it);
}

// Handles what the inline test passes over: six-byte tags and classes not yet in recentClasses_,
// which FindClass then fills in. The bytes FF 7F 01 80 00 80 give class index 0x8001 and a tag
// size of 6. tagBytes has meaning only when a class is returned.
const arClass* arArchive::KnownClassAheadSlow(std::size_t& tagBytes) {
    if (depth_ >= kMaxDepth) return nullptr;
    const std::uint8_t* p = Peek(2);
    if (!p) return nullptr;
    const std::uint16_t tag = static_cast<std::uint16_t>(p[0] | p[1] << 8);
    std::uint32_t classIndex;
    if (tag == kBigObjectTag) {
        p = Peek(6);
        if (!p) return nullptr;
        const std::uint32_t obTag = std::uint32_t(p[2]) | std::uint32_t(p[3]) << 8 | std::uint32_t(p[4]) << 16 |
                                    std::uint32_t(p[5]) << 24;
        if (!(obTag & kBigClassTag)) return nullptr;
        classIndex = obTag & ~kBigClassTag;
        tagBytes = 6;
    } else {
        if (!(tag & kClassTag) || tag == kNewClassTag) return nullptr;
        classIndex = tag & ~kClassTag;
        tagBytes = 2;
    }
    return FindClass(classIndex);
}

// Reads a tag. Returns the class of a new object, or null with `isReference`
// set and `objectIndex` the referenced index (0 for the null tag).
const arClass* arArchive::ReadClassTag(std::uint32_t& objectIndex, bool& isReference) {
    std::uint16_t tag;
    *this >> tag;
    std::uint32_t obTag;
    if (tag == kBigObjectTag) {
        *this >> obTag;
    } else {
        // Moves the class bit to bit 31 so that both tag sizes are tested alike: 0x8001 becomes
        // 0x80000001 and 0x0003 stays 3. 0xFFFF keeps the class bit too and so reaches the
        // new-class branch.
        obTag = (std::uint32_t(tag & kClassTag) << 16) | (tag & ~kClassTag);
    }
    if (!(obTag & kBigClassTag)) {
        isReference = true;
        objectIndex = obTag;
        return nullptr;
    }
    isReference = false;
    if (tag == kNewClassTag) {
        std::uint16_t schema, len;
        *this >> schema >> len;
        if (len == 0 || len > kMaxClassName) Fail("Archive: garbled class name");
        std::string name(len, '\0');
        Read(name.data(), len);
        const arClass* cls = arClassRegistry::Find(name);
        if (!cls) Fail("Archive: unknown class '" + name + "'");
        if (cls->schema != schema) {
            char msg[200];
            std::snprintf(msg, sizeof msg, "Archive: class '%s' stored with schema %u, expected %u",
                          name.c_str(), unsigned(schema), unsigned(cls->schema));
            Fail(msg);
        }
        loadClasses_.push_back({TakeLoadIndex(), cls});
        return cls;
    }
    const arClass* cls = FindClass(obTag & ~kBigClassTag);
    if (!cls) Fail("Archive: bad class reference");
    return cls;
}

arObject* arArchive::ReadObjectOrReference(const arClass* requiredBase, bool& isNew) {
    return ReadObjectImpl(requiredBase, isNew, true);
}

arObject* arArchive::ReadObjectImpl(const arClass* requiredBase, bool& isNew, bool shared) {
    if (IsStoring()) Fail("Archive: read from an archive opened for writing");
    isNew = false;
    std::uint32_t index = 0;
    bool isReference = false;
    const arClass* cls = ReadClassTag(index, isReference);
    if (isReference) {
        if (index == 0) return nullptr;
        arObject* obj = FindObject(index);
        if (!obj) Fail("Archive: bad object reference");
        if (requiredBase && !obj->IsKindOf(*requiredBase))
            Fail(std::string("Archive: object of class '") + obj->GetRuntimeClass().name +
                 "' where '" + requiredBase->name + "' was expected");
        return obj;
    }
    if (requiredBase && !cls->IsDerivedFrom(*requiredBase))
        Fail(std::string("Archive: object of class '") + cls->name + "' where '" +
             requiredBase->name + "' was expected");
    std::unique_ptr<arObject> obj = cls->CreateObject();
    if (!obj) Fail(std::string("Archive: class '") + cls->name + "' cannot be created by name");
    const std::uint32_t entry = TakeLoadIndex();
    loadObjects_.push_back({entry, obj.get()});
    const unsigned savedSchema = objectSchema_;
    objectSchema_ = cls->schema;
    try {
        // Raised inside the try block, so the decrement in the handler also balances the case
        // where this check throws.
        if (++depth_ > kMaxDepth) Fail("Archive: objects nested too deeply");
        obj->Serialize(*this);
    } catch (...) {
        ForgetObject(entry);  // never leave a dangling reference target
        objectSchema_ = savedSchema;
        --depth_;
        throw;
    }
    --depth_;
    objectSchema_ = savedSchema;
    // An object handed to a single owner may be deleted by it: a later
    // reference to it is then refused rather than left dangling.
    if (!shared) ForgetObject(entry);
    isNew = true;
    return obj.release();
}

std::unique_ptr<arObject> arArchive::ReadObject(const arClass* requiredBase) {
    bool isNew = false;
    arObject* obj = ReadObjectImpl(requiredBase, isNew, false);
    // Reached when the tag names an object that is still being read or that was read as shared. It
    // already has an owner, so it is not put into a unique_ptr, which would delete it.
    if (obj && !isNew) Fail("Archive: object stored twice where one owner was expected");
    return std::unique_ptr<arObject>(obj);
}
