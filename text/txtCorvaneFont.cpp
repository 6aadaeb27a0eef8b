/*
 * Loads, holds and writes single-line fonts, and keeps a process-wide list of the ones found in
 * folders. A scan reads just the information record of a file; CreateSingleLineFont later finds
 * the path by name and opens the file again for its glyphs. Load and Save pass the same two record
 * methods to an archive, which decides the direction, so the storing and loading branches must
 * keep the same field order. GetChar turns a stored glyph into a scaled character and marks it
 * with a cached description, which Load and SetInfo empty.
 */
#include "txtCorvaneFont.h"

#include <cmath>
#include <new>

#include "arArchive.h"
#include "geMatrix.h"
#include "txtLine.h"
#include "txtSupport.h"
#include "utDirRead.h"
#include "utSSFile.h"
#include "vdContourGroup.h"

AR_IMPLEMENT_SERIAL(txtCorvaneChar, arObject, 1)

namespace {
// These names are part of the file format: Load and Save share them, and changing one makes
// existing font files unreadable.
const char* kInfoStorage = "CorvaneFontInfo";
const char* kInfoStream = "Info";
const char* kDataStorage = "CorvaneFontData";
const char* kDataStream = "GLYPHS_0_255";

std::vector<std::unique_ptr<txtCorvaneFontInfo>>& FontList() {
    // Built on first use, so the list does not depend on the order in which static objects are set
    // up.
    static std::vector<std::unique_ptr<txtCorvaneFontInfo>> list;
    return list;
}
}  // namespace

// ---- glyphs ----------------------------------------------------------------------------

txtCorvaneChar::txtCorvaneChar(std::int32_t code, double advance, std::unique_ptr<vdContourGroup> strokes)
    : code_(code), advance_(advance), strokes_(std::move(strokes)) {}
txtCorvaneChar::~txtCorvaneChar() = default;

void txtCorvaneChar::Serialize(arArchive& ar) {
    if (ar.IsStoring()) {
        ar << kVersion << code_ << advance_;
        ar.WriteObject(strokes_.get());
        return;
    }
    std::int32_t version;
    ar >> version;
    if (version != kVersion) throw arException("txtCorvaneChar::Serialize - wrong version");
    ar >> code_;
    advance_ = txtSupport::ReadValue(ar, "txtCorvaneChar::Serialize");
    strokes_ = ar.ReadObjectAs<vdContourGroup>();
}

// Scales a copy, so the stored strokes stay in font units for the next call. A glyph without
// strokes still becomes a character, with an empty group and its advance: 600 units at a scale of
// 0.001 give 0.6.
std::unique_ptr<txtChar> txtCorvaneChar::MakeChar(double scale, const std::string& description) const {
    if (scale == 0.0 || !std::isfinite(scale)) return nullptr;
    std::unique_ptr<vdContourGroup> group;
    if (strokes_) {
        group = strokes_->Clone();
        if (!group) return nullptr;
        group->Transform(ScalingMatrix2D(geVector2{scale, scale}));
    } else {
        group = std::make_unique<vdContourGroup>(true);
    }
    return std::make_unique<txtChar>(code_, description, std::move(group), advance_ * scale);
}

// ---- font ------------------------------------------------------------------------------

txtCorvaneFont::txtCorvaneFont() : txtFont(1) {}

txtCorvaneFont::txtCorvaneFont(const std::string& path, double /*height*/, bool loadGlyphs) : txtFont(1) {
    invalid_ = path.empty() || !Load(path, true, loadGlyphs);
}

txtCorvaneFont::~txtCorvaneFont() = default;

// Reads the information before the glyphs and stops at the first failure. A damaged glyph record
// therefore leaves the new information beside the old glyphs, and the font must not be used after
// false.
bool txtCorvaneFont::Load(const std::string& path, bool loadInfo, bool loadGlyphs) {
    if (path.empty()) return false;
    path_ = path;
    description_.clear();
    utSSFile file;
    if (!file.Open(path)) {
        loadError_ = file.GetLastError();
        return false;
    }
    // One stream of one storage through a loading archive; false with the reason.
    auto readRecord = [&](const char* storage, const char* stream, void (txtCorvaneFont::*record)(arArchive&)) {
        std::vector<std::uint8_t> bytes;
        if (!file.OpenStorage(storage) || !file.ReadStream(stream, bytes)) {
            // This exit and the ones in the handlers skip CloseStorage: the first failure ends
            // Load, and the file object ends with it.
            loadError_ = file.GetLastError();
            return false;
        }
        try {
            arArchive ar{std::span<const std::uint8_t>(bytes)};
            (this->*record)(ar);
        } catch (const arException& e) {
            loadError_ = e.what();
            return false;
        } catch (const std::bad_alloc&) {
            loadError_ = "out of memory";
            return false;
        }
        file.CloseStorage();
        return true;
    };
    if (loadInfo && !readRecord(kInfoStorage, kInfoStream, &txtCorvaneFont::SerializeVersionInfo)) return false;
    if (!loadGlyphs) return true;
    return readRecord(kDataStorage, kDataStream, &txtCorvaneFont::SerializeGlyphData);
}

void txtCorvaneFont::SerializeVersionInfo(arArchive& ar) {
    txtFont::SerializeVersionInfo(ar);
    if (ar.IsStoring()) {
        ar << kVersionSingleLine << fontValue_;
        return;
    }
    std::int32_t version;
    ar >> version;
    // Versions 0 and 1 share one layout, so the font value is read for both.
    if (version < 0 || version > kVersionSingleLine)
        throw arException("txtCorvaneFont::SerializeVersionInfo - wrong version");
    ar >> fontValue_;
}

void txtCorvaneFont::SerializeGlyphData(arArchive& ar) {
    if (ar.IsStoring()) {
        ar << kVersionGlyphs;
        for (const auto& g : glyphs_) ar.WriteObject(g.get());
        return;
    }
    std::int32_t version;
    ar >> version;
    if (version < 0 || version > kVersionGlyphs) throw arException("txtCorvaneFont::SerializeGlyphData - wrong version");
    // Every slot is at least its two-byte tag: a short stream fails before anything is read.
    ar.CheckCount(kGlyphSlots, 2, "txtCorvaneFont::SerializeGlyphData");
    // Filled completely before it replaces the member: if reading a slot throws, the font keeps
    // the glyphs it had.
    std::array<std::unique_ptr<txtCorvaneChar>, kGlyphSlots> glyphs;
    // The archive refuses a second reference to an object it has read, so one
    // glyph can never sit in two slots (and be deleted twice).
    for (auto& g : glyphs) g = ar.ReadObjectAs<txtCorvaneChar>();
    glyphs_ = std::move(glyphs);
}

const txtCorvaneChar* txtCorvaneFont::GetGlyph(int code) const {
    return code >= 0 && code < kGlyphSlots ? glyphs_[static_cast<std::size_t>(code)].get() : nullptr;
}

std::string txtCorvaneFont::GetDescription() const {
    return GetSharedDescription() + "1," + std::to_string(fontValue_) + ",";
}

// The code chooses the slot, but the character carries the code stored in the glyph. After the
// fallback to the space slot, both the character and the kerning lookup therefore use that glyph's
// code.
std::unique_ptr<txtChar> txtCorvaneFont::GetChar(std::int32_t code, txtChar* previous) {
    const txtCorvaneChar* glyph = GetGlyph(code);
    if (!glyph) glyph = GetGlyph(txtChar::kSpace);
    if (!glyph) return nullptr;
    if (description_.empty()) description_ = GetDescription();
    std::unique_ptr<txtChar> character = glyph->MakeChar(scale_, description_);
    if (!character) return nullptr;
    // Equal descriptions stand for the same font with the same metrics; other neighbours are not
    // kerned. The amount goes on the previous character, since its gap is the one that changes,
    // and is multiplied by the scale to turn font units into text units.
    if (previous && kerning_ && previous->GetFontDescription() == description_)
        previous->SetExtraSpacing(kerning_->GetKerning(previous->GetCode(), character->GetCode()) * scale_);
    return character;
}

void txtCorvaneFont::SetInfo(const std::string& name, double referenceHeight, double ascent, double descent,
                             std::int32_t fontValue) {
    name_ = name;
    referenceHeight_ = referenceHeight;
    // Must come after the reference height is set, because it divides by it: 1000 gives a scale of
    // 0.001. A reference height that is not above zero leaves the old scale in place.
    SetTextHeight(1.0);
    ascent_ = ascent;
    descent_ = descent;
    fontValue_ = fontValue;
    description_.clear();
}

void txtCorvaneFont::SetGlyph(int code, std::unique_ptr<txtCorvaneChar> glyph) {
    if (code >= 0 && code < kGlyphSlots) glyphs_[static_cast<std::size_t>(code)] = std::move(glyph);
}

bool txtCorvaneFont::Save(const std::string& path, std::string& error) {
    utSSFile file;
    auto writeRecord = [&](const char* storage, const char* stream, void (txtCorvaneFont::*record)(arArchive&)) {
        std::vector<std::uint8_t> bytes;
        {
            // The inner block ends the archive before its bytes go to the stream.
            arArchive ar(bytes);
            (this->*record)(ar);
        }
        return file.CreateStorage(storage, true) && file.WriteStream(stream, bytes) && file.CloseStorage();
    };
    // Close counts as a step of its own, so a failure at the very end is reported too. The reason
    // is fetched before Abandon gives the file up.
    if (!file.Create(path) || !writeRecord(kInfoStorage, kInfoStream, &txtCorvaneFont::SerializeVersionInfo) ||
        !writeRecord(kDataStorage, kDataStream, &txtCorvaneFont::SerializeGlyphData) || !file.Close()) {
        error = file.GetLastError();
        file.Abandon();
        return false;
    }
    return true;
}

// ---- the font list ---------------------------------------------------------------------

bool ScanSingleLineFontFolder(const std::string& folder, bool keep) {
    if (folder.empty()) return false;
    if (!keep) ClearSingleLineFontList();
    utDirRead reader;
    reader.AddFolder(folder, false);
    reader.ReadFiles("*.qfont", true, false);
    reader.SortFiles(utDirRead::SORT_BY_PATH, false);
    // The reader numbers its files from 1. A file that does not load is passed over and the scan
    // still succeeds. With keep, a font found again is listed twice, and a lookup by name takes
    // the earlier entry.
    for (int i = 1; i <= reader.GetFileCount(); ++i)
        if (auto entry = ReadSingleLineFontInfo(reader.GetFile(i).path)) FontList().push_back(std::move(entry));
    return true;
}

std::unique_ptr<txtCorvaneFontInfo> ReadSingleLineFontInfo(const std::string& path) {
    if (path.empty()) return nullptr;
    // Loads no glyphs, so a damaged glyph record goes unnoticed here and shows only when
    // CreateSingleLineFont loads the font.
    txtCorvaneFont font(path, 1.0, false);
    if (font.IsInvalid()) return nullptr;
    auto entry = std::make_unique<txtCorvaneFontInfo>();
    entry->name = font.GetName();
    entry->kind = font.GetKind();
    entry->path = path;
    return entry;
}

std::string FindSingleLineFontPath(const std::string& name) {
    if (name.empty()) return {};
    for (const auto& entry : FontList())
        if (entry->name == name) return entry->path;
    return {};
}

std::unique_ptr<txtCorvaneFont> CreateSingleLineFont(const std::string& name, double height) {
    if (!(height > 0.0) || name.empty()) return nullptr;
    const std::string path = FindSingleLineFontPath(name);
    if (path.empty()) return nullptr;
    return std::make_unique<txtCorvaneFont>(path, height, true);
}

void ClearSingleLineFontList() { FontList().clear(); }

// Gives the live list: a pointer to an entry dangles after the list is cleared, also by a scan
// without keep.
const std::vector<std::unique_ptr<txtCorvaneFontInfo>>& GetSingleLineFontList() { return FontList(); }
