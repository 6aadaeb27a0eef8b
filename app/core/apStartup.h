#pragma once
// The start-up services that need no window: the resource table and the
// language, the profile, the data folder, and a few queries the forms share.
//
//     if (!LoadResourceLibrary()) return false;          // strings/en.txt, product name
//     utIniProfile profile(GetAppProfilePath());          // install it in the shell
//     if (!LoadLanguageResources(ReadDefaultLanguage())) return false;
//     if (!EnsureDataLocation()) return false;
//     LoadAppDefaults();
//
// Each failure has shown its message (through the application shell) when the
// function answers false. User-interface thread only.
#include <string>

// The English string table must exist; the product name is its text 128.
// Otherwise "Error - Failed to load resource DLL \n%s" with the file looked for.
bool LoadResourceLibrary();

// Sets the program's version (6.503) for the data folder and the profile name.
void SetAppVersion();
// GetProfileFilePath(product name, 6).
std::string GetAppProfilePath();
// "DefaultLanguage" of section "Settings", "ENU" when unset.
std::string ReadDefaultLanguage();

// "ENU" (any case) is the English table alone; any other code needs
// strings/<code>.txt in the data folder (`dataFolder` empty: the program's), or
// "Resource DLL not found ..." is shown in a plain box and false answered.
bool LoadLanguageResources(const std::string& code, const std::string& dataFolder = std::string());

// The user's data folder exists afterwards: it is created when missing, and each
// missing sub-folder (PostP, ToolDatabase, Gadgets, ToolpathDefaults,
// BitmapTextures, VectorTextures) is seeded from the shipped data folder's
// (`shippedData` empty: the program's data folder), never overwriting anything.
// Message 789 with the folder only when that fails.
bool EnsureDataLocation(const std::string& shippedData = std::string());

// The rotary wrap mode is not flat and the wrap circumference is above 0.00001.
bool IsRotaryWrapEnabled();
// False when the view is not wrapped. Wrapped: without `ask`, true (stay); with
// `ask`, message 863 (Yes/No): Yes sets a 3D view to flat and answers false.
bool LeaveWrappedView(bool ask);

std::string GetProfileStringValue(const std::string& section, const std::string& entry,
                                  const std::string& defaultValue);
