#pragma once
// The job exchange dialogs in the window registry (platform/ui/WindowRegistry.h).
void RegisterExchangeWindows();
