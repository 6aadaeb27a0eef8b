#pragma once
// The interactive tools of the design view, as the document sees them: the base
// protocol every tool keeps, the document's list of named tools with the current
// one, and the factory that makes a tool from its registered name.
//
//     vcCadToolList tools;
//     tools.AddTool(CreateCadTool("vcSelectTool", doc));   // first: current, not activated
//     SetActiveCadTool(tools, "VCHANDLEEDITTOOL", view);   // names ignore ASCII case
//
// The tool classes (select, node editing, the drawing tools ...) live with the
// design view, above this library; they register a maker per name at load time
// (RegisterCadTool). A name without a maker gets a stand-in tool of that name
// that answers every operation with its default, so the document keeps its full
// list of tools headless. The select stand-in keeps the two mode bytes the
// document switches.
//
// Virtual operations in their protocol order, after the destructor: Activate,
// Deactivate, RedrawFeedback, OnUndoRedo, the mouse and key handlers,
// ShowCursorLabel, EraseFeedback, SnapPoint, SnapToOwnHorizontal,
// SnapToOwnVertical; then GetSelectMode and SetSelectMode. Mouse operations get
// the view, the key flags (0x0004 Shift, 0x0008 Ctrl), the client pixel and its
// world point. The cursor label, snapping, mouse capture and arrow-key steps come
// with the design view's tools.
//
// User-interface thread only.
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "gePoint.h"
#include "vcCadView.h"

class CorvaneCadDoc;
class vcCadLayerManager;

class vcCadTool {
public:
    vcCadTool(std::string name, CorvaneCadDoc* document);
    vcCadTool(const vcCadTool&) = delete;
    vcCadTool& operator=(const vcCadTool&) = delete;
    virtual ~vcCadTool();

    virtual bool Activate(vcCadView* view);
    // EraseFeedback(view).
    virtual void Deactivate(vcCadView* view);
    // Called twice per repaint: before (true) and after (false) the objects.
    virtual void RedrawFeedback(vcCadView* view, bool beforeObjects);
    // After an undo (true) or a redo (false), for tools that keep references.
    virtual void OnUndoRedo(bool undo);
    virtual void OnLButtonDown(vcCadView* view, unsigned flags, const vcPixel& client, const gePoint2& world);
    virtual void OnLButtonUp(vcCadView* view, unsigned flags, const vcPixel& client, const gePoint2& world);
    virtual void OnRButtonDown(vcCadView* view, unsigned flags, const vcPixel& client, const gePoint2& world);
    virtual void OnRButtonUp(vcCadView* view, unsigned flags, const vcPixel& client, const gePoint2& world);
    // Nothing here; the design view's tools show the position in the status bar.
    virtual void OnMouseMove(vcCadView* view, unsigned flags, const vcPixel& client, const gePoint2& world);
    virtual void OnKeyDown(vcCadView* view, unsigned key, unsigned repeat, unsigned keyFlags,
                           const vcPixel& cursor, const gePoint2& world);
    virtual void OnLButtonDblClk(vcCadView* view, unsigned flags, const vcPixel& client, const gePoint2& world);
    virtual void ShowCursorLabel(vcCadView* view, const vcPixel& cursor, const gePoint2& world);
    virtual void EraseFeedback(vcCadView* view);
    // False: a tool without snapping leaves the point alone.
    virtual bool SnapPoint(vcCadView* view, const gePoint2& cursor, gePoint2& snapped, int& cursorHandle,
                           const gePoint2& reference);
    virtual bool SnapToOwnHorizontal(vcCadView* view, const gePoint2& cursor, gePoint2& out);
    virtual bool SnapToOwnVertical(vcCadView* view, const gePoint2& cursor, gePoint2& out);
    // The select tool's two mode bytes (transform mode, sticky). Other tools
    // answer false and ignore a change.
    virtual bool GetSelectMode(unsigned char& mode) const;
    virtual void SetSelectMode(unsigned char mode, unsigned char second);

    // True when text is not empty and equals the name, ASCII case ignored.
    bool HasName(const std::string& text) const;
    const std::string& GetName() const { return name_; }
    CorvaneCadDoc* GetDocument() const { return document_; }
    vcCadLayerManager* GetLayerManager() const;

private:
    std::string name_;
    CorvaneCadDoc* document_;
};

// The document's tools (owned) and the current one.
class vcCadToolList {
public:
    vcCadToolList() = default;
    vcCadToolList(const vcCadToolList&) = delete;
    vcCadToolList& operator=(const vcCadToolList&) = delete;
    ~vcCadToolList();

    // Appends; the first tool becomes current without Activate. Null is ignored.
    void AddTool(std::unique_ptr<vcCadTool> tool);
    // The first tool in list order with that name (ASCII case ignored), or null.
    vcCadTool* FindTool(const std::string& name) const;
    vcCadTool* GetCurrentTool() const { return current_; }
    void SetCurrentTool(vcCadTool* tool) { current_ = tool; }
    int GetCount() const { return static_cast<int>(tools_.size()); }
    vcCadTool* GetAt(int index) const;
    // Deletes every tool, newest first; no tool is current afterwards.
    void Clear();

private:
    std::vector<std::unique_ptr<vcCadTool>> tools_;
    vcCadTool* current_ = nullptr;
};

// Finds the tool by name; false (nothing changes) when none has it. Otherwise the
// current tool is deactivated (also when it is the found one), the found tool
// becomes current and is activated; true whatever Activate answered.
bool SetActiveCadTool(vcCadToolList& list, const std::string& name, vcCadView* view);

// ---- the factory ------------------------------------------------------------------
using vcCadToolMaker = std::function<std::unique_ptr<vcCadTool>(const std::string& name, CorvaneCadDoc* document)>;
// Registers the maker for a name (ASCII case ignored); a later registration of
// the same name replaces it. An empty maker removes the registration.
void RegisterCadTool(const std::string& name, vcCadToolMaker maker);
// The registered tool of that name, or the stand-in.
std::unique_ptr<vcCadTool> CreateCadTool(const std::string& name, CorvaneCadDoc* document);
// Forgets every registration (tests).
void ResetCadToolRegistry();
// Every registration, name and maker: a test that forgets them puts back what
// start-up registered with these (RegisterCadTool each).
std::vector<std::pair<std::string, vcCadToolMaker>> CadToolRegistrations();

// The stand-in select tool: its mode and second byte as the document last set
// them, so that a headless document switches modes as with the real tool.
class vcStandInSelectTool : public vcCadTool {
public:
    vcStandInSelectTool(std::string name, CorvaneCadDoc* document, unsigned char mode, unsigned char second)
        : vcCadTool(std::move(name), document), mode_(mode), second_(second) {}
    bool GetSelectMode(unsigned char& mode) const override {
        mode = mode_;
        return true;
    }
    void SetSelectMode(unsigned char mode, unsigned char second) override {
        mode_ = mode;
        second_ = second;
    }
    unsigned char GetSecondByte() const { return second_; }

private:
    unsigned char mode_;
    unsigned char second_;
};
