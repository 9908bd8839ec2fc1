#include "app/AllWindows.h"

#include "platform/ui/DialogSeam.h"
#include "screens/ScreenBars.h"

void RegisterAllWindows()
{
    static const bool registered = [] {
        ui::RegisterUiWindows();
        RegisterScreenBars();
        return true;
    }();
    (void)registered;
}
