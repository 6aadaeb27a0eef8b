/*
 * Keeps the process-wide current document as a pointer it never deletes, and routes the selection
 * calls through GetSelection, which the derived document supplies; a null selection clears
 * nothing.
 */
#include "vcDesignDocument.h"

#include "vcSelectionList.h"

namespace {
vcDesignDocument* g_current = nullptr;
}

veSelectionList* vcDesignDocument::GetSelectionList() { return GetSelection(); }

void vcDesignDocument::ClearSelection() {
    if (vcSelectionList* s = GetSelection()) s->Clear();
}

bool vcDesignDocument::IsSelectToolActive(int) const { return true; }

vcDesignDocument* vcDesignDocument::GetCurrent() { return g_current; }

void vcDesignDocument::SetCurrent(vcDesignDocument* document) { g_current = document; }
