#pragma once
// The Form pages' frame and the Tweak page in the window registry
// (platform/ui/WindowRegistry.h).

/// Registers the Form pages' mode frame and the Tweak page's window.
void RegisterFormsWindows();
