#pragma once
// Fills the window registry (platform/ui/WindowRegistry.h) with every dialog, property page,
// bar and mode frame of the program. Safe to call more than once.
void RegisterAllWindows();
