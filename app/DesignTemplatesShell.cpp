#include "app/DesignTemplatesShell.h"

#include "app/Options.h"
#include "app/SearchPaths.h"
#include "design/DesignHost.h"

void InstallDesignTemplatesShell()
{
    DesignHost host;
    host.useMetricUnits = [] { return GetOptions().metricUnits; };
    host.monitorTemplatePaths = [] { return GetOptions().monitorTemplatePaths; };
    host.defaultTemplateFolders = [] {
        QStringList folders;
        for (const QString &folder : DesignsSearchPaths().items())
            folders << folder;
        return folders;
    };
    InstallDesignHost(host);
}
