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

    QButtonGroup *m_folder;   // 3321..3324: Folder 0..3
    QButtonGroup *m_naming;   // 1708 original (0), 1709 format (1)
    QLineEdit *m_pre;         // 1704
    QLineEdit *m_post;        // 1706
    QLineEdit *m_ext;         // 1707
    CMenuListCtl *m_field;    // 3325: 0 "[name]", then the fields from 1
    QComboBox *m_type;        // 1925
    QButtonGroup *m_bits;     // 1926 24-bit (24), 1927 8-bit (8)
    QButtonGroup *m_size;     // 1928 same size (0), 1929 width x height (1)
    QLineEdit *m_sizeX;       // 1930
    QLineEdit *m_sizeY;       // 1931
    QLineEdit *m_dpi;         // 1827
    QCheckBox *m_transparency; // 3800
    CColorButton *m_color;    // 3801
    QComboBox *m_lut;         // 1932: "[none]", then the LUT list's descriptions
    QPushButton *m_lutButton; // 1933
    QCheckBox *m_sharpen;     // 1824
    CMenuListCtl *m_kernel;   // 1825
    QLineEdit *m_strength;    // 1826
};
