#pragma once
// The hot sources' setup: the quarter turn, the mirrors, the LUT and the sharpening that
// every image taken from the clipboard or a capture program gets. OK writes the settings
// object (CImagesFromHotSettings) in memory; the settings store is written at exit. A worker
// already running keeps the values it started with. UI thread only.

#include <QDialog>

class CMenuListCtl;
class ILUTListEditor;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

class CImagesFromHotSetupDlg : public QDialog
{
public:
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
    QButtonGroup *m_rotate;   // 1622, 1623, 1625, 1624: 0 to 3
    QCheckBox *m_flipV;       // 1702
    QCheckBox *m_flipH;       // 1703
    QComboBox *m_lut;         // 1813
    QPushButton *m_lutButton; // 1814
    QCheckBox *m_sharpen;     // 1824
    CMenuListCtl *m_kernel;   // 1825
    QLineEdit *m_strength;    // 1826
};
