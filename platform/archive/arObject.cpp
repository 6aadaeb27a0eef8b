/*
 * Walks class records from derived to base and keeps the map from stored class names to those
 * records. Registration at library load and lookups while reading meet in one mutex-guarded
 * registry.
 */
#include "arObject.h"

#include <map>
#include <mutex>
#include <string>

bool arClass::IsDerivedFrom(const arClass& other) const {
    for (const arClass* c = this; c; c = c->base)
        if (c == &other) return true;
    return false;
}

std::unique_ptr<arObject> arClass::CreateObject() const {
    return std::unique_ptr<arObject>(create ? create() : nullptr);
}

namespace {
struct Registry {
    std::mutex lock;
    std::map<std::string, const arClass*, std::less<>> byName;
};
// Function-local so that registrars in other libraries find it constructed.
Registry& TheRegistry() {
    static Registry r;
    return r;
}
}  // namespace

bool arClassRegistry::Register(const arClass& cls) {
    Registry& r = TheRegistry();
    std::lock_guard g(r.lock);
    // Keeps the address of cls, so the record has to live as long as the registry is searched.
    return r.byName.emplace(cls.name, &cls).second;
}

const arClass* arClassRegistry::Find(std::string_view name) {
    Registry& r = TheRegistry();
    std::lock_guard g(r.lock);
    auto it = r.byName.find(name);
    return it == r.byName.end() ? nullptr : it->second;
}
