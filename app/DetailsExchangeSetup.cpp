#include "app/DetailsExchangeSetup.h"

#include "document/DocumentStrings.h"
#include "exchange/DetailsExportCommand.h"
#include "exchange/DetailsImportCommand.h"
#include "exchange/FromImagesSettings.h"
#include "exchange/FromImagesSetupDlg.h"
#include "screens/details/DetailsServices.h"
#include "shell/BusyMessage.h"

#include <QWidget>

#include <memory>
#include <optional>

namespace {

class ShellDetailsExchange : public IDetailsExchange
{
public:
    bool SetupFromImages(CTheDocument &doc, QWidget *parent, DETAILS_FROM_IMAGES &settings) override
    {
        CItemsDetailsFromImagesSetupDlg dialog(doc, parent);
        if (dialog.exec() != QDialog::Accepted)
            return false;
        const DetailsFromImagesSettings &s = GetDetailsFromImagesSettings();
        settings.useImageNo = s.UseImageNo;
        settings.imageNoField = s.ImageNoField;
        settings.useImageTag = s.UseImageTag;
        settings.imageTagField = s.ImageTagField;
        settings.useImageFilename = s.UseImageFilename;
        settings.imageFilenameField = s.ImageFilenameField;
        return true;
    }
    void ImportTextFile(CTheDocument &doc, QWidget *parent) override
    {
        // The main window is the one disabled while the lines are read. The import's busy
        // text 904 shows in the main window's busy indicator; it goes while the import asks a
        // question and comes back after.
        std::optional<CBusyMessage> busy;
        OnImportTextFile(doc, parent ? parent->window() : nullptr, [&busy](bool shown) {
            if (shown)
                busy.emplace(DocStr::ImportingBusy);
            else
                busy.reset();
        });
    }
    void ExportTextFile(CTheDocument &doc, QWidget *parent) override
    {
        // The main window is the one disabled while the lines are written.
        OnExportTextFile(doc, parent ? parent->window() : nullptr);
    }
    bool ServesSetupFromImages() const override { return true; }
    bool ServesImportTextFile() const override { return true; }
    bool ServesExportTextFile() const override { return true; }
};

} // namespace

std::shared_ptr<IDetailsExchange> MakeDetailsExchange()
{
    return std::make_shared<ShellDetailsExchange>();
}
