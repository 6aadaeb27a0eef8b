// A drawing the strict read refuses, imported through File > Import Vectors as
// a person meets it: the question says why, the Audit Report gives each reason
// whole, and a read refused after the recovery is said once. And the counts the
// import's boxes write, grouped as the user's locale groups digits.
#include "tpRunningProgram.h"

#include "rsCountText.h"
#include "tpTestSupport.h"
#include "uiAppCommands.h"
#include "uiDxfDrawings.h"
#include "vcCadLayer.h"

#include <QHelpEvent>
#include <QLabel>
#include <QToolTip>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>

namespace unity_tpDxfRecoveryTest {

namespace fs = std::filesystem;
using tpRunningProgram::Doc;

constexpr int kImportVectors = 32849;

std::string Entities(const std::string& records) { return "0\nSECTION\n2\nENTITIES\n" + records + "0\nENDSEC\n0\nEOF\n"; }

// A LINE whose group 10 is no number: line 12 of the file below.
const char* const kBrokenLine = "0\nLINE\n5\n2F\n8\n0\n10\nx\n20\n0\n30\n0\n11\n5\n21\n0\n31\n0\n";
const char* const kGoodLine = "0\nLINE\n5\n30\n8\n0\n10\n0\n20\n0\n30\n0\n11\n9\n21\n0\n31\n0\n";
const char* const kReason = "line 12: group 10 is no finite number (LINE)";

// What the Audit Report showed, read as a person reads it.
struct AuditSeen {
    std::string refusal;                    // the label above the lists, if any
    std::vector<std::vector<std::string>> errors;   // each row's cells
    std::vector<std::vector<std::string>> tips;     // each cell's tool tip, as hovering shows it
};

class Import : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "dxf-recovery-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        program.emplace();
        ASSERT_TRUE(program->Ready());
        uiSetFileChooser([this](unsigned, const char*) { return chosen; });
        auditTimer.setInterval(5);
        QObject::connect(&auditTimer, &QTimer::timeout, [this] {
            auto* dialog = dynamic_cast<odaAuditDialog*>(QApplication::activeModalWidget());
            if (!dialog) return;
            audits.push_back(Read(*dialog));
            dialog->accept();
        });
        auditTimer.start();
    }
    void TearDown() override {
        auditTimer.stop();
        uiSetFileChooser(nullptr);
        program.reset();
        fs::remove_all(folder);
    }
    static AuditSeen Read(odaAuditDialog& dialog) {
        AuditSeen seen;
        if (auto* label = dialog.findChild<QLabel*>(QString::fromLatin1(odaAuditDialog::kRefusalLabelName)))
            seen.refusal = label->text().toStdString();
        auto* list = dialog.findChild<QTreeWidget*>(QString::number(odaAuditDialog::kErrorsListId));
        if (!list) return seen;
        for (int r = 0; r < list->topLevelItemCount(); ++r) {
            std::vector<std::string> cells, tips;
            for (int c = 0; c < list->columnCount(); ++c) {
                QTreeWidgetItem* item = list->topLevelItem(r);
                cells.push_back(item->text(c).toStdString());
                // Hovering the cell: the tip the view shows there.
                const QPoint at = list->visualRect(list->model()->index(r, c)).center();
                QHelpEvent hover(QEvent::ToolTip, at, list->viewport()->mapToGlobal(at));
                QApplication::sendEvent(list->viewport(), &hover);
                tips.push_back(QToolTip::isVisible() ? QToolTip::text().toStdString() : std::string());
                QToolTip::hideText();
            }
            seen.errors.push_back(cells);
            seen.tips.push_back(tips);
        }
        return seen;
    }
    void ImportFile(const std::string& bytes) {
        chosen = (folder / "plan.dxf").string();
        std::ofstream(chosen, std::ios::binary) << bytes;
        program->boxes.clear();
        audits.clear();
        ASSERT_TRUE(program->Run(kImportVectors));
    }

    fs::path folder;
    std::string chosen;
    std::optional<tpRunningProgram::Program> program;
    QTimer auditTimer;
    std::vector<AuditSeen> audits;
};

TEST_F(Import, ARefusedReadSaysWhyAndARefusalIsSaidOnce) {
    const struct {
        const char* name;
        std::string drawing;
        bool recover;               // Yes to the question
        int objects;                // what the import brings into the job
        std::vector<std::string> boxes;   // what each message box says (a part of it)
        std::string refusal;        // what the audit's label says ("" : none, or no audit)
        bool audit;
    } table[] = {
        {"recovered", Entities(std::string(kBrokenLine) + kGoodLine), true, 1, {kReason}, "", true},
        {"refused after the recovery", Entities(kBrokenLine), true, 0, {kReason},
         "the file holds no drawing that can be read", true},
        {"not recovered", Entities(kBrokenLine), false, 0, {kReason, std::string("Failed to import data\r\n")}, "",
         false},
    };
    for (const auto& c : table) {
        SCOPED_TRACE(c.name);
        program->answers = c.recover ? std::vector{QMessageBox::Yes, QMessageBox::Ok}
                                     : std::vector{QMessageBox::No, QMessageBox::Ok};
        const int before = Doc()->GetCadLayerManager().GetObjectCount();
        ImportFile(c.drawing);
        std::string all;
        for (const std::string& b : program->boxes) all += "[" + b + "]\n";
        ASSERT_EQ(program->boxes.size(), c.boxes.size()) << all;
        // The question names what stopped the strict read.
        EXPECT_EQ(program->boxes[0].find("The drawing could not be read as it is:\n" + std::string(kReason) +
                                         "\n\nDo you want to try to recover it?"),
                  0u)
            << all;
        for (std::size_t i = 1; i < c.boxes.size(); ++i) {
            EXPECT_NE(program->boxes[i].find(c.boxes[i]), std::string::npos) << all;
            EXPECT_NE(program->boxes[i].find(kReason), std::string::npos) << "the failure says why: " << all;
        }
        EXPECT_EQ(Doc()->GetCadLayerManager().GetObjectCount() - before, c.objects);
        ASSERT_EQ(audits.size(), c.audit ? 1u : 0u);
        if (!c.audit) continue;
        const AuditSeen& seen = audits[0];
        // Worded as the failure box: the file, and why.
        EXPECT_EQ(seen.refusal, c.refusal.empty() ? "" : "Failed to import data\n" + chosen + "\n" + c.refusal);
        // The dropped LINE, its reason the strict read's own words, every
        // cell's whole text on hovering it.
        ASSERT_EQ(seen.errors.size(), 1u);
        EXPECT_EQ(seen.errors[0],
                  (std::vector<std::string>{"LINE 2F", "x", "group 10 is no finite number", "entity skipped"}));
        EXPECT_EQ(seen.tips[0], seen.errors[0]);
    }
}

// Counts written by the import's boxes: 1,200 points left out, in the user's
// grouping (English where the locale has none, German's under de_DE).
TEST_F(Import, CountsAreGroupedAsTheUsersLocaleGroupsThem) {
    std::string points;
    for (int i = 0; i < 1200; ++i) points += "0\nPOINT\n8\n0\n10\n" + std::to_string(i) + "\n20\n0\n30\n0\n";
    const std::string drawing = Entities(points + kGoodLine);
    const std::string german = tp::testing::CommaLocale();
    std::vector<std::pair<std::string, std::string>> locales = {{"C.UTF-8", "1,200"}};
    if (!german.empty()) locales.emplace_back(german, "1.200");
    const char* was = std::getenv("LC_ALL");
    const std::string kept = was ? was : "";
    for (const auto& [locale, count] : locales) {
        SCOPED_TRACE(locale);
        ::setenv("LC_ALL", locale.c_str(), 1);
        ImportFile(drawing);
        ASSERT_EQ(program->boxes.size(), 1u);
        EXPECT_NE(program->boxes[0].find(count + " entities could not be read and were left out:\n" + count +
                                         " POINT: points carry no outline"),
                  std::string::npos)
            << program->boxes[0];
    }
    if (was) ::setenv("LC_ALL", kept.c_str(), 1); else ::unsetenv("LC_ALL");
    if (german.empty()) TP_SKIP_MISSING() << "no German locale (install locales): only the English grouping tried";
}

}  // namespace unity_tpDxfRecoveryTest
