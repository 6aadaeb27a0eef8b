#pragma once
// Builds the open document's simulation relief over the job's material block:
// the body of the document shell's SimulateToolpath, which the document calls
// after New and Open and the application whenever the job or the simulation
// quality changed.
//
//     if (!BuildDocumentSimulation(doc)) ...   // the user has been told
//
// Any walk over the old relief ends first; the document then builds the relief
// (CorvaneCadDoc::SimulateToolpath: the simulation resolution with its border;
// an empty block or a grid that cannot be allocated shows
// CorvaneCadDoc::kSimulateError with style 128 and leaves the document usable).
// A document without a model manager builds nothing and says nothing.
// User-interface thread only.
class CorvaneCadDoc;

bool BuildDocumentSimulation(CorvaneCadDoc& document);
