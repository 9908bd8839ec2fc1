#pragma once
// What the program hands the template folder watch when its settings load starts it: the
// "MonitorTemplatePaths" option, the template folders of the path settings, and DesignsChange
// on the application's source. UI thread only. (The Options sheet's rescan is handed in:
// ApplicationServices.)

#include "design/DesignCatalog.h"

TEMPLATE_FOLDER_WATCH ProgramTemplateFolderWatch();
