#pragma once
// A private temporary folder for files handed to outside programs.
//
// The folder is made with mkdtemp (mode 0700) in $TMPDIR or /tmp, so no other user
// can see, swap or pre-create the files in it; files are made with mkstemp. The
// folder and everything in it are removed when the object goes, whatever happened.
//
//     psTempFolder temp("tapercut");
//     std::string path;
//     if (!temp.IsValid() || !temp.MakeFile("pp", ".tap", path)) ...
#include <string>

class psTempFolder {
public:
    // `prefix` starts the folder's name ("<prefix>-XXXXXX").
    explicit psTempFolder(const std::string& prefix = "tapercut");
    ~psTempFolder();  // removes the folder and all it holds
    psTempFolder(const psTempFolder&) = delete;
    psTempFolder& operator=(const psTempFolder&) = delete;

    bool IsValid() const { return !folder_.empty(); }
    // The folder, ending without '/'; empty when it could not be made.
    const std::string& Folder() const { return folder_; }

    // Creates a new empty file "<prefix>XXXXXX<suffix>" in the folder (mkstemp)
    // and gives its path. False when the folder is not valid or the file cannot be
    // made.
    bool MakeFile(const std::string& prefix, const std::string& suffix, std::string& path);
    // A fresh name in the folder that no file has yet (for a program that must
    // create the file itself). False when the folder is not valid.
    bool MakeName(const std::string& prefix, const std::string& suffix, std::string& path);

private:
    std::string folder_;
    unsigned counter_ = 0;
};
