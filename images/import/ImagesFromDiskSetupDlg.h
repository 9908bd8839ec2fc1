#pragma once
// "Images From Disk Setup": how imported images are kept (preview linked to its file, full
// path or name only) and the corrections applied to every imported image (quarter turns,
// flips, a LUT, sharpening). Opened modally by the import dialog's "Set&up ..." button. OK
// writes the settings object (CImageFromDiskSettings); nothing reaches the settings store
// before the program's save-all. UI thread only.

#include "images/import/ImportCorrectionIds.h"

#include <QDialog>

class CMenuListCtl;
class ILUTListEditor;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

class CImagesFromDiskSetupDlg : public QDialog, public ImportCorrectionIds
{
public:
    /// The dialog and its own controls (the corrections' are those of ImportCorrectionIds).
    enum : int {
        IDD = 169,
        IDC_REFERENCE = 1827,
        IDC_KEEP_PATH = 3154,
        IDC_DISCARD_PATH = 3155,
        IDC_NOTE = 3156,
    };

    /// lutEditor may be null: the LUT button is then disabled.
    explicit CImagesFromDiskSetupDlg(ILUTListEditor *lutEditor, QWidget *parent = nullptr);
    ~CImagesFromDiskSetupDlg() override;

    /// Refuses a strength that is not a number, keeping the dialog open.
    void accept() override;

private:
    void UpdatePathEnabling();
    void UpdateSharpenEnabling();
    void FillLutList(const QString &current);
    void OnEditLuts();

    ILUTListEditor *m_lutEditor;

    QCheckBox *m_reference;   // IDC_REFERENCE
    QButtonGroup *m_keepPath; // IDC_KEEP_PATH remember (0), IDC_DISCARD_PATH discard (1)
    QRadioButton *m_remember; // IDC_KEEP_PATH
    QRadioButton *m_discard;  // IDC_DISCARD_PATH
    QLabel *m_pathNote;       // IDC_NOTE
    QButtonGroup *m_rotate;   // IDC_ROTATE_0, _90, _180, _270: 0-3
    QCheckBox *m_flipV;       // IDC_FLIP_VERTICAL
    QCheckBox *m_flipH;       // IDC_FLIP_HORIZONTAL
    QComboBox *m_lut;         // IDC_LUT: "[none]", then the LUT list's descriptions
    QPushButton *m_lutButton; // IDC_EDIT_LUTS
    QCheckBox *m_sharpen;     // IDC_SHARPEN
    CMenuListCtl *m_kernel;   // IDC_KERNEL
    QLineEdit *m_strength;    // IDC_STRENGTH
};
