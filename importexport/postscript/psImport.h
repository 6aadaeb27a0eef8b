#pragma once
// PostScript, EPS, AI and PDF artwork as contours.
//
//     psImportOptions options;
//     options.procsetFolder = rsGetDataFolder() + "/PSInclude";
//     PS_Import import;
//     import.Convert("/home/u/logo.eps", options);
//     if (import.Status() != 0) ...                       // 1 path file unreadable, 3 converter failed
//     std::unique_ptr<vdContourGroup> g = import.TakeContours(inMM);   // null: nothing read
//
// The file is not interpreted here: outside converters (psConverter.h) turn it
// into a "path file", one element a line (<Page>, <Fill>, <Stroke>, <Path
// Type="Moveto" Value="x,y"/>, ...), which ParsePathFile reads back into one
// contour per subpath, its id the page it was painted on. A path both filled
// and stroked arrives twice. TakeContours aligns the contours' lower-left corner
// with the file's "%%BoundingBox:" and scales points to millimetres or inches.
//
// Before converting, the header is scanned (psHeader.h); procsets it names are
// inserted from `procsetFolder` into a copy. A procset name that is not a plain
// file name refuses the file (status 3); a procset the folder lacks gives status
// 0 and no contours.
//
// Failure: Status() as above; path-file errors are shown by the program's
// message box (style 128) as "<message>\nOn line <n> of file\n<path file>\n<line>".
// Every temporary file is made in a private folder removed before Convert
// returns. User-interface thread (messages); the converters run as child
// processes with a time limit that `keepGoing` can cut short (Cancel).
#include <cfloat>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "geBox.h"
#include "gePoint.h"

class utTokenizer;
class vdContourGroup;

struct PS_Move {
    static constexpr int kMoveto = 1, kLineto = 2, kCurveto = 3, kClose = 4;
    int type = 0;
    gePoint2 end{DBL_MAX, DBL_MAX};       // moveto, lineto, curveto
    gePoint2 control1{DBL_MAX, DBL_MAX};  // curveto
    gePoint2 control2{DBL_MAX, DBL_MAX};  // curveto
};

// The profile value that caps, in MB, what the converters may write in total
// ("Settings"), and its default.
inline constexpr const char* kPostScriptTempLimitEntry = "PostScriptTempLimit";
inline constexpr int kPostScriptTempLimitDefault = 512;

struct psImportOptions {
    std::string procsetFolder;           // the PSInclude folder (no trailing '/')
    int timeLimitMs = 120000;            // for all converter steps together
    int tempLimitMb = kPostScriptTempLimitDefault;  // what they may write in total (psConverter.h)
    std::function<bool()> keepGoing;     // polled while converting; false: cancel (status 3)
};

// The profile value that holds the time limit in seconds ("Settings"), and its default.
inline constexpr const char* kPostScriptTimeLimitEntry = "PostScriptTimeLimit";
inline constexpr int kPostScriptTimeLimitDefault = 120;

// Path files above this are refused before they are parsed (status 3); lines
// above kPathLineLimit make the parse fail.
inline constexpr std::uint64_t kPathFileLimit = std::uint64_t{256} << 20;
inline constexpr std::size_t kPathLineLimit = std::size_t{1} << 20;

class PS_Import {
public:
    static constexpr int kDone = 0, kPathFileFailed = 1, kConverterFailed = 3;

    PS_Import();
    ~PS_Import();
    PS_Import(const PS_Import&) = delete;
    PS_Import& operator=(const PS_Import&) = delete;

    void Convert(const std::string& path, const psImportOptions& options);
    int Status() const { return status_; }
    // Why the conversion failed (status 3), for the caller's message; empty otherwise.
    const std::string& Reason() const { return reason_; }

    // The contours, handed over: aligned to the box, tolerance 0.01 mm or
    // 0.0003937007874 in, scaled from points. Null when none were read.
    std::unique_ptr<vdContourGroup> TakeContours(bool inMM);
    // The page number of the last page element read.
    int PageNumber() const { return page_; }
    // The box from the header or the page size, in points (invalid: none).
    const geBox2& Box() const { return box_; }
    void SetBox(const geBox2& box) { box_ = box; }
    // Deletes a group not taken and the moves.
    void Clear();

    // Opens and reads a path file (Convert's last step): status 1 when it cannot
    // be opened; messages as above. Also the entry of tests and the fuzz target.
    void ReadPathFile(const std::string& path);
    // Reads the elements of an open path file to its end; false (after the
    // message) at the first bad element; contours read so far stay.
    bool ParsePathFile(utTokenizer& tokenizer);

private:
    bool ReadElement(utTokenizer& tokenizer);
    bool ReadPathStep(utTokenizer& tokenizer);
    void FlushPath();
    void PathFileError(const utTokenizer& tokenizer, const std::string& message) const;

    int status_ = kDone;
    std::string reason_;
    std::unique_ptr<vdContourGroup> group_;
    std::vector<PS_Move> moves_;
    geBox2 box_;
    int page_ = 0;
    bool inStroke_ = false;
    bool inFill_ = false;
};

// The distinct contour ids of a group (the pages), the "colours" of the document's import.
int CountContourIds(const vdContourGroup& group);
