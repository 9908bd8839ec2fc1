#pragma once
// The dialogs of the screens in the window registry (platform/ui/WindowRegistry.h).
void RegisterScreenWindows();
