#pragma once
// The frames of the modes whose screens are built, handed to the main window through the
// frame factory; the shell's placeholder stays for the others.

#include "shell/ChildFrame.h"

ModeFrameFactory MakeScreenFrameFactory();
