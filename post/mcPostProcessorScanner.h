#pragma once
// The list of post-processor definitions ("*.pp" in the post-processor folder),
// read on a worker thread while the program starts.
//
//     mcPostProcessorScanner& scanner = GetPostProcessorScanner();
//     scanner.Start();                          // start-up: scan once in the background
//     std::vector<mcPostPInfo> list;
//     scanner.CopyPostProcessorList(list);      // the saver: waits for a running scan
//
// Each file is built as a definition without a script engine; the valid ones
// are kept by name, ordered by the name's UTF-16 code units (ordinal, case
// sensitive: "ABC" before "abc"). Names are read as UTF-8 when they are valid
// UTF-8, else as Windows-1252 (definitions written on the original platform).
// A later file that repeats a name is refused with message 866 (the name, the
// path that holds it and the refused path); the first stays. Files that cannot
// be read, are larger than kMaxDefinitionBytes or hold NUL bytes are reported
// and skipped, as are definitions with errors; a FIFO or device node in the
// folder is never opened for reading, so it cannot stall the scan.
//
// Threads: the worker reads every file without the lock, then swaps the
// finished list in under it, so CopyPostProcessorList waits only for the end
// of a scan, never for a message box. The scan's messages (definition errors,
// skipped files, 866) are collected and shown afterwards on the user-interface
// thread (utAppShell::RunOnUserInterfaceThread). Destroying the scanner stops a
// running scan between two files and waits for the worker. Start and
// CopyPostProcessorList may be called from any thread.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "mcPPDefinition.h"

class mcConfigPostProcessor;

// The summary of one valid definition. Texts are UTF-8.
struct mcPostPInfo {
    std::string Name;       // "POST_NAME"
    std::string Extension;  // "FILE_EXTENSION"
    std::string Title;      // the file name without folder and extension
    std::string Path;       // the definition's full path
    bool HasToolChange = false;    // capability 0: a TOOLCHANGE block
    bool HasArcs = false;          // capability 1
    bool PrintDirect = false;      // capability 3
    bool WrapsX = false;           // capability 5
    bool WrapsY = false;           // capability 6
    bool HasDirectOutput = false;  // capability 8
    std::string DirectOutputText;  // "DIRECT_OUTPUT" when present
    bool HasRunProgramAfter = false;  // capability 11
    std::string RunProgramAfterText;  // "RUN_EXE_AFTER" when present
};

// The record of a definition read from `path`.
mcPostPInfo MakePostPInfo(mcConfigPostProcessor& post, const std::string& path);

// A definition's text as the program shows it: UTF-8 as it stands when valid,
// else read as Windows-1252.
std::string DefinitionTextToUtf8(const std::string& bytes);


class mcPostProcessorScanner {
public:
    // Answers whether a freshly read post-processor is listed; empty lists all.
    using Filter = std::function<bool(mcConfigPostProcessor&)>;

    // `folder` answers the folder to scan (the post-processor folder by default);
    // it is asked on the worker thread at each scan.
    explicit mcPostProcessorScanner(std::function<std::string()> folder = {});
    virtual ~mcPostProcessorScanner();
    mcPostProcessorScanner(const mcPostProcessorScanner&) = delete;
    mcPostProcessorScanner& operator=(const mcPostProcessorScanner&) = delete;

    // Starts the worker when there is none, stores the filter and asks for a
    // scan. True when a worker exists.
    bool Start(Filter filter = {});

    // Appends a copy of every record in name order. Waits while a scan runs or
    // is asked for; answers at once when the scanner was never started.
    void CopyPostProcessorList(std::vector<mcPostPInfo>& list);

private:
    struct ScanResult;
    void Run(std::stop_token stop);
    ScanResult Scan(const Filter& filter, const std::stop_token& stop) const;

    std::function<std::string()> folder_;
    std::mutex mutex_;
    std::condition_variable_any changed_;
    std::map<std::u16string, mcPostPInfo> list_;  // by the name's UTF-16 code units
    Filter filter_;
    bool workPending_ = false;
    bool scanning_ = false;
    bool stopped_ = false;
    std::jthread thread_;  // last: it stops and joins before the members above go
};

// The program-wide scanner, made on first use and destroyed at exit.
mcPostProcessorScanner& GetPostProcessorScanner();
