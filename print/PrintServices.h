#pragma once
// What the print commands and dialogs take from the program. The job's shell document holds
// the value it was made with (MakeJobShellDocumentFactory) and hands it to "&Print" and
// "Print set&up", which hand it on to the dialogs they open; a test builds its own. UI thread
// only.

#include <functional>
#include <memory>

class ILUTListEditor;

struct PrintServices
{
    /// Run after "Print setup" closed with OK: the program repaints its main window and
    /// rebuilds the printer colour transform. Nothing runs without it.
    std::function<void()> setupChanged;
    /// The LUT list editor behind the bitmap setup's LUT button; without it the button is off.
    std::shared_ptr<ILUTListEditor> lutEditor;
};
