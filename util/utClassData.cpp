/*
 * Keeps an owned, ordered list of named objects and moves it to and from an archive. Serialize
 * handles both directions, so its two halves must use the same sequence: version, count, then name
 * and object per entry.
 */
#include "utClassData.h"

#include "arArchive.h"

AR_IMPLEMENT_SERIAL(utClassData, arObject, 1)

utClassData::utClassData() = default;
utClassData::~utClassData() = default;

void utClassData::Add(std::string name, std::unique_ptr<arObject> object) {
    auto node = std::make_unique<utClassDataNode>();
    node->name = std::move(name);
    node->object = std::move(object);
    entries_.push_back(std::move(node));
}

void utClassData::Serialize(arArchive& ar) {
    if (ar.IsStoring()) {
        ar << std::int32_t{1} << static_cast<std::int32_t>(entries_.size());
        for (const auto& e : entries_) {
            ar.WriteString(e->name);
            ar.WriteObject(e->object.get());
        }
        return;
    }
    std::int32_t version = 0;
    ar >> version;
    // Thrown before any entry is appended, so the list is unchanged.
    if (version != 1) throw arException("utClassData::Serialize - wrong version");
    std::int32_t count = 0;
    ar >> count;
    if (count < 0) throw arException("utClassData::Serialize - negative entry count");
    // The shortest entry is an empty narrow name (one byte) and the null tag (two).
    ar.CheckCount(static_cast<std::uint64_t>(count), 3, "class data entry");
    for (std::int32_t i = 0; i < count; ++i) {
        auto node = std::make_unique<utClassDataNode>();
        node->name = ar.ReadString();
        // Any registered class; the archive refuses names it cannot create.
        node->object = ar.ReadObject(nullptr);
        // An entry joins the list only once both its parts are read; if a later one throws, the
        // earlier ones stay.
        entries_.push_back(std::move(node));
    }
}
