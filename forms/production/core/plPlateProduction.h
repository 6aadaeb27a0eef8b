#pragma once
// Plate production's headless half: a selected template (vectors, text blocks
// and the toolpaths that machine them) made into one plate per row of a text
// table, the row's values merged into the template's "!!name!!" fields, the
// plates laid out in rows and columns on sheets (one layer per sheet), the
// template's toolpaths copied for each sheet, all as one undo step.
//
//     plPlateProduction p(doc);            // the document's selection is the template
//     if (p.TemplateOnPlateLayers()) ...   // 485: the dialog closes
//     p.ParseDataText("Ann\r\nBo\r\n");
//     p.Variables()->GetAt(0)->column = 0;
//     std::string why;
//     p.Produce(&why);                     // again: the first result is taken back
//
// Lengths are in the job's units. The dialog (uiPlateProductionDialog) binds its
// controls to the fields here and shows the messages this returns.
//
// Kept apart from the stored forms' rules as the program once had them, and why:
//   - old plate layers are emptied and removed inside the production's undo
//     batch, so Undo brings back what a user had put on a layer of that name;
//   - a failed copy or layer stops the production with its batch closed (what
//     was made stays one undo step) and says where it stopped;
//   - text files are read whole line by line (up to 64 KiB a line, 100,000 data
//     lines), UTF-8 when valid, else Windows-1252, a byte-order mark dropped;
//   - "_ppd_FieldData" is read by a bounded parser in the "C" locale: a line with
//     a missing field or a number that is not finite is ignored, and a variable
//     whose name holds "|" or a line break is not written.
//
// User-interface thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "plTextData.h"
#include "txtVariable.h"
#include "utUuid.h"

class CorvaneCadDoc;
class txtBlock;
class vcCadLayer;
class vcCadObject;
class vcCadObjectList;

namespace plPlateId {
constexpr int kProduce = 1, kClose = 2;
constexpr int kSheetWidth = 1020, kSheetHeight = 1015, kPlateWidth = 1369, kPlateHeight = 1370;
constexpr int kLeft = 1006, kRight = 1007, kTop = 1008, kBottom = 1009, kLinkMargins = 1360;
constexpr int kXSpacing = 1010, kYSpacing = 1011, kAcross = 1012, kUp = 1013, kAutoCalc = 1396;
constexpr int kCalculate = 1361, kCreateToolpaths = 1000, kTable = 1005, kLoadFile = 1026;
constexpr int kSeparatorFirst = 1001;  // 1001..1004
constexpr int kHeadings = 1362, kLineCount = 1413, kVariables = 1363, kVariableName = 1386;
constexpr int kSource = 1364, kKind = 1365, kStart = 1016, kIncrement = 1017, kDigits = 1019, kDecimals = 1018;
constexpr int kUnitsFirst = 1373;  // 1373..1377
}  // namespace plPlateId

// Message and string ids.
namespace plPlateText {
constexpr unsigned kSheetSize = 441, kPlateSize = 442, kTooLarge = 443, kNameColumn = 444, kKindColumn = 445;
constexpr unsigned kKindWidth = 446, kKindText = 447, kKindNumber = 448, kKindCounter = 449, kColumnN = 450;
constexpr unsigned kNoColumn = 451, kNothingToProduce = 452, kLayerCreated = 457, kPlateLayer = 470;
constexpr unsigned kUndo = 471, kFileFilter = 472, kFileTitle = 473, kFileUnreadable = 474, kFileEmpty = 475;
constexpr unsigned kCounter = 476, kToolpathName = 477, kEmptySelection = 480, kOnPlateLayers = 485;
constexpr unsigned kLayoutFits = 4692, kLayoutHoldsFewer = 4693;
}  // namespace plPlateText

class plPlateProduction {
public:
    static constexpr const char* kProfileSection = "PlateLayoutDialog";
    static constexpr std::size_t kMaxTableLine = 999;           // characters of a line of the table edit
    static constexpr std::size_t kMaxFileLine = 64 * 1024;      // bytes of a line of a text file
    static constexpr int kMaxDataLines = 100000;

    // Steps 1-5 of opening: defaults and profile, the template's variables, the
    // document's settings, sizes from the material and the selection, the
    // template toolpaths.
    explicit plPlateProduction(CorvaneCadDoc& document);
    ~plPlateProduction();
    plPlateProduction(const plPlateProduction&) = delete;
    plPlateProduction& operator=(const plPlateProduction&) = delete;

    // Template objects on a plate layer leave the template and the selection;
    // true when any did (message 485, and the dialog closes).
    bool TemplateOnPlateLayers();

    // ---- layout -----------------------------------------------------------------------------
    plPlateLayoutData layout;
    bool autoCalculate = true;
    bool linkMargins = true;
    bool createToolpaths = false;
    // Linked margins follow the left one.
    void ApplyLinkedMargins();
    // With auto-calculate on: the most plates that fit across and up.
    void RecalculatePlateCounts();
    // The largest n with n x size + (n - 1) x spacing <= available; 1 for a size
    // not above 0; 0 for values that are not finite.
    static int PlatesThatFit(double available, double size, double spacing);
    // Empty when the layout can be produced; else messages 441, 442, 443 joined
    // by "\r\n". Values that are not finite or margins below 0 count as bad sizes.
    std::string ValidateLayout() const;
    // What a check of a valid layout tells the user (4692): how many plates a
    // sheet takes across and up, as the counts stand; with counts typed by hand
    // that the sheet cannot hold, how many it can (4693).
    std::string LayoutCheckText() const;

    // ---- the table ------------------------------------------------------------------------------
    plTextData& TextData() { return text_; }
    // Every non-empty line of the edit (at most 999 characters each, a longer
    // one cut there) into the table.
    void ParseDataText(std::string_view text) { FillTable(text, text_); }
    static void FillTable(std::string_view text, plTextData& table);
    // The table's text as the edit shows it.
    std::string DataText() const { return text_.GetText(); }
    // Reads a text file for the table edit: lines joined by "\r\n". False with
    // the message (474, 475, a line too long, the cap) in `message`; a file
    // read up to the cap is true with the cap's note in `message`.
    static bool ReadTableFile(const std::string& path, std::string& text, std::string& message);
    // The same over the file's bytes.
    static bool ReadTableBytes(std::string_view bytes, std::string& text, std::string& message);

    // ---- variables ------------------------------------------------------------------------------
    txtVariableList* Variables() const { return variables_.get(); }
    int VariableCount() const;
    txtVariable* Variable(int index) const;
    // The kind column's text: 447, 448, 449, "???" for others; "----" for a
    // variable without a column that is not a counter.
    static std::string KindText(const txtVariable& variable);
    // The source combo: 0 no column (451), 1 counter (476), then one per column.
    std::vector<std::string> SourceItems() const;
    // The item the combo shows for the variable; -1 (and column -1) for a column
    // beyond the items.
    int SourceItemOf(txtVariable& variable) const;
    // The combo's choice into the variable.
    static void ChooseSource(txtVariable& variable, int item);
    void ResetCounters();

    // ---- the template -----------------------------------------------------------------------------
    const std::vector<vcCadObject*>& TemplateObjects() const { return template_; }
    bool HasTemplateToolpaths() const { return !toolpaths_.empty(); }
    int TemplateToolpathCount() const { return static_cast<int>(toolpaths_.size()); }

    // ---- producing --------------------------------------------------------------------------------
    // OnProduce. False with the message in `message` when nothing could be made
    // (452) or the production stopped part way; true after a production.
    bool Produce(std::string* message);
    bool Produced() const { return produced_; }
    // The plate layer name of sheet n (string 470 with n).
    static std::string PlateLayerName(int sheet);

    // ---- settings ---------------------------------------------------------------------------------
    void LoadProfileSettings();
    void SaveProfileSettings() const;
    bool LoadDocumentSettings();
    void SaveDocumentSettings();
    // "_ppd_FieldData": one line per variable ("1|%s|%d|%d|%d|%d|%4.5f|%4.5f|\n").
    std::string FormatFieldData() const;
    // Each line naming a variable gives it its column, kind, digits, decimals,
    // start and increment; other and broken lines are ignored.
    void ApplyFieldData(std::string_view data);
    struct FieldLine {
        std::string name;
        int column = -1, kind = 0, digits = 0, decimals = 0;
        float start = 1, increment = 1;
    };
    // The lines of "_ppd_FieldData" that can be read, in order.
    static std::vector<FieldLine> ParseFieldData(std::string_view data);

    // Merges the row into a copy of a text block (MergeTextBlock): the block
    // itself when nothing was replaced, null with `removed` set when the merged
    // text is empty, or a new block.
    std::unique_ptr<txtBlock> MergeTextBlock(txtBlock& block, int row, bool& removed, bool& failed);

private:
    struct TemplateToolpath {
        utUuid toolpathId;
        std::vector<utUuid> sources;
    };
    void CollectVariables();
    void BuildTemplateToolpaths();
    bool ApplyVariables(vcCadObjectList& copies, int row);
    bool CreatePlateToolpaths(vcCadLayer& layer, int sheet);
    bool ClearOldPlateLayers();
    std::string VariableValue(txtVariable& variable, int row);

    CorvaneCadDoc& doc_;
    plTextData text_;
    std::vector<vcCadObject*> template_;
    std::unique_ptr<txtVariableList> variables_;
    std::vector<TemplateToolpath> toolpaths_;
    bool produced_ = false;
};
