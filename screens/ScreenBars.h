#pragma once
// The bars of the screens in the window registry (platform/ui/WindowRegistry.h).

/// Registers every bar of the screens and of the shell they build on.
void RegisterScreenBars();
