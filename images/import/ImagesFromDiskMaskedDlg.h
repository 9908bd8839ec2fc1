#pragma once
// "Import From Disk Masked": the folder and file-name mask of "using mask ..." (prefix,
// number width, suffix, extension) with the image-number limits. OK stores them in the
// import-from-disk settings; limits that cross keep the dialog open. UI thread only.

#include <QDialog>

class QLabel;
class QLineEdit;

class CImagesFromDiskMaskedDlg : public QDialog
{
public:
    /// The dialog and its controls.
    enum : int {
        IDD = 625,
        IDC_PATH = 1804,
        IDC_BROWSE = 1805,
        IDC_PREFIX = 1704,
        IDC_WIDTH = 1705,
        IDC_SUFFIX = 1706,
        IDC_EXTENSION = 1707,
        IDC_EXAMPLE = 1701,
        IDC_FROM = 1806,
        IDC_TO = 1807,
    };

    explicit CImagesFromDiskMaskedDlg(QWidget *parent = nullptr);

    void OnPatternChange();
    void OnBrowse();
    void accept() override;

private:
    QLineEdit *m_path;
    QLineEdit *m_prefix;
    QLineEdit *m_width;
    QLineEdit *m_suffix;
    QLineEdit *m_extension;
    QLabel *m_example;
    QLineEdit *m_from;
    QLineEdit *m_to;
};
