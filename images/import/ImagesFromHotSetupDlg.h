#pragma once
// The hot sources' setup: the quarter turn, the mirrors, the LUT and the sharpening that
// every image taken from the clipboard or a capture program gets. OK writes the settings
// object (CImagesFromHotSettings) in memory; the settings store is written at exit. A worker
// already running keeps the values it started with. UI thread only.

#include "images/import/ImportCorrectionIds.h"

#include <QDialog>

class CMenuListCtl;
class ILUTListEditor;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

class CImagesFromHotSetupDlg : public QDialog, public ImportCorrectionIds
{
public:
    /// The dialog; its controls are those of ImportCorrectionIds.
    static constexpr int IDD = 506;

    /// lutEditor may be null: the LUT button is then disabled.
    explicit CImagesFromHotSetupDlg(ILUTListEditor *lutEditor, QWidget *parent = nullptr);
    ~CImagesFromHotSetupDlg() override;

    void accept() override;

private:
    /// "[none]", then the descriptions of the settings' LUT list; the entry named exactly
    /// `name` is selected, else "[none]".
    void FillLUTCombo(const QString &name);
    /// Empty for "[none]", else the name of the chosen list entry.
    QString GetSelectedLUT() const;
    void OnEditLUTs();
    void OnSharpen();

    ILUTListEditor *m_lutEditor;
    QButtonGroup *m_rotate;   // IDC_ROTATE_0, _90, _180, _270: 0 to 3
    QCheckBox *m_flipV;       // IDC_FLIP_VERTICAL
    QCheckBox *m_flipH;       // IDC_FLIP_HORIZONTAL
    QComboBox *m_lut;         // IDC_LUT
    QPushButton *m_lutButton; // IDC_EDIT_LUTS
    QCheckBox *m_sharpen;     // IDC_SHARPEN
    CMenuListCtl *m_kernel;   // IDC_KERNEL
    QLineEdit *m_strength;    // IDC_STRENGTH
};
