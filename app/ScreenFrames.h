#pragma once
// The screens the program installs through the main window's frame factory.

#include "shell/ChildFrame.h"

struct ProgramServices;

/// Makes the frames of the modes whose screens exist (the others get the shell's own), each
/// with its part of the services.
ModeFrameFactory MakeProgramFrameFactory(const ProgramServices &services);
