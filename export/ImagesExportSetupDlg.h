#pragma once
// "Images Export Setup": edits every setting of the images export except the folder and the
// image choice, which the export dialog keeps. OK writes the settings object; nothing
// reaches the settings store before the program's save-all. UI thread only. Run modally.

#include <QDialog>
#include <QStringList>

class CColorButton;
class CMenuListCtl;
class ILUTListEditor;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

class CImagesExportSetupDlg : public QDialog
{
public:
    /// The dialog's template and its controls.
    enum : int {
        IDD = 173,
        IDC_PRE = 1704,
        IDC_POST = 1706,
        IDC_EXT = 1707,
        IDC_ORIGINAL_NAME = 1708,
        IDC_FORMAT_NAME = 1709,
        IDC_SHARPEN = 1824,
        IDC_KERNEL = 1825,
        IDC_STRENGTH = 1826,
        IDC_DPI = 1827,
        IDC_TYPE = 1925,
        IDC_24_BIT = 1926,
        IDC_8_BIT = 1927,
        IDC_SAME_SIZE = 1928,
        IDC_TO_SIZE = 1929,
        IDC_SIZE_X = 1930,
        IDC_SIZE_Y = 1931,
        IDC_LUT = 1932,
        IDC_EDIT_LUTS = 1933,
        IDC_HOME_NOT_USED = 3321,
        IDC_HOME_DIRECTORIES = 3322,
        IDC_HOME_PREFIX = 3323,
        IDC_HOME_POSTFIX = 3324,
        IDC_FIELD = 3325,
        IDC_TRANSPARENCY = 3800,
        IDC_TRANSPARENCY_COLOUR = 3801,
    };

    /// fieldNames: the job's subject detail fields in their order. lutEditor may be null:
    /// the LUT button is then disabled.
    CImagesExportSetupDlg(const QStringList &fieldNames, ILUTListEditor *lutEditor, QWidget *parent = nullptr);
    ~CImagesExportSetupDlg() override;

    void accept() override;

private:
    void UpdateEnabling();
    void FillLutList(const QString &current);
    void OnEditLuts();

    QStringList m_fieldNames;
    ILUTListEditor *m_lutEditor;

    QButtonGroup *m_folder;    // IDC_HOME_NOT_USED..IDC_HOME_POSTFIX: Folder 0..3
    QButtonGroup *m_naming;    // IDC_ORIGINAL_NAME (0), IDC_FORMAT_NAME (1)
    QLineEdit *m_pre;          // IDC_PRE
    QLineEdit *m_post;         // IDC_POST
    QLineEdit *m_ext;          // IDC_EXT
    CMenuListCtl *m_field;     // IDC_FIELD: 0 "[name]", then the fields from 1
    QComboBox *m_type;         // IDC_TYPE
    QButtonGroup *m_bits;      // IDC_24_BIT (24), IDC_8_BIT (8)
    QButtonGroup *m_size;      // IDC_SAME_SIZE (0), IDC_TO_SIZE (1)
    QLineEdit *m_sizeX;        // IDC_SIZE_X
    QLineEdit *m_sizeY;        // IDC_SIZE_Y
    QLineEdit *m_dpi;          // IDC_DPI
    QCheckBox *m_transparency; // IDC_TRANSPARENCY
    CColorButton *m_color;     // IDC_TRANSPARENCY_COLOUR
    QComboBox *m_lut;          // IDC_LUT: "[none]", then the LUT list's descriptions
    QPushButton *m_lutButton;  // IDC_EDIT_LUTS
    QCheckBox *m_sharpen;      // IDC_SHARPEN
    CMenuListCtl *m_kernel;    // IDC_KERNEL
    QLineEdit *m_strength;     // IDC_STRENGTH
};
