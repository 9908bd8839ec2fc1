#include "app/DesignTemplatesShell.h"

#include "app/Options.h"
#include "app/SearchPaths.h"
#include "design/DesignCatalog.h"
#include "design/DesignHost.h"

namespace {

class ShellTemplateCatalogues : public ITemplateCatalogues {
public:
    void RescanDefaultTemplateFolders() override { ::RescanDefaultTemplateFolders(); }
    long OnTemplateFoldersChanged(quintptr, qintptr) override { return ::OnTemplateFolderChanged(); }
};

} // namespace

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
    static ShellTemplateCatalogues catalogues;
    InstallTemplateCatalogues(&catalogues);
}
