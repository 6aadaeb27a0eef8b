// The script class Registry (module "luaRegistry"): a gadget's settings in a
// section of the program's profile, beside the program's own.
//
//     local r = Registry("MyGadget")
//     r:SetDouble("Width", 1.5)            -- stored as "1.5000000000"
//     local w = r:GetDouble("Width", 10)
//
// Booleans are stored as the integers 0 and 1, so BoolExists is IntExists. In a
// restricted state (templates, post-processor definitions) the registry only
// reads: such files come from elsewhere and must not rewrite the program's
// settings, so a write there is a script error. So is a double that is not
// finite, and in every state a write to the sections that keep the user's
// agreements (luaTrustSections.h): a gadget the user agreed to may not agree to
// other gadgets or programs in the user's name. Nor may it write the settings
// that bound code from elsewhere (the definitions' time and memory limits, the
// PostScript converter's limits), which only the user's own settings change.
#include <string>

#include "lbBind.h"
#include "luaFinite.h"
#include "luaScriptModule.h"
#include "luaTrustSections.h"
#include "utProfile.h"

namespace {

struct luaRegistry {
    explicit luaRegistry(const std::string& name) : section(name) {}
    std::string section;
};

// What a registry value counts against a restricted state's memory cap.
std::size_t Bytes(const luaRegistry& r) { return sizeof(r) + r.section.size(); }

void RequireWritable(lua_State* L, const luaRegistry& r, const std::string& name) {
    if (lbProfileOf(L) == lbProfile::Restricted)
        throw std::runtime_error("Registry only reads in templates and post-processor definitions");
    if (IsTrustSection(r.section))
        throw std::runtime_error("Registry cannot write \"" + r.section +
                                 "\": it keeps the user's own agreements to run outside code");
    if (IsGuardedSetting(r.section, name))
        throw std::runtime_error("Registry cannot write \"" + r.section + "\"/" + name +
                                 ": it bounds code from elsewhere and only the user's own settings change it");
}

bool InitRegistryModule(lua_State* L) {
    if (!L) return false;
    using R = luaRegistry;
    lbClass<R>(L, "Registry")
        .Constructor<const std::string&>()
        .Footprint<&Bytes>()
        .Method("SetDouble",
                [](const R& r, const std::string& name, double value, lua_State* s) {
                    RequireWritable(s, r, name);
                    luaRequireFinite({value});
                    ProfileWriteDouble(r.section, name, value);
                })
        .Method("SetString",
                [](const R& r, const std::string& name, const std::string& value, lua_State* s) {
                    RequireWritable(s, r, name);
                    ProfileWriteString(r.section, name, value);
                })
        .Method("SetInt",
                [](const R& r, const std::string& name, int value, lua_State* s) {
                    RequireWritable(s, r, name);
                    ProfileWriteInt(r.section, name, value);
                })
        .Method("SetBool",
                [](const R& r, const std::string& name, bool value, lua_State* s) {
                    RequireWritable(s, r, name);
                    ProfileWriteBool(r.section, name, value);
                })
        .Method("GetDouble",
                [](const R& r, const std::string& name, double value) {
                    return ProfileGetDouble(r.section, name, value);
                })
        .Method("GetString",
                [](const R& r, const std::string& name, const std::string& value) {
                    return ProfileGetString(r.section, name, value);
                })
        .Method("GetInt",
                [](const R& r, const std::string& name, int value) { return ProfileGetInt(r.section, name, value); })
        .Method("GetBool",
                [](const R& r, const std::string& name, bool value) { return ProfileGetBool(r.section, name, value); })
        .Method("DoubleExists", [](const R& r, const std::string& name) { return ProfileHasDouble(r.section, name); })
        .Method("StringExists", [](const R& r, const std::string& name) { return ProfileHasString(r.section, name); })
        .Method("IntExists", [](const R& r, const std::string& name) { return ProfileHasInt(r.section, name); })
        .Method("BoolExists", [](const R& r, const std::string& name) { return ProfileHasInt(r.section, name); });
    return true;
}

const luaScriptModule registryModule(u"luaRegistry", InitRegistryModule);

}  // namespace
