#pragma once
// "Setup subject details text file import": the layout of the user's text files, the column
// of every value, the unique field, the merge policy and what the image step sets. Edits the
// application's DetailsImportSettings in memory on OK only; Cancel leaves them as they were.

#include "document/details/DetailsFields.h"
#include "exchange/DetailsImportSettings.h"

#include <QDialog>

#include <vector>

class CGridCtrl;
class CMenuListCtl;
class CTheDocument;
class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;

class CItemsDetailsImportSetupDlg : public QDialog
{
public:
    enum {
        IDD = 621,
        IDC_FIXED = 2001, IDC_DELIMITED = 2002, IDC_SEPARATOR = 2003, IDC_BY_TAB = 2004, IDC_BY_CHAR = 2005,
        IDC_SKIP_FIRST = 2006,
        IDC_FIELD_MAP = 3126,
        IDC_LEAVE = 3129, IDC_REPLACE_ALL = 3130, IDC_REPLACE_BLANK = 3131, IDC_UPDATE = 3132,
        IDC_MATCH_IMAGES = 3149, IDC_UNIQUE = 3150, IDC_IMAGE_ID_LABEL = 3151,
        IDC_ID_NUMBER = 3152, IDC_ID_TAG = 3153, IDC_ID_SEQUENCE = 3514, IDC_ID_FILENAME = 3540,
        IDC_BY_ORDER = 3239, IDC_BY_FIELD = 3240,
        IDC_SET_POSE = 3515, IDC_SET_PRIMARY = 3516, IDC_SET_BACKGROUND = 3818, IDC_SET_CROPPING = 3709,
        IDC_SET_CORRECTIONS = 3710, IDC_SET_MASK = 3799, IDC_SET_CHROMAKEY = 3819, IDC_SET_PROTECT = 3821,
        IDC_SET_RETOUCH = 3820,
        IDC_IMPORT_ORDER = 3522, IDC_QUEUE_FORMAT = 3523,
    };
    /// Grid columns.
    enum { ColPosition = 0, ColFrom = 1, ColTo = 2, ColFieldNo = 3 };
    /// Grid rows of the fixed values; the job's detail fields follow, "Label" is last.
    enum {
        RowFolder = 1, RowImage, RowPose, RowPrimary, RowBackground, RowCropping, RowCorrections, RowMask,
        RowChromakey, RowChromaProtect, RowRetouch, RowOrder, FirstFieldRow
    };

    /// Shows the application's import settings for the job's subject fields.
    CItemsDetailsImportSetupDlg(CTheDocument &doc, QWidget *parent = nullptr);
    /// Stores every control into the settings and closes.
    void accept() override;

    CGridCtrl *FieldMapGrid() const { return m_grid; }
    /// The grid row of "Label".
    int LabelRow() const { return m_labelRow; }

    /// Writes the column into the row: each non-zero member as its number, a 0 member as an
    /// empty cell.
    void ShowColumn(int row, const IMPORT_COLUMN &column);
    /// The row's column: each cell's number, an empty or non-numeric cell counting as 0.
    IMPORT_COLUMN ReadColumn(int row) const;

private:
    void InitFieldMapGrid(const DetailsImportSettings &s);
    void UpdateControls();
    void UpdateRowStates();
    bool Checked(int id) const;

    CDetailsFields m_fields;
    CGridCtrl *m_grid = nullptr;
    CMenuListCtl *m_unique = nullptr;
    QButtonGroup *m_fileType = nullptr;
    QButtonGroup *m_separatorKind = nullptr;
    QButtonGroup *m_policy = nullptr;
    QButtonGroup *m_matchBy = nullptr;
    QButtonGroup *m_imageKind = nullptr;
    QLineEdit *m_separator = nullptr;
    QLabel *m_imageIdLabel = nullptr;
    int m_labelRow = 0;
};
