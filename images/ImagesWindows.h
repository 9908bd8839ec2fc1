#pragma once
// The image dialogs in the window registry (platform/ui/WindowRegistry.h).
void RegisterImagesWindows();
