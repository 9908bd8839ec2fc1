#pragma once
// The screens the program installs through the main window's frame factory, and the options
// store the Images screen reads its options from.

#include "shell/ChildFrame.h"

/// Makes the frames of the modes whose screens exist (the others get the shell's own);
/// installs the options store of the Images screen over the program's options.
ModeFrameFactory MakeProgramFrameFactory();
