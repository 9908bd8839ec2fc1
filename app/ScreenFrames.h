#pragma once
// The screens the program installs through the main window's frame factory.

#include "shell/ChildFrame.h"

/// Makes the frames of the modes whose screens exist (the others get the shell's own); the
/// screens' dialogs and options stores are made ready with it (InstallScreenServices).
ModeFrameFactory MakeProgramFrameFactory();
