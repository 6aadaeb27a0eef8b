#pragma once
// Finds the user-interface language's string file and the help documents.
//
// Layout under the data folder (rsGetDataFolder(): the installed share folder, or
// the data folder beside the program):
//
//     strings/<code>.txt                       the language's texts (rsLoadLanguageFile)
//     Language/<code>/Help/Help.pdf            the help documents of a language
//     Language/<code>/Help/WhatsNew/WhatsNew.pdf
//     Language/<code>/Help/Docs/Getting_Started.pdf
//     Language/<code>/Help/Docs/Getting_Started_With_Zephrel.pdf
//     Language/<code>/Help/Docs/Post_Processor_Guide.pdf
//     Language/<code>/Help/Docs/Reference_Manual.pdf
//
// Every name is found without regard to case ("deu" from the command line finds
// DEU.txt and Language/Deu/). With a language chosen at start-up (the override),
// its string file is looked for and its folder is searched for help documents
// first; the default language's folder ("ENU") then supplies any help document the
// chosen language lacks. Without a string file the application goes on with the
// English texts. A path is empty when its file was not found.
//
// One process-wide locator, filled once at start-up and read afterwards from the
// user-interface thread.
#include <string>

class ResourceLocator {
public:
    ResourceLocator();

    // Keeps a non-empty override code, then searches as described. `dataFolder`
    // (ending with "/") replaces the program's data folder, for tests and tools.
    // Forgets what an earlier call found. Returns true.
    bool Init(const std::string& overrideCode, const std::string& dataFolder = std::string());
    bool SetLanguage(const std::string& code) { return Init(code); }

    // The override code when there is one, else the default ("ENU").
    const std::string& GetLanguageCode() const;

    const std::string& GetLanguageRoot() const { return languageRoot; }
    const std::string& GetLanguageFolder() const { return languageFolder; }
    const std::string& GetOverrideLanguageFolder() const { return overrideLanguageFolder; }
    // The language's string file (the resource library of the language).
    const std::string& GetResourceLibraryPath() const { return resourceLibraryPath; }
    const std::string& GetHelpPath() const { return helpPath; }
    const std::string& GetWhatsNewPath() const { return whatsNewPath; }
    const std::string& GetGettingStartedPath() const { return gettingStartedPath; }
    const std::string& GetGettingStartedSisterPath() const { return gettingStartedSisterPath; }
    const std::string& GetPostProcessorGuidePath() const { return postProcessorGuidePath; }
    const std::string& GetReferenceManualPath() const { return referenceManualPath; }

    // Back to the state after construction.
    void Reset();

private:
    void SearchFolder(const std::string& folder, const std::string& code, bool withResourceLibrary);

    std::string languageCode;
    std::string overrideLanguageCode;
    std::string dataRoot;
    std::string languageRoot;
    std::string languageFolder;
    std::string overrideLanguageFolder;
    std::string resourceLibraryPath;
    std::string helpPath;
    std::string whatsNewPath;
    std::string gettingStartedPath;
    std::string gettingStartedSisterPath;
    std::string postProcessorGuidePath;
    std::string referenceManualPath;
};

// The process-wide locator.
ResourceLocator& GetResourceLocator();
