#pragma once
// The template dialogs in the window registry (platform/ui/WindowRegistry.h).
void RegisterDesignWindows();
