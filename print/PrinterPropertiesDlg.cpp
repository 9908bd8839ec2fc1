/*
 * Shows one printer's paper, orientation and queue options and writes the choices back to the
 * caller's QPrinter. RunPrinterPropertiesDlg() reads the queue's capabilities, the constructor
 * merges them with the printer's current values, and accept() does all the writing. Each combo box
 * entry carries its real value as item data, which accept() reads back, so the visible texts can
 * change without affecting the result.
 */
#include "print/PrinterPropertiesDlg.h"

#include "platform/ui/DialogLayout.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QPageLayout>
#include <QPrinterInfo>
#include <QRadioButton>

namespace {

QString DuplexName(QPrinter::DuplexMode mode)
{
    switch (mode) {
    case QPrinter::DuplexLongSide:
        return QStringLiteral("Long edge");
    case QPrinter::DuplexShortSide:
        return QStringLiteral("Short edge");
    case QPrinter::DuplexAuto:
        return QStringLiteral("Automatic");
    // DuplexNone arrives here.
    default:
        return QStringLiteral("Off");
    }
}

// Selects the entry whose data is value; the first entry when none is.
void SelectData(QComboBox *box, const QVariant &value)
{
    // findData() answers -1 for an absent value; index -1 is also how an empty box is left without
    // a selection.
    const int at = box->findData(value);
    box->setCurrentIndex(at >= 0 ? at : (box->count() > 0 ? 0 : -1));
}

} // namespace

CPrinterPropertiesDlg::Capabilities CPrinterPropertiesDlg::CapabilitiesOf(const QPrinterInfo &info)
{
    Capabilities offer;
    // A null info gives empty lists, so the dialog shows just the printer's current values.
    if (info.isNull())
        return offer;
    offer.papers = info.supportedPageSizes();
    offer.duplexModes = info.supportedDuplexModes();
    offer.colourModes = info.supportedColorModes();
    offer.resolutions = info.supportedResolutions();
    return offer;
}

CPrinterPropertiesDlg::CPrinterPropertiesDlg(QPrinter &printer, const Capabilities &offer, QWidget *parent)
    : QDialog(parent), m_printer(printer)
{
    setWindowTitle(printer.printerName().isEmpty() ? QStringLiteral("Printer Properties")
                                                   : printer.printerName() + QStringLiteral(" Properties"));
    setModal(true);
    const ui::DialogLayout place(this);
    place.Group(QStringLiteral("Paper"), -1, 7, 7, 200, 52);
    place.Label(QStringLiteral("Si&ze:"), 14, 21, 40);
    m_paper = place(new QComboBox(this), IDC_PAPER, 60, 19, 140, 12);
    m_orientation = new QButtonGroup(this);
    m_portrait = place.Radio(m_orientation, QStringLiteral("&Portrait"), IDC_PORTRAIT, 0, 60, 37, 60);
    m_landscape = place.Radio(m_orientation, QStringLiteral("&Landscape"), IDC_LANDSCAPE, 1, 125, 37, 70);
    place.Group(QStringLiteral("Printer options"), -1, 7, 63, 200, 62);
    place.Label(QStringLiteral("&Two-sided:"), 14, 77, 44);
    m_duplex = place(new QComboBox(this), IDC_DUPLEX, 60, 75, 140, 12);
    place.Label(QStringLiteral("&Colour:"), 14, 93, 44);
    m_colour = place(new QComboBox(this), IDC_COLOUR, 60, 91, 140, 12);
    place.Label(QStringLiteral("&Resolution:"), 14, 109, 44);
    m_resolution = place(new QComboBox(this), IDC_RESOLUTION, 60, 107, 140, 12);
    place.OkCancel(103, 131, 157, 131);
    place.FixedSize(214, 152);

    // Paper: the queue's sizes; the current one is added when the queue does not list it.
    const QPageLayout layout = printer.pageLayout();
    QList<QPageSize> papers = offer.papers;
    const QPageSize current = layout.pageSize();
    // isEquivalentTo() compares the paper's dimensions and ignores its name, so a size the queue
    // lists under another name is not added twice.
    bool listed = false;
    for (const QPageSize &size : papers)
        listed = listed || size.isEquivalentTo(current);
    if (!listed && current.isValid())
        papers.prepend(current);
    // The first equivalent entry wins. The index stays -1 when the current size is invalid and so
    // was not added; accept() then leaves the paper alone unless the operator picks one.
    int selected = -1;
    for (const QPageSize &size : papers) {
        m_paper->addItem(size.name(), QVariant::fromValue(size));
        if (selected < 0 && size.isEquivalentTo(current))
            selected = m_paper->count() - 1;
    }
    m_paper->setCurrentIndex(selected);
    // A single entry is no choice, so the box is disabled; the boxes below follow the same rule.
    m_paper->setEnabled(m_paper->count() > 1);
    (layout.orientation() == QPageLayout::Landscape ? m_landscape : m_portrait)->setChecked(true);

    // The current mode goes first when the queue does not list it, so OK without a change writes
    // back the same mode. An offer of none and long side with short side current gives three
    // entries; an empty offer gives one.
    QList<QPrinter::DuplexMode> duplex = offer.duplexModes;
    if (!duplex.contains(printer.duplex()))
        duplex.prepend(printer.duplex());
    for (const QPrinter::DuplexMode mode : duplex)
        m_duplex->addItem(DuplexName(mode), int(mode));
    SelectData(m_duplex, int(printer.duplex()));
    m_duplex->setEnabled(m_duplex->count() > 1);

    QList<QPrinter::ColorMode> colours = offer.colourModes;
    if (!colours.contains(printer.colorMode()))
        colours.prepend(printer.colorMode());
    for (const QPrinter::ColorMode mode : colours)
        m_colour->addItem(mode == QPrinter::GrayScale ? QStringLiteral("Greyscale") : QStringLiteral("Colour"),
                          int(mode));
    SelectData(m_colour, int(printer.colorMode()));
    m_colour->setEnabled(m_colour->count() > 1);

    // An unlisted current resolution is added in the same way: 600 current with an offer of 300
    // and 1200 lists 600, 300, 1200 and selects 600.
    QList<int> resolutions = offer.resolutions;
    if (!resolutions.contains(printer.resolution()))
        resolutions.prepend(printer.resolution());
    for (const int dpi : resolutions)
        m_resolution->addItem(QStringLiteral("%1 dpi").arg(dpi), dpi);
    SelectData(m_resolution, printer.resolution());
    m_resolution->setEnabled(m_resolution->count() > 1);
}

void CPrinterPropertiesDlg::accept()
{
    // Index -1 means that nothing is selected; writing then would pass a default-constructed,
    // invalid page size to the printer.
    if (m_paper->currentIndex() >= 0)
        m_printer.setPageSize(m_paper->currentData().value<QPageSize>());
    m_printer.setPageOrientation(m_landscape->isChecked() ? QPageLayout::Landscape : QPageLayout::Portrait);
    if (m_duplex->currentIndex() >= 0)
        m_printer.setDuplex(QPrinter::DuplexMode(m_duplex->currentData().toInt()));
    if (m_colour->currentIndex() >= 0)
        m_printer.setColorMode(QPrinter::ColorMode(m_colour->currentData().toInt()));
    // A box without a selection yields 0 here, which the test below rejects. The resolution has to
    // be set before printing starts, so it is skipped while the printer is active.
    const int dpi = m_resolution->currentData().toInt();
    if (dpi > 0 && m_printer.printerState() != QPrinter::Active)
        m_printer.setResolution(dpi);
    QDialog::accept();
}

bool RunPrinterPropertiesDlg(QPrinter &printer, QWidget *owner)
{
    // The lookup is by name. A name the system does not know gives a null info, and the dialog
    // still opens.
    const QPrinterInfo info = QPrinterInfo::printerInfo(printer.printerName());
    CPrinterPropertiesDlg dialog(printer, CPrinterPropertiesDlg::CapabilitiesOf(info), owner);
    return dialog.exec() == QDialog::Accepted;
}
