#pragma once
// The colour management sheet in the window registry (platform/ui/WindowRegistry.h).
void RegisterColorWindows();
