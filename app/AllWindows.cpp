#include "app/AllWindows.h"

#include "platform/ui/DialogSeam.h"
#include "screens/ScreenBars.h"
#include "screens/designer/DesignerWindows.h"
#include "screens/forms/FormsWindows.h"
#include "screens/images/ImagesWindows.h"

void RegisterAllWindows()
{
    static const bool registered = [] {
        ui::RegisterUiWindows();
        RegisterScreenBars();
        RegisterDesignerWindows();
        RegisterFormsWindows();
        RegisterImagesScreenWindows();
        return true;
    }();
    (void)registered;
}
