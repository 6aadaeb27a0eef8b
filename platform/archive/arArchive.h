#pragma once
// The binary archive of the program's document, tool, template and clipboard
// formats, byte for byte.
//
// Values are little-endian; bools are one byte. Strings are written in the wide
// form (0xFF, 0xFFFE, then the length, then UTF-16 units) and read in the wide
// and the narrow (Windows-1252) form. Length prefixes: one byte when below 255,
// else 0xFF and a 16-bit length when below 0xFFFE, else 0xFF, 0xFFFF and a
// 32-bit length.
//
// Objects are written by class tag: null 0x0000; a class seen for the first time
// 0xFFFF, its u16 schema, u16 name length and ASCII name; a class seen before
// 0x8000 | index; an object seen before its index; 0x7FFF and a u32 for indices
// that do not fit in 15 bits. Classes and objects share one index map per
// archive, counted from 1.
//
// A loading archive reads from a byte buffer it does not own; a storing archive
// appends to a byte vector. Every failure throws arException with a text naming
// what failed; every count read from the buffer is checked against the bytes
// that remain before anything is allocated.
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "arObject.h"

// Error of an archive: a truncated or garbled input, a refused version or class.
class arException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class arArchive {
public:
    // A storing archive appending to `out`.
    explicit arArchive(std::vector<std::uint8_t>& out);
    // A loading archive over `in`, which must outlive the archive.
    explicit arArchive(std::span<const std::uint8_t> in);
    arArchive(const arArchive&) = delete;
    arArchive& operator=(const arArchive&) = delete;
    ~arArchive();

    bool IsStoring() const { return out_ != nullptr; }
    bool IsLoading() const { return out_ == nullptr; }

    // Raw bytes.
    void Write(const void* data, std::size_t size);
    // Inline: a document's drawing is hundreds of thousands of small values.
    void Read(void* data, std::size_t size) {
        if (out_ || size > in_.size() - pos_) [[unlikely]]
            ReadFailed(size);
        if (size) std::memcpy(data, in_.data() + pos_, size);
        pos_ += size;
    }

    // Bytes left to read (0 when storing).
    std::size_t Remaining() const { return in_.size() - pos_; }
    // Read position, or bytes written so far by this archive.
    std::size_t Position() const;
    // Throws unless `count` items of at least `minBytesEach` bytes can still be read.
    void CheckCount(std::uint64_t count, std::size_t minBytesEach, const char* what) const;

    // Arithmetic values, little-endian; bool as one byte (any non-zero byte reads true).
    template <class T>
        requires std::is_arithmetic_v<T>
    arArchive& operator<<(T v) {
        if constexpr (std::is_same_v<T, bool>) {
            const std::uint8_t b = v ? 1 : 0;
            Write(&b, 1);
        } else {
            Write(&v, sizeof v);  // the host is little-endian (checked in arArchive.cpp)
        }
        return *this;
    }
    template <class T>
        requires std::is_arithmetic_v<T>
    arArchive& operator>>(T& v) {
        if constexpr (std::is_same_v<T, bool>) {
            std::uint8_t b;
            Read(&b, 1);
            v = b != 0;
        } else {
            Read(&v, sizeof v);
        }
        return *this;
    }
    // Writes when storing, reads when loading.
    template <class T>
        requires std::is_arithmetic_v<T>
    void Sync(T& v) {
        if (IsStoring()) *this << v; else *this >> v;
    }

    // Strings (UTF-8 inside the program).
    void WriteString(std::string_view utf8);          // wide form
    void WriteNarrowString(std::string_view utf8);    // narrow form, Windows-1252
    std::string ReadString();                          // either form
    void SyncString(std::string& s) {
        if (IsStoring()) WriteString(s); else s = ReadString();
    }

    // The framework's item counts: u16, or 0xFFFF and a u32.
    void WriteCount(std::uint32_t count);
    std::uint32_t ReadCount();

    // Objects. WriteObject accepts null. An object written a second time in the
    // same archive is written as a reference.
    void WriteObject(const arObject* obj);
    // Reads an object that must be of class `requiredBase` or derived from it
    // (null: any class). Returns null for the null tag. Throws for a reference
    // to an object already read (use ReadObjectOrReference where the format
    // shares objects; a later reference to an object read here is refused),
    // an unknown class, a class of the wrong kind, a schema
    // other than the class's own, or a class that cannot be created by name.
    std::unique_ptr<arObject> ReadObject(const arClass* requiredBase);
    template <class T>
    std::unique_ptr<T> ReadObjectAs() {
        std::unique_ptr<arObject> o = ReadObject(&T::classInfo);
        return std::unique_ptr<T>(static_cast<T*>(o.release()));
    }
    // As ReadObject, but a reference to an object read before returns that
    // object with `isNew` false; the caller owns the result only when `isNew`.
    arObject* ReadObjectOrReference(const arClass* requiredBase, bool& isNew);

    // The class of the object being read or written by the innermost
    // ReadObject/WriteObject (its schema comes from the stream when loading).
    unsigned ObjectSchema() const { return objectSchema_; }

    // A fast path for readers of many small objects of a few classes (a
    // contour's spans), who check an object's fixed fields in place and make it
    // themselves; anything they do not recognise they read with ReadObject,
    // which gives every error its own text. The file's form is the same.
    //   std::size_t tag;
    //   if (ar.KnownClassAhead(tag) == &X::classInfo && (p = ar.Peek(tag + n)) && fields at p + tag fit)
    //       { make the object from them; ar.TakeKnownObject(tag + n); } else ReadObject...
    // KnownClassAhead: the class of the next object when its tag refers to a
    // class read before in this archive (as every object after the first of its
    // class does), with the tag's size; null for any other tag (a new class, a
    // reference, the null tag), when storing, or where ReadObject would refuse
    // to nest deeper. Nothing is consumed.
    const arClass* KnownClassAhead(std::size_t& tagBytes) {
        // Inline for the common tag: 0x8000 | index of a class named lately.
        const std::uint8_t* p = Peek(2);
        if (p && depth_ < kMaxDepth) {
            const std::uint32_t tag = p[0] | std::uint32_t(p[1]) << 8;
            const ClassEntry& recent = recentClasses_[tag % kRecentClasses];
            if ((tag & 0x8000) && tag != 0xFFFF && recent.index == (tag & 0x7FFF) && recent.cls) {
                tagBytes = 2;
                return recent.cls;
            }
        }
        return KnownClassAheadSlow(tagBytes);
    }
    // The next `size` bytes without consuming them; null when fewer remain.
    const std::uint8_t* Peek(std::size_t size) const {
        return out_ || size > in_.size() - pos_ ? nullptr : in_.data() + pos_;
    }
    // Consumes `bytes` (the tag and fields, checked with Peek) and takes the
    // object's index as ReadObject does; like ReadObject's, the object can never
    // be referred to.
    void TakeKnownObject(std::size_t bytes) {
        TakeLoadIndex();
        pos_ += bytes;
    }

private:
    [[noreturn]] void ReadFailed(std::size_t size) const;
    arObject* ReadObjectImpl(const arClass* requiredBase, bool& isNew, bool shared);
    const arClass* ReadClassTag(std::uint32_t& objectIndex, bool& isReference);
    void WriteClass(const arClass& cls);
    std::uint32_t NextIndex();
    // Loading: the next index; throws past the map's limit.
    std::uint32_t TakeLoadIndex() {
        if (loadCount_ > kMaxMapCount) [[unlikely]]
            TooManyObjects();
        return loadCount_++;
    }
    [[noreturn]] static void TooManyObjects();
    const arClass* FindClass(std::uint32_t index);
    const arClass* KnownClassAheadSlow(std::size_t& tagBytes);
    arObject* FindObject(std::uint32_t index) const;
    void ForgetObject(std::uint32_t index);

    std::vector<std::uint8_t>* out_ = nullptr;
    std::size_t outStart_ = 0;
    std::span<const std::uint8_t> in_;
    std::size_t pos_ = 0;

    // Storing: index by class and by object.
    std::unordered_map<const void*, std::uint32_t> storeMap_;
    // Loading: every class and object takes the next index, but only the
    // classes and the objects that may still be referred to keep an entry (an
    // object handed to a single owner leaves when it has been read): a drawing's
    // hundred thousand spans take none. Both lists ascend by index. The limit
    // holds for the indices of either direction.
    static constexpr std::uint32_t kMaxMapCount = 0x3FFFFFFE;
    struct ClassEntry {
        std::uint32_t index;
        const arClass* cls;
    };
    struct ObjectEntry {
        std::uint32_t index;
        arObject* obj;
    };
    std::vector<ClassEntry> loadClasses_;
    std::vector<ObjectEntry> loadObjects_;
    std::uint32_t loadCount_ = 1;        // indices taken, the null tag's 0 among them
    // The classes references named lately, by the index's low bits: a drawing's
    // spans alternate between a few classes.
    static constexpr std::uint32_t kRecentClasses = 8;  // divides 0x8000: a tag's low bits are its index's
    ClassEntry recentClasses_[kRecentClasses] = {};
    std::uint32_t nextIndex_ = 1;
    unsigned objectSchema_ = 0xFFFF;
    static constexpr int kMaxDepth = 256;  // objects inside objects
    int depth_ = 0;
};
