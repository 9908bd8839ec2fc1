#pragma once
// The designer's bars and frame in the window registry (platform/ui/WindowRegistry.h).

/// Registers the designer's tools bar and its mode frame.
void RegisterDesignerWindows();
