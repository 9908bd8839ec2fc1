/*
 * Lets the user pick the report printer, edit its driver properties and type an extra text. Build
 * creates the controls and fills them from the report settings and the text passed in. Property
 * edits collect in m_edited, one entry per printer name, and reach the report settings only
 * through accept and ApplyPrinter, so Cancel discards them. Line ends are shown as newlines but
 * held as TAB in m_extraText.
 */
#include "orders/ReportDlg.h"

#include "orders/ReportSettings.h"
#include "platform/ui/DialogLayout.h"

#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include <algorithm>
#include <utility>

namespace {

// A function-local static is built on first use, so a hook can be set at any time, even during
// static initialisation.
CReportOrderDlg::ModalHook &ReportDlgModalHook()
{
    static CReportOrderDlg::ModalHook hook;
    return hook;
}

} // namespace

CReportOrderDlg::CReportOrderDlg(CTheDocument *document, QWidget *parent) : QDialog(parent), m_document(document)
{
    Build();
}

CReportOrderDlg::CReportOrderDlg(CTheDocument *document, const QString &extraText, QWidget *parent)
    : QDialog(parent), m_document(document), m_extraTextEnabled(true), m_extraText(extraText)
{
    Build();
}

CReportOrderDlg::~CReportOrderDlg() = default;

// Returns the previous hook so that the caller can put it back; an empty hook makes DoModal run
// the real dialog again.
CReportOrderDlg::ModalHook CReportOrderDlg::SetModalHook(ModalHook hook)
{
    return std::exchange(ReportDlgModalHook(), std::move(hook));
}

int CReportOrderDlg::DoModal()
{
    if (ReportDlgModalHook())
        return ReportDlgModalHook()(*this);
    return exec();
}

void CReportOrderDlg::Build()
{
    setWindowTitle(QStringLiteral("Report"));
    setObjectName(QString::number(IDD));
    setModal(true);
    QFont dialogFont(QStringLiteral("Microsoft Sans Serif"));
    dialogFont.setPointSize(8);
    setFont(dialogFont);
    const ui::DialogLayout place(this);
    place.Group(QStringLiteral("&Printer"), -1, 7, 7, 228, 34);
    m_printers = place(new QComboBox(this), IDC_PRINTER, 14, 20, 150, 12);
    m_properties = place.Button(QStringLiteral("P&roperties"), IDC_PROPERTIES, 172, 19, 56, 14);
    place.Label(QStringLiteral("&Extra text to include on report"), 7, 46, 150);
    m_edit = place(new QPlainTextEdit(this), IDC_EXTRA_TEXT, 7, 56, 228, 38);
    m_edit->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_edit->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // TAB separates the lines of the stored text, so the key moves the focus instead of typing a
    // character that would later become a line break.
    m_edit->setTabChangesFocus(true);
    const auto buttons = place.OkCancel(131, 100, 185, 100);
    m_ok = buttons.ok;
    // While no printer is chosen OK stays disabled; this says why (see UpdateButtons).
    m_noPrinter = place.Label(QString(), 7, 98, 120, 18);
    m_noPrinter->setObjectName(QStringLiteral("noPrinter"));
    m_noPrinter->setWordWrap(true);
    place.FixedSize(242, 121);

    // Opening.
    FillPrinters();
    // Seeding m_edited with the stored device keeps its driver settings: Properties starts from
    // them, and OK without a visit to Properties writes them back instead of a bare
    // PRINTERDEVICE(name).
    const PRINTERDEVICE &stored = GetReportSettings().printer;
    if (!stored.GetName().isEmpty())
        m_edited[stored.GetName()] = stored;
    QString text = m_extraText;
    text.replace(QLatin1Char('\t'), QLatin1Char('\n'));
    m_edit->setPlainText(text);
    m_edit->setEnabled(m_extraTextEnabled);
    UpdateButtons();

    // Connected only after the list is filled, so UpdateButtons runs once for the opening state
    // and not for every change made by FillPrinters.
    connect(m_printers, &QComboBox::currentIndexChanged, this, [this] { UpdateButtons(); });
    connect(m_properties, &QPushButton::clicked, this, [this] { OnProperties(); });
}

void CReportOrderDlg::FillPrinters()
{
    std::vector<QString> names = PRINTERDEVICE::EnumPrinters();
    // The list is sorted as a sorted combo box sorts: letter case aside.
    std::stable_sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
        return QString::compare(a, b, Qt::CaseInsensitive) < 0;
    });
    const QString stored = GetReportSettings().printer.GetName();
    int selection = -1;
    for (const QString &name : names) {
        m_printers->addItem(name);
        // The match is exact, unlike the sort, and the first one wins.
        if (selection < 0 && name == stored)
            selection = m_printers->count() - 1;
    }
    // Set even when it is -1: a combo box selects the first item added to it, which would pass for
    // a choice the user never made.
    m_printers->setCurrentIndex(selection);
}

void CReportOrderDlg::UpdateButtons()
{
    const bool chosen = m_printers->currentIndex() >= 0;
    m_ok->setEnabled(chosen);
    m_properties->setEnabled(chosen);
    // No report printer is chosen until the user picks one (none is stored on a first run):
    // say why OK is disabled, and what to do.
    m_noPrinter->setText(m_printers->count() == 0
                             ? QStringLiteral("No printer is installed: add a printer to print reports.")
                             : QStringLiteral("Choose the printer for reports."));
    m_noPrinter->setVisible(!chosen);
}

void CReportOrderDlg::OnProperties()
{
    if (m_printers->currentIndex() < 0)
        return;
    const QString name = m_printers->currentText();
    const auto it = m_edited.find(name);
    // Works on a copy, so a cancelled properties dialog leaves the earlier edits of this printer
    // as they were.
    PRINTERDEVICE printer = it != m_edited.end() ? it->second : PRINTERDEVICE(name);
    if (printer.EditProperties(this))
        m_edited[name] = printer;
}

void CReportOrderDlg::ApplyPrinter()
{
    const QString name = m_printers->currentIndex() >= 0 ? m_printers->currentText() : QString();
    if (name.isEmpty())
        return;
    const auto it = m_edited.find(name);
    GetReportSettings().printer = it != m_edited.end() ? it->second : PRINTERDEVICE(name);
}

// Takes the text and applies the printer before the base class closes the dialog, so both are in
// place when DoModal returns.
void CReportOrderDlg::accept()
{
    if (m_printers->currentIndex() < 0)
        return; // OK is disabled without a printer; Enter must not slip past it
    QString text = m_edit->toPlainText();
    // Pairs go first; replacing the single newline first would leave a stray carriage return
    // before each TAB. "A", newline, "B" becomes "A", TAB, "B".
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\t"));
    text.replace(QLatin1Char('\n'), QLatin1Char('\t'));
    m_extraText = m_extraTextEnabled ? text : QString();
    ApplyPrinter();
    QDialog::accept();
}
