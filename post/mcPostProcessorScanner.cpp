/*
 * Lists the post-processor definitions of a folder on a background thread. Start stores a filter
 * and flags work; Run picks that up, scans without holding the lock, swaps the finished list in
 * and hands the messages to the user-interface thread. CopyPostProcessorList waits until no scan
 * is running or pending. The flags, the filter and the list are shared under one mutex, and one
 * condition variable announces their changes.
 */
#include "mcPostProcessorScanner.h"

#include <cstring>
#include <memory>

#include "mcConfigPostProcessor.h"
#include "rsStringTable.h"
#include "tpEncoding.h"
#include "utAppShell.h"
#include "utDataFolders.h"
#include "utDirRead.h"
#include "utMessageBox.h"

namespace {

constexpr unsigned kNoticeType = 0x80;
constexpr unsigned kDuplicateNameText = 866;

std::string FileTitle(const std::string& path) {
    std::string name = PathFileName(path);
    const std::size_t dot = name.find_last_of('.');
    // Only the last extension goes, so "a.b.pp" becomes "a.b"; a name whose only dot comes first
    // is kept whole.
    if (dot != std::string::npos && dot != 0) name.resize(dot);
    return name;
}

// Shows the texts one after the other, as every definition message is shown.
void ShowReports(const std::vector<std::string>& texts) {
    for (const std::string& text : texts) {
        HideSplashScreen();
        ShowMessageBox(text, kNoticeType);
    }
}

}  // namespace

std::string DefinitionTextToUtf8(const std::string& bytes) {
    // Plain ASCII is valid UTF-8 and passes unchanged. A lone 0xE9, as in an ANSI "Café", is not,
    // so such text is converted.
    return tp::enc::IsValidUtf8(bytes) ? bytes : tp::enc::AnsiToUtf8(bytes);
}

mcPostPInfo MakePostPInfo(mcConfigPostProcessor& post, const std::string& path) {
    mcPostPInfo info;
    info.Name = DefinitionTextToUtf8(post.Description);
    info.Extension = DefinitionTextToUtf8(post.Extension);
    info.Title = DefinitionTextToUtf8(FileTitle(path));
    info.Path = path;
    info.HasToolChange = post.QueryCapability(0);
    info.HasArcs = post.QueryCapability(1);
    info.PrintDirect = post.QueryCapability(3);
    info.WrapsX = post.QueryCapability(5);
    info.WrapsY = post.QueryCapability(6);
    info.HasDirectOutput = post.QueryCapability(8);
    if (info.HasDirectOutput) info.DirectOutputText = DefinitionTextToUtf8(post.DirectOutput);
    info.HasRunProgramAfter = post.QueryCapability(11);
    if (info.HasRunProgramAfter) info.RunProgramAfterText = DefinitionTextToUtf8(post.RunExeAfter);
    return info;
}

struct mcPostProcessorScanner::ScanResult {
    std::map<std::u16string, mcPostPInfo> list;
    std::vector<std::string> reports;
    bool stopped = false;
};

mcPostProcessorScanner::mcPostProcessorScanner(std::function<std::string()> folder)
    : folder_(folder ? std::move(folder) : std::function<std::string()>(GetPostProcessorFolder)) {}

mcPostProcessorScanner::~mcPostProcessorScanner() {
    if (thread_.joinable()) {
        // The stop request wakes a waiting Run and ends a scan before its next file. Joining here
        // lets the thread finish while all members still exist.
        thread_.request_stop();
        thread_.join();
    }
}

bool mcPostProcessorScanner::Start(Filter filter) {
    std::lock_guard lock(mutex_);
    if (!thread_.joinable()) thread_ = std::jthread([this](std::stop_token stop) { Run(stop); });
    filter_ = std::move(filter);
    // Requests made during a scan merge into one further scan, which uses the filter set last.
    workPending_ = true;
    changed_.notify_all();
    return thread_.joinable();
}

void mcPostProcessorScanner::CopyPostProcessorList(std::vector<mcPostPInfo>& list) {
    std::unique_lock lock(mutex_);
    // Must not be called from the filter or the folder function: they run inside the scan, which
    // would then wait for its own end.
    changed_.wait(lock, [this] { return stopped_ || (!scanning_ && !workPending_); });
    for (const auto& entry : list_) list.push_back(entry.second);
}

void mcPostProcessorScanner::Run(std::stop_token stop) {
    std::unique_lock lock(mutex_);
    while (changed_.wait(lock, stop, [this] { return workPending_; })) {
        // Both flags change under one lock, so a waiting reader cannot find work neither pending
        // nor running before the scan has begun.
        workPending_ = false;
        scanning_ = true;
        // Copied because Start may replace filter_ while the lock is free.
        const Filter filter = filter_;
        lock.unlock();
        ScanResult result = Scan(filter, stop);
        lock.lock();
        list_.swap(result.list);
        scanning_ = false;
        changed_.notify_all();
        if (result.stopped) break;
        if (!result.reports.empty()) {
            // Shown by the user-interface thread, long after the lock is free; the
            // task owns its texts, so it may outlive the scanner.
            lock.unlock();
            GetAppShell().RunOnUserInterfaceThread(
                [reports = std::move(result.reports)] { ShowReports(reports); });
            // A Start in the meantime is not lost, as the wait tests workPending_ before it
            // sleeps.
            lock.lock();
        }
    }
    // Releases readers still waiting, since no scan will follow.
    stopped_ = true;
    scanning_ = false;
    changed_.notify_all();
}

mcPostProcessorScanner::ScanResult mcPostProcessorScanner::Scan(const Filter& filter,
                                                                const std::stop_token& stop) const {
    ScanResult result;
    utDirRead reader;
    reader.AddFolder(folder_(), false);
    reader.ReadFiles("*.pp", true, false);
    for (int i = 1; i <= reader.GetFileCount(); ++i) {
        if (stop.stop_requested()) {
            result.stopped = true;
            break;
        }
        const std::string& path = reader.GetFile(i).path;
        if (std::string why = mcPPCheckDefinitionFile(path); !why.empty()) {
            result.reports.push_back(std::move(why));
            continue;
        }
        auto post = std::make_unique<mcConfigPostProcessor>(
            path, nullptr, [&result](const mcPPDiagnostic& d) { result.reports.push_back(d.text); });
        if (post->IsInvalid()) continue;
        // An empty filter accepts every valid definition.
        if (filter && !filter(*post)) continue;
        mcPostPInfo info = MakePostPInfo(*post, path);
        post.reset();  // one definition alive at a time
        const std::u16string key = tp::enc::Utf8ToUtf16(info.Name);
        // try_emplace leaves an existing entry alone, so the first file read with a name stays
        // listed and the later one is only reported. Names must match exactly: "Mill" and "MILL"
        // are two entries.
        const auto [at, inserted] = result.list.try_emplace(key, info);
        if (!inserted)
            result.reports.push_back(rsFormatString(kDuplicateNameText, info.Name, at->second.Path, path));
    }
    return result;
}

mcPostProcessorScanner& GetPostProcessorScanner() {
    static mcPostProcessorScanner scanner;
    return scanner;
}
