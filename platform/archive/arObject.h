#pragma once
// Serialisable objects with a run-time class record and creation by class name.
//
// The document, tool, template and clipboard formats store objects by class
// name and schema number; reading creates them through the class registry.
// A class takes part by putting AR_DECLARE_SERIAL(Class) in its body and
// AR_IMPLEMENT_SERIAL(Class, Base, schema) in its .cpp, which also registers it
// when the library loads.
#include <cstdint>
#include <memory>
#include <string_view>

class arArchive;
class arObject;

// The run-time class record of a serialisable class.
struct arClass {
    const char* name;          // ASCII class name as stored in files
    std::uint16_t schema;      // schema number stored beside the name
    const arClass* base;       // base class record; null for classes derived directly from arObject
    arObject* (*create)();     // dynamic creation; null for classes that cannot be created by name

    // True when this class is `other` or derives from it.
    bool IsDerivedFrom(const arClass& other) const;
    // A new object of this class, or null when the class has no dynamic creation.
    std::unique_ptr<arObject> CreateObject() const;
};

// Base of every serialisable object.
class arObject {
public:
    virtual ~arObject() = default;
    virtual const arClass& GetRuntimeClass() const = 0;
    // Writes the object when the archive is storing, else reads it. Readers throw
    // arException with their class's text on a version they do not know.
    virtual void Serialize(arArchive& ar) = 0;

    bool IsKindOf(const arClass& cls) const { return GetRuntimeClass().IsDerivedFrom(cls); }

protected:
    arObject() = default;
    arObject(const arObject&) = default;
    arObject& operator=(const arObject&) = default;
};

// The process-wide registry of classes that can be created by name.
namespace arClassRegistry {
// Adds a class; a second class of the same name replaces nothing and returns false.
bool Register(const arClass& cls);
// The class of that exact name, or null.
const arClass* Find(std::string_view name);
}  // namespace arClassRegistry

// Helper whose constructor registers a class at load time.
struct arClassRegistrar {
    explicit arClassRegistrar(const arClass& cls) { arClassRegistry::Register(cls); }
};

#define AR_DECLARE_SERIAL(cls)                                  \
public:                                                         \
    static const arClass classInfo;                             \
    const arClass& GetRuntimeClass() const override { return classInfo; } \
    static arObject* CreateDynamic();

// `base` is the direct serialisable base class, or arObject.
#define AR_IMPLEMENT_SERIAL(cls, base, schemaNumber)                                      \
    arObject* cls::CreateDynamic() { return new cls; }                                    \
    const arClass cls::classInfo = {#cls, schemaNumber, arBaseClassOf<base>(), &cls::CreateDynamic}; \
    static const arClassRegistrar arRegistrar_##cls(cls::classInfo);

// For classes that can be read as a base but never created by name.
#define AR_IMPLEMENT_SERIAL_ABSTRACT(cls, base, schemaNumber) \
    arObject* cls::CreateDynamic() { return nullptr; }         \
    const arClass cls::classInfo = {#cls, schemaNumber, arBaseClassOf<base>(), nullptr};

template <class B>
constexpr const arClass* arBaseClassOf() { return &B::classInfo; }
template <>
constexpr const arClass* arBaseClassOf<arObject>() { return nullptr; }
