/*
 * Works out where the language's string file and help documents lie and keeps the paths for the
 * getters. Init rebuilds the folder names, then searches the override language's folder before the
 * default one. SearchFolder fills only paths that are still empty, so the order of those two
 * passes decides which language wins.
 */
#include "utResourceLocator.h"

#include "rsStringTable.h"
#include "utAppShell.h"
#include "utDirRead.h"

ResourceLocator::ResourceLocator() : languageCode("ENU") {}

void ResourceLocator::Reset() { *this = ResourceLocator(); }

const std::string& ResourceLocator::GetLanguageCode() const {
    return overrideLanguageCode.empty() ? languageCode : overrideLanguageCode;
}

bool ResourceLocator::Init(const std::string& overrideCode, const std::string& dataFolder) {
    // Reset clears the override as well, and only the default code is carried over, so Init with
    // an empty code drops an earlier override.
    const std::string keepCode = languageCode;
    Reset();
    languageCode = keepCode;
    if (!overrideCode.empty()) overrideLanguageCode = overrideCode;

    dataRoot = dataFolder.empty() ? rsGetDataFolder() : dataFolder;
    if (dataRoot.empty()) dataRoot = GetProgramFolder();
    if (dataRoot.back() != '/') dataRoot += '/';
    languageRoot = dataRoot + "Language/";
    languageFolder = languageRoot + languageCode + "/";
    if (!overrideLanguageCode.empty()) {
        overrideLanguageFolder = languageRoot + overrideLanguageCode + "/";
        SearchFolder(overrideLanguageFolder, overrideLanguageCode, true);
    }
    // The string file is looked for in one pass only. With the override "DEU" and no DEU.txt, the
    // path stays empty and does not fall back to ENU.txt.
    SearchFolder(languageFolder, languageCode, overrideLanguageCode.empty());
    return true;
}

void ResourceLocator::SearchFolder(const std::string& folder, const std::string& code, bool withResourceLibrary) {
    // The code comes from the command line: it names a folder and a file, never a
    // way out of the data folder.
    if (code.find('/') != std::string::npos || code == "." || code == "..") return;
    if (withResourceLibrary && resourceLibraryPath.empty())
        resourceLibraryPath = utFindFileNoCase(dataRoot, "strings/" + code + ".txt");

    // The folder as written may differ in case from the one on disk: find it by
    // its name under the language root.
    const std::string name = folder.substr(languageRoot.size());
    // Each row ties a member to its place below the language folder, so a new document needs a
    // member and a row here.
    struct Doc {
        std::string* path;
        const char* relative;
    } const docs[] = {
        {&helpPath, "Help/Help.pdf"},
        {&whatsNewPath, "Help/WhatsNew/WhatsNew.pdf"},
        {&gettingStartedPath, "Help/Docs/Getting_Started.pdf"},
        {&gettingStartedSisterPath, "Help/Docs/Getting_Started_With_Zephrel.pdf"},
        {&postProcessorGuidePath, "Help/Docs/Post_Processor_Guide.pdf"},
        {&referenceManualPath, "Help/Docs/Reference_Manual.pdf"},
    };
    for (const Doc& d : docs)
        if (d.path->empty()) *d.path = utFindFileNoCase(languageRoot, name + d.relative);
}

ResourceLocator& GetResourceLocator() {
    static ResourceLocator locator;
    return locator;
}
