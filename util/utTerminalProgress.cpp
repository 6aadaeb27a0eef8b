/*
 * Draws a progress bar as one line that rewrites itself, each drawing starting with a carriage
 * return and going straight to write(), with no stdio buffer to flush. SetPercent and Step build
 * the bar's body; Draw puts the caption before it, pads over what a longer line left and remembers
 * the widest width, which the destructor blanks. A disabled object keeps the same state but writes
 * nothing.
 */
#include "utTerminalProgress.h"

#include <algorithm>
#include <cerrno>
#include <unistd.h>

namespace {

constexpr std::size_t kCaptionBytes = 40;  // keeps the line narrower than any terminal
constexpr int kBarWidth = 20;

// Cuts at a character boundary, so a UTF-8 caption stays valid.
std::string OneLineCaption(const std::string& caption) {
    std::string line;
    for (const char c : caption) line += (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) ? ' ' : c;
    if (line.size() > kCaptionBytes) {
        // Steps back over UTF-8 continuation bytes: when byte 40 continues a character begun at
        // 39, the cut falls at 39 and the whole character goes.
        std::size_t cut = kCaptionBytes;
        while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
        line.resize(cut);
    }
    return line;
}

void WriteAll(int fd, const std::string& text) {
    const char* p = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;  // progress is never worth failing the calculation for
        p += n;
        left -= static_cast<std::size_t>(n);
    }
}

}  // namespace

utTerminalProgress::utTerminalProgress(const std::string& caption, int fd, bool enabled)
    : caption_(OneLineCaption(caption)), fd_(fd), enabled_(enabled) {}

utTerminalProgress::~utTerminalProgress() {
    if (enabled_ && drawnWidth_ > 0) WriteAll(fd_, "\r" + std::string(drawnWidth_, ' ') + "\r");
}

std::unique_ptr<utStatusProgress> utTerminalProgress::CreateForStderr(const std::string& caption) {
    return std::make_unique<utTerminalProgress>(caption, STDERR_FILENO, ::isatty(STDERR_FILENO) == 1);
}

void utTerminalProgress::SetPercent(int percent) {
    percent = std::clamp(percent, 0, 100);
    if (percent == percent_) return;
    percent_ = percent;
    // Rounds down, so 99 fills 19 cells and only 100 fills all 20.
    const int filled = percent * kBarWidth / 100;
    std::string body = "[" + std::string(static_cast<std::size_t>(filled), '#') +
                       std::string(static_cast<std::size_t>(kBarWidth - filled), ' ') + "] ";
    const std::string number = std::to_string(percent);
    body += std::string(3 - number.size(), ' ') + number + "%";
    Draw(body);
}

void utTerminalProgress::Step() {
    const auto now = std::chrono::steady_clock::now();
    // A step that comes too soon returns before sweep_ advances, so the marker moves one cell per
    // drawing, not per call.
    if (drawnWidth_ > 0 && now - lastStepDraw_ < std::chrono::milliseconds(100)) return;
    lastStepDraw_ = now;
    // Forgets the percent, so that the next SetPercent draws even if its value equals the last one
    // shown.
    percent_ = -1;
    // The marker runs to the end and back, like the status-bar bar.
    const int period = 2 * (kBarWidth - 1);
    // The period is 38: phases 0 to 19 run right, 20 gives cell 18 and 37 gives cell 1, so neither
    // end shows twice.
    const int phase = sweep_++ % period;
    const int at = phase < kBarWidth ? phase : period - phase;
    std::string body = "[" + std::string(static_cast<std::size_t>(kBarWidth), ' ') + "]";
    body[static_cast<std::size_t>(at) + 1] = '#';
    Draw(body);
}

void utTerminalProgress::Draw(const std::string& body) {
    if (!enabled_) return;
    std::string line = caption_.empty() ? body : caption_ + " " + body;
    // A percent body has 27 bytes and a sweep body 22, so changing to a sweep adds five spaces.
    const std::size_t width = line.size();
    // Blank out what is left of a longer line drawn before.
    if (drawnWidth_ > width) line += std::string(drawnWidth_ - width, ' ');
    WriteAll(fd_, "\r" + line);
    drawnWidth_ = std::max(drawnWidth_, width);
}

std::unique_ptr<utStatusProgress> utTerminalShell::CreateStatusProgress(const std::string& caption, int, int,
                                                                        int) {
    return utTerminalProgress::CreateForStderr(caption);
}
