// The folder listing classes of scripts (module "luaDirRead"): DirectoryReader
// (the folder scanner itself), DirectoryEntry and FileEntry.
//
//     local d = DirectoryReader()
//     d:BuildDirectoryList(folder, true)
//     d:GetFiles("*.lua", true, false)
//     d:SortFiles(DirectoryReader.SORT_ALPHA, false)
//     for i = 1, d:NumberOfFiles() do local f = d:FileAtIndex(i) ... f.Name, f.Size end
//
// Indexes are 1-based; 0 or beyond the count gives an empty entry. Sizes are the
// whole 64-bit size (a script number holds any size a disk has to 2^53).
#include <string>

#include "lbBind.h"
#include "luaScriptModule.h"
#include "utDirRead.h"

namespace {

struct luaDirectoryEntry {
    std::string name;
};

bool InitDirReadModule(lua_State* L) {
    if (!L) return false;
    lbClass<luaDirectoryEntry>(L, "DirectoryEntry").Property("Name", [](const luaDirectoryEntry& e) { return e.name; });
    lbClass<utFileEntry>(L, "FileEntry")
        .Property("Name", [](const utFileEntry& e) { return e.path; })
        .Property("Size", [](const utFileEntry& e) { return static_cast<double>(e.size); })
        .Property("IsDirectory", [](const utFileEntry& e) { return e.isFolder; });
    using D = utDirRead;
    lbClass<D>(L, "DirectoryReader")
        .Constructor<>()
        .Constant("SORT_NONE", 0)
        .Constant("SORT_ALPHA", D::SORT_BY_PATH)
        .Constant("SORT_WRITE_DATE", D::SORT_BY_TIME)
        .Constant("SORT_SIZE", D::SORT_BY_SIZE)
        .Method("BuildDirectoryList", [](D& d, const std::string& path, bool recurse) { return d.AddFolder(path, recurse); })
        .Method("GetFiles",
                [](D& d, const std::string& pattern, bool files, bool folders) {
                    return d.ReadFiles(pattern, files, folders);
                })
        .Method("ClearDirs", [](D& d) { d.ClearFolders(); return true; })
        .Method("ClearFiles", [](D& d) { d.ClearFiles(); return true; })
        .Method("SortDirs", [](D& d) { d.SortFolders(); return true; })
        .Method("SortFiles", [](D& d, int kind, bool reverse) { return d.SortFiles(kind, reverse); })
        .Method("NumberOfDirs", &D::GetFolderCount)
        .Method("DirAtIndex", [](const D& d, int index) { return luaDirectoryEntry{d.GetFolder(index)}; })
        .Method("NumberOfFiles", &D::GetFileCount)
        .Method("FileAtIndex", [](const D& d, int index) { return utFileEntry(d.GetFile(index)); });
    return true;
}

const luaScriptModule dirReadModule(u"luaDirRead", InitDirReadModule);

}  // namespace
