#pragma once
// The order dialogs in the window registry (platform/ui/WindowRegistry.h).
void RegisterOrdersWindows();
