/*
 * Holds the process-wide clipboard and retry clock, and the clipboard that lives in memory. Both
 * globals are borrowed pointers, so an installed object must be uninstalled before it goes. The
 * memory clipboard follows the open, access, close order of the interface, while SetText and
 * PutData change it without opening.
 */
#include "dcClipboard.h"

#include <chrono>
#include <thread>

namespace {

dcClipboard* installedClipboard = nullptr;
dcClipboardClock sleepingClock;
dcClipboardClock* installedClock = nullptr;

}  // namespace

dcClipboard* GetClipboard() { return installedClipboard; }

void SetClipboard(dcClipboard* clipboard) { installedClipboard = clipboard; }

void dcClipboardClock::Wait(int milliseconds) {
    if (milliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

dcClipboardClock& GetClipboardClock() { return installedClock ? *installedClock : sleepingClock; }

void SetClipboardClock(dcClipboardClock* clock) { installedClock = clock; }

bool dcMemoryClipboard::Open() {
    if (open_) return false;  // held: by us, as another program would hold it
    if (failOpens > 0) {
        --failOpens;
        return false;
    }
    open_ = true;
    ++openCount;
    return true;
}

void dcMemoryClipboard::Close() {
    // A close without an open is not counted, so the two counters match when each open was closed.
    if (!open_) return;
    open_ = false;
    ++closeCount;
}

bool dcMemoryClipboard::GetData(const std::string& format, std::vector<std::uint8_t>& bytes) const {
    if (!open_) return false;
    const auto it = data_.find(format);
    if (it == data_.end()) return false;
    bytes = it->second;
    return true;
}

bool dcMemoryClipboard::SetData(const std::string& format, std::vector<std::uint8_t> bytes) {
    if (!open_) return false;
    // The old contents go before the refusal is tested, so a refused write leaves the clipboard
    // empty.
    data_.clear();
    text_.clear();
    if (refuseData) return false;
    data_[format] = std::move(bytes);
    return true;
}

void dcMemoryClipboard::SetText(const std::string& text) {
    data_.clear();
    text_ = text;
}

void dcMemoryClipboard::PutData(const std::string& format, std::vector<std::uint8_t> bytes) {
    data_.clear();
    text_.clear();
    data_[format] = std::move(bytes);
}
