/*
 * Constant tables joined by command id, with the lookups into them. Toolbars and popups hold ids
 * in display order; apFindCommand turns an id into its caption, picture and shortcut, while the
 * prompt and tooltip come from the string table. The tables are made of constants alone, so they
 * are in place before any static initialiser that has to run code, and pointers into them stay
 * valid for the whole run. No check ties the lists to kCommands: an id without a row there just
 * gives null from apFindCommand.
 */
#include "apResourceCatalogue.h"

#include "rsStringTable.h"

#include <iterator>

namespace {

// Each command's prompt and tooltip are in the string table under its own id.
const apCommandInfo kCommands[] = {
    {57600, "&New", 57600, "Ctrl+N"},
    {57601, "&Open...", 57601, "Ctrl+O"},
    {57602, "&Close", 57602, ""},
    {57603, "&Save", 57603, "Ctrl+S"},
    {57604, "Save &As...", 57604, ""},
    {57606, "Print Set&up...", 57606, ""},
    {57665, "E&xit", 57665, ""},
    {57643, "&Undo", 57643, "Ctrl+Z"},
    {57644, "&Redo", 57644, "Ctrl+Y"},
    {57635, "Cu&t", 57635, "Ctrl+X"},
    {57634, "&Copy", 57634, "Ctrl+C"},
    {57637, "&Paste", 57637, "Ctrl+V"},
    {33061, "&Delete", 33061, "Del"},
    {57651, "Next Window", 57651, "Ctrl+PgDown"},
    {57652, "Previous Window", 57652, "Ctrl+PgUp"},
    {57664, "&About Tapercut Pro...", 57664, ""},
    {57666, "&Help", 57666, "F1"},
    {32849, "&Import Vectors...", 32849, "Ctrl+I"},
    {33125, "Import &Bitmap...", 33125, ""},
    {33374, "Import Sister &File...", 33374, ""},
    {33089, "Export to &DXF...", 33089, ""},
    {33088, "Export to &EPS...", 33088, ""},
    {33106, "Export to Adobe &Illustrator...", 33106, ""},
    {32937, "&Job Setup...", 32937, ""},
    {32795, "&Pan", 32795, ""},
    {32798, "&Zoom", 32798, ""},
    {32800, "Zoom to &Material", 32800, ""},
    {32958, "Zoom to &Selection", 32958, ""},
    {32915, "&Toolpaths", 32915, "F12"},
    {32974, "&Drawing", 32974, "F11"},
    {32918, "&2D View", 32918, "F2"},
    {32917, "&3D View", 32917, "F3"},
    {33151, "S&nap Settings...", 33151, "F4"},
    {33047, "Zoom to &Extents", 33047, "F6"},
    {33189, "Toggle Rulers", 33189, "F8"},
    {32938, "&Centre on Material", 32938, "F9"},
    {33259, "&Layers...", 33259, "Ctrl+L"},
    {33251, "&Options...", 33251, ""},
    {32787, "&Circle", 32787, ""},
    {32827, "&Rectangle", 32827, ""},
    {32829, "&Ellipse", 32829, ""},
    {32826, "&Smooth Polyline", 32826, ""},
    {32830, "&Arc", 32830, ""},
    {32848, "&Polyline", 32848, ""},
    {32828, "Pol&ygon", 32828, ""},
    {33155, "S&tar", 33155, ""},
    {32831, "&Text", 32831, ""},
    {33055, "Text &Layout", 33055, ""},
    {33058, "&Edit Text", 33058, ""},
    {33077, "Con&vert to Curves", 33077, ""},
    {33134, "&Wrap Text", 33134, ""},
    {33130, "&Plate Production", 33130, ""},
    {33126, "&Fit Vectors to Bitmap", 33126, ""},
    {32923, "&Select", 32923, ""},
    {33141, "Select &All on Layer", 33141, "Ctrl+A"},
    {33362, "Select by &Filter...", 33362, ""},
    {32924, "&Node Editing", 32924, ""},
    {33142, "&Transform", 33142, ""},
    {33078, "&Group", 33078, ""},
    {33370, "&Ungroup", 33370, ""},
    {33127, "&Measure", 33127, ""},
    {33265, "&Distort", 33265, ""},
    {32925, "&Move", 32925, ""},
    {32926, "Si&ze", 32926, ""},
    {32927, "R&otate", 32927, ""},
    {32928, "M&irror", 32928, ""},
    {33133, "&Block Copy", 33133, ""},
    {33144, "Copy &Along Vectors", 33144, ""},
    {33172, "&Nesting", 33172, ""},
    {32867, "O&ffset", 32867, ""},
    {32861, "&Weld", 32861, ""},
    {32862, "S&ubtract", 32862, ""},
    {32863, "&Intersect", 32863, ""},
    {33161, "F&illet", 33161, ""},
    {33221, "C&urve Fit", 33221, ""},
    {33252, "T&rim", 33252, ""},
    {32994, "&Join", 32994, ""},
    {33091, "Join with a &Line", 33091, ""},
    {33092, "Join with a &Curve", 33092, ""},
    {33093, "Join by &Moving Ends", 33093, ""},
    {33096, "Close with a L&ine", 33096, ""},
    {33095, "Close with a C&urve", 33095, ""},
    {33097, "Close by M&oving Ends", 33097, ""},
    {33159, "Show &Guides", 33159, ""},
    {33160, "&Delete Guides", 33160, ""},
    {33048, "Zoom to Machine &Bed", 33048, ""},
    {33049, "Select / Clear &Selection", 33049, ""},
    {33050, "&Node Editing Tool", 33050, ""},
    {33076, "&Toggle Node Editing", 33076, ""},
    {33247, "&Component from Simulation", 33247, ""},
    {33355, "&Vector Boundary of Components", 33355, ""},
    {33341, "&Split Component with Vector", 33341, ""},
    {33332, "&Merge Components", 33332, ""},
    {33246, "Export Model &Picture...", 33246, ""},
    {33385, "Model &Volume", 33385, ""},
    {32948, "Centre &Both", 32948, ""},
    {33101, "Centre in &X", 33101, ""},
    {33102, "Centre in &Y", 33102, ""},
    {32949, "Align &Centres", 32949, ""},
    {32950, "Align &Left", 32950, ""},
    {32945, "Align &Right", 32945, ""},
    {32946, "Align &Top", 32946, ""},
    {32947, "Align &Bottom", 32947, ""},
    {32953, "Align Centres in &X", 32953, ""},
    {32954, "Align Centres in &Y", 32954, ""},
    {32904, "&Material Setup", 32904, ""},
    {32896, "&Profile Toolpath", 32896, ""},
    {33029, "P&ocket Toolpath", 33029, ""},
    {33067, "&Drilling Toolpath", 33067, ""},
    {33137, "&Quick Engrave", 33137, ""},
    {32894, "&Tapercut Toolpath", 32894, ""},
    {33243, "&Fluting Toolpath", 33243, ""},
    {33059, "Te&xture Toolpath", 33059, ""},
    {33241, "&Bevel Carving", 33241, ""},
    {33239, "&Inlay Toolpath", 33239, ""},
    {32900, "&Edit Toolpath", 32900, ""},
    {33064, "&Copy Toolpath", 33064, ""},
    {32898, "D&elete Toolpath", 32898, ""},
    {33129, "&Recalculate All", 33129, ""},
    {33031, "Tool &Database...", 33031, ""},
    {33361, "&Load Template...", 33361, ""},
    {33359, "Save &Template...", 33359, ""},
    {33360, "Save &Visible as Template...", 33360, ""},
    {33354, "T&iling", 33354, ""},
    {32913, "&Preview Toolpaths", 32913, ""},
    {32957, "Toolpath &Summary", 32957, ""},
    {32902, "&Save Toolpaths...", 32902, ""},
    {33163, "Switch to 3D on &Calculate", 33163, ""},
    {33600, "Open &Data Folder", 33600, ""},
    {57607, "&Print...", 57607, "Ctrl+P"},
    {57609, "Print Pre&view", 57609, ""},
    {33122, "Save 3D &Picture...", 33122, ""},
    {32869, "Show &Model", 32869, ""},
    {32870, "&Gradient Background", 32870, ""},
    {32916, "Show &Origin", 32916, ""},
    {32889, "&Light Follows View", 32889, ""},
    {32906, "Show &Rapids", 32906, ""},
    {32907, "Show Pl&unges", 32907, ""},
    {32908, "Show Re&tracts", 32908, ""},
    {32909, "Show &Fourth Moves", 32909, ""},
    {32978, "&Top View", 32978, ""},
    {33046, "&Front View", 33046, ""},
    {33045, "&Side View", 33045, ""},
    {32977, "&Iso View", 32977, ""},
    {33256, "Display F&lat", 33256, ""},
    {33258, "&Wrap on X", 33258, ""},
    {33257, "Wrap on &Y", 33257, ""},
    {32999, "Simulation Quality &Standard", 32999, ""},
    {33000, "Simulation Quality &High", 33000, ""},
    {33001, "Simulation Quality &Very High", 33001, ""},
};

// A gap takes a place in the array and in the count: this list is eleven commands and one gap,
// hence the 12 in kToolbars.
const int kToolbar128[] = {57600, 57601, 57603, 32849, 33125, 0, 32937, 57635, 57634, 57637, 57643, 57644};
const int kToolbar140[] = {32795, 32798, 32800, 32958, 57652, 57651};
// Many of these ids are also in the Design submenus, which keep arrays of their own, so a command
// added here does not reach the menu by itself.
const int kToolbar156[] = {32787, 32829, 32827, 32826, 32830, 32848, 32828, 33155, 32831, 33055, 0, 33077, 0, 33134, 33130, 33126, 0, 33078, 33370, 33127, 33265, 0, 33133, 33144, 33172, 0, 33161, 33221, 0, 32994};
// The same four ids, in the same order, form one group of kDesignEdit.
const int kToolbar177[] = {32867, 32861, 32862, 32863};
const int kToolbar202[] = {32915, 0, 32904, 32896, 33029, 33067, 33137, 0, 32894, 33243, 33059, 33241, 33239, 0, 32900, 33064, 32898, 33129, 0, 33031, 33361, 33359, 33360, 33354, 32913, 32957, 32902};
// An array cannot have length zero, so the empty toolbar gets one placeholder. Its row in
// kToolbars has count 0, so a loop bounded by the count does not read the -1.
const int kToolbar221[] = {-1};
const int kToolbar226[] = {33058, 0, 32923, 32924, 33142, 33362, 0, 32925, 32926, 32927, 32928, 0, 33252};
const int kToolbar242[] = {32974};
// kDesignArrange repeats this run, gap included, and follows it with the three ids of kToolbar350.
// Change them together if menu and toolbar are to keep the same order.
const int kToolbar261[] = {32948, 33101, 33102, 0, 32949, 32950, 32945, 32946, 32947, 32953, 32954};
const int kToolbar350[] = {33091, 33092, 33093};

// The counts are typed by hand and must equal the array lengths, gaps included. With a number too
// low the last ids are left out; with one too high a reader runs past the end of the array.
const apToolbar kToolbars[] = {
    {128, kToolbar128, 12},
    {140, kToolbar140, 6},
    {156, kToolbar156, 30},
    {177, kToolbar177, 4},
    {202, kToolbar202, 27},
    {221, kToolbar221, 0},
    {226, kToolbar226, 13},
    {242, kToolbar242, 1},
    {261, kToolbar261, 11},
    {350, kToolbar350, 3},
};

// Separators count like ids: four commands and two separators make the 6 in kMenu128.
const int kMenu128_0[] = {57600, 57601, 0, 57606, 0, 57665};
const int kMenu128_1[] = {32918, 32917, 0, 32974, 32915};
const int kMenu128_2[] = {57666, 0, 57664};
// The fields left out take their defaults: no submenus, and keepsHiddenCommands false, so hidden
// commands are dropped from these popups.
const apMenuPopup kMenu128[] = {
    {"&File", kMenu128_0, 6},
    {"&View", kMenu128_1, 5},
    {"&Help", kMenu128_2, 3},
};
// Menus 128 and 129 share no arrays, so a command wanted both with and without an open job, such
// as 57600, is entered in each.
const int kMenu129_0[] = {57600, 57601, 57602, 57603, 57604, 0, 32849, 33125, 33374,
                          33089, 33088, 33106, 0, 57607, 57609, 57606, 33122, 0, 57665};
const int kMenu129_1[] = {57643, 57644, 0, 57635, 57634, 57637, 33061, 0, 33141, 33362, 0, 33251};
// 57607 and 57609 are on the File popup as well. An id may stand in several popups, since they all
// refer to its one row in kCommands.
const int kMenu129_2[] = {32918, 32917, 0, 32795, 32798, 32800, 32958, 33047, 33048, 0,
                          33049, 33050, 33076, 0, 32974, 32915, 33259, 33189, 33151, 0, 57607, 57609};
// Design: drawing, editing and arranging vectors, and the guide lines.
const int kDesignDraw[] = {32787, 32827, 32829, 32828, 33155, 32830, 32848, 32826, 0, 32831, 33055, 33058, 33134, 33130};
// Its row in kDesignSubs sets keepsHiddenCommands, so an id listed here stays in the menu even if
// it is a hidden command. The other three submenus do not set it, so a hidden command moved to one
// of them would be dropped.
const int kDesignEdit[] = {32925, 32926, 32927, 32928, 0, 32867, 32861, 32862, 32863, 0, 33161, 33252, 32994,
                           33221, 0, 33133, 33144, 33172, 33265, 0, 33127, 33126};
const int kDesignArrange[] = {33078, 33370, 33077, 0, 32948, 33101, 33102, 0, 32949, 32950, 32945, 32946,
                              32947, 32953, 32954, 0, 33091, 33092, 33093, 0, 33096, 33095, 33097};
const int kDesignGuides[] = {33159, 33160};
// Initialisers go by position: the nullptr and 0 in the Edit row only fill subs and subCount to
// reach keepsHiddenCommands, the sixth field. The table has to stand before kMenu129, which takes
// its address and size.
const apMenuPopup kDesignSubs[] = {
    {"&Draw", kDesignDraw, std::size(kDesignDraw)},
    {"&Edit", kDesignEdit, std::size(kDesignEdit), nullptr, 0, true},
    {"&Arrange", kDesignArrange, std::size(kDesignArrange)},
    {"&Guides", kDesignGuides, std::size(kDesignGuides)},
};
// These are places in kDesignSubs, not command ids: -1 is kDesignSubs[0], "&Draw", and -4 is
// kDesignSubs[3], "&Guides". Reordering that table reorders the submenus, and a fifth one would
// need a -5 here to be reached.
const int kMenu129_design[] = {-1, -2, -3, -4};
// Model: components made from, cut by and merged into the 3D model.
const int kMenu129_model[] = {33247, 33355, 0, 33341, 33332, 0, 33246, 33385};
const int kMenu129_3d[] = {32978, 33046, 33045, 32977, 0, 32800, 33047, 0, 32869, 32870, 32916, 32889, 0,
                           32906, 32907, 32908, 32909, 0, 33256, 33258, 33257, 0, 32999, 33000, 33001};
// This is not a copy of toolbar 202: 33239, 32900, 33064 and 32898, for example, are on the
// toolbar but in none of the popups. A new toolpath command has to be entered in both lists to be
// in both places.
const int kMenu129_3[] = {32904, 32896, 33029, 33067, 33137, 32894, 33243, 33059, 33241, 0, 33129, 33031, 0, 32913, 32957, 32902, 0, 33163};
const int kMenu129_4[] = {57666, 0, 33600, 57664};
// Rows with std::size follow their arrays, but the 25, 18 and 4 are typed and have to be raised by
// hand when kMenu129_3d, kMenu129_3 or kMenu129_4 grows. The 25 is twenty commands and five
// separators.
const apMenuPopup kMenu129[] = {
    {"&File", kMenu129_0, std::size(kMenu129_0)},
    {"&Edit", kMenu129_1, std::size(kMenu129_1)},
    {"&View", kMenu129_2, std::size(kMenu129_2)},
    {"&3D View", kMenu129_3d, 25},
    {"&Design", kMenu129_design, std::size(kMenu129_design), kDesignSubs, std::size(kDesignSubs)},
    {"&Model", kMenu129_model, std::size(kMenu129_model), nullptr, 0, true},
    {"&Toolpaths", kMenu129_3, 18},
    {"&Help", kMenu129_4, 4},
};

// A fourth popup in kMenu128 would count only once the 3 here is raised; menu 129 takes its count
// from its array.
const apMenu kMenus[] = {
    {128, kMenu128, 3},
    {129, kMenu129, std::size(kMenu129)},
};

// Serves each table whose rows have an id. Taking the array by reference brings its length N
// along, which a plain pointer would lose. The result points into the table, so the caller does
// not free it.
template <class T, std::size_t N>
const T* FindById(const T (&table)[N], int id) {
    // The rows are not sorted by id (57665 stands before 57643), so the search goes from front to
    // back, and if two rows had the same id the first would win.
    for (const T& t : table)
        if (t.id == id) return &t;
    return nullptr;
}

// "prompt\ntooltip": one part of a command's text.
std::string Part(int id, bool tooltip) {
    std::string text;
    // Gaps (0) and submenu references (negative) are turned away before the cast, which would make
    // a huge id of them: -1 becomes 4294967295 with a 32-bit unsigned.
    if (id <= 0 || !rsLoadString(static_cast<unsigned>(id), text)) return std::string();
    const std::size_t nl = text.find('\n');
    // A text without a line break is all prompt, so the tooltip is empty rather than a repeat of
    // the prompt.
    if (nl == std::string::npos) return tooltip ? std::string() : text;
    // The first line break divides the text: in "Create a new file\nNew" it is at 17, so the
    // prompt is characters 0 to 16 and the tooltip starts at 18. A further break would stay in the
    // tooltip.
    return tooltip ? text.substr(nl + 1) : text.substr(0, nl);
}

}  // namespace

// The count is written without a test, so the pointer must not be null.
const apCommandInfo* apCommands(std::size_t* count) {
    *count = std::size(kCommands);
    return kCommands;
}
// Null for 0 too, as no row has that id; a caller walking a toolbar or popup has to deal with gaps
// and separators before it uses the result.
const apCommandInfo* apFindCommand(int id) { return FindById(kCommands, id); }

const apToolbar* apToolbars(std::size_t* count) {
    *count = std::size(kToolbars);
    return kToolbars;
}
// Toolbar 221 is found although it is empty: a count of 0 means a known toolbar without commands,
// null an unknown one.
const apToolbar* apFindToolbar(int id) { return FindById(kToolbars, id); }
const apMenu* apFindMenu(int id) { return FindById(kMenus, id); }

// The text is fetched and cut anew on each call; nothing is kept here, so the answer follows what
// rsLoadString gives at that moment.
std::string apCommandPrompt(int id) { return Part(id, false); }
std::string apCommandTooltip(int id) { return Part(id, true); }
