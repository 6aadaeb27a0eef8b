#pragma once
// The sister products' model files (".q3m") and photo-engraving documents
// (".qpc") read whole into staged content, before the document is touched; the
// height map export; the names imported toolpaths take.
//
//     dcSisterContent content;
//     if (dcReadQ3mContent(*root, content)) ... CorvaneCadDoc::ReadQ3x_file commits it ...
//
// Reading never touches the open job: a file that fails anywhere leaves the
// layers, the toolpaths and the undo list as they were. The readers throw no
// exception (a damaged stream is a false answer); input is untrusted, and every
// count is checked against the bytes left before anything is allocated.
//
// Model file layout: "PositionData"/"Position" (required), "VersionData"/
// "Version" (the relief header), "ReliefData"/"ViewData" (heights, 4 bytes a
// cell), "VectorData"/"Boundary", "ToolpathData"/"Toolpath". Photo-engraving
// layout: "GlyphoraData" (Data, MaterialSize, Simulation, ToolpathParameters,
// Tools), "ReliefData"/"ImageRelief", "ImageData"/"Image", "ToolpathData"/
// "Toolpath".
//
// User-interface thread only.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "mcMaterialBlock.h"

class arArchive;
class cmMeshModel;
class imImage;
class mcToolpath;
class mcToolpathManager;
class stStorage;
class vdContourGroup;

// What one sister file holds, as read.
struct dcSisterContent {
    dcSisterContent();
    ~dcSisterContent();
    dcSisterContent(const dcSisterContent&) = delete;
    dcSisterContent& operator=(const dcSisterContent&) = delete;

    mcMaterialBlock block;                  // the file's material block
    std::unique_ptr<cmMeshModel> relief;    // model file: the relief; photo engraving: the mask
    bool unitsKnown = false;                // the relief header named the file's units
    bool fileInMM = false;
    bool oldLayout = false;                 // model file: heights scrambled, relief centred
    bool reliefSkipped = false;             // the scrambled heights could not be read
    std::unique_ptr<vdContourGroup> boundary;
    bool hasToolpathData = false;           // the file has a toolpath storage
    std::vector<std::unique_ptr<mcToolpath>> toolpaths;
    std::unique_ptr<imImage> picture;       // photo engraving: the decoded image
};

// Thrown texts of the model file's records.
inline constexpr const char* kQ3mWrongPosition = "CorvaneCadDoc::ReadQ3x_file - wrong position version";
inline constexpr const char* kQ3mWrongVector = "CorvaneCadDoc::ReadQ3x_file - wrong vector version";
inline constexpr const char* kReliefHeaderWrongVersion = "TapercutWizardDoc::SerializeVersionInfo - wrong version";
inline constexpr const char* kReliefGridNotItsHeights = "the relief header's grid does not match the ViewData heights";

// The relief header of a model file ("VersionData"/"Version"): throws its wrong-
// version text, or an arException for a damaged record. `heightBytes` is the
// byte count of the file's heights ("ViewData"), none when the file has no
// "ReliefData": the grid must need exactly that many (4 a cell) or the header is
// refused (kReliefGridNotItsHeights) before anything is allocated. The model
// comes back with the header's grid and origin, all no data; null without
// heights, for the older layout (reliefSkipped set) or when the grid cannot be
// allocated.
namespace TapercutWizardDoc {
std::unique_ptr<cmMeshModel> SerializeVersionInfo(arArchive& ar, dcSisterContent& content,
                                                  std::optional<std::size_t> heightBytes);
}

// False when a required storage or stream is missing or a record cannot be
// read; `reason` (when given) names the missing storage or is the archive's text.
bool dcReadQ3mContent(stStorage& root, dcSisterContent& content, std::string* reason = nullptr);
bool dcReadQpcContent(stStorage& root, dcSisterContent& content, std::string* reason = nullptr);

// The lowest and highest heights with data, not-a-number left out (unlike
// cmMeshModel's range, the lowest is not clamped to 0); false without data.
bool dcReliefDataRange(const cmMeshModel& model, float& lowest, float& highest);

// The name an imported toolpath takes: the file's name (at most 12 characters),
// " - " and the first character of the toolpath's own name; "%s - %d" with 0 to
// 97 when that is taken in `manager`; the base again when all are. "Error" for
// an empty path or name.
std::string MakeUniqueToolpathName(const std::string& path, const std::string& name,
                                   const mcToolpathManager& manager);

// The relief as a 16-bit grey image of its grid (lowest height black, highest
// white; no-data cells black), density in pixels per inch from the grid, the
// format from the path's extension (".tif" or ".png"). Written through a
// temporary file and a rename; false for no model, no data or an empty path,
// and after "Bitmap creation error: %s" when the writer failed.
bool ExportHeightImage(const cmMeshModel* model, const std::string& path);
