/*
 * Registers the printing dialogs with the window registry under their titles, each with a factory
 * that builds the dialog on demand. A factory returns an optional companion object together with
 * the dialog. Three dialogs are given a pointer or reference into that companion, so both have to
 * be handed over together.
 */
#include "print/PrintWindows.h"

#include "document/WindowJob.h"
#include "platform/ui/WindowRegistry.h"
#include "print/PrintCompositeDlg.h"
#include "print/PrintProgressDlg.h"
#include "print/PrintSetupDlg.h"
#include "print/PrinterPropertiesDlg.h"
#include "print/SCRCutter.h"

#include <QPrinter>

void RegisterPrintWindows()
{
    using ui::BuiltWindow;
    using ui::WindowKind;
    ui::RegisterWindow(QStringLiteral("Print Setup"), WindowKind::Dialog,
                       [] { return BuiltWindow{nullptr, std::make_unique<CPrintSetupDlg>(PrintServices())}; });
    ui::RegisterWindow(QStringLiteral("Print bitmap setup"), WindowKind::Dialog,
                       [] { return BuiltWindow{nullptr, std::make_unique<CPrintBitmapSetupDlg>(nullptr)}; });
    ui::RegisterWindow(QStringLiteral("Printing"), WindowKind::Dialog,
                       [] { return BuiltWindow{nullptr, std::make_unique<CPrintProgressDlg>()}; });
    ui::RegisterWindow(QStringLiteral("Print composites"), WindowKind::Dialog, [] {
        auto job = NewWindowJob();
        return BuiltWindow{job, std::make_unique<CPrintCompositeDlg>(&job->doc, PrintServices())};
    });
    ui::RegisterWindow(QStringLiteral("Printer properties"), WindowKind::Dialog, [] {
        // The dialog keeps a QPrinter reference and writes through it on OK, so the printer is
        // shared with the returned window; a local one would be gone when this lambda returns.
        auto printer = std::make_shared<QPrinter>();
        // A fixed offer instead of a queue's answer. The dialog adds the printer's current value
        // to a list that lacks it.
        CPrinterPropertiesDlg::Capabilities offer;
        offer.papers = {QPageSize(QPageSize::A4), QPageSize(QPageSize::Letter)};
        offer.duplexModes = {QPrinter::DuplexNone, QPrinter::DuplexLongSide};
        offer.colourModes = {QPrinter::Color, QPrinter::GrayScale};
        offer.resolutions = {300, 600};
        return BuiltWindow{printer, std::make_unique<CPrinterPropertiesDlg>(*printer, offer)};
    });
    ui::RegisterWindow(QStringLiteral("Cutter setup"), WindowKind::Dialog, [] {
        auto settings = std::make_shared<CSCRCutter::Settings>();
        return BuiltWindow{settings, std::make_unique<CSCRCutterSetupDlg>(*settings)};
    });
}
