#pragma once
// The Images screen's bars in the window registry (platform/ui/WindowRegistry.h).

/// Registers the chroma-key bar and the image correction bar.
void RegisterImagesScreenWindows();
