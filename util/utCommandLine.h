#pragma once
// The program's command line: the user-interface language and the document to open.
//
//     utCommandLineInfo info(GetProfileString("Settings", "DefaultLanguage", "ENU").c_str());
//     ParseCommandLine(argc, argv, info);
//     GetResourceLocator().Init(info.languageCode);
//
// A switch is a parameter that starts with "-" (or "--"), or with "/" when the
// rest holds no further "/" and names no existing file, so that "/lang=deu" is a
// switch and "/home/me/job.ktp" a document. The switch "lang=" (any case) sets the
// language code to the last three characters of the lower-cased parameter (so
// "-lang=de" gives "=de": codes are three letters). The switches "register" and
// "unregister" (also "regserver", "unregserver") ask for the document type to be
// registered or unregistered; other switches are ignored. The first plain
// parameter is the document to open.
#include <string>
#include <vector>

class utCommandLineInfo {
public:
    enum ShellCommand { FileNew, FileOpen, FileNothing, AppRegister, AppUnregister };

    // The language code is `defaultCode`, or "ENU" when it is null.
    explicit utCommandLineInfo(const char* defaultCode = nullptr);
    virtual ~utCommandLineInfo();

    // Called for each parameter, without its switch character; `isLast` for the
    // last one.
    virtual void ParseParam(const std::string& parameter, bool isFlag, bool isLast);

    std::string languageCode;
    ShellCommand shellCommand = FileNew;
    std::string fileName;

protected:
    // The standard parsing of switches, plain parameters and the end of the line.
    void ParseParamFlag(const std::string& parameter);
    void ParseParamNotFlag(const std::string& parameter);
    void ParseLast(bool isLast);
};

// Hands every parameter after the program name to info.ParseParam, telling
// switches from plain parameters as described above.
void ParseCommandLine(int argc, const char* const* argv, utCommandLineInfo& info);
