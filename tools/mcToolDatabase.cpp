/*
 * Keeps tools and group markers in one flat list and stores that list in a file. The walks match a
 * start with its end by counting levels, and removing, copying and moving use them to treat a
 * group as one unbroken run of entries. Reading turns the file's bytes into entries and then sets
 * the group paths; writing builds all the bytes before the file is touched. Entries are identified
 * by pointer and their ownership moves between the list and the caller's vectors, so an index must
 * be looked up again after an edit.
 */
#include "mcToolDatabase.h"

#include <fstream>
#include <iterator>
#include <span>
#include <unordered_set>

#include "arArchive.h"
#include "rsStringTable.h"
#include "stAtomicFile.h"
#include "utMessageBox.h"

AR_IMPLEMENT_SERIAL(mcToolGroupMarker, mcTool, 1)

namespace {
constexpr auto kStart = static_cast<std::int32_t>(mcToolType::GROUP_START);
constexpr auto kEnd = static_cast<std::int32_t>(mcToolType::GROUP_END);
constexpr const char* kWrongVersion = "mcToolGroupMarker::Serialize - wrong version";
constexpr const char* kPathSeparator = " | ";
// A database larger than this is no tool database: refusing it keeps a stray
// multi-gigabyte file from being read into memory whole.
constexpr std::uintmax_t kMaxDatabaseBytes = 256u << 20;
// The smallest stored tool: a class reference tag and the mcTool record's fixed part.
constexpr std::size_t kMinEntryBytes = 2;
}  // namespace

// ---- marker ---------------------------------------------------------------------------

mcToolGroupMarker::mcToolGroupMarker() : mcTool(mcToolType::GROUP_START, mcToolData()) {}

mcToolGroupMarker::mcToolGroupMarker(mcToolType kind)
    : mcTool(kind == mcToolType::GROUP_END ? mcToolType::GROUP_END : mcToolType::GROUP_START, mcToolData()) {
    // The initialiser has already reduced the kind to one of two, so whatever is not an end gets
    // the start's name from the string table.
    if (Type == kEnd)
        SetName(kEndName);
    else
        SetName(rsGetString(kMcTextNewGroupName).c_str());
}

void mcToolGroupMarker::Serialize(arArchive& ar) {
    // The base record comes first because it supplies the Type tested below.
    mcTool::Serialize(ar);
    if (ar.IsStoring()) {
        ar << kMarkerVersion << Expanded;
        return;
    }
    std::int32_t version = 0;
    ar >> version;
    // Only version 1 passes: older numbers are refused as well as newer ones.
    if (version != kMarkerVersion || (Type != kStart && Type != kEnd)) throw arException(kWrongVersion);
    ar >> Expanded;
}

std::unique_ptr<mcTool> mcToolGroupMarker::Clone(bool inMM) const {
    auto copy = std::make_unique<mcToolGroupMarker>();
    // A failed copy gives null, which CopyEntry skips.
    if (!copy->CopyFrom(*this, inMM)) return nullptr;
    return copy;
}

bool mcToolGroupMarker::IsEqual(const mcTool* other) const {
    // The class test makes a plain tool unequal to a marker even when their data agree.
    return other && other->IsKindOf(mcToolGroupMarker::classInfo) && IsSameTool(other);
}

bool McIsGroupStart(const mcTool* entry) {
    // Kind and class must both match; a plain tool carrying a marker's kind is passed over by the
    // walks as a tool.
    return entry && entry->Type == kStart && entry->IsKindOf(mcToolGroupMarker::classInfo);
}
bool McIsGroupEnd(const mcTool* entry) {
    return entry && entry->Type == kEnd && entry->IsKindOf(mcToolGroupMarker::classInfo);
}

// ---- list -----------------------------------------------------------------------------

std::ptrdiff_t mcToolList::IndexOf(const mcTool* entry) const {
    // The search compares addresses, not contents, so two identical tools stay distinct. It is
    // linear in the list's length.
    if (!entry) return -1;
    for (std::size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].get() == entry) return static_cast<std::ptrdiff_t>(i);
    return -1;
}

std::unique_ptr<mcTool> mcToolList::TakeAt(std::size_t index) {
    // The index is not checked, so it must be below Size(). The pointer is moved out first because
    // erase would otherwise delete the tool.
    std::unique_ptr<mcTool> entry = std::move(entries_[index]);
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(index));
    return entry;
}

std::unique_ptr<mcTool> mcToolList::ReplaceAt(std::size_t index, std::unique_ptr<mcTool> entry) {
    // After the swap the parameter owns the old entry; a caller that drops the result deletes it.
    std::swap(entries_[index], entry);
    return entry;
}

std::ptrdiff_t mcToolList::FindGroupEndIndex(std::size_t index) const {
    if (index >= entries_.size() || !McIsGroupStart(entries_[index].get())) return -1;
    // Depth counts the inner groups still open. For start, start, end, tool, end at 0 to 4, the
    // walk from 0 goes to depth 1 at index 1, back to 0 at index 2, and meets the end at 4 with
    // depth 0, so it returns 4.
    std::size_t depth = 0;
    for (std::size_t i = index + 1; i < entries_.size(); ++i) {
        const mcTool* e = entries_[i].get();
        if (McIsGroupStart(e)) {
            ++depth;
        } else if (McIsGroupEnd(e)) {
            if (depth == 0) return static_cast<std::ptrdiff_t>(i);
            --depth;
        }
    }
    return -1;
}

mcTool* mcToolList::FindGroupEnd(const mcTool* start) const {
    const std::ptrdiff_t i = IndexOf(start);
    if (i < 0) return nullptr;
    const std::ptrdiff_t end = FindGroupEndIndex(static_cast<std::size_t>(i));
    return end < 0 ? nullptr : entries_[static_cast<std::size_t>(end)].get();
}

mcTool* mcToolList::FindGroupStart(const mcTool* end) const {
    const std::ptrdiff_t at = IndexOf(end);
    if (at < 0 || !McIsGroupEnd(end)) return nullptr;
    // The mirror of FindGroupEndIndex: walking backwards, an end opens a level and a start closes
    // one. The index is signed so that the loop can pass 0 and stop.
    std::size_t depth = 0;
    for (std::ptrdiff_t i = at - 1; i >= 0; --i) {
        const mcTool* e = entries_[static_cast<std::size_t>(i)].get();
        if (McIsGroupEnd(e)) {
            ++depth;
        } else if (McIsGroupStart(e)) {
            if (depth == 0) return const_cast<mcTool*>(e);
            --depth;
        }
    }
    return nullptr;
}

void mcToolList::RemoveEntry(const mcTool* entry, std::vector<std::unique_ptr<mcTool>>& removed) {
    const std::ptrdiff_t at = IndexOf(entry);
    if (at < 0 || McIsGroupEnd(entry)) return;
    std::ptrdiff_t last = at;
    if (McIsGroupStart(entry)) {
        last = FindGroupEndIndex(static_cast<std::size_t>(at));
        if (last < 0) return;
    }
    // `last` is included, so the range stops one past it: a group from 2 to 5 yields four entries.
    // They are moved out before the erase, which then drops only emptied pointers, and `entry`
    // stays valid, now owned by `removed`.
    auto first = entries_.begin() + at, stop = entries_.begin() + last + 1;
    removed.insert(removed.end(), std::make_move_iterator(first), std::make_move_iterator(stop));
    entries_.erase(first, stop);
}

void mcToolList::CopyEntry(const mcTool* entry, std::vector<std::unique_ptr<mcTool>>& copies) const {
    const std::ptrdiff_t at = IndexOf(entry);
    if (at < 0 || McIsGroupEnd(entry)) return;
    std::ptrdiff_t last = at;
    if (McIsGroupStart(entry)) {
        last = FindGroupEndIndex(static_cast<std::size_t>(at));
        // An unclosed start at 3 in a list of 8 copies entries 3 to 7, where RemoveEntry would
        // leave it alone.
        if (last < 0) last = static_cast<std::ptrdiff_t>(entries_.size()) - 1;
    }
    for (std::ptrdiff_t i = at; i <= last; ++i) {
        // Each clone is asked for in its entry's own units, so no length is converted.
        std::unique_ptr<mcTool> copy = entries_[static_cast<std::size_t>(i)]->Clone(
            entries_[static_cast<std::size_t>(i)]->Data.InMM);
        if (!copy) continue;
        copy->CreateNewId();
        copy->SetLocked(false);
        copies.push_back(std::move(copy));
    }
}

bool mcToolList::InsertEntries(std::vector<std::unique_ptr<mcTool>>& entries, const mcTool* target, bool after) {
    // An empty list ignores the target, even an unknown one. Positions are those of the flat list:
    // after a group start means inside that group, as its first entry, while landing behind the
    // whole group takes its end marker as the target.
    std::ptrdiff_t at = 0;
    if (target && !entries_.empty()) {
        at = IndexOf(target);
        if (at < 0) return false;
        if (after) ++at;
    }
    // Every entry is tested before the first is moved, so a refusal leaves both vectors as they
    // were. An entry already owned here would otherwise get two owners and be deleted twice.
    std::unordered_set<const mcTool*> present;
    present.reserve(entries_.size());
    for (const auto& e : entries_) present.insert(e.get());
    for (const auto& e : entries)
        if (!e || present.count(e.get())) return false;
    entries_.insert(entries_.begin() + at, std::make_move_iterator(entries.begin()),
                    std::make_move_iterator(entries.end()));
    entries.clear();
    return true;
}

bool mcToolList::MoveEntry(const mcTool* entry, const mcTool* target, bool after) {
    const std::ptrdiff_t at = IndexOf(entry);
    if (at < 0 || McIsGroupEnd(entry) || entry == target) return false;
    // A null target means the front of the list. The group check is then skipped, and an unclosed
    // start is caught further down, when RemoveEntry hands back nothing.
    if (target) {
        const std::ptrdiff_t t = IndexOf(target);
        if (t < 0) return false;
        if (McIsGroupStart(entry)) {
            const std::ptrdiff_t end = FindGroupEndIndex(static_cast<std::size_t>(at));
            if (end < 0) return false;
            // For a group from 2 to 5 the targets 3, 4 and 5 are refused, because they would leave
            // the list together with the group. That includes the group's own end, whatever
            // `after` says.
            if (t > at && t <= end) return false;  // into itself
        }
    }
    std::vector<std::unique_ptr<mcTool>> moved;
    RemoveEntry(entry, moved);
    if (moved.empty()) return false;
    // The target goes in as a pointer because the removal may have shifted it: moving entry 1
    // behind the target at 4 finds that target at 3 and inserts at 4.
    if (!InsertEntries(moved, target, after)) {
        // Cannot happen after the checks above; put the entries back at the front
        // rather than lose them.
        InsertEntries(moved, nullptr, false);
        return false;
    }
    return true;
}

void mcToolList::UpdateGroupPaths() {
    // Names of the groups open at the current entry, outermost first.
    std::vector<std::string> names;
    for (const auto& e : entries_) {
        if (McIsGroupStart(e.get())) {
            names.push_back(e->GetName());
        } else if (McIsGroupEnd(e.get())) {
            // A stray end finds no open group, and pop_back on an empty vector is undefined.
            if (!names.empty()) names.pop_back();
        } else {
            // Inside "Metal" and then "Drills" a tool gets "Metal | Drills"; at the root it gets
            // an empty path, which replaces any earlier one. Markers are given no path.
            std::string path;
            for (std::size_t i = 0; i < names.size(); ++i) {
                if (i) path += kPathSeparator;
                path += names[i];
            }
            e->SetGroupPath(path);
        }
    }
}

// ---- files ----------------------------------------------------------------------------

std::string McFormatWithPath(unsigned textId, const std::string& path) { return rsFormatString(textId, path); }

std::vector<std::uint8_t> ToolDatabaseBytes(const std::vector<const mcTool*>& entries) {
    std::vector<std::uint8_t> bytes;
    arArchive ar(bytes);
    ar << kMcToolDbVersion << static_cast<std::int32_t>(entries.size());
    for (const mcTool* e : entries) ar.WriteObject(e);
    return bytes;
}

std::int32_t ReadToolDatabaseBytes(const std::vector<std::uint8_t>& bytes, mcToolList& list) {
    arArchive ar{std::span<const std::uint8_t>(bytes)};
    std::int32_t version = 0;
    ar >> version;
    // Returned and not thrown, so that the caller can tell a newer file from a damaged one. The
    // list is still untouched.
    if (version > kMcToolDbVersion) return version;
    if (version < 1) throw arException("tool database: bad version");
    std::int32_t count = 0;
    ar >> count;
    // Tested before the cast below, which would turn -1 into an enormous unsigned count.
    if (count < 0) throw arException("tool database: bad count");
    ar.CheckCount(static_cast<std::uint64_t>(count), kMinEntryBytes, "tool database entries");
    for (std::int32_t i = 0; i < count; ++i) {
        std::unique_ptr<mcTool> tool = ar.ReadObjectAs<mcTool>();
        if (!tool) throw arException("tool database: empty entry");
        // A tool record claiming a marker's kind would be taken for a group by
        // every walk; a marker with a tool's kind would be taken for a tool.
        const bool marker = tool->IsKindOf(mcToolGroupMarker::classInfo);
        if (marker != (tool->Type == kStart || tool->Type == kEnd))
            throw arException("tool database: entry kind does not match its class");
        // A tool has a width: one that gives none (NaN, zero, negative) or one
        // past 100 m cannot be from a sound file, and cutting with it is nonsense.
        const double largestDiameter = tool->Data.InMM ? 100000.0 : 100000.0 / 25.4;
        // Markers are exempt because they carry empty data, whose diameter is 0. The test is
        // written as a negated range because every comparison with NaN is false, so NaN is refused
        // too. In inches the limit is about 3937.
        if (!marker && !(tool->Data.ToolDia > 0 && tool->Data.ToolDia <= largestDiameter))
            throw arException("tool database: a tool without a usable diameter");
        list.Append(std::move(tool));
    }
    return version;
}

namespace {
bool ReadFileBytes(const std::string& path, std::vector<std::uint8_t>& bytes) {
    // Opened at its end so that tellg gives the size; the seekg below must go back to the start
    // before reading.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return false;
    const std::streamoff size = in.tellg();
    if (size < 0) return false;
    // Answering true with no bytes leads to the Damaged status and a message. Answering false
    // would give NotOpened, which is silent.
    if (static_cast<std::uintmax_t>(size) > kMaxDatabaseBytes) {
        bytes.clear();
        return true;  // read as an empty, and so damaged, database
    }
    bytes.resize(static_cast<std::size_t>(size));
    in.seekg(0);
    // A read that falls short answers false, while an empty file counts as read and then fails as
    // damaged.
    return static_cast<bool>(in.read(reinterpret_cast<char*>(bytes.data()), size)) || size == 0;
}
}  // namespace

bool ReadToolDatabase(mcToolList& list, const std::string& path, mcToolDbReadStatus* status, bool updateGroupPaths) {
    mcToolDbReadStatus ignored;
    // The local takes the place of a status the caller did not ask for, so every exit can set
    // `result` without a null test.
    mcToolDbReadStatus& result = status ? *status : ignored;
    std::vector<std::uint8_t> bytes;
    if (path.empty() || !ReadFileBytes(path, bytes)) {
        result = mcToolDbReadStatus::NotOpened;
        return false;
    }
    try {
        if (ReadToolDatabaseBytes(bytes, list) > kMcToolDbVersion) {
            ShowOwnedMessageBox(nullptr, kMcToolDbNewerText, kMcToolDbBoxStyle);
            result = mcToolDbReadStatus::NewerVersion;
            return false;
        }
    } catch (const arException&) {
        ShowOwnedMessageBox(nullptr, McFormatWithPath(kMcTextReadFailed, path), kMcToolDbBoxStyle);
        result = mcToolDbReadStatus::Damaged;
        return false;
    } catch (const std::bad_alloc&) {
        // Running out of memory while decoding is reported just like damaged bytes, and entries
        // appended before it stay in the list.
        ShowOwnedMessageBox(nullptr, McFormatWithPath(kMcTextReadFailed, path), kMcToolDbBoxStyle);
        result = mcToolDbReadStatus::Damaged;
        return false;
    }
    // Reached only after a complete read. The walk covers the whole list, so tools that were there
    // before the read get their paths set anew as well.
    if (updateGroupPaths) list.UpdateGroupPaths();
    result = mcToolDbReadStatus::Ok;
    return true;
}

bool WriteToolEntries(const std::vector<const mcTool*>& entries, const std::string& path) {
    std::string error;
    bool written = false;
    try {
        const std::vector<std::uint8_t> bytes = ToolDatabaseBytes(entries);
        // The view only borrows `bytes`, which therefore has to live until the call returns.
        written = stWriteFileAtomically(
            path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), error);
    } catch (const arException&) {
        // The exception comes from building the bytes, before the file was touched; it is reported
        // below with the same text as a failed write.
        written = false;
    }
    if (!written) ShowOwnedMessageBox(nullptr, McFormatWithPath(kMcTextWriteFailed, path), kMcToolDbBoxStyle);
    return written;
}

bool WriteToolDatabase(const mcToolList& list, const std::string& path) {
    std::vector<const mcTool*> entries;
    entries.reserve(list.Size());
    // The pointers are borrowed: the list keeps ownership and must not change until the write is
    // done.
    for (const auto& e : list.Entries()) entries.push_back(e.get());
    return WriteToolEntries(entries, path);
}
