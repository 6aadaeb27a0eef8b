#pragma once
// A serialisable list of named objects: each entry pairs a name with any
// serialisable object of the program (or none), stored with its class name so
// that a reader creates the right class.
//
// Archive form: int32 version 1; int32 count; every entry as its name (wide
// string) and its object (class tag and the object's own data; the null tag
// for none). A reader creates only classes registered by name (arClassRegistry)
// and refuses any other class, a count the data cannot hold and a version other
// than 1.
#include <memory>
#include <string>
#include <vector>

#include "arObject.h"

struct utClassDataNode {
    std::string name;                 // UTF-8 inside the program, UTF-16 in files
    std::unique_ptr<arObject> object;  // may be null
};

class utClassData : public arObject {
    AR_DECLARE_SERIAL(utClassData)
public:
    utClassData();
    utClassData(const utClassData&) = delete;
    utClassData& operator=(const utClassData&) = delete;
    ~utClassData() override;

    // Appends an entry; the list owns the object.
    void Add(std::string name, std::unique_ptr<arObject> object);
    const std::vector<std::unique_ptr<utClassDataNode>>& Entries() const { return entries_; }
    void RemoveAll() { entries_.clear(); }

    // Reading appends the entries read after those already in the list; throws
    // "utClassData::Serialize - wrong version" for a version other than 1.
    void Serialize(arArchive& ar) override;

private:
    std::vector<std::unique_ptr<utClassDataNode>> entries_;
};
