// The save form offscreen, by control id: three toolpaths with two tools saved
// through the shipped definitions and read back by LinuxCNC's interpreter; the
// check's message; the rotary dialog's controls; a picture of the form.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QTest>
#include <QTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

#include <cmath>
#include <filesystem>
#include <sstream>

#include "../../../post/tests/ppTestFolder.h"
#include "../../../toolpaths/tests/mcToolpathTestSupport.h"
#include "ToolpathSaveForm.h"
#include "mcToolpath.h"
#include "mcToolpathOutputFormsTestSupport.h"
#include "mcToolpathManager.h"
#include "rsStringTable.h"
#include "tpTestSupport.h"
#include "uiRotaryMcDialog.h"
#include "tpTestRun.h"

namespace unity_ToolpathSaveFormTest {

using namespace mctest;

namespace {

// A square of `size` at (x0, 10), cut once at Z -2 from safe height.
Bytes SquareStream(const mcToolpath& tp, float x0, float size) {
    // Two kinds of writer are mixed here. WritePointMove and WriteLineMove return the length they
    // wrote, which is added to the offset, whereas WriteMoveTo and WriteRetractToSafeZ take the
    // offset and return the new one. Adding the latter would shift the rest of the stream.
    return mcBuildMoveStream([&](auto& sink) {
        const float z = -2.0f;
        // The fifth corner repeats the first, so four feeds close the square. With x0 100 and size
        // 20 it runs from (100, 10) over (120, 10), (120, 30) and (100, 30) back to the start.
        const mcMovePoint corners[5] = {{x0, 10, z, 0}, {x0 + size, 10, z, 0}, {x0 + size, 10 + size, z, 0},
                                        {x0, 10 + size, z, 0}, {x0, 10, z, 0}};
        mcMovePoint cur = kHome;
        std::size_t at = WritePointMove(sink, mcMoveKind::Start, kHome, 0);
        at = tp.WriteMoveTo(sink, cur, corners[0], at);
        at += WritePointMove(sink, mcMoveKind::SectionStart, cur, at);
        for (int i = 1; i < 5; ++i) at += WriteLineMove(sink, mcMoveKind::Feed, corners[i - 1], corners[i], at);
        // The line writer is given its end points and does not touch cur, so cur is moved by hand;
        // otherwise the retract would start from the wrong place.
        cur = corners[4];
        at = tp.WriteRetractToSafeZ(sink, cur, at);
        at += WritePointMove(sink, mcMoveKind::SectionEnd, cur, at);
        return at + WritePointMove(sink, mcMoveKind::End, kHome, at);
    });
}

// Takes the support's end mill and changes three values: the number ends up in the T word of the
// file, and number and name together in the form's listing, as in "[1] End Mill 6".
std::unique_ptr<mcTool> Mill(int number, double diameter, const char* name) {
    std::unique_ptr<mcTool> t = EndMill();
    t->Data.ToolDia = diameter;
    t->Data.ToolNumber = number;
    t->Data.SetName(name);
    return t;
}

// The unit is that of the file that was run: for the inch definition the expected values are
// divided by 25.4 and these are left as read.
struct Point3 {
    double x, y, z;
};

// The end points of the interpreter's feeds and arcs, in file order.
std::vector<Point3> CanonicalCuts(const std::string& out) {
    std::vector<Point3> cuts;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        for (const char* kind : {"STRAIGHT_FEED(", "ARC_FEED("}) {
            const std::size_t at = line.find(kind);
            if (at == std::string::npos) continue;
            // The text after the bracket is split at commas. strtod skips leading blanks and stops
            // at the first character that is not part of a number, so a closing bracket after the
            // last value does no harm.
            std::vector<double> v;
            std::istringstream fields(line.substr(at + std::strlen(kind)));
            for (std::string f; std::getline(fields, f, ',');) v.push_back(std::strtod(f.c_str(), nullptr));
            // An arc lists its two end coordinates, two centre coordinates, the rotation and then
            // the end height, so Z is the sixth value: ARC_FEED(20, 10, 10, 10, 1, -2) gives 20,
            // 10, -2. A call with too few values is left out.
            if (std::string(kind) == "ARC_FEED(" && v.size() >= 6) cuts.push_back({v[0], v[1], v[5]});
            if (std::string(kind) == "STRAIGHT_FEED(" && v.size() >= 3) cuts.push_back({v[0], v[1], v[2]});
        }
    }
    return cuts;
}

// Keeps a test apart from the others: the manager, the shared saver state, the visible-only
// setting and the dialog hooks are global, so they are set on the way in, and most of them are
// reset on the way out.
class SaveFormTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetToolpathManager();
        ResetSaverShared();
        ToolpathSaveVisibleOnly() = true;
        // The folder must exist and hold the definitions before the scanner starts, since that is
        // where it looks.
        std::filesystem::create_directory(defs);
        for (const char* file : {"RS274_mm.pp", "RS274_inch.pp", "RS274_NoArcs_mm.pp"})
            folder.Write("defs/" + std::string(file),
                         ppTestFolder::Read(std::string(TP_DATA_DIR) + "/PostP/" + file));
        scanner.Start();
        // Takes the place of the file dialog, so a save runs without a window. The name is job
        // with the definition's extension; definitions that share an extension therefore overwrite
        // the same file, and each must be read before the next save.
        ToolpathSaveForm::SetFileDialogHook([this](const mcSaveFileRequest& r) {
            requests.push_back(r);
            return folder.path + "/job." + r.defaultExtension;
        });
    }
    void TearDown() override {
        // The hook captures this fixture and would be left pointing at a dead object.
        ToolpathSaveForm::SetFileDialogHook(nullptr);
        uiRotaryMcDialog::SetRunHook(nullptr);
        GetToolpathManager().DeletePanelManager();
        ResetToolpathManager();
        ResetSaverShared();
    }
    // The toolpath must exist before its stream, because the stream is built with its own
    // safe-height moves. The manager takes ownership, so the returned pointer is valid only while
    // the toolpath stays in the manager. With arc set, x0 is not used.
    mcToolpath* Add(const std::string& name, std::unique_ptr<mcTool> tool, float x0, bool arc = false) {
        auto tp = std::make_unique<mcToolpath>(name, std::move(tool), mcToolpathPosData(), nullptr);
        tp->SetMoveData(arc ? ArcStream(*tp) : SquareStream(*tp, x0, 20));
        mcToolpath* raw = tp.get();
        EXPECT_TRUE(GetToolpathManager().AppendToolpath(std::move(tp)));
        return raw;
    }
    void AddThree() {
        // The tool numbers run 1, 2, 1, so tool 1 has to be called a second time after the arc.
        Add("Square left", Mill(1, 6, "End Mill 6"), 0);
        Add("Arc", Mill(2, 3, "End Mill 3"), 0, true);
        Add("Square right", Mill(1, 6, "End Mill 6"), 100);
    }
    // The combo box does not use list indices: each of its rows holds an index into the shared
    // list. The result is the row, ready for setCurrentIndex, or -1 when no row has that title.
    int RowOf(const ToolpathSaveForm& form, const std::string& title) {
        const mcSaverShared& shared = GetSaverShared();
        const std::vector<int>& rows = const_cast<ToolpathSaveForm&>(form).Core().ComboRows();
        for (std::size_t r = 0; r < rows.size(); ++r)
            if (shared.list[static_cast<std::size_t>(rows[r])].Title == title) return static_cast<int>(r);
        return -1;
    }

    mcTestJob job;
    ppTestFolder folder;
    // Initialised from folder.path, so it must stay declared after folder. The scanner gets a
    // function and asks for the path when it needs it.
    const std::string defs = folder.path + "/defs";
    mcPostProcessorScanner scanner{[this] { return defs; }};
    mcManagerToolpathSource source;
    std::vector<mcSaveFileRequest> requests;
};

TEST_F(SaveFormTest, SavesThreeToolpathsThroughTheShippedDefinitions) {
    if (!tp::testing::HasGcodeInterpreter()) TP_SKIP_MISSING() << "oracle missing: rs274 (package linuxcnc-uspace)";
    AddThree();
    ToolpathSaveForm form(source, &scanner);
    form.OnInitDialog();
    // The form itself is never shown, so isVisible would be false for its controls; isVisibleTo
    // tells whether they would appear with the form.
    EXPECT_TRUE(Control<QPlainTextEdit>(form, 1448)->isVisibleTo(&form));
    EXPECT_FALSE(Control<QLabel>(form, 1902)->isVisibleTo(&form));
    EXPECT_EQ(Control<QPlainTextEdit>(form, 1448)->toPlainText().toStdString(),
              "Square left\n       [1] End Mill 6\nArc\n       [2] End Mill 3\nSquare right\n       [1] End Mill 6\n");
    // The streams are in millimetres. The scale converts the expected values to the unit of the
    // file, so an X of 20 is compared as about 0.787 for the inch definition.
    for (auto [title, scale, arcs] : {std::tuple{"RS274_mm", 1.0, true}, {"RS274_inch", 25.4, true},
                                      {"RS274_NoArcs_mm", 1.0, false}}) {
        SCOPED_TRACE(title);
        const int row = RowOf(form, title);
        ASSERT_GE(row, 0);
        QComboBox* posts = Control<QComboBox>(form, 1505);
        posts->setCurrentIndex(row);
        // Qt sends activated only for a choice made by the user, not for setCurrentIndex, so the
        // signal is sent by hand to make the form take over the row.
        emit posts->activated(row);
        Control<QPushButton>(form, 1063)->click();
        ASSERT_FALSE(requests.empty());
        const std::string path = folder.path + "/job.ngc";
        const std::string text = ppTestFolder::Read(path);
        // A tool change at each change of tool, in order.
        const std::size_t t1 = text.find("T1 M6"), t2 = text.find("T2 M6"), t1Again = text.find("T1 M6", t2);
        EXPECT_NE(t1, std::string::npos);
        EXPECT_NE(t2, std::string::npos);
        // The second T1 is searched from the T2 onwards; finding it shows that the tool is called
        // again and not taken as still loaded.
        EXPECT_NE(t1Again, std::string::npos);
        EXPECT_LT(t1, t2);
        // The file is run by a separate interpreter, so the test checks where the machine would go
        // and not how the text is written.
        const tp::testing::ProcessResult run = tp::testing::RunGcodeInterpreter(path);
        ASSERT_EQ(run.exitCode, 0) << text;
        // The streams' own cutting moves, as the walk hands them to a definition
        // with or without arcs.
        std::vector<Point3> expected;
        for (int i = 0; i < 3; ++i) {
            // The recorder claims the same arc ability as the definition. A walk with arcs and one
            // without give different numbers of moves, and the counts are compared below.
            RecordingConsumer walk(arcs ? std::vector<int>{mcCapability::Arcs} : std::vector<int>{});
            ASSERT_TRUE(GetToolpathManager().GetToolpath(i)->Output(&walk, 0, nullptr, 0));
            // Keeps the kinds from Feed to Plunge, which relies on their order in the enumeration.
            // Rapids are left out on both sides, as CanonicalCuts reads just feeds and arcs.
            for (const mcToolpathMove& m : walk.moves)
                if (m.Kind >= mcOutputMoveKind::Feed && m.Kind <= mcOutputMoveKind::Plunge)
                    expected.push_back({m.X / scale, m.Y / scale, m.Z / scale});
        }
        const std::vector<Point3> got = CanonicalCuts(run.out);
        // Must stop the test on a difference, because the loop uses one index for both lists.
        ASSERT_EQ(got.size(), expected.size());
        for (std::size_t k = 0; k < got.size(); ++k) {
            EXPECT_NEAR(got[k].x, expected[k].x, 0.001) << k;
            EXPECT_NEAR(got[k].y, expected[k].y, 0.001) << k;
            EXPECT_NEAR(got[k].z, expected[k].z, 0.001) << k;
        }
    }
}

TEST_F(SaveFormTest, ATiledSaveWritesOneFilePerPanelInsideItsClipRectangle) {
    if (!tp::testing::HasGcodeInterpreter()) TP_SKIP_MISSING() << "oracle missing: rs274 (package linuxcnc-uspace)";
    // A block of 200 by 100 cut into tiles of 100 by 100 gives two panels side by side. The square
    // at X 0 to 20 lies in the first; the one starting at X 100 begins right on the shared edge,
    // which is why the check below accepts points on the edge.
    ASSERT_TRUE(job.Block().Setup(true, 200, 100, 20, mcMBXYOrigin::BLC, gePoint2(0, 0), mcMBZOrigin::Z_TOP));
    AddThree();
    mcDicedPanelManager* layout = GetToolpathManager().GetDicedPanelManager(true);
    ASSERT_TRUE(layout->SetupTiling(100, 100, 0, mcDicedBorders()));
    ToolpathSaveForm form(source, &scanner);
    form.OnInitDialog();
    // The box comes up checked because the layout was made before the form; the order of these
    // steps matters.
    EXPECT_TRUE(Control<QCheckBox>(form, 1000)->isChecked());
    Control<QPushButton>(form, 1063)->click();
    for (int i = 0; i < 2; ++i) {
        const mcDicedPanel& panel = *layout->GetPanel(i);
        SCOPED_TRACE(panel.Name);
        // The path chosen in the dialog serves as a pattern: the panel's name is worked into it,
        // so the two panels do not overwrite each other.
        const std::string path = PanelOutputPath(folder.path + "/job.ngc", panel.Name);
        ASSERT_TRUE(std::filesystem::exists(path));
        const tp::testing::ProcessResult run = tp::testing::RunGcodeInterpreter(path);
        ASSERT_EQ(run.exitCode, 0);
        const std::vector<Point3> cuts = CanonicalCuts(run.out);
        EXPECT_GE(cuts.size(), 4u);
        // The coordinates in a file are shifted by the panel's offset. Subtracting it brings them
        // back to the block, where the clip rectangle is given.
        for (const Point3& c : cuts)
            EXPECT_TRUE(panel.ClipRect.IsInsideOrOn(gePoint2(c.x - panel.Offset.x, c.y - panel.Offset.y), 1e-3))
                << c.x << ", " << c.y;
    }
}

TEST_F(SaveFormTest, TheCheckShowsWhyNothingCanBeSaved) {
    Add("A", Mill(1, 6, "End Mill 6"), 0);
    Add("B", Mill(2, 3, "End Mill 3"), 50);
    // Uses number 1 again for a tool of 8 mm while A has one of 6 mm. One file cannot hold both
    // under the same number, so the save is refused.
    Add("C", Mill(1, 8, "Another 1"), 100);
    ToolpathSaveForm form(source, &scanner);
    form.OnInitDialog();
    QLabel* message = Control<QLabel>(form, 1902);
    EXPECT_TRUE(message->isVisibleTo(&form));
    EXPECT_FALSE(Control<QPlainTextEdit>(form, 1448)->isVisibleTo(&form));
    EXPECT_FALSE(Control<QPushButton>(form, 1063)->isEnabled());
    EXPECT_EQ(message->textFormat(), Qt::RichText);
    // The label shows rich text, so the quotes around the toolpath's name arrive as entities; a
    // plain quote would not be found in the string.
    EXPECT_TRUE(message->text().contains(QStringLiteral("&quot;A&quot;"))) << message->text().toStdString();
    // The current toolpath alone can always go.
    Control<QCheckBox>(form, 1065)->click();
    // The click cleared the visible-only setting and ran the check again. One toolpath has one
    // tool and cannot clash with itself, so the listing returns and the button is enabled.
    EXPECT_FALSE(ToolpathSaveVisibleOnly());
    EXPECT_TRUE(Control<QPushButton>(form, 1063)->isEnabled());
    EXPECT_TRUE(Control<QPlainTextEdit>(form, 1448)->isVisibleTo(&form));
}

TEST_F(SaveFormTest, RotaryDialogControls) {
    RotaryOutputChoice choice;
    choice.wrapsX = true;
    // Chosen to give a full turn: the circumference is 31.83 times pi, about 99.997, so a wrapped
    // length of 100 is 360.01 degrees, shown as 360.0.
    choice.diameter = 31.83;
    choice.wrappedLength = 100;
    choice.zOnSurface = true;
    // The hook gets the finished dialog in place of a modal run, and its return value decides
    // whether Run counts as accepted.
    uiRotaryMcDialog::SetRunHook([](uiRotaryMcDialog& d) {
        QLabel* angle = Control<QLabel>(d, 1587);
        QPushButton* ok = Control<QPushButton>(d, 1);
        EXPECT_TRUE(angle->text().contains(QStringLiteral("360.0"))) << angle->text().toStdString();
        EXPECT_EQ(Control<QLabel>(d, 1580)->text().toStdString(), rsGetString(524));
        QLineEdit* diameter = Control<QLineEdit>(d, 1087);
        // Without a diameter there is no angle to work out, so the angle text goes blank and OK is
        // blocked until a number is typed.
        diameter->clear();
        EXPECT_FALSE(ok->isEnabled());
        EXPECT_TRUE(angle->text().isEmpty());
        diameter->setText(QStringLiteral("40"));
        EXPECT_TRUE(ok->isEnabled());
        Control<QRadioButton>(d, 1586)->click();
        ok->click();
        return d.result() == QDialog::Accepted;
    });
    ASSERT_TRUE(uiRotaryMcDialog::Run(choice));
    // Both edits reach the caller's structure after OK: the typed diameter and, through the radio
    // button, the changed Z reference.
    EXPECT_DOUBLE_EQ(choice.diameter, 40);
    EXPECT_FALSE(choice.zOnSurface);
}

// A name typed into the save dialog without an extension gets the
// definition's, so the machine file is found by its type.
TEST_F(SaveFormTest, ANameTypedWithoutExtensionGetsTheDefinitions) {
    // Removes the hook that SetUp installed, so the real file dialog opens.
    ToolpathSaveForm::SetFileDialogHook(nullptr);
    AddThree();
    ToolpathSaveForm form(source, &scanner);
    form.OnInitDialog();
    const int row = RowOf(form, "RS274_mm");
    ASSERT_GE(row, 0);
    QComboBox* posts = Control<QComboBox>(form, 1505);
    posts->setCurrentIndex(row);
    emit posts->activated(row);
    bool typed = false;
    int waited = 0;
    QTimer answer;
    answer.setInterval(10);
    // The click on the save button below blocks in the modal dialog, so the dialog has to be
    // operated from a timer that runs in its event loop. Ticks before it appears do nothing.
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog) return;
        auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
        auto* buttons = dialog->findChild<QDialogButtonBox*>();
        // Keeps the test from hanging: a dialog without the expected fields is closed at once, and
        // one still open after 100 ticks of 10 ms is closed too. The parts are found by the names
        // and classes of Qt's own dialog, not the system's.
        if (!name || !buttons || ++waited > 100) return dialog->reject();
        if (typed) return;
        // Set before the typing, since later ticks may arrive while the dialog is still open and
        // must not type the name again.
        typed = true;
        dialog->setDirectory(QString::fromStdString(folder.path));
        // The typed letters replace the suggested name instead of being added to it.
        name->selectAll();
        QTest::keyClicks(name, QStringLiteral("plain"));
        if (QWidget* popup = QApplication::activePopupWidget()) popup->close();  // the name completer's
        buttons->button(QDialogButtonBox::Save)->click();
    });
    answer.start();
    Control<QPushButton>(form, 1063)->click();
    answer.stop();
    EXPECT_TRUE(typed) << "the save dialog was shown";
    // The name plain must come out as plain.ngc, and no second file may be left under the bare
    // name.
    EXPECT_TRUE(std::filesystem::exists(folder.path + "/plain.ngc"));
    EXPECT_FALSE(std::filesystem::exists(folder.path + "/plain"));
}

// The save dialog's file type names the pattern once, whether or not the
// definition's name already ends with it.
TEST(SaveFormDialogFilter, NamesThePatternOnce) {
    // A filter holds a name and a pattern, separated by bars. The second case shows that a pattern
    // already in the name is recognised whatever its case and keeps its spelling; the last has no
    // pattern part, so the extension supplies it.
    const struct {
        const char* filter;
        const char* extension;
        const char* shown;
    } cases[] = {
        {"RS-274 G-code, mm (*.ngc)|*.ngc||", "ngc", "RS-274 G-code, mm (*.ngc)"},
        {"GRBL 1.1 G-code, mm (*.GCODE)|*.gcode||", "gcode", "GRBL 1.1 G-code, mm (*.GCODE)"},
        {"Plain machine|*.tap||", "tap", "Plain machine (*.tap)"},
        {"No pattern", "nc", "No pattern (*.nc)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.filter);
        mcSaveFileRequest request;
        request.filter = c.filter;
        request.defaultExtension = c.extension;
        EXPECT_EQ(ToolpathSaveForm::DialogFilter(request).toStdString(), c.shown);
    }
}

TEST(Screenshot, SaveFormListingThreeToolpaths) {
    if (!std::getenv("TP_SCREENSHOTS")) TP_SKIP_MISSING() << "screenshots are taken under xvfb-run only";
    mcTestJob job;
    // There is no fixture here, so the test sets the global state itself and clears it again at
    // the end.
    ResetToolpathManager();
    ResetSaverShared();
    ToolpathSaveVisibleOnly() = true;
    ppTestFolder folder;
    std::filesystem::create_directory(folder.path + "/defs");
    folder.Write("defs/RS274_mm.pp", ppTestFolder::Read(std::string(TP_DATA_DIR) + "/PostP/RS274_mm.pp"));
    // The function refers to the local folder, which is declared earlier and so outlives the
    // scanner.
    mcPostProcessorScanner scanner{[&] { return folder.path + "/defs"; }};
    scanner.Start();
    for (auto [name, number, x] : {std::tuple{"Profile 1", 1, 0.0f}, {"Pocket", 2, 50.0f}, {"Profile 2", 1, 100.0f}}) {
        // The tool follows from the number: 1 is the 6 mm mill and 2 the 3 mm one, so the first
        // and third toolpaths share a tool and pass the check.
        auto tp = std::make_unique<mcToolpath>(name, Mill(number, number == 1 ? 6 : 3, number == 1 ? "End Mill 6" : "End Mill 3"),
                                               mcToolpathPosData(), nullptr);
        tp->SetMoveData(SquareStream(*tp, x, 20));
        GetToolpathManager().AppendToolpath(std::move(tp));
    }
    mcManagerToolpathSource source;
    ToolpathSaveForm form(source, &scanner);
    form.OnInitDialog();
    form.SetPanelColour(Qt::white);   // as a toolbox hosts it
    form.resize(280, 420);
    form.show();
    const QString dir = QStringLiteral(TP_ARTIFACT_DIR);
    QDir().mkpath(dir);
    EXPECT_TRUE(form.grab().save(dir + "/save-toolpaths-form.png"));
    // Taken off the screen before the toolpaths it lists are removed.
    form.hide();
    ResetToolpathManager();
    ResetSaverShared();
}

}  // namespace

}  // namespace unity_ToolpathSaveFormTest
