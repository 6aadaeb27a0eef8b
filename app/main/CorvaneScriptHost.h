#pragma once
// The program's answers to what document scripts ask of it (dcScriptHost.h):
// the document commands through the document host, idle processing through the
// application's idle loop, the system clipboard with the main window, and the
// 3D view, toolpaths pane and toolpath preview form. Installed by the
// application object for its lifetime. User-interface thread only.

// Installs the program's script host (true) or takes it back (false).
void InstallCorvaneScriptHost(bool install);
