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
