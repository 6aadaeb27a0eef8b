#pragma once
// Builds the open document's simulation relief over the job's material block:
// the body of the document shell's SimulateToolpath, which the document calls
// after New and Open and the application whenever the job or the simulation
// quality changed.
//
//     if (!BuildDocumentSimulation(doc)) ...   // the user has been told
//
// The grid is the document's simulation resolution (with its border, the quality
// setting's cell count). Failure (no model manager, an empty block, a grid that
// cannot be allocated) shows kSimulateToolpathError with style 128 after the
// model manager's own message, and leaves the document usable without a
// simulation. Any walk over the old relief ends first. User-interface thread only.
// The document builds the relief (CorvaneCadDoc::SimulateToolpath); this ends
// the walk over the old one first.
class CorvaneCadDoc;

inline constexpr const char* kSimulateToolpathError = "CorvaneCadDoc::SimulateToolpath error";
inline constexpr unsigned kSimulateToolpathErrorStyle = 128;

bool BuildDocumentSimulation(CorvaneCadDoc& document);
