/*
 * Sets up a real document with an attached view and replaces what would make its tests depend on
 * the machine: the keyboard, the clipboard and the waiting time. EditingTest installs these before
 * each test and takes them away afterwards; tests then add objects, run an edit and compare layer
 * bytes, messages and undo counts. Held keys live in a variable outside the fixture, so they are
 * reset for every test.
 */
#pragma once
// A document with a design view that records what it is asked and hands undo
// states to the document, the in-memory clipboard, held keys, and the helpers
// the editing and clipboard tests share (layer bytes, message ids, undo counts).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../../design/tests/vcDesignTestSupport.h"
#include "../../design/tests/vcRecordingView.h"
#include "dcClipboard.h"
#include "dcDocumentTestSupport.h"
#include "dcVectorEditing.h"
#include "rsStringTable.h"
#include "tpArchiveBytes.h"
#include "umUndoRedoState.h"
#include "vcCadContour.h"
#include "vcCadObjectGroup.h"

namespace dcTest {

// A design view of the document (the view's undo states reach its manager).
class DocumentView : public vcRecordingView {
public:
    vcDesignDocument* GetDocument() const override { return document; }
    // Not owned; EditingTest::SetUp fills it in before the view is attached.
    vcDesignDocument* document = nullptr;
};

// Waits counted, never slept.
class CountingClock : public dcClipboardClock {
public:
    void Wait(int milliseconds) override { waits.push_back(milliseconds); }
    std::vector<int> waits;
};

// "" when equal; else where two byte strings first differ, for readable failures.
inline std::string FirstDifference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    std::size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
    if (i == a.size() && i == b.size()) return "";
    // For {1, 2} and {1, 3} this gives "sizes 2 and 2, first difference at 1 (2 against 3)". When
    // one string is the beginning of the other there is no second value, and the bracket is left
    // out.
    return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size()) + ", first difference at " +
           std::to_string(i) + (i < a.size() && i < b.size()
                                    ? " (" + std::to_string(a[i]) + " against " + std::to_string(b[i]) + ")"
                                    : std::string());
}

inline unsigned& HeldKeys() {
    // A static inside an inline function is one variable for the whole program, so tests and key
    // hook see the same value.
    static unsigned keys = 0;
    return keys;
}

class EditingTest : public DocumentTest {
protected:
    void SetUp() override {
        DocumentTest::SetUp();
        HeldKeys() = 0;
        // The hook reads HeldKeys at each call, so a test can change the keys at any moment.
        SetKeyStateHook([] { return HeldKeys(); });
        SetClipboardClock(&clock);
        doc = std::make_unique<CorvaneCadDoc>();
        doc->OnNewDocument();
        view.document = doc.get();
        doc->AttachView(&view);
        layer = doc->GetCadLayerManager().GetActiveLayer();
        // Messages from creating the document are dropped, so tests see their own.
        appShell.ClearRecords();
    }
    void TearDown() override {
        // The document goes first, while its view and the hooks still exist.
        doc.reset();
        SetClipboardClock(nullptr);
        SetKeyStateHook(nullptr);
        SetGroupMemberFaultHook(nullptr);
        DocumentTest::TearDown();
    }

    vcCadContour* Add(std::unique_ptr<vdContour> contour, bool select = true, vcCadLayer* on = nullptr) {
        // The layer takes over the object; the pointer returned is valid until an edit removes it.
        auto* object = new vcCadContour(std::move(contour));
        EXPECT_TRUE((on ? on : layer)->AddObject(object, true));
        if (select) doc->GetSelection()->Add(object, true, false);
        return object;
    }
    vcCadObject* AddObject(std::unique_ptr<vcCadObject> object, bool select = true) {
        vcCadObject* raw = object.release();
        EXPECT_TRUE(layer->AddObject(raw, true));
        if (select) doc->GetSelection()->Add(raw, true, false);
        return raw;
    }
    std::vector<std::uint8_t> LayerBytes() { return dcTest::DocumentLayerBytes(*doc); }
    std::vector<std::string> MessageTexts() const { return appShell.MessageTexts(); }
    static std::vector<std::string> Texts(std::initializer_list<unsigned> ids) {
        std::vector<std::string> texts;
        for (unsigned id : ids) texts.push_back(rsGetString(id));
        return texts;
    }
    umUndoRedoManager& Undo() { return *doc->GetUndoManager(); }
    bool UndoLast() { return Undo().UndoLastState(doc.get()); }
    bool RedoLast() { return Undo().RedoLastState(doc.get()); }
    std::vector<vcCadObject*> Selected() {
        std::vector<vcCadObject*> out;
        doc->GetSelection()->ForEach([&out](vcCadObject* o) { out.push_back(o); });
        return out;
    }
    std::vector<vcCadObject*> OnLayer(const vcCadLayer* l = nullptr) {
        std::vector<vcCadObject*> out;
        (l ? l : layer)->GetObjects().ForEach([&out](vcCadObject* o) { out.push_back(o); });
        return out;
    }

    std::unique_ptr<CorvaneCadDoc> doc;
    DocumentView view;
    vcCadLayer* layer = nullptr;
    dcMemoryClipboard clipboard;
    // Built from clipboard, so it must be declared after it; it is then also destroyed before it.
    dcScopedClipboard installedClipboard{clipboard};
    CountingClock clock;
};

}  // namespace dcTest
