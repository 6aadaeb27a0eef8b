-- Checks the bound script interface against the manifest (loaded before this
-- text as `manifest`): each name exists with its kind, constants hold their
-- values, read-only properties refuse writes, read-write ones take their own
-- value back, and the globals hold nothing beyond the manifest and Lua 5.1's own.
local problems = {}
local function problem(text) problems[#problems + 1] = text end

local lua51 = {}
for name in string.gmatch([[_G _VERSION assert collectgarbage coroutine debug dofile error gcinfo getfenv
    getmetatable io ipairs load loadfile loadstring math module newproxy next os package pairs pcall print
    rawequal rawget rawset require select setfenv setmetatable string table tonumber tostring type unpack xpcall
    main manifest]], "%S+") do lua51[name] = true end

local known = {}
for _, name in ipairs(manifest.globals) do
    known[name] = true
    if type(_G[name]) ~= "function" then problem("global function " .. name .. " is " .. type(_G[name])) end
end
for _, name in ipairs(manifest.elsewhere) do known[name] = true end

local function checkMember(class, object, name, kind)
    local ok, value = pcall(function() return object[name] end)
    if not ok then return problem(class .. "." .. name .. " cannot be read: " .. tostring(value)) end
    if kind == "m" then
        if type(value) ~= "function" then problem(class .. ":" .. name .. " is no method (" .. type(value) .. ")") end
        return
    end
    if type(value) == "function" then return problem(class .. "." .. name .. " is a method, not a property") end
    local wrote, err = pcall(function() object[name] = value end)
    if kind == "ro" and wrote then problem(class .. "." .. name .. " is read-only but took a write") end
    if kind == "rw" and not wrote then problem(class .. "." .. name .. " refused its own value: " .. tostring(err)) end
end

for class, entry in pairs(manifest.classes) do
    known[class] = true
    if _G[class] == nil then
        problem("class " .. class .. " is not bound")
    else
        for name, value in pairs(entry.constants or {}) do
            if _G[class][name] ~= value then
                problem(class .. "." .. name .. " is " .. tostring(_G[class][name]) .. ", not " .. value)
            end
        end
        if entry.new then
            local ok, object = pcall(entry.new)
            if not ok or object == nil then
                problem(class .. " could not be made: " .. tostring(object))
            else
                -- Members of the script bases reach the object too.
                local pending, seen = { class }, {}
                while #pending > 0 do
                    local c = table.remove(pending)
                    local e = manifest.classes[c]
                    if e and not seen[c] then
                        seen[c] = true
                        for name, kind in pairs(e.members or {}) do checkMember(class, object, name, kind) end
                        for _, b in ipairs(e.bases or {}) do pending[#pending + 1] = b end
                    end
                end
            end
        end
    end
end

for name in pairs(_G) do
    if not known[name] and not lua51[name] and type(name) == "string" and not name:match("^__") then
        problem("bound beyond the manifest: " .. name)
    end
end

table.sort(problems)
if #problems > 0 then error(#problems .. " problems:\n" .. table.concat(problems, "\n"), 0) end
