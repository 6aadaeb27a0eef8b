#pragma once
// What the machine-file saver needs of the job's toolpaths and of the program
// around them, as one narrow interface.
//
//     mcManagerToolpathSource source;              // the program's toolpath manager
//     source.documentPath = [] { return ...; };    // filled at start-up by the layers above
//     MySaver saver(source, ...);
//
// The saver sits in post/, below the document, the 3D view and the application;
// what it needs of them (the document's path, rotary wrapping, the selected
// machine) comes through this interface, filled at start-up. Tests fill it with
// fakes (tiling panels in particular).
//
// Tiling: a panel is a window onto the job; walking a toolpath "through" a panel
// hands the consumer only the moves that fall inside it. A count-only pass tells
// whether any cutting move falls inside. User-interface thread only.
#include <functional>
#include <string>

class mcToolpath;
class mcToolpathOutput;
struct ToolpathOutputInfo;

class mcToolpathSource {
public:
    virtual ~mcToolpathSource() = default;

    // The toolpaths in the manager's order, the current one and visibility.
    virtual int GetCount() const = 0;
    virtual mcToolpath* GetToolpath(int index) const = 0;
    virtual int GetCurrentIndex() const = 0;
    virtual bool IsVisible(const mcToolpath& toolpath) const = 0;
    // Fills the output record from the toolpath; false when it has no tool.
    virtual bool FillOutputInfo(ToolpathOutputInfo& info, const mcToolpath& toolpath) const = 0;
    // Walks the toolpath's moves into the consumer; false when a move was refused.
    virtual bool Output(mcToolpath& toolpath, mcToolpathOutput& consumer) = 0;

    // Tiling: whether a layout exists, is switched on, and how many panels it has.
    struct Tiling {
        bool hasManager = false;
        bool enabled = false;
        int panelCount = 0;
    };
    virtual Tiling GetTiling() const = 0;
    virtual void SetTilingEnabled(bool on) = 0;
    // The panel's name as the user gave it (any text).
    virtual std::string GetPanelName(int panel) const = 0;
    // A count-only pass: true when some cutting moves of the toolpath fall inside the panel.
    virtual bool PanelHasCuttingMoves(int panel, mcToolpath& toolpath) = 0;
    // Walks the toolpath through the panel into the consumer.
    virtual bool OutputThroughPanel(int panel, mcToolpath& toolpath, mcToolpathOutput& consumer) = 0;

    // The open design document's path; empty without a document or without a path.
    virtual std::string GetDocumentPath() const = 0;
    // Rotary wrapping of the job, and switching it off in the 3D view.
    virtual bool IsRotaryWrapEnabled() const = 0;
    virtual void SwitchRotaryWrapOff() = 0;
    // The selected machine's "PrinterDriverName"; false when no machine is selected.
    virtual bool GetSelectedMachinePrinterDriver(std::string& driver) const = 0;
};

// The source over the program's toolpath manager and the toolpath walk. The
// hooks stand for the layers above post/; an empty hook answers "none" (no
// document, no wrapping, no machine).
class mcManagerToolpathSource : public mcToolpathSource {
public:
    int GetCount() const override;
    mcToolpath* GetToolpath(int index) const override;
    int GetCurrentIndex() const override;
    bool IsVisible(const mcToolpath& toolpath) const override;
    bool FillOutputInfo(ToolpathOutputInfo& info, const mcToolpath& toolpath) const override;
    bool Output(mcToolpath& toolpath, mcToolpathOutput& consumer) override;

    // Tiling through the toolpath list's layout (mcDicedPanel.h); no layout
    // until the tiling window makes one.
    Tiling GetTiling() const override;
    void SetTilingEnabled(bool on) override;
    std::string GetPanelName(int panel) const override;
    // The panel counts the toolpath's moves with nothing passed on.
    bool PanelHasCuttingMoves(int panel, mcToolpath& toolpath) override;
    // The panel sits in front of the consumer, which the caller has begun, in
    // machine-file mode (moves taken to the panel's origin), and is detached after.
    bool OutputThroughPanel(int panel, mcToolpath& toolpath, mcToolpathOutput& consumer) override;

    std::string GetDocumentPath() const override { return documentPath ? documentPath() : std::string(); }
    bool IsRotaryWrapEnabled() const override { return rotaryWrapEnabled && rotaryWrapEnabled(); }
    void SwitchRotaryWrapOff() override {
        if (switchRotaryWrapOff) switchRotaryWrapOff();
    }
    bool GetSelectedMachinePrinterDriver(std::string& driver) const override {
        return machinePrinterDriver && machinePrinterDriver(driver);
    }

    std::function<std::string()> documentPath;
    std::function<bool()> rotaryWrapEnabled;
    std::function<void()> switchRotaryWrapOff;
    std::function<bool(std::string&)> machinePrinterDriver;
};
