#pragma once
// The hot folder's setup dialog: the folder, the file format, resolution and quality, the
// roll width of the medium, the colour profile and the sharpening. It edits a copy of the
// component's properties; Result() gives the edited copy after OK. Run modally.

#include "engine/components/HotFolder.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLineEdit;
class QSpinBox;

namespace components {

class HotFolderSetupDlg : public QDialog
{
public:
    HotFolderSetupDlg(const HotFolderDump::Properties &props, QWidget *parent = nullptr);

    const HotFolderDump::Properties &Result() const { return m_props; }
    void accept() override;

private:
    void OnBrowse();
    void UpdateSharpen();

    HotFolderDump::Properties m_props;
    QLineEdit *m_folder = nullptr;
    QComboBox *m_format = nullptr;
    QSpinBox *m_dpi = nullptr;
    QSpinBox *m_quality = nullptr;
    QDoubleSpinBox *m_medium = nullptr;
    QLineEdit *m_profile = nullptr;
    QCheckBox *m_sharpen = nullptr;
    QComboBox *m_kernel = nullptr;
    QSpinBox *m_strength = nullptr;
};

} // namespace components
