#pragma once
// Steps of making toolpaths in the running program (tpRunningProgram.h), as a
// person takes them: a tool picked in the tool database dialog a form opens,
// the machine file saved from the Save Toolpaths form through a chosen
// definition, and the window kept as a picture for a person to look at; and
// the shipped tool database in a test's own data folder.
#include "apStartupHooks.h"
#include "mcMachineRegistry.h"
#include "mcToolDatabaseDialog.h"
#include "mcToolpathManager.h"
#include "tpRunningProgram.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QImage>
#include <QScreen>
#include <QTimer>
#include <QTreeWidget>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include <stdlib.h>

namespace tpToolpathSteps {

// The shipped tool database where the first start puts it, in the data folder
// tpRunningProgram::UseDataFolder made; start-up's tool database step loads it.
inline void CopyShippedToolDatabase() {
    namespace fs = std::filesystem;
    fs::create_directories(GetToolDatabaseFolder());
    fs::copy_file(fs::path(TP_DATA_DIR) / "ToolDatabase" / "tools.tool_db",
                  fs::path(GetToolDatabaseFolder()) / "tools.tool_db");
}

// The running program with a new job over a fresh data folder in `folder`
// holding the shipped tool database, loaded as start-up loads it: the toolpath
// forms' tool pickers find the shipped tools. Null, with a test failure, when
// it could not be made; LeaveDataFolder takes the folder back.
inline std::unique_ptr<tpRunningProgram::Program> StartWithShippedTools(const std::filesystem::path& folder,
                                                                        QSize size) {
    EXPECT_TRUE(tpRunningProgram::UseDataFolder(folder, {}));
    CopyShippedToolDatabase();
    auto program = std::make_unique<tpRunningProgram::Program>(size);
    EXPECT_TRUE(program->Ready());
    if (!program->Ready()) return nullptr;
    EXPECT_EQ(apRunStartupHook(apStartupStep::ToolDatabases, TP_DATA_DIR), apHookResult::Done);
    return program;
}

// What a test's data folder and the job's toolpaths leave in the process,
// taken back once the program is gone.
inline void LeaveDataFolder() {
    ResetToolpathManager();
    mcMachineRegistry::Reset();
    ResetSaverShared();
    ::unsetenv("XDG_DATA_HOME");
    SetProgramVersion(GetProgramVersion());
}

// The tool database dialog, once a form opens it, answered as a person does:
// the named tool clicked in its tree, `beforeOk` (typing into its fields, say)
// run on the dialog, then OK.
class ToolPicker {
public:
    explicit ToolPicker(std::string name, std::function<void(mcToolDatabaseDialog&)> beforeOk = {})
        : name_(std::move(name)), beforeOk_(std::move(beforeOk)) {
        timer_.setInterval(20);
        QObject::connect(&timer_, &QTimer::timeout, [this] { Answer(); });
        timer_.start();
    }
    bool Picked() const { return picked_; }

private:
    void Answer() {
        auto* dialog = qobject_cast<mcToolDatabaseDialog*>(QApplication::activeModalWidget());
        if (!dialog || picked_) return;
        timer_.stop();  // the steps below pump events: answered once
        QTreeWidget* tree = dialog->Tree();
        const QList<QTreeWidgetItem*> found =
            tree->findItems(QString::fromStdString(name_), Qt::MatchExactly | Qt::MatchRecursive);
        if (found.isEmpty()) {
            ADD_FAILURE() << "no tool named " << name_ << " in the tool database";
            tpRunningProgram::Click(dialog, 2);
            return;
        }
        tree->scrollToItem(found.first());  // opens its groups, as a person does
        tpRunningProgram::Pump();
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier,
                          tree->visualItemRect(found.first()).center());
        if (beforeOk_) beforeOk_(*dialog);
        picked_ = tpRunningProgram::Click(dialog, 1);
    }

    std::string name_;
    std::function<void(mcToolDatabaseDialog&)> beforeOk_;
    bool picked_ = false;
    QTimer timer_;
};

// A profile toolpath of the selection from its form (command 32896), as a
// person makes one: the 6 mm end mill picked, a cut depth of 3 typed, Apply
// clicked and the form closed.
inline void ProfileOfSelection(tpRunningProgram::Program& program) {
    ASSERT_TRUE(program.Run(32896));
    QWidget* profile = program.frame->ToolpathToolbox()->GetCurrentForm();
    ASSERT_TRUE(profile && profile->isVisible());
    {
        ToolPicker picker("End Mill (6 mm)");
        ASSERT_TRUE(tpRunningProgram::Click(profile, 1177));
        ASSERT_TRUE(picker.Picked());
    }
    ASSERT_TRUE(tpRunningProgram::Type(profile, 1183, "3"));
    ASSERT_TRUE(tpRunningProgram::Click(profile, 1));
    tpRunningProgram::Pump(30);
    ASSERT_TRUE(tpRunningProgram::Click(program.frame->ToolpathToolbox()->GetCurrentForm(), 2));
}

// In the open Save Toolpaths form, the definition whose name starts with
// `post` chosen from its list with the keyboard, then Save clicked (the file
// dialog is the test's, through ToolpathSaveForm::SetFileDialogHook).
inline void SaveThrough(QWidget* form, const QString& post) {
    ASSERT_NE(form, nullptr);
    auto* posts = tpRunningProgram::Control<QComboBox>(form, 1505);
    ASSERT_TRUE(posts && tpRunningProgram::BringIntoSight(posts));
    const int row = posts->findText(post, Qt::MatchStartsWith);
    ASSERT_GE(row, 0) << post.toStdString();
    QTest::mouseClick(posts, Qt::LeftButton, Qt::NoModifier, posts->rect().center());
    tpRunningProgram::Pump();
    QAbstractItemView* list = posts->view();
    ASSERT_TRUE(list->isVisible());
    list->setCurrentIndex(posts->model()->index(row, 0));
    QTest::keyClick(list, Qt::Key_Return);
    tpRunningProgram::Pump();
    ASSERT_EQ(posts->currentIndex(), row);
    ASSERT_TRUE(tpRunningProgram::Click(form, 1063));
}

// The window as the X server shows it, kept in the test artifacts as `name`.
inline void KeepPicture(QWidget* window, const char* name) {
    const std::filesystem::path shot = std::filesystem::path(TP_ARTIFACT_DIR) / name;
    std::filesystem::create_directories(shot.parent_path());
    const QImage picture = window->screen()->grabWindow(window->winId()).toImage();
    EXPECT_TRUE(picture.save(QString::fromStdString(shot.string()), "PNG")) << shot;
}

}  // namespace tpToolpathSteps
