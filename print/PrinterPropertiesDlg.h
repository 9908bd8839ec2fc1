#pragma once
// "<printer> Properties": the chosen printer's own settings, as the printer's Properties
// buttons open them (print setup, the report dialog): the paper the queue offers, the
// orientation, and the queue's own options (two-sided printing, colour, resolution). It
// works on a QPrinter set to that printer; OK writes the choices into it, Cancel leaves it
// as it was. It prints nothing and offers no other printer.
//
// UI thread only; modal.

#include <QDialog>
#include <QList>
#include <QPageSize>
#include <QPrinter>

class QButtonGroup;
class QComboBox;
class QPrinterInfo;
class QRadioButton;

class CPrinterPropertiesDlg : public QDialog
{
public:
    enum { IDC_PAPER = 1137, IDC_PORTRAIT = 1056, IDC_LANDSCAPE = 1057, IDC_DUPLEX = 1139, IDC_COLOUR = 1140,
           IDC_RESOLUTION = 1141 };

    /// What the printer's queue offers; an empty list leaves that choice at the printer's
    /// current value, disabled.
    struct Capabilities {
        QList<QPageSize> papers;
        QList<QPrinter::DuplexMode> duplexModes;
        QList<QPrinter::ColorMode> colourModes;
        QList<int> resolutions;
    };
    /// The queue's offer as CUPS reports it through Qt.
    static Capabilities CapabilitiesOf(const QPrinterInfo &info);

    CPrinterPropertiesDlg(QPrinter &printer, const Capabilities &capabilities, QWidget *parent = nullptr);

    void accept() override;

    QComboBox *Paper() const { return m_paper; }
    QComboBox *Duplex() const { return m_duplex; }
    QComboBox *Colour() const { return m_colour; }
    QComboBox *Resolution() const { return m_resolution; }
    QRadioButton *Portrait() const { return m_portrait; }
    QRadioButton *Landscape() const { return m_landscape; }

private:
    QPrinter &m_printer;
    QComboBox *m_paper = nullptr;
    QButtonGroup *m_orientation = nullptr;
    QRadioButton *m_portrait = nullptr;
    QRadioButton *m_landscape = nullptr;
    QComboBox *m_duplex = nullptr;
    QComboBox *m_colour = nullptr;
    QComboBox *m_resolution = nullptr;
};

/// The properties dialog for the printer the QPrinter names (its queue's capabilities read
/// from CUPS); true on OK. What the printer driver shows for a printer's Properties.
bool RunPrinterPropertiesDlg(QPrinter &printer, QWidget *owner);
