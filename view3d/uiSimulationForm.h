#pragma once
// The toolpath preview panel: cuts toolpaths into the simulated block at once
// or step by step, and chooses how the material and the cut areas look. It sits
// in the toolpath toolbox (template 185, caption 137); the toolbox deletes it.
//
//     auto form = std::make_unique<CSimulationForm>(false);
//     uiShowInToolpathToolbox(std::move(form), 185, 137, 185);   // then OnInitDialog
//
// The widget only binds controls (object names are their ids) to the preview
// core (q3dSimulation.h), the walk (q3dSimulationWalk.h) and the enabling rules
// (q3dSimulationPanelRules.h); none of the logic lives here. A run is ticked by
// a zero-interval timer, so the event loop never nests; while it runs the
// program is busy, yet the panel keeps its Pause button live.
// User-interface thread only.
#include <QColor>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

#include "mcToolpath.h"
#include "mcToolpathManager.h"
#include "utTaskPanelDlg.h"

class arArchive;
class QComboBox;

class CSimulationForm : public utTaskPanelDlg, public mcToolpathMonitor {
    Q_OBJECT
public:
    // `groupBox`: the form frames its controls with group box 1986.
    explicit CSimulationForm(bool groupBox, QWidget* parent = nullptr);
    ~CSimulationForm() override;

    bool OnInitDialog() override;
    void RefreshForm() override { RefreshFromToolpaths(); }
    virtual void RefreshFromToolpaths();
    virtual void UpdateControls();
    void UpdateAnimationButtons();

    void CurrentToolpathChanged(mcToolpath* toolpath) override;
    void ToolpathListChanged() override;

    // The document's "Simulation" stream.
    void Serialize(arArchive& ar);

    // The control with that id (tests and the toolbox).
    QWidget* Control(int id) const;

private:
    class WalkHost;
    class Ticker;

    void Build();
    void Connect();
    void PushSettingsToControls();
    void SimulateAtOnce(const std::function<bool()>& simulate);
    void ChooseColour(int id);
    void OnClose();

    bool groupBox_;
    bool initialised_ = false;
    std::unique_ptr<WalkHost> host_;
    std::unique_ptr<Ticker> ticker_;
};

// Asks for a colour for a picker (its id and current colour); nullopt: cancelled.
// Unset: the desktop's colour dialog (with three custom colours for 1860).
using uiSimulationColourChooser = std::function<std::optional<QColor>(int controlId, const QColor& current)>;
void uiSetSimulationColourChooser(uiSimulationColourChooser chooser);

// Command 32913's form maker, the 3D view the core makes on demand, and the
// document shell's simulation requests; called once at start-up.
void uiRegisterSimulationForm();
