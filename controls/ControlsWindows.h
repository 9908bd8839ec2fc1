#pragma once
// The dialogs of the controls in the window registry (platform/ui/WindowRegistry.h).
void RegisterControlsWindows();
