#pragma once
// CReportOrderDlg (dialog 691, "Report"): asks for the report printer, with its driver
// properties, and, for the reports that carry one, the extra text printed under the title of
// every page. OK makes the chosen printer the report printer of the report settings; the
// command stores the extra text.

#include "print/PrinterDevice.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <map>

class CTheDocument;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

class CReportOrderDlg : public QDialog
{
public:
    enum { IDD = 691, IDC_PRINTER = 3354, IDC_PROPERTIES = 3355, IDC_EXTRA_TEXT = 3513 };

    /// Without an extra text: the edit box is disabled and the confirmed text stays empty.
    CReportOrderDlg(CTheDocument *document, QWidget *parent);
    /// With the extra text (lines separated by TAB).
    CReportOrderDlg(CTheDocument *document, const QString &extraText, QWidget *parent);
    ~CReportOrderDlg() override;

    /// The confirmed extra text, lines separated by TAB.
    QString GetExtraText() const { return m_extraText; }

    /// Runs the dialog modally and returns its result; tests answer it through a hook.
    int DoModal();
    using ModalHook = std::function<int(CReportOrderDlg &dialog)>;
    static ModalHook SetModalHook(ModalHook hook);

    /// OK: takes the extra text and applies the printer (nothing without a printer).
    void accept() override;

protected:
    virtual void ApplyPrinter();

private:
    void Build();
    void FillPrinters();
    void UpdateButtons();
    void OnProperties();

    QComboBox *m_printers = nullptr;
    QPushButton *m_properties = nullptr;
    QPlainTextEdit *m_edit = nullptr;
    QPushButton *m_ok = nullptr;
    QLabel *m_noPrinter = nullptr;
    CTheDocument *m_document = nullptr;
    bool m_extraTextEnabled = false;
    QString m_extraText;
    std::map<QString, PRINTERDEVICE> m_edited;
};
