#pragma once
// The export dialogs in the window registry (platform/ui/WindowRegistry.h).
void RegisterExportWindows();
