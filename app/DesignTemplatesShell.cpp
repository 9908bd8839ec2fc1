#include "app/DesignTemplatesShell.h"

#include "app/Options.h"
#include "app/SearchPaths.h"

TEMPLATE_FOLDER_WATCH ProgramTemplateFolderWatch()
{
    TEMPLATE_FOLDER_WATCH watch;
    watch.monitor = [] { return GetOptions().monitorTemplatePaths; };
    watch.defaultFolders = [] {
        QStringList folders;
        for (const QString &folder : DesignsSearchPaths().items())
            folders << folder;
        return folders;
    };
    // DesignsChange goes to the application's source, the watch's own default.
    return watch;
}
