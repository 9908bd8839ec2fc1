#include "app/ScreenFrames.h"

#include "screens/details/DetailsFrame.h"
#include "shell/ShellDocument.h"

ModeFrameFactory MakeScreenFrameFactory()
{
    return [](int mode, IShellDocument &doc, QWidget *parent) -> CChildFrame * {
        if (mode == ModeDetails && doc.Document())
            return new CDetailsFrame(doc.Document(), parent);
        return nullptr;
    };
}
