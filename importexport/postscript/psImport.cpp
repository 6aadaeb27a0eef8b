/*
 * Turns an artwork file into contours by way of outside converters and a text file of path
 * elements. Convert resets the state, scans the header, makes a patched copy if procsets are
 * named, runs the converters and parses the result. During parsing, steps gather in moves_ until
 * FlushPath builds a contour from them and adds it to group_, with the current page as its id.
 * TakeContours afterwards aligns the group with box_, scales it from points to millimetres or
 * inches and gives it away, so a second call returns null until Convert has run again.
 */
#include "psImport.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <set>
#include <string_view>
#include <sys/stat.h>

#include "geMatrix.h"
#include "psConverter.h"
#include "psHeader.h"
#include "psTempFolder.h"
#include "rsStringTable.h"
#include "utMessageBox.h"
#include "utTokenizer.h"
#include "vdContour.h"
#include "vdContourGroup.h"

namespace {

constexpr unsigned kMessageStyle = 128;
// Contours are built in points at this tolerance, then handed out at the job's.
constexpr double kBuildTolerance = 0.001;
constexpr double kToleranceMm = 0.01;
// The same length as 0.01 mm: 0.01 / 25.4. Change the two together.
constexpr double kToleranceInch = 0.0003937007874;
constexpr double kMmPerPoint = 0.35277777777777775;     // 25.4 / 72
constexpr double kInchPerPoint = 0.013888888888888888;  // 1 / 72
// "<Page Number=..." : the page's digits start at this offset of the token.
constexpr std::size_t kPageDigitsOffset = 8;
constexpr const char* kTempPrefix = "QPS";

// The texts are indexed by the tokenizer's status value, so their order has to follow its status
// codes. A value outside the table gets the general text.
const char* TokenizerText(int status) {
    static const char* const kTexts[] = {"No Error!",
                                         "Invalid filename",
                                         "Failed to open file",
                                         "End Of File",
                                         "No closing quote found on line",
                                         "No closing bracket found on line",
                                         "Too many tokens on line"};
    return status >= 0 && status < 7 ? kTexts[status] : "Unknown parsing error";
}

std::string Lowered(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Numbers separated by commas after `prefix` (matched exactly), up to a closing
// quote. False unless exactly `count` finite numbers are there.
bool ReadQuotedNumbers(std::string_view token, std::string_view prefix, std::size_t count, double* out) {
    // With a count of 2, Value="10,20"/> gives 10 and 20, and whatever follows the closing quote
    // is ignored. Value="10,20,30" fails because the list is not used up, and so does a blank
    // after the comma, which from_chars does not skip. On failure out may be partly written.
    if (!token.starts_with(prefix)) return false;
    token.remove_prefix(prefix.size());
    const std::size_t quote = token.find('"');
    if (quote == std::string_view::npos) return false;
    std::string_view list = token.substr(0, quote);
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) {
            if (list.empty() || list.front() != ',') return false;
            list.remove_prefix(1);
        }
        const auto [end, ec] = std::from_chars(list.data(), list.data() + list.size(), out[i]);
        if (ec != std::errc() || !std::isfinite(out[i])) return false;
        list.remove_prefix(static_cast<std::size_t>(end - list.data()));
    }
    return list.empty();
}

// The step name of a type token (Type="Moveto"/>), lower case; empty when the
// token is no type token.
std::string StepName(const std::string& token) {
    const std::string lower = Lowered(token);
    constexpr std::string_view kType = "type=\"";
    if (!std::string_view(lower).starts_with(kType)) return {};
    const std::size_t close = lower.find('"', kType.size());
    if (close == std::string::npos) return {};
    return lower.substr(kType.size(), close - kType.size());
}

// The list must not be empty; FlushPath makes sure of that and of a leading moveto. One step the
// contour refuses discards the whole contour, so no partly built outline gets into the group.
std::unique_ptr<vdContour> BuildPathContour(const std::vector<PS_Move>& moves, int id) {
    auto contour = std::make_unique<vdContour>(id, kBuildTolerance);
    const gePoint2 first = moves.front().end;
    if (!contour->AppendPoint(first)) return nullptr;
    for (std::size_t i = 1; i < moves.size(); ++i) {
        const PS_Move& m = moves[i];
        bool ok = false;
        switch (m.type) {
        case PS_Move::kMoveto:
        case PS_Move::kLineto: ok = contour->LineTo(m.end); break;
        case PS_Move::kCurveto: ok = contour->BezierTo(m.end, m.control1, m.control2); break;
        // A close step carries no point of its own, so the line goes back to the start of the
        // path.
        case PS_Move::kClose: ok = contour->LineTo(first); break;
        default: break;
        }
        if (!ok) return nullptr;
    }
    return contour;
}

// The file's first kilobyte; empty when it cannot be read.
std::string Head(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return {};
    char head[1024];
    const std::size_t n = std::fread(head, 1, sizeof head, f);
    std::fclose(f);
    return std::string(head, n);
}

// Decided by content, not by extension, so an .ai file that holds PDF data takes the PDF route.
// The marker may stand anywhere in the first 1024 bytes.
bool IsPdf(const std::string& path) { return Head(path).find("%PDF-") != std::string::npos; }

// The reasons given for a failed conversion: "%s" the file's name, and for the
// time limit "%s" its seconds.
constexpr unsigned kTimeLimitText = 11707;
constexpr unsigned kNotEpsText = 11703, kNotIllustratorText = 11704, kNotPdfText = 11705, kNotPostScriptText = 11706;

std::string FileName(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The kind of drawing the file's name promises.
unsigned NotArtworkText(const std::string& path) {
    // The folder is removed before the dot is looked for; otherwise "/art.eps/logo" would seem to
    // have an extension. A name without one gets the general PostScript text.
    const std::string name = FileName(path);
    const std::size_t dot = name.find_last_of('.');
    std::string ext = dot == std::string::npos ? std::string() : Lowered(name.substr(dot + 1));
    if (ext == "eps" || ext == "epsf" || ext == "epsi") return kNotEpsText;
    if (ext == "ai") return kNotIllustratorText;
    if (ext == "pdf") return kNotPdfText;
    return kNotPostScriptText;
}

// PostScript begins with "%!" (an EPS file may carry a binary DOS header
// first); a PDF, an Illustrator file of today among them, holds "%PDF-" near
// its start.
bool LooksLikeArtwork(const std::string& path) {
    // This affects only the wording of a failure and never stops a conversion. A file that cannot
    // be read has an empty head and so counts as no artwork.
    const std::string head = Head(path);
    const std::string_view text(head);
    static constexpr char kDosEpsHeader[] = {'\xC5', '\xD0', '\xD3', '\xC6'};
    return text.starts_with("%!") || text.starts_with(std::string_view(kDosEpsHeader, 4)) ||
           text.find("%PDF-") != std::string_view::npos;
}

// Whole seconds where the limit is whole, else tenths; in the "C" locale.
std::string SecondsText(int ms) {
    // 120000 gives "120" and 1500 gives "1.5".
    if (ms % 1000 == 0) return std::to_string(ms / 1000);
    char text[32];
    const auto written = std::to_chars(text, text + sizeof text, ms / 1000.0, std::chars_format::fixed, 1);
    return std::string(text, written.ptr);
}

bool FileSize(const std::string& path, std::uint64_t& size) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    size = static_cast<std::uint64_t>(st.st_size);
    return true;
}

}  // namespace

PS_Import::PS_Import() = default;
PS_Import::~PS_Import() = default;

// Drops the contours and any unfinished path but leaves box_, status_ and reason_ alone; Convert
// resets those itself.
void PS_Import::Clear() {
    group_.reset();
    moves_.clear();
}

// status_ starts as kDone and is changed only where a failure is recorded, so each early return
// has to set it if the caller is to see an error.
void PS_Import::Convert(const std::string& path, const psImportOptions& options) {
    Clear();
    box_.SetInvalid();
    status_ = kDone;
    reason_.clear();
    page_ = 0;
    inStroke_ = inFill_ = false;

    // The path file's name comes from this object, so the file is read by the last statement of
    // this function, while the object still exists.
    psTempFolder temp(kTempPrefix);
    std::string pathFile;
    if (!temp.IsValid() || !temp.MakeName(kTempPrefix, ".txt", pathFile)) {
        status_ = kConverterFailed;
        reason_ = "no temporary folder";
        return;
    }
    // An empty file converts to nothing without a failure: it is no artwork.
    std::uint64_t bytes = 0;
    // A file whose size cannot be read is not refused here; it goes on to the steps below.
    if (FileSize(path, bytes) && bytes == 0) {
        status_ = kConverterFailed;
        reason_ = rsFormatString(NotArtworkText(path), FileName(path));
        return;
    }
    std::string input = path;
    psHeaderInfo header;
    // A Failed scan is no error: a PDF has no such header and goes to the converter unchanged,
    // with box_ left invalid so that the page size in the path file can fill it.
    switch (ScanPostScriptHeaderFile(path, header)) {
    case psHeaderScan::BadName:
        status_ = kConverterFailed;
        reason_ = "the file names a procedure set that is not a plain name";
        return;
    case psHeaderScan::Read: {
        box_ = header.box;
        if (header.procsets.empty()) break;
        std::string patched;
        if (!temp.MakeFile(kTempPrefix, ".ps", patched)) return;
        std::FILE* in = std::fopen(path.c_str(), "rb");
        std::FILE* out = std::fopen(patched.c_str(), "wb");
        bool copied = in && out && CopyWithIncludes(in, out, header.procsets, header.lineEnding, options.procsetFolder);
        if (in) std::fclose(in);
        // Buffered output may fail to reach the disk only at fclose, so its result counts as part
        // of the copy. After a failed copy status_ is still kDone, and the caller notices because
        // TakeContours returns null.
        if (out && std::fclose(out) != 0) copied = false;
        if (!copied) return;  // no conversion, no contours
        input = patched;
        break;
    }
    case psHeaderScan::Failed: break;
    }

    psConverterRun run;
    run.input = input;
    run.pdf = IsPdf(input);
    run.pathFile = pathFile;
    run.tempFolder = temp.Folder();
    run.timeLimitMs = options.timeLimitMs;
    run.tempLimitMb = options.tempLimitMb;
    run.keepGoing = options.keepGoing;
    psConverterFailure failure = psConverterFailure::None;
    // reason_ arrives filled by the converter run. It is replaced for a time-out and for a failure
    // on a file that is no artwork; other failures keep the converter's own text.
    if (!RunPathConverter(run, reason_, &failure)) {
        status_ = kConverterFailed;
        // Worded for the person who chose the file: the artwork by name, not the
        // converter, and no exit code for a file that is no artwork at all.
        if (failure == psConverterFailure::TimedOut)
            reason_ = rsFormatString(kTimeLimitText, FileName(path), SecondsText(options.timeLimitMs));
        else if (failure == psConverterFailure::Failed && !LooksLikeArtwork(path))
            reason_ = rsFormatString(NotArtworkText(path), FileName(path));
        return;
    }
    std::uint64_t size = 0;
    // The size is checked before parsing, which bounds the work of the tokenizer. A path file that
    // is missing ends here too, with the same reason.
    if (!FileSize(pathFile, size) || size > kPathFileLimit) {
        status_ = kConverterFailed;
        reason_ = "the converter wrote more than the path file may hold";
        return;
    }
    ReadPathFile(pathFile);
}

void PS_Import::ReadPathFile(const std::string& path) {
    utTokenizer tokenizer;
    if (tokenizer.OpenTokenFile(path, nullptr) != utTOKEN_OK) {
        PathFileError(tokenizer, "Failed to open file");
        status_ = kPathFileFailed;
        return;
    }
    // A parse error shows a message but does not change status_, and contours finished before the
    // bad line stay in group_ for TakeContours.
    if (!ParsePathFile(tokenizer)) PathFileError(tokenizer, "Error processing file");
    tokenizer.CloseTokenFile();
}

void PS_Import::PathFileError(const utTokenizer& tokenizer, const std::string& message) const {
    char number[16];
    std::snprintf(number, sizeof number, "%d", tokenizer.GetLineNumber());
    ShowMessageBox(message + "\nOn line " + number + " of file\n" + tokenizer.GetPathText() + "\n" +
                       tokenizer.GetLineText(),
                   kMessageStyle);
}

bool PS_Import::ParsePathFile(utTokenizer& tokenizer) {
    for (;;) {
        // The end of the file is the one successful way out of this loop. Any other status, an
        // overlong line or a rejected element stops the parse at that line.
        const int status = tokenizer.ReadTokenLine(true, false);
        if (status == utTOKEN_END_OF_FILE) return true;
        if (status != utTOKEN_OK) {
            PathFileError(tokenizer, TokenizerText(status));
            return false;
        }
        if (tokenizer.GetLineText().size() > kPathLineLimit) {
            PathFileError(tokenizer, "Line too long");
            return false;
        }
        if (!ReadElement(tokenizer)) return false;
    }
}

bool PS_Import::ReadElement(utTokenizer& tokenizer) {
    // The first token alone selects the element, in any letter case. Elements not listed here are
    // skipped and count as success.
    const std::string element = Lowered(tokenizer.GetLineToken(0));
    if (element == "<stroke>") {
        inStroke_ = true;
    } else if (element == "</stroke>") {
        // An open path has no close step to finish it, so the end tag has to hand it on. Without
        // this, its steps would still be pending when the next block starts.
        FlushPath();
        inStroke_ = false;
    } else if (element == "<fill>") {
        inFill_ = true;
    } else if (element == "</fill>") {
        FlushPath();
        inFill_ = false;
    } else if (element == "<path") {
        // Path steps outside a stroke or fill block are ignored, not treated as errors.
        if (inStroke_ || inFill_) return ReadPathStep(tokenizer);
    } else if (element == "<page") {
        const std::string& token = tokenizer.GetLineToken(1);
        int page = 0;
        // In Number="12" the digits start at offset 8, after the quote, and reading stops at the
        // closing quote. A token that is too short or holds no digits gives page 0.
        if (token.size() > kPageDigitsOffset)
            std::from_chars(token.data() + kPageDigitsOffset, token.data() + token.size(), page);
        page_ = page;
    } else if (element == "<extrajobinfo") {
        for (int i = 1; i < tokenizer.GetTokenCount(); ++i) {
            double size[2];
            if (!ReadQuotedNumbers(tokenizer.GetLineToken(i), "PageSize=\"", 2, size)) continue;
            // A bounding box from the header takes precedence; the page size, with its corner at
            // the origin, only stands in when there was none. The first token that reads as a page
            // size ends the search.
            if (box_.IsInvalid()) box_ = geBox2(gePoint2(0.0, 0.0), gePoint2(size[0], size[1]));
            break;
        }
    }
    return true;
}

// Token 1 gives the type and token 2 the coordinates. For a curve, "1,2,3,4,5,6" means control
// points (1,2) and (3,4) and end point (5,6). A false return ends the parse of the whole file.
bool PS_Import::ReadPathStep(utTokenizer& tokenizer) {
    const std::string name = StepName(tokenizer.GetLineToken(1));
    const std::string& value = tokenizer.GetLineToken(2);
    PS_Move move;
    double v[6];
    if (name == "moveto" || name == "lineto") {
        if (!ReadQuotedNumbers(value, "Value=\"", 2, v)) return false;
        move.type = name == "moveto" ? PS_Move::kMoveto : PS_Move::kLineto;
        move.end = {v[0], v[1]};
    } else if (name == "curveto") {
        if (!ReadQuotedNumbers(value, "Value=\"", 6, v)) return false;
        move.type = PS_Move::kCurveto;
        move.control1 = {v[0], v[1]};
        move.control2 = {v[2], v[3]};
        move.end = {v[4], v[5]};
    } else if (name == "close") {
        // A close with no path before it is harmless: the list then holds one step, which
        // FlushPath discards. The flush leaves moves_ empty, so the next step that draws needs a
        // new moveto.
        moves_.push_back(move);
        moves_.back().type = PS_Move::kClose;
        FlushPath();
        return true;
    } else {
        PathFileError(tokenizer, "Unknown move type");
        return false;
    }
    if (move.type == PS_Move::kMoveto) {
        // A moveto begins a new contour, so the steps gathered so far are turned into one first. A
        // lone moveto before it is dropped there.
        FlushPath();
    } else if (moves_.empty()) {
        return false;  // a lineto or curveto without a current path
    }
    moves_.push_back(move);
    return true;
}

void PS_Import::FlushPath() {
    // Fewer than two steps draw nothing, and a path has to start with a moveto because
    // BuildPathContour takes its first point from there. The steps are cleared below whether or
    // not a contour was kept.
    if (moves_.size() >= 2 && moves_.front().type == PS_Move::kMoveto) {
        std::unique_ptr<vdContour> contour = BuildPathContour(moves_, page_);
        if (contour && !contour->IsEmpty() && !contour->IsSinglePoint()) {
            // The group is created with the first usable contour, so a null group_ means that
            // nothing was found. TakeContours relies on this.
            if (!group_) group_ = std::make_unique<vdContourGroup>(true);
            group_->AddTail(std::move(contour));
        }
    }
    moves_.clear();
}

std::unique_ptr<vdContourGroup> PS_Import::TakeContours(bool inMM) {
    std::unique_ptr<vdContourGroup> group = std::move(group_);
    if (!group) return nullptr;
    const geBox2 own = group->BoundingBox2D();
    // Moves the lower left corner of the artwork to that of box_: with corners at (3,5) and
    // (100,200) the shift is (97,195). This has to come before the scaling, since box_ is in
    // points.
    if (!box_.IsInvalid() && !own.IsInvalid())
        group->Transform(TranslationMatrix2D(geVector2(box_.MinX - own.MinX, box_.MinY - own.MinY)));
    group->SetTolerance(inMM ? kToleranceMm : kToleranceInch);
    // 72 points become 25.4 mm or 1 inch.
    const double scale = inMM ? kMmPerPoint : kInchPerPoint;
    group->Transform(ScalingMatrix2D(geVector2(scale, scale)));
    return group;
}

// Contours from Convert carry their page number as id, so this counts the pages that produced
// contours: ids 1, 1 and 3 give 2. A page without contours is not counted.
int CountContourIds(const vdContourGroup& group) {
    std::set<int> ids;
    for (auto pos = group.GetHeadPosition(); pos;) ids.insert(vdContourGroup::GetNext(pos)->Id());
    return static_cast<int>(ids.size());
}
