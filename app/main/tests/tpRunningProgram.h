#pragma once
// The running program with a new document, for the tests that drive it as a
// person does: its main window shown, the command router and the document host
// installed, File New with the job setup's OK, and message boxes answered (OK,
// else Yes, else Cancel) and kept. Everything is taken down again by the destructor.
//
//     tpRunningProgram::Program program;
//     ASSERT_TRUE(program.Ready());
//     program.Run(32787);
#include "CorvaneApp.h"

#include "CorvaneAppToolbox.h"
#include "CorvaneCadDoc.h"
#include "MainFrame.h"
#include "uiCommandRouter.h"
#include "uiDocumentWindows.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <memory>
#include <string>
#include <vector>

namespace tpRunningProgram {

inline CorvaneCadDoc* Doc() { return uiGetCadDocumentHost()->GetDocument(); }

inline void Pump(int rounds = 10) {
    for (int i = 0; i < rounds; ++i) QCoreApplication::processEvents();
}

class Program {
public:
    explicit Program(QSize size = {1280, 900}) {
        frame = std::make_unique<MainFrame>();
        CorvaneApp::Get()->SetMainWindow(frame.get());
        frame->resize(size);
        frame->show();
        InstallCommandRouter(*frame);
        installed_ = uiInstallDocumentHost();
        boxTimer_.setInterval(5);
        QObject::connect(&boxTimer_, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            boxes.push_back(box->text().toStdString());
            for (QMessageBox::StandardButton answer : {QMessageBox::Ok, QMessageBox::Yes, QMessageBox::Cancel})
                if (QAbstractButton* b = box->button(answer)) {
                    b->click();
                    break;
                }
        });
        boxTimer_.start();
        if (!installed_) return;
        Run(57600);
        if (Doc())
            if (QWidget* setup = frame->StartupToolbox()->GetCurrentForm())
                if (auto* ok = setup->findChild<QAbstractButton*>("1")) ok->click();
        Pump();
    }
    ~Program() {
        boxTimer_.stop();
        if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
        if (installed_) {
            if (Doc()) Doc()->SetModifiedFlag(false);
            for (CorvaneAppToolbox* box : {frame->StartupToolbox(), frame->DrawingToolbox(), frame->ToolpathToolbox()})
                if (box) box->RemoveAllForms();
            if (Doc()) Run(57602);
            uiRemoveDocumentHost();
        }
        UninstallCommandRouter();
        CorvaneApp::Get()->SetMainWindow(nullptr);
        frame.reset();
        Pump();
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    void Run(int command) {
        uiGetCommandRouter().Execute(command);
        Pump();
    }
    bool Ready() const { return installed_ && Doc(); }

    std::unique_ptr<MainFrame> frame;
    std::vector<std::string> boxes;  // the texts of the boxes answered

private:
    bool installed_ = false;
    QTimer boxTimer_;
};

}  // namespace tpRunningProgram
