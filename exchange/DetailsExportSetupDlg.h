#pragma once
// "Setup subject details text file export": the layout and delimiter of the export file, its
// columns (the job's subject fields, the pseudo-fields and blank columns, in order, with their
// widths) and whether a subject gives a line for its main image or for each image. OK writes
// the application's DetailsExportSettings at once; Cancel leaves them as they were.

#include "document/details/DetailsFields.h"

#include <QDialog>

class CGridCtrl;
class QButtonGroup;
class QLineEdit;
class QPushButton;
class CTheDocument;

class CItemsDetailsExportSetupDlg : public QDialog
{
public:
    enum {
        IDD = 663,
        IDC_FIXED = 3327, IDC_DELIMITED = 3328, IDC_DELIMITER = 3329, IDC_BY_TAB = 3330, IDC_BY_CHAR = 3331,
        IDC_FIELD_MAP = 3332, IDC_UP = 3334, IDC_DOWN = 3335, IDC_NEW = 3336, IDC_REMOVE = 3337,
        IDC_MAIN_ONLY = 3346, IDC_EACH_IMAGE = 3347,
    };
    /// Grid columns: the fixed row number, the column's field, its width.
    enum { ColNumber = 0, ColField = 1, ColLength = 2 };

    /// Shows the export settings with the job's subject fields as they are now.
    CItemsDetailsExportSetupDlg(CTheDocument &doc, QWidget *parent = nullptr);
    /// Writes the settings and closes.
    void accept() override;

    CGridCtrl *FieldMapGrid() const { return m_grid; }

    /// The choice value of "[nothing]", of subject field i (0-based) and of pseudo-field i.
    static int NothingChoice() { return 0; }
    static int FieldChoice(int index) { return index + 1; }
    static int PseudoFieldChoice(int index) { return -(index + 1); }

private:
    void SetUpGrid();
    int AddRow(int field, int length);
    void Renumber();
    void UpdateControls();
    void UpdateButtons();
    void NewRow();
    void RemoveRow();
    void MoveRow(int delta);

    CDetailsFields m_fields;
    CGridCtrl *m_grid = nullptr;
    QButtonGroup *m_fileType = nullptr;
    QButtonGroup *m_delimiterKind = nullptr;
    QButtonGroup *m_how = nullptr;
    QLineEdit *m_delimiter = nullptr;
    QPushButton *m_remove = nullptr;
    QPushButton *m_up = nullptr;
    QPushButton *m_down = nullptr;
};

/// Runs the dialog modally for the job; the export file dialog's "&Setup" calls it.
void RunDetailsExportSetupDlg(CTheDocument &doc, QWidget *parent);
