/*
 * Turns a PostScript or PDF file into the path file that PS_Import reads, by running outside
 * converters and rewriting their output. Convert leads the way: pdftops for a PDF, then pstoedit,
 * then AdaptSimplifiedPostScript, which turns simple operators, one a line, into tagged lines.
 * RunStep runs each converter under one common deadline and stops it when its temporary files
 * outgrow the limit. The files in between have fixed names in run.tempFolder, so two runs must not
 * share a folder. RunPathConverter hands back success, a reason and the kind of failure.
 */
#include "psConverter.h"

#include "rsCountText.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <set>
#include <string_view>
#include <sys/stat.h>
#include <utility>
#include <vector>

#include "psImport.h"
#include "psProcess.h"

namespace {

using Clock = std::chrono::steady_clock;
// The caller's keepGoing is asked this often (psProcess's usual pace).
constexpr int kKeepGoingMs = 50;

// The steps run under prlimit, which execs the converter in place (same
// process, same group) with the limits set.
std::vector<std::string> Limited(std::vector<std::string> argv) {
    // Both limits are narrow: --as holds for each process by itself and --fsize for each single
    // file. Many files together can still fill the disk, which is why RunStep also watches the
    // total. The "--" ends prlimit's own options, so those of the converter are left alone.
    std::vector<std::string> out = {"prlimit", "--as=" + std::to_string(kConverterMemoryCap),
                                    "--fsize=" + std::to_string(kPathFileLimit), "--"};
    out.insert(out.end(), argv.begin(), argv.end());
    return out;
}

// The converters run in the private folder: a path handed to them is absolute
// (which also keeps a name beginning with '-' from reading as an option).
std::string AsOperand(const std::string& path) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    // If the absolute path cannot be made, the path goes on as it was given.
    return error ? path : absolute.string();
}

// ---- what the converters write ---------------------------------------------------------

using FileId = std::pair<dev_t, ino_t>;

// The room a file takes: its length, or its blocks when more are reserved.
std::uint64_t Footprint(const struct stat& st) {
    // st_blocks counts units of 512 bytes whatever the file system's block size: a file of 100
    // bytes with 8 blocks takes 4096, while a sparse file of 1 MB with 8 blocks counts as its full
    // length.
    const std::uint64_t blocks = static_cast<std::uint64_t>(st.st_blocks) * 512;
    return std::max(static_cast<std::uint64_t>(st.st_size), blocks);
}

void AddFolder(const std::string& folder, std::set<FileId>& seen, std::uint64_t& total) {
    DIR* dir = ::opendir(folder.c_str());
    // A folder that cannot be opened, or that has just been removed, adds nothing; the converter
    // changes the tree while it is being read.
    if (!dir) return;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        const std::string path = folder + "/" + std::string(name);
        struct stat st {};
        // lstat does not follow links, so a link neither adds its target nor leads the recursion
        // out of the folder or round in a circle.
        if (::lstat(path.c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode)) AddFolder(path, seen, total);
        else if (S_ISREG(st.st_mode) && seen.insert({st.st_dev, st.st_ino}).second) total += Footprint(st);
    }
    ::closedir(dir);
}

// The process and all it started (pstoedit runs Ghostscript through a shell).
std::vector<pid_t> ProcessTree(pid_t leader) {
    // The list is both result and queue: children are appended while the index moves on, so theirs
    // are visited in turn. From 64 entries on no further process is looked into, though the last
    // one's children may carry the list a little past that.
    std::vector<pid_t> tree{leader};
    for (std::size_t i = 0; i < tree.size() && tree.size() < 64; ++i) {
        // Linux lists children by the thread that started them, so every thread's file has to be
        // read.
        const std::string tasks = "/proc/" + std::to_string(tree[i]) + "/task";
        DIR* dir = ::opendir(tasks.c_str());
        // A process that has ended since it was listed has no folder here and is passed over.
        if (!dir) continue;
        while (const dirent* entry = ::readdir(dir)) {
            if (entry->d_name[0] == '.') continue;
            std::ifstream children(tasks + "/" + entry->d_name + "/children");
            for (long child; children >> child;) tree.push_back(static_cast<pid_t>(child));
        }
        ::closedir(dir);
    }
    return tree;
}

// Deleted files still open in the processes: they fill the disk as well.
void AddDeletedOpenFiles(pid_t leader, std::set<FileId>& seen, std::uint64_t& total) {
    for (pid_t pid : ProcessTree(leader)) {
        const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
        DIR* dir = ::opendir(fds.c_str());
        if (!dir) continue;
        while (const dirent* entry = ::readdir(dir)) {
            if (entry->d_name[0] == '.') continue;
            struct stat st {};
            // stat, unlike lstat, follows the entry to the open file itself, which works even when
            // the file no longer has a name.
            if (::stat((fds + "/" + entry->d_name).c_str(), &st) != 0) continue;
            // No links left means no name in any folder, so AddFolder cannot have met it. The
            // shared set counts a file once when several processes hold it open.
            if (S_ISREG(st.st_mode) && st.st_nlink == 0 && seen.insert({st.st_dev, st.st_ino}).second)
                total += Footprint(st);
        }
        ::closedir(dir);
    }
}

std::uint64_t WrittenSoFar(const std::string& folder, pid_t leader) {
    std::set<FileId> seen;
    std::uint64_t total = 0;
    AddFolder(folder, seen, total);
    // A leader of 0 means no converter is running, and the folder alone is counted.
    if (leader > 0) AddDeletedOpenFiles(leader, seen, total);
    return total;
}

std::uint64_t TempLimitBytes(const psConverterRun& run) {
    // The value is widened before the shift, so 2048 MB and more do not overflow an int. A
    // negative limit counts as 0.
    return static_cast<std::uint64_t>(std::max(run.tempLimitMb, 0)) << 20;
}

std::string TempLimitText(const psConverterRun& run) {
    // Clamped as in TempLimitBytes, so the message names the limit that was really applied.
    return "The artwork wrote more than " + rsCountText(std::max(run.tempLimitMb, 0)) +
           " MB of temporary files and was stopped";
}

bool RunStep(const psConverterRun& run, std::vector<std::string> argv, Clock::time_point deadline,
             std::uint64_t alreadyThere, std::string& reason, psConverterFailure& failure) {
    // Set first, since it is the answer for a failed start, a bad exit code and a process that
    // never ran; the other outcomes replace it.
    failure = psConverterFailure::Failed;
    psCommand command;
    // Copied before argv is moved away; the command's own first word will be prlimit, which would
    // mislead in a message.
    const std::string name = argv.front();
    command.argv = Limited(std::move(argv));
    command.workingFolder = run.tempFolder;
    command.stdoutPath = "/dev/null";
    command.stderrPath = "/dev/null";
    // Temporary files are steered into the watched folder, where WrittenSoFar finds them.
    command.environment = {"TMPDIR=" + run.tempFolder, "TEMP=" + run.tempFolder, "TMP=" + run.tempFolder};
    psProcess process;
    if (!process.Start(command, reason)) return false;
    // What earlier steps left of the common time: of 60 seconds, 45 spent in pdftops leave 15 for
    // pstoedit. It may be negative, and is then raised to 0 for Wait.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    const std::uint64_t limit = TempLimitBytes(run);
    bool overLimit = false;
    int sinceKeepGoing = 0;
    const auto poll = [&] {
        // alreadyThere was measured before the first step, so the PostScript made from a PDF still
        // counts against the limit while pstoedit runs.
        if (WrittenSoFar(run.tempFolder, process.Pid()) > alreadyThere + limit) {
            // Returning false is also how the caller's cancel ends the wait; the flag tells the
            // two apart afterwards.
            overLimit = true;
            return false;
        }
        // The caller's poll (a progress bar) at its usual pace.
        if (++sinceKeepGoing * kWriteWatchMs < kKeepGoingMs) return true;
        // The disk is looked at on each poll, the caller asked less often: with a watch every 10
        // ms, at every fifth poll.
        sinceKeepGoing = 0;
        return !run.keepGoing || run.keepGoing();
    };
    const psWaitResult result = process.Wait(static_cast<int>(std::max<long long>(left, 0)), poll, kWriteWatchMs);
    // Checked before the result, which would otherwise be reported as a cancel by the user.
    if (overLimit) {
        process.Stop(0);  // no grace: every moment writes more
        reason = TempLimitText(run);
        failure = psConverterFailure::TempLimit;
        return false;
    }
    switch (result) {
    case psWaitResult::Exited:
        if (process.ExitCode() == 0) {
            failure = psConverterFailure::None;
            return true;
        }
        // A negative exit code carries the signal: -9 reads "was killed by signal 9".
        reason = name + (process.ExitCode() < 0 ? " was killed by signal " + std::to_string(-process.ExitCode())
                                                 : " failed with exit code " + std::to_string(process.ExitCode()));
        return false;
    case psWaitResult::TimedOut:
        process.Stop();
        reason = name + " did not finish within the time limit";
        failure = psConverterFailure::TimedOut;
        return false;
    case psWaitResult::Cancelled:
        process.Stop();
        reason = "cancelled";
        failure = psConverterFailure::Cancelled;
        return false;
    case psWaitResult::NotStarted: break;
    }
    reason = name + " did not run";
    return false;
}

// ---- the adapter ----------------------------------------------------------------------

struct Adapter {
    std::FILE* out = nullptr;
    // In bytes, newlines included.
    std::uint64_t limit = 0;
    std::uint64_t written = 0;
    // The page opened last; page 1 is opened before any input is read.
    int page = 1;
    std::vector<std::string> steps;  // the current path's elements
    bool broken = false;             // a step of the current path did not read

    bool Put(std::string_view text) {
        // Counted before writing, so a line that would pass the limit is not begun. The count
        // stays above the limit afterwards, and later calls fail too.
        written += text.size() + 1;
        if (written > limit) return false;
        return std::fwrite(text.data(), 1, text.size(), out) == text.size() && std::fputc('\n', out) != EOF;
    }
    bool Paint(std::string_view element) {
        bool ok = true;
        // A path with an unreadable step is dropped whole, yet the result stays true: one bad path
        // does not end the conversion, a failed write does.
        if (!broken && !steps.empty()) {
            ok = Put("<" + std::string(element) + ">");
            for (const std::string& s : steps) ok = ok && Put(s);
            ok = ok && Put("</" + std::string(element) + ">");
        }
        // Painting uses up the path, as in PostScript, so a second paint operator without new
        // steps writes nothing.
        steps.clear();
        broken = false;
        return ok;
    }
};

// The numbers in front of the operator, all finite, as text for the path file.
bool Operands(std::string_view line, std::size_t count, std::string& list) {
    list.clear();
    for (std::size_t i = 0; i < count; ++i) {
        while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
        double v = 0.0;
        // from_chars takes a point as the decimal sign in any locale, as PostScript writes it;
        // strtod would follow the locale.
        const auto [end, ec] = std::from_chars(line.data(), line.data() + line.size(), v);
        // from_chars also accepts "inf" and "nan", so a finite value has to be asked for
        // separately.
        if (ec != std::errc() || !std::isfinite(v)) return false;
        line.remove_prefix(static_cast<std::size_t>(end - line.data()));
        char buffer[32];
        // Gives the shortest text that reads back as the same double, at most 24 characters, so
        // the buffer suffices. "10.50 20 moveto" leaves "10.5,20" in the list.
        const auto written = std::to_chars(buffer, buffer + sizeof buffer, v);
        if (i > 0) list += ',';
        list.append(buffer, written.ptr);
    }
    return true;
}

std::string_view Trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    // The result is a view into the caller's line, valid as long as that line is unchanged.
    return s;
}

// False means that writing failed or the limit was reached, and ends the conversion. Operators not
// known here are passed over with true.
bool AdaptLine(Adapter& a, std::string_view line) {
    line = Trimmed(line);
    if (line.empty() || line.front() == '%') return true;
    // PostScript puts the operator last: in "10 20 lineto" the text after the last space is the
    // operator and the rest its numbers.
    const std::size_t space = line.rfind(' ');
    const std::string_view op = space == std::string_view::npos ? line : line.substr(space + 1);
    const std::string_view args = space == std::string_view::npos ? std::string_view() : line.substr(0, space);
    std::string list;
    if (op == "newpath") {
        a.steps.clear();
        a.broken = false;
    } else if (op == "moveto" || op == "lineto" || op == "curveto") {
        const bool curve = op == "curveto";
        if (!Operands(args, curve ? 6 : 2, list)) {
            // The whole path is marked, not just this step left out: without the point the outline
            // would join its neighbours and become another shape.
            a.broken = true;
            return true;
        }
        const char* type = op == "moveto" ? "Moveto" : curve ? "Curveto" : "Lineto";
        a.steps.push_back("<Path Type=\"" + std::string(type) + "\" Value=\"" + list + "\"/>");
    } else if (op == "closepath") {
        a.steps.push_back("<Path Type=\"Close\"/>");
    } else if (op == "stroke") {
        return a.Paint("Stroke");
    } else if (op == "fill" || op == "eofill") {
        // Both fills give the same element; the even-odd rule is not carried over.
        return a.Paint("Fill");
    } else if (op == "showpage") {
        // pstoedit's own "%%Page:" labels lag a page behind from the second
        // page on; its showpage ends each page exactly once.
        a.steps.clear();
        // A path left unpainted at the end of a page must not run on into the next.
        a.broken = false;
        // The number is raised first, so the first showpage opens page 2. The last showpage
        // therefore opens one more page with no paths in it.
        return a.Put("<Page Number=\"" + std::to_string(++a.page) + "\">");
    } else if (op == "setPageSize") {
        if (Operands(args, 2, list)) return a.Put("<ExtraJobInfo PageSize=\"" + list + "\">");
    }
    return true;
}

}  // namespace

// Neither file is closed here; that is left to the caller. False leaves whatever was written so
// far in out.
bool AdaptSimplifiedPostScript(std::FILE* in, std::FILE* out, std::uint64_t limit) {
    Adapter a;
    a.out = out;
    a.limit = limit;
    if (!a.Put("<Page Number=\"1\">")) return false;
    // Read in blocks and split at newlines: a line may hold NUL bytes, which
    // line-reading calls of the C library take for its end.
    std::string line;
    bool skipping = false;  // in an over-long line (image data), nothing the paths need
    char buffer[65536];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;) {
        for (std::string_view block(buffer, n); !block.empty();) {
            const std::size_t end = block.find('\n');
            // Without a newline, end is npos and the rest of the block is taken. The line then
            // grows across blocks until its newline comes.
            if (!skipping) line.append(block.substr(0, end));
            // Tested after each append, so memory stays within the limit plus one block, however
            // long the input's lines are.
            if (line.size() > kPathLineLimit) {
                line.clear();
                skipping = true;
            }
            // The unfinished line, or the skipping mark, is kept for the next block.
            if (end == std::string_view::npos) break;
            block.remove_prefix(end + 1);
            // At the end of an over-long line nothing is adapted; the two statements below make
            // ready for the next line.
            if (!skipping && !AdaptLine(a, line)) return false;
            line.clear();
            skipping = false;
        }
    }
    // The last line may end without a newline.
    if (!skipping && !line.empty() && !AdaptLine(a, line)) return false;
    // fread returns 0 at the end and on an error alike, so the error is asked for; the flush
    // brings out write errors still waiting in the buffer.
    return !std::ferror(in) && std::fflush(out) == 0;
}

namespace {

bool Convert(const psConverterRun& run, std::string& reason, psConverterFailure& failure) {
    // Fixed once for all steps, so a PDF gets no more time than PostScript does.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(std::max(run.timeLimitMs, 0));
    // What the folder held before, such as the input itself, is not charged to the converters.
    const std::uint64_t alreadyThere = WrittenSoFar(run.tempFolder, 0);
    std::string source = AsOperand(run.input);
    if (run.pdf) {
        const std::string ps = run.tempFolder + "/QPSpdf.ps";
        if (!RunStep(run, {"pdftops", "-q", source, ps}, deadline, alreadyThere, reason, failure)) return false;
        source = ps;
    }
    const std::string simplified = run.tempFolder + "/QPSflat.ps";
    // With -dt pstoedit draws text as outlines, so letters arrive as paths like the rest.
    if (!RunStep(run, {"pstoedit", "-q", "-dt", "-f", "ps", source, simplified}, deadline, alreadyThere, reason,
                 failure))
        return false;
    // A last look: the step may have ended between two.
    if (WrittenSoFar(run.tempFolder, 0) > alreadyThere + TempLimitBytes(run)) {
        reason = TempLimitText(run);
        failure = psConverterFailure::TempLimit;
        return false;
    }
    std::FILE* in = std::fopen(simplified.c_str(), "rb");
    // A converter can end with exit code 0 and still leave no file.
    if (!in) {
        reason = "pstoedit wrote nothing";
        failure = psConverterFailure::Output;
        return false;
    }
    // Opened only now, so a failed converter leaves an existing path file as it was; from here on
    // its old content is gone.
    std::FILE* out = std::fopen(run.pathFile.c_str(), "wb");
    bool ok = out && AdaptSimplifiedPostScript(in, out, kPathFileLimit);
    std::fclose(in);
    // Closing can be the first to report a full disk, so its result counts too.
    if (out && std::fclose(out) != 0) ok = false;
    if (!ok) {
        reason = "the converted paths could not be written";
        failure = psConverterFailure::Output;
    }
    // After a failure a partly written path file stays behind, so the caller must not read it when
    // this is false.
    return ok;
}

}  // namespace

bool RunPathConverter(const psConverterRun& run, std::string& reason, psConverterFailure* failure) {
    psConverterFailure how = psConverterFailure::None;
    const bool ok = Convert(run, reason, how);
    // The kind of failure is optional: the caller may pass null. After a success it is None.
    if (failure) *failure = how;
    return ok;
}
