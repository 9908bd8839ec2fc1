#pragma once
// "Print": the Print command's dialog. It shows where the output goes, lists every composite
// of the job with its pages (a multi-page composite opens its page rows from column 0), lets
// the user tick what to print and how many copies, and sets the copy mode, the output folder,
// the next sequential number, internal images and one-composite-per-job printing. OK stores
// those in the print settings and leaves the copies the run reads.
//
// UI thread only. Run modally.

#include "print/PrintCommand.h"

#include <QDialog>

#include <vector>

class CGridCtrl;
class CTheDocument;
class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

class CPrintCompositeDlg : public QDialog
{
public:
    enum : int {
        IDD = 643,
        IDC_PRINTER_TEXT = 2403,
        IDC_SETUP = 2421,
        IDC_PATH = 2422,
        IDC_BROWSE = 2423,
        IDC_NEXT_NUMBER = 2424,
        IDC_USE_THUMBNAILS = 2449,
        IDC_ONE_AT_A_TIME = 2453,
        IDC_COMPOSITES = 3142,
        IDC_COPIES_ONE = 3144,
        IDC_COPIES_AS_INDICATED = 3145,
        IDC_EXTRA_COPIES = 3148,
        IDC_SELECT_ALL = 3199,
        IDC_SELECT_NONE = 3200,
    };

    /// "Setup" runs "Print setup" with the services.
    CPrintCompositeDlg(CTheDocument *doc, PrintServices services, QWidget *parent = nullptr);
    ~CPrintCompositeDlg() override;

    /// After OK: the copies of the whole composite (0 when none) and its pages' copies.
    int GetWholeCopies(const QString &key) const { return m_choice.GetWholeCopies(key); }
    std::vector<std::pair<int, int>> GetPageCopies(const QString &key) const { return m_choice.GetPageCopies(key); }
    const PrintChoice &Choice() const { return m_choice; }

    void accept() override;

private:
    /// A grid row's record: a composite (kind 1) or one of its page rows (kind 0, page -1 the
    /// "Extra" row).
    struct RowRecord
    {
        int kind = 1;
        QString key;
        bool multiPage = false;
        int page = -1;
    };

    void FillGrid();
    int AddPageRow(int before, const QString &text, int copies, const RowRecord &record, bool italic);
    const RowRecord *Record(int row) const;
    bool IsTicked(int row) const;
    int Copies(int row) const;
    void OnCellChanged(int row, int col);
    void SetAllChecks(bool on);
    void UpdateOk();
    void UpdateCopiesMode();
    void UpdateOutput();
    void OnSetup();
    void OnBrowse();

    CTheDocument *m_doc;
    PrintServices m_services;
    PrintChoice m_choice;
    std::vector<RowRecord> m_records;

    QLabel *m_printerText;
    QPushButton *m_setup;
    QLabel *m_pathLabel;
    QLineEdit *m_path;
    QPushButton *m_browse;
    QLabel *m_nextLabel;
    QLineEdit *m_nextNumber;
    CGridCtrl *m_grid;
    QButtonGroup *m_copiesMode; // IDC_COPIES_ONE 0, IDC_COPIES_AS_INDICATED 1
    QLabel *m_extraLabel;
    QLineEdit *m_extraCopies;
    QLabel *m_copiesLabel;
    QCheckBox *m_useThumbnails;
    QCheckBox *m_oneAtATime;
    QPushButton *m_ok;
};
