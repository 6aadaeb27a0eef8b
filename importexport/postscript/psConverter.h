#pragma once
// The outside converters behind the PostScript import, and the adapter that
// turns their output into the path file PS_Import reads.
//
//     psConverterRun run;  run.input = "/home/u/logo.pdf";  run.pdf = true;
//     run.pathFile = temp + "/QPS1.txt";  run.tempFolder = temp;
//     std::string reason;
//     if (!RunPathConverter(run, reason)) ...              // status 3
//
// A PDF goes through `pdftops` first; then `pstoedit -dt -f ps` (Ghostscript
// underneath, text drawn as outlines) writes "simplified PostScript": one
// operator a line, every painted path between "newpath" and "stroke", "fill"
// or "eofill", pages marked "%%Page:", the page size as "w h setPageSize".
// AdaptSimplifiedPostScript rewrites that into path-file elements.
//
// Each program runs from an argument vector (no shell) in its own process
// group, under `prlimit` with its address space capped at kConverterMemoryCap
// and the files it writes at kPathFileLimit, with TMPDIR set to the private
// folder (Ghostscript keeps its SAFER mode; the folder is the one place it may
// write). The time limit covers all steps together; on time-out or when
// `keepGoing` answers false the whole process group is stopped. A converter
// that cannot start, exits non-zero, is killed or is stopped fails the run.
//
// The per-file cap alone would let a program write file after file until the
// disk is full, so what the steps write in total is watched while they run
// (every kWriteWatchMs): the files in the private folder, and the deleted files
// the converters still hold open (a program may delete its temporary files and
// keep writing them). Past `tempLimitMb` the process group is killed at once
// and the run fails with "The artwork wrote more than <n> MB of temporary files
// and was stopped". Files already in the folder when the run starts (a copy of
// the input) do not count.
// Any thread (no messages here).
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

inline constexpr std::uint64_t kConverterMemoryCap = std::uint64_t{2} << 30;
// How often the written total is measured: short, since a converter writing to
// the page cache manages a gigabyte a second, and what it writes between two
// looks passes the cap.
inline constexpr int kWriteWatchMs = 10;

struct psConverterRun {
    std::string input;        // the file to convert
    bool pdf = false;         // through pdftops first
    std::string pathFile;     // written here
    std::string tempFolder;   // private; intermediate files and the converters' TMPDIR
    int timeLimitMs = 120000;
    int tempLimitMb = 512;    // what all steps together may write (MiB)
    std::function<bool()> keepGoing;
};

// How a run failed, for a caller that words the reason for the user.
enum class psConverterFailure {
    None,
    Failed,     // a converter could not start, exited non-zero or was killed
    TimedOut,   // the time limit ran out
    Cancelled,  // `keepGoing` answered false
    TempLimit,  // the steps wrote more than `tempLimitMb`
    Output,     // the converted paths could not be read or written
};

// False with the reason when any step failed; the path file is then unusable.
// `failure`, when given, says how.
bool RunPathConverter(const psConverterRun& run, std::string& reason, psConverterFailure* failure = nullptr);

// Rewrites pstoedit's simplified PostScript into path-file elements. False when
// the output would pass `limit` bytes or a write fails. Unknown lines are
// skipped; a path whose numbers do not read as finite values is dropped.
bool AdaptSimplifiedPostScript(std::FILE* in, std::FILE* out, std::uint64_t limit);
