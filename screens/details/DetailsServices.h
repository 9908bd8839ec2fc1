#pragma once
// What the Details screen asks of the parts of the program that keep orders and payments,
// job graphics and subject data exchange. Those parts install their answers with
// SetDetailsServices; a screen without an answer shows the commands that need it disabled
// and the cells that need it read-only, so the screen runs (and is tested) on its own.
//
// The order events (orders/OrderEvents.h) are raised on the job document by the orders
// part; the screen only listens to them.
//
// UI thread only.

#include "common/Events.h"
#include "common/Locale.h"
#include "document/JobServices.h"
#include "document/PropertiesEvents.h"
#include "orders/OrderEvents.h"

#include <QString>

#include <memory>

class CTheDocument;
class QWidget;

/// Orders, payments, packages and the order entry dialog.
class IDetailsOrders
{
public:
    virtual ~IDetailsOrders() = default;
    virtual bool HasOrder(const QString &item) = 0;
    virtual QString FormatOrder(const QString &item) = 0;
    virtual COleCurrency GetOrderTotal(const QString &item) = 0;
    /// False when the text is refused.
    virtual bool AppendOrderText(const QString &item, const QString &text) = 0;
    virtual void RemoveOrder(const QString &item) = 0;
    virtual bool IsPaymentAssumed() = 0;
    virtual void SetPaymentAssumed(bool assumed) = 0;
    virtual bool IsPaid(const QString &item) = 0;
    virtual void SetPaid(const QString &item, bool paid) = 0;
    virtual QString GetPaymentComment(const QString &item) = 0;
    /// An empty text removes the comment.
    virtual void SetPaymentComment(const QString &item, const QString &text) = 0;
    virtual bool HasPackages() = 0;
    /// The order entry dialog; true on OK with the entered order text (package text, then
    /// item text).
    virtual bool EnterOrder(bool hasPackages, QWidget *parent, QString &text) = 0;
};

/// Job graphics and the dialog that chooses one.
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
    virtual GRAPHIC_IMAGES LoadGraphic(const QString &name) = 0;
    virtual void UpdateGraphic(const QString &name, const GRAPHIC_IMAGES &images, const QString &path) = 0;
    virtual void RemoveGraphic(const QString &name) = 0;
    /// Empty for an unknown graphic.
    virtual QString GetGraphicFileName(const QString &name) = 0;
    /// The graphic dialog on the loaded graphic; false on Cancel.
    virtual bool ChooseGraphic(const GRAPHIC_IMAGES &current, QWidget *parent, Choice &choice) = 0;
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

struct DetailsServices {
    std::shared_ptr<IDetailsOrders> orders;
    std::shared_ptr<IDetailsGraphics> graphics;
    std::shared_ptr<IDetailsExchange> exchange;
};

/// The installed services (empty members where none is installed).
DetailsServices &GetDetailsServices();
/// Replaces the installed services; returns the previous ones.
DetailsServices SetDetailsServices(DetailsServices services);

/// The text a graphic cell shows for a graphic's file path: "...\" and the last path
/// component, the path itself when it has one component, "..." when it is empty.
QString GraphicDisplayText(const QString &path);
