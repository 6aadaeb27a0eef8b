#pragma once
// Tool databases: an ordered list of owned tools in which groups are marked by a
// start entry and an end entry (mcToolGroupMarker, kinds 11 and 12), so groups
// nest to any depth while the list stays flat. The tool database dialog reads a
// database into its working list, edits it with the operations here and writes
// it back; the same file format carries one exported entry or group.
//
//     mcToolList list;
//     mcToolDbReadStatus status;
//     if (ReadToolDatabase(list, path, &status)) ...;      // appends, sets group paths
//     list.MoveEntry(list.At(3), list.At(0), false);
//     WriteToolDatabase(list, path);                        // atomic: old file kept on failure
//
// Matching: walking forward from a start, every further start opens one level and
// every end closes one; the end that closes the start's own level matches it.
// Unbalanced lists are handled without fault: an end without a start stays at the
// root level (and pops nothing), a start without an end runs to the list's end.
// Every walk is a loop over the list, never a recursion, so depth costs nothing.
//
// File (".tool_db" and ".tool", the same format): int32 version 3, int32 count n,
// then n objects as the archive writes object pointers (one archive, so later
// objects of a class seen before carry 0x8000 | its index). A marker's record is
// the mcTool record (version 2, empty data, no profile), int32 1, one byte Expanded.
//
// Failure: readers report through message boxes (texts 255 and 254 with the path,
// "ERROR: Tooldatabase written by later version of program") and answer false;
// the status tells the caller which failure it was, so that a list read only in
// part, or from a newer program, is never written back over the file unasked.
//
// User-interface thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "mcTool.h"

// Text ids used here.
enum : unsigned {
    kMcTextWriteFailed = 254,    // format with the path
    kMcTextReadFailed = 255,     // format with the path
    kMcTextNewGroupName = 788,
};

class mcToolGroupMarker : public mcTool {
    AR_DECLARE_SERIAL(mcToolGroupMarker)
public:
    // A group start, as the archive creates it before reading.
    mcToolGroupMarker();
    // A start (named by text 788) or an end ("ToolGroup - End") from empty data.
    // Any kind but GROUP_END makes a start.
    explicit mcToolGroupMarker(mcToolType kind);

    // Throws "mcToolGroupMarker::Serialize - wrong version" for a marker version
    // other than 1, and for a record whose kind is not 11 or 12 (the walks could
    // not tell such an entry from a tool).
    void Serialize(arArchive& ar) override;
    std::unique_ptr<mcTool> Clone(bool inMM) const override;
    bool IsEqual(const mcTool* other) const override;

    bool Expanded = false;

    static constexpr std::int32_t kMarkerVersion = 1;
    static constexpr const char* kEndName = "ToolGroup - End";
};

// True for a group marker of kind 11 (12).
bool McIsGroupStart(const mcTool* entry);
bool McIsGroupEnd(const mcTool* entry);

// The working list: owned entries in display order.
class mcToolList {
public:
    mcToolList() = default;
    mcToolList(const mcToolList&) = delete;
    mcToolList& operator=(const mcToolList&) = delete;
    mcToolList(mcToolList&&) = default;
    mcToolList& operator=(mcToolList&&) = default;

    std::size_t Size() const { return entries_.size(); }
    bool Empty() const { return entries_.empty(); }
    mcTool* At(std::size_t index) const { return entries_[index].get(); }
    // The entry's index, or -1 when it is not in the list.
    std::ptrdiff_t IndexOf(const mcTool* entry) const;
    void Append(std::unique_ptr<mcTool> entry) { entries_.push_back(std::move(entry)); }
    void Clear() { entries_.clear(); }
    // Takes the entry at `index` out of the list (no group logic).
    std::unique_ptr<mcTool> TakeAt(std::size_t index);
    // Puts `entry` at `index` in place of the entry there, which is returned.
    std::unique_ptr<mcTool> ReplaceAt(std::size_t index, std::unique_ptr<mcTool> entry);
    void Swap(std::size_t a, std::size_t b) { std::swap(entries_[a], entries_[b]); }

    // The matching end (start) of a group; null for an entry that is not a start
    // (an end), is not in the list, or has no match.
    mcTool* FindGroupEnd(const mcTool* start) const;
    mcTool* FindGroupStart(const mcTool* end) const;
    // The index of the matching end of the start at `index`, or -1.
    std::ptrdiff_t FindGroupEndIndex(std::size_t index) const;

    // Takes the entry (a start: through its matching end) out and appends it to
    // `removed`. An end on its own, an entry not in the list or a start without a
    // matching end is left alone.
    void RemoveEntry(const mcTool* entry, std::vector<std::unique_ptr<mcTool>>& removed);
    // Appends clones of the entry (a start: through its matching end; a start
    // without one: through the list's end) with fresh Ids, unlocked. An end on its
    // own gives nothing.
    void CopyEntry(const mcTool* entry, std::vector<std::unique_ptr<mcTool>>& copies) const;
    // Inserts the entries in order before (after) the target, at the front when
    // the target is null or the list empty. Nothing happens when the target is
    // given but not in the list or an entry is already in it; the entries are
    // then left in `entries`. True when inserted (`entries` is emptied).
    bool InsertEntries(std::vector<std::unique_ptr<mcTool>>& entries, const mcTool* target, bool after);
    // RemoveEntry then InsertEntries; an end is never moved on its own, nor an
    // entry onto itself or a group into itself. True when moved.
    bool MoveEntry(const mcTool* entry, const mcTool* target, bool after);
    // Sets every tool's group path: the enclosing starts' names, outermost first,
    // joined by " | ".
    void UpdateGroupPaths();

    const std::vector<std::unique_ptr<mcTool>>& Entries() const { return entries_; }

private:
    std::vector<std::unique_ptr<mcTool>> entries_;
};

// How a read went.
enum class mcToolDbReadStatus {
    Ok,
    NotOpened,     // missing or unreadable: nothing reported, nothing read
    NewerVersion,  // refused before any entry was read
    Damaged,       // an error part way: the entries before it were appended
};

// Appends the file's tools to the list. With `updateGroupPaths` (the working
// list) the paths are set after a successful read; an import reads into a
// temporary list and keeps the paths stored in the file.
bool ReadToolDatabase(mcToolList& list, const std::string& path, mcToolDbReadStatus* status = nullptr,
                      bool updateGroupPaths = true);
// Writes the entries in order through a temporary file and an atomic rename: a
// failure (reported with text 254) leaves the old file as it was.
bool WriteToolDatabase(const mcToolList& list, const std::string& path);
bool WriteToolEntries(const std::vector<const mcTool*>& entries, const std::string& path);

// The database bytes of the entries (what WriteToolEntries writes), and reading
// them back into a list: the answer is the file's version, and nothing is read
// when it is above kMcToolDbVersion. Throws arException for damaged bytes, a
// version below 1 or an object that is not a tool (entries read before stay).
std::vector<std::uint8_t> ToolDatabaseBytes(const std::vector<const mcTool*>& entries);
std::int32_t ReadToolDatabaseBytes(const std::vector<std::uint8_t>& bytes, mcToolList& list);

// Text 254/255 formatted with the path (rsFormatString checks the text's format,
// which comes from a language file, before using it).
std::string McFormatWithPath(unsigned textId, const std::string& path);

// The file version written, and the text for a newer one.
inline constexpr std::int32_t kMcToolDbVersion = 3;
inline constexpr const char* kMcToolDbNewerText = "ERROR: Tooldatabase written by later version of program";
// Type flags of the database's message boxes.
inline constexpr unsigned kMcToolDbBoxStyle = 0x80;
