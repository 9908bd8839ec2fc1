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
    CPrintCompositeDlg(CTheDocument *doc, QWidget *parent = nullptr);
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
    PrintChoice m_choice;
    std::vector<RowRecord> m_records;

    QLabel *m_printerText;     // 2403
    QPushButton *m_setup;      // 2421
    QLabel *m_pathLabel;
    QLineEdit *m_path;         // 2422
    QPushButton *m_browse;     // 2423
    QLabel *m_nextLabel;
    QLineEdit *m_nextNumber;   // 2424
    CGridCtrl *m_grid;         // 3142
    QButtonGroup *m_copiesMode; // 3144 "&one only" 0, 3145 "as &indicated" 1
    QLabel *m_extraLabel;
    QLineEdit *m_extraCopies;  // 3148
    QLabel *m_copiesLabel;
    QCheckBox *m_useThumbnails; // 2449
    QCheckBox *m_oneAtATime;   // 2453
    QPushButton *m_ok;
};
