#pragma once
// "Images From Disk Setup": how imported images are kept (preview linked to its file, full
// path or name only) and the corrections applied to every imported image (quarter turns,
// flips, a LUT, sharpening). Opened modally by the import dialog's "Set&up ..." button. OK
// writes the settings object (CImageFromDiskSettings); nothing reaches the settings store
// before the program's save-all. UI thread only.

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

class CImagesFromDiskSetupDlg : public QDialog
{
public:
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

    QCheckBox *m_reference;   // 1827
    QButtonGroup *m_keepPath; // 3154 remember (0), 3155 discard (1)
    QRadioButton *m_remember; // 3154
    QRadioButton *m_discard;  // 3155
    QLabel *m_pathNote;       // 3156
    QButtonGroup *m_rotate;   // 1622, 1623, 1625, 1624: 0-3
    QCheckBox *m_flipV;       // 1702
    QCheckBox *m_flipH;       // 1703
    QComboBox *m_lut;         // 1813: "[none]", then the LUT list's descriptions
    QPushButton *m_lutButton; // 1814
    QCheckBox *m_sharpen;     // 1824
    CMenuListCtl *m_kernel;   // 1825
    QLineEdit *m_strength;    // 1826
};
