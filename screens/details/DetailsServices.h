#pragma once
// What the Details screen asks of the rest of the program: job graphics and their dialog,
// subject data exchange and the order entry dialog. The program makes them once
// (ProgramServices, app/ProgramServices.h) and the frame factory hands them to the Details
// frame, which gives each pane its part by constructor; a test builds its own with doubles.
// A screen without an answer shows the commands that need it disabled and the cells that
// need it read-only.
//
// The orders and payments themselves are the job's orders part (JobOrders::Of, in
// orders/JobOrders.h), which the screen reads and edits directly; the order events
// (orders/OrderEvents.h) are raised on the job document by that part.
//
// UI thread only.

#include "common/Events.h"
#include "common/Locale.h"
#include "document/JobServices.h"
#include "document/PropertiesEvents.h"
#include "orders/OrderEvents.h"

#include <QString>

#include <functional>
#include <memory>

class CTheDocument;
class QWidget;

/// Job graphics of the given job and the dialog that chooses one.
class IDetailsGraphics
{
public:
    struct Choice {
        /// No graphic was chosen.
        bool empty = false;
        GRAPHIC_IMAGES images;
        QString path;
    };
    virtual ~IDetailsGraphics() = default;
    virtual GRAPHIC_IMAGES LoadGraphic(CTheDocument &doc, const QString &name) = 0;
    virtual void UpdateGraphic(CTheDocument &doc, const QString &name, const GRAPHIC_IMAGES &images,
                               const QString &path) = 0;
    virtual void RemoveGraphic(CTheDocument &doc, const QString &name) = 0;
    /// Empty for an unknown graphic.
    virtual QString GetGraphicFileName(CTheDocument &doc, const QString &name) = 0;
    /// The graphic dialog on the graphic LoadGraphic read last; false on Cancel.
    virtual bool ChooseGraphic(CTheDocument &doc, const GRAPHIC_IMAGES &current, QWidget *parent, Choice &choice) = 0;
};

/// Which image values go into which subject fields when subjects are made for unmatched
/// images (the settings of "Details From Images").
struct DETAILS_FROM_IMAGES {
    bool useImageNo = false;
    QString imageNoField;
    bool useImageTag = false;
    QString imageTagField;
    bool useImageFilename = false;
    QString imageFilenameField;
};

/// Subject data exchange: text import and export, and the set-up of subjects from images.
class IDetailsExchange
{
public:
    virtual ~IDetailsExchange() = default;
    /// The set-up dialog; true on OK with its settings.
    virtual bool SetupFromImages(CTheDocument &doc, QWidget *parent, DETAILS_FROM_IMAGES &settings) = 0;
    virtual void ImportTextFile(CTheDocument &doc, QWidget *parent) = 0;
    virtual void ExportTextFile(CTheDocument &doc, QWidget *parent) = 0;
    /// Whether each command is served; a command not served shows disabled.
    virtual bool ServesSetupFromImages() const { return true; }
    virtual bool ServesImportTextFile() const { return true; }
    virtual bool ServesExportTextFile() const { return true; }
};

/// The order entry dialog: true on OK with the entered order text (package text, then item
/// text); hasPackages says whether the job has a price list to offer.
using DetailsOrderEntry = std::function<bool(bool hasPackages, QWidget *parent, QString &text)>;

/// The Details screen's services. An empty member leaves what needs it off: without graphics
/// the graphic cells show no file and open no dialog, without exchange its commands are
/// disabled, without the order entry "Add Order" is.
struct DetailsServices {
    std::shared_ptr<IDetailsGraphics> graphics;
    std::shared_ptr<IDetailsExchange> exchange;
    DetailsOrderEntry enterOrder;
};

/// The text a graphic cell shows for a graphic's file path: "...\" and the last path
/// component, the path itself when it has one component, "..." when it is empty.
QString GraphicDisplayText(const QString &path);
