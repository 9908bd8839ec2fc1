#pragma once
// The printing dialogs in the window registry (platform/ui/WindowRegistry.h).
void RegisterPrintWindows();
