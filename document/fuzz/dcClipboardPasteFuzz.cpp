// libFuzzer target for paste: whatever another program put on the clipboard
// under the private format, pasting it must neither crash, hang nor allocate
// beyond the input's size, and a paste that took objects must undo.
//
// One document lives for the whole run; each input goes onto an in-memory
// clipboard, is pasted, and the document is emptied again.
//
//   ./build.sh fuzz
//   build-fuzz/document/dcClipboardPasteFuzz -rss_limit_mb=1024 -max_len=65536 document/fuzz/corpus/dcClipboardPasteFuzz
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "CorvaneCadDoc.h"
#include "dcClipboard.h"
#include "umUndoRedoState.h"
#include "../../design/tests/vcRecordingView.h"

namespace {

// The tests' recording view (paste and weld only invalidate it), handing its
// undo states to the document.
class SilentView : public vcRecordingView {
public:
    vcDesignDocument* GetDocument() const override { return document; }
    vcDesignDocument* document = nullptr;
};

struct Session {
    Session() {
        SetClipboard(&clipboard);
        document.OnNewDocument();
        view.document = &document;
        document.AttachView(&view);
    }
    dcMemoryClipboard clipboard;
    CorvaneCadDoc document;
    SilentView view;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Session* session = new Session();  // lives for the process: no teardown order to get wrong
    CorvaneCadDoc& doc = session->document;
    session->clipboard.PutData(kVectorDataFormat, std::vector<std::uint8_t>(data, data + size));
    if (doc.DoEditPaste(size % 2 == 1, true) && doc.GetUndoManager()->GetUndoCount() > 0) {
        doc.GetUndoManager()->UndoLastState(&doc);
    }
    doc.ClearSelection();
    vcCadLayerManager& layers = doc.GetCadLayerManager();
    for (int i = 0; i < layers.GetCount(); ++i) layers.GetLayerAt(i)->DeleteAllObjects();
    doc.GetUndoManager()->ClearUndoHistory();
    return 0;
}
