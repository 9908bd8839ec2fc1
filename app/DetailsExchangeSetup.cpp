#include "app/DetailsExchangeSetup.h"

#include "exchange/DetailsExportCommand.h"
#include "screens/details/DetailsServices.h"

#include <QWidget>

#include <memory>

namespace {

class ShellDetailsExchange : public IDetailsExchange
{
public:
    bool SetupFromImages(CTheDocument &, QWidget *, DETAILS_FROM_IMAGES &) override { return false; }
    void ImportTextFile(CTheDocument &, QWidget *) override {}
    void ExportTextFile(CTheDocument &doc, QWidget *parent) override
    {
        // The main window is the one disabled while the lines are written.
        OnExportTextFile(doc, parent ? parent->window() : nullptr);
    }
    bool ServesSetupFromImages() const override { return false; }
    bool ServesImportTextFile() const override { return false; }
    bool ServesExportTextFile() const override { return true; }
};

} // namespace

void InstallDetailsExchange()
{
    DetailsServices services = GetDetailsServices();
    if (services.exchange)
        return;
    services.exchange = std::make_shared<ShellDetailsExchange>();
    SetDetailsServices(std::move(services));
}
