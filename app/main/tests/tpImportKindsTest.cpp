// Import Vectors with a text (an empty file, bytes of no kind) under the name of each kind of file the import
// dialog offers, and under names it reaches only through "All Files": each says
// what the file is not (or that its kind is not read), and brings nothing in.
// The Open and Import dialogs offer only kinds that are read.
#include "tpRunningProgram.h"

#include "rsStringTable.h"
#include "uiAppCommands.h"
#include "uiFileFilters.h"
#include "vcCadLayer.h"

#include <QDialog>
#include <QFileDialog>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

namespace unity_tpImportKindsTest {

namespace fs = std::filesystem;
using tpRunningProgram::Doc;

constexpr int kImportVectors = 32849;
constexpr int kOpen = 57601;

// The extensions the file types of the dialog that `command` shows offer,
// lower case, without "*.": read from the dialog on screen, then cancelled.
std::vector<std::string> OfferedExtensions(tpRunningProgram::Program& program, int command) {
    uiSetFileChooser(nullptr);
    QStringList filters;
    bool shown = false;
    QTimer watch;
    watch.setInterval(5);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog) return;
        shown = true;
        filters = dialog->nameFilters();
        dialog->reject();
    });
    watch.start();
    EXPECT_TRUE(program.Run(command));
    watch.stop();
    EXPECT_TRUE(shown) << "command " << command << " showed no file dialog";
    std::vector<std::string> found;
    static const QRegularExpression pattern(QStringLiteral("\\*\\.([A-Za-z0-9]+)"));
    for (const QString& filter : filters)
        for (auto m = pattern.globalMatch(filter); m.hasNext();) {
            const std::string ext = m.next().captured(1).toLower().toStdString();
            if (std::find(found.begin(), found.end(), ext) == found.end()) found.push_back(ext);
        }
    return found;
}

// What a box says of a file whose kind no reader takes.
bool SaysKindIsNotRead(const std::string& text) {
    return text.find("cannot be read") != std::string::npos || text.find("are not read by") != std::string::npos;
}

TEST(ImportKinds, ATextUnderAnyNameIsSaidToBeNoFileOfThatKind) {
    // What each kind says of a file "notes.<ext>" that is not of it.
    const std::map<std::string, std::string> says = {
        {"dxf", "notes.dxf is not a DXF drawing."},
        {"dwg", "DWG drawings cannot be read."},  // none are: the reader says so of any
        {"eps", "notes.eps is not an EPS drawing."},
        {"ai", "notes.ai is not an Illustrator drawing."},
        {"pdf", "notes.pdf is not a PDF document."},
        {"qpc", "notes.qpc is not a photo engraving file."},
        {"q3d", "The file is not a 3D data file."},
        {"q3m", "notes.q3m is not a 3D model file."},
        // Through "All Files": kinds no reader takes, and no extension at all.
        {"svg", "notes.svg: SVG files are not read by this program."},
        {"txt", "notes.txt: TXT files are not read by this program."},
        {"", "notes: a file without an extension is not read by this program."},
    };
    std::string pattern = (fs::temp_directory_path() / "import-kinds-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const fs::path folder = pattern;
    tpRunningProgram::Program program;
    ASSERT_TRUE(program.Ready());
    const std::vector<std::string> offered = OfferedExtensions(program, kImportVectors);
    ASSERT_GE(offered.size(), 7u) << "the import dialog's filter lost its extensions";
    for (const std::string& ext : offered) EXPECT_TRUE(says.count(ext)) << "offered, but nothing here says what ." << ext
                                                                        << " answers for a file of another kind";
    // A dialog other than a message box (the DXF reader's audit after a
    // recovery read) is closed and noted, so that it fails the case, not hangs it.
    std::vector<std::string> dialogs;
    QTimer dialogTimer;
    dialogTimer.setInterval(5);
    QObject::connect(&dialogTimer, &QTimer::timeout, [&] {
        auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!d || qobject_cast<QMessageBox*>(d)) return;
        dialogs.push_back(d->metaObject()->className());
        d->reject();
    });
    dialogTimer.start();
    std::string chosen;
    uiSetFileChooser([&](unsigned, const char*) { return chosen; });
    // A text, an empty file and bytes of no kind alike.
    std::string junk;
    for (unsigned i = 0; i < 4096; ++i) junk += static_cast<char>((i * 2654435761u >> 13) & 0xffu);
    const std::pair<const char*, std::string> contents[] = {
        {"a text", "Shopping list\nglue, screws, a new cutter\n"}, {"empty", ""}, {"junk", junk}};
    for (const auto& [kind, bytes] : contents)
    for (const auto& [ext, text] : says) {
        SCOPED_TRACE("." + ext + ", " + kind);
        chosen = (folder / (ext.empty() ? "notes" : "notes." + ext)).string();
        std::ofstream(chosen, std::ios::binary) << bytes;
        program.boxes.clear();
        dialogs.clear();
        ASSERT_TRUE(program.Run(kImportVectors));
        std::string all;
        for (const std::string& b : program.boxes) all += "[" + b + "]\n";
        EXPECT_NE(all.find(text), std::string::npos) << all;
        // A 3D data file's reader says what is wrong, and the import command then
        // says the file could not be imported, as that command always has.
        EXPECT_EQ(program.boxes.size(), ext == "q3d" ? 2u : 1u) << "one failure, one message: " << all;
        EXPECT_EQ(all.find("recover"), std::string::npos) << "no drawing to recover: " << all;
        EXPECT_TRUE(dialogs.empty()) << dialogs.front();
        EXPECT_EQ(Doc()->GetCadLayerManager().GetObjectCount(), 0);
        const bool isOffered = std::find(offered.begin(), offered.end(), ext) != offered.end();
        EXPECT_FALSE(isOffered && SaysKindIsNotRead(all)) << "the import dialog offers ." << ext << ": " << all;
    }
    uiSetFileChooser(nullptr);
    fs::remove_all(folder);
}

// Each kind the Open dialog offers, given a file of no kind under its name:
// the open says what the file is not, never that its kind is not read.
TEST(ImportKinds, TheOpenDialogOffersOnlyKindsThatAreRead) {
    std::string pattern = (fs::temp_directory_path() / "open-kinds-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const fs::path folder = pattern;
    tpRunningProgram::Program program;
    ASSERT_TRUE(program.Ready());
    program.answers = {QMessageBox::Ok, QMessageBox::No, QMessageBox::Cancel};   // the job is not saved
    const std::vector<std::string> offered = OfferedExtensions(program, kOpen);
    ASSERT_GE(offered.size(), 2u) << "the open dialog's filter lost its extensions";
    std::string chosen;
    uiSetFileChooser([&](unsigned, const char*) { return chosen; });
    for (const std::string& ext : offered) {
        SCOPED_TRACE("." + ext);
        chosen = (folder / ("notes." + ext)).string();
        std::ofstream(chosen, std::ios::binary) << "Shopping list\nglue, screws, a new cutter\n";
        program.boxes.clear();
        ASSERT_TRUE(program.Run(kOpen));
        std::string all;
        for (const std::string& b : program.boxes) all += "[" + b + "]\n";
        EXPECT_FALSE(program.boxes.empty()) << "a text opened as a ." << ext << " without a word";
        EXPECT_FALSE(SaysKindIsNotRead(all)) << all;
    }
    uiSetFileChooser(nullptr);
    fs::remove_all(folder);
}

}  // namespace unity_tpImportKindsTest
