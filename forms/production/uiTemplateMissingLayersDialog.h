#pragma once
// The modal question a template load asks when layers it names are missing:
// the names in list 1190 and three options as radios from 1001 (0 create the
// layers, 1 skip the templates whose layers are all missing, 2 load them as they
// are). OK (1) stores the option in the profile ("uiTemplateMissingLayersDialog",
// "DefaultOption"); any other close keeps the stored one, which the loader then
// applies (GetMissingLayersDefaultOption, dcToolpathTemplateHost.h).
//
//     uiTemplateMissingLayersDialog d(names, parent);
//     d.exec();
//     int option = d.GetOption();
#include <QDialog>

#include <string>
#include <vector>

class QButtonGroup;
class QTreeWidget;

class uiTemplateMissingLayersDialog : public QDialog {
public:
    explicit uiTemplateMissingLayersDialog(const std::vector<std::string>& names, QWidget* parent = nullptr);

    // The checked radio's option after OK; the option the dialog opened with
    // after any other close.
    int GetOption() const { return option_; }

    // Runs the dialog modally and answers the option the loader applies.
    static int Ask(const std::vector<std::string>& names);

protected:
    void accept() override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void SizeNameColumn();

    std::vector<std::string> names_;
    int option_ = 0;
    QTreeWidget* list_ = nullptr;
    QButtonGroup* options_ = nullptr;
};
