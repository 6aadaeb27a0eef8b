#pragma once
// The system clipboard as the document sees it, and an in-memory clipboard for
// tests and headless runs.
//
//     dcMemoryClipboard clipboard;
//     dcScopedClipboard installed(clipboard);         // process-wide while alive
//     doc.CopySelectionToClipboard();                 // writes kVectorDataFormat
//     doc.DoEditPaste(false, true);                   // reads it back
//
// The application installs a clipboard over the window system's (the document
// program fills it); without one installed every operation fails as a clipboard
// that cannot be opened. Data are bytes under a format name; text is what a
// plain-text paste would give. Opening may fail (another program holds the
// clipboard): the caller closes what it opened, always.
//
// The paste retries a failed open once after 500 ms. The wait goes through the
// clock of this seam so that a test can count it instead of sleeping.
//
// User-interface thread only.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

// The private format of design objects on the clipboard.
inline constexpr char kVectorDataFormat[] = "CorvaneVectorDataV3";

class dcClipboard {
public:
    virtual ~dcClipboard() = default;

    // False when the clipboard cannot be opened now; Close only after a true.
    virtual bool Open() = 0;
    virtual void Close() = 0;
    // Need not be open.
    virtual bool HasData(const std::string& format) const = 0;
    // While open: the bytes of the format; false when it is not there.
    virtual bool GetData(const std::string& format, std::vector<std::uint8_t>& bytes) const = 0;
    // While open: empties the clipboard and hands it the bytes; false when the
    // system refuses them (the clipboard is then left empty).
    virtual bool SetData(const std::string& format, std::vector<std::uint8_t> bytes) = 0;
    // Plain text on the clipboard (empty when none). Need not be open.
    virtual std::string GetText() const = 0;
};

// The installed clipboard, or null.
dcClipboard* GetClipboard();
// Not owned; null uninstalls.
void SetClipboard(dcClipboard* clipboard);

class dcScopedClipboard {
public:
    explicit dcScopedClipboard(dcClipboard& clipboard) : previous_(GetClipboard()) { SetClipboard(&clipboard); }
    ~dcScopedClipboard() { SetClipboard(previous_); }
    dcScopedClipboard(const dcScopedClipboard&) = delete;
    dcScopedClipboard& operator=(const dcScopedClipboard&) = delete;

private:
    dcClipboard* previous_;
};

// Waits between clipboard retries. The default sleeps.
class dcClipboardClock {
public:
    virtual ~dcClipboardClock() = default;
    virtual void Wait(int milliseconds);
};
dcClipboardClock& GetClipboardClock();
// Not owned; null restores the sleeping clock.
void SetClipboardClock(dcClipboardClock* clock);

// A clipboard in memory: one set of data at a time plus text, as the system's.
class dcMemoryClipboard : public dcClipboard {
public:
    bool Open() override;
    void Close() override;
    bool HasData(const std::string& format) const override { return data_.count(format) != 0; }
    bool GetData(const std::string& format, std::vector<std::uint8_t>& bytes) const override;
    bool SetData(const std::string& format, std::vector<std::uint8_t> bytes) override;
    std::string GetText() const override { return text_; }

    // Puts text there as another program would (the data go).
    void SetText(const std::string& text);
    // Puts bytes there as another program would (without opening).
    void PutData(const std::string& format, std::vector<std::uint8_t> bytes);
    const std::map<std::string, std::vector<std::uint8_t>>& Data() const { return data_; }

    // The next n opens fail.
    int failOpens = 0;
    // SetData refuses.
    bool refuseData = false;
    // Opens that succeeded, closes, and whether it is open now.
    int openCount = 0;
    int closeCount = 0;
    bool IsOpen() const { return open_; }

private:
    std::map<std::string, std::vector<std::uint8_t>> data_;
    std::string text_;
    bool open_ = false;
};
