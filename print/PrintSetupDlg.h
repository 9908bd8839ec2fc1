#pragma once
// The print setup dialogs. "Print setup" chooses the print target (print-job file, a printer
// or a bitmap-dump component, bitmap files, PDF file), the target's colour profile, the
// printer options, paper handling, alignment, mirroring, cut marks, cutter output and the
// output file names; "Print Bitmap Setup" sets the resolution, format, rotation, look-up
// table and sharpening of bitmap output. Both change the print settings only on OK; the
// settings reach the store at exit.
//
// UI thread only. Run modally.

#include "common/ComponentSettings.h"
#include "engine/components/BitmapDump.h"
#include "platform/com/Unknown.h"
#include "print/PrinterDevice.h"

#include <QDialog>

#include <functional>
#include <vector>

class CMenuListCtl;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

/// Run after print setup closed with OK: the program repaints its main window and rebuilds
/// the printer colour transform. Returns the hook replaced.
std::function<void()> SetPrintSetupChangedHook(std::function<void()> hook);

class CPrintSetupDlg : public QDialog
{
public:
    explicit CPrintSetupDlg(QWidget *parent = nullptr);
    ~CPrintSetupDlg() override;

    void accept() override;

private:
    /// An entry of "&Name:": a printer (kind 0) or a bitmap-dump component (kind 1).
    struct NameItem
    {
        int kind = 0;
        PRINTERDEVICE printer;
        COMPONENT_INFO component;
    };

    void FillNames();
    NameItem *Selected();
    /// 0 printer, 3 component, -1 no item (for "&Printer"); 1 print-job file; 2 bitmap
    /// files; 4 PDF.
    int EffectiveKind();
    void UpdateEnabling();
    void UpdateProfile();
    void OnProfile();
    void OnProperties();
    void OnBitmapSetup();
    void OnCutterSetup();

    std::vector<NameItem> m_items;
    bool m_cmEnabled = false;
    QString m_vqpProfile;
    QString m_bitmapProfile;

    QButtonGroup *m_target;      // 2402 job file 0, 2401 printer 1, 2439 bitmap 2, 2456 PDF 3
    QComboBox *m_name;           // 2403
    QPushButton *m_properties;   // 2404
    QPushButton *m_bitmapSetup;  // 2440
    QLineEdit *m_profileText;    // 3312
    QPushButton *m_profileButton; // 3282
    QCheckBox *m_printToFile;    // 2408
    QCheckBox *m_individualFiles; // 2409
    QCheckBox *m_separatePages;  // 2438
    QButtonGroup *m_paperSize;   // 3206 0, 2406 1, 3203 2
    QCheckBox *m_customSizesOnly; // 2407
    QComboBox *m_align;          // 2410
    QCheckBox *m_mirror;         // 2457
    QCheckBox *m_cutMarks;       // 3204
    QCheckBox *m_cutter;         // 3753
    QPushButton *m_cutterSetup;  // 3754
    QLabel *m_format;            // 2413
    QCheckBox *m_copiesFiles;    // 3473
    QLineEdit *m_prefix;         // 2414
    QLineEdit *m_ext;            // 2415
    CMenuListCtl *m_filenameUse; // 3205
};

class CPrintBitmapSetupDlg : public QDialog
{
public:
    explicit CPrintBitmapSetupDlg(QWidget *parent = nullptr);
    ~CPrintBitmapSetupDlg() override;

    void accept() override;

private:
    void UpdateEnabling();

    QComboBox *m_dpi;          // 3212, editable
    CMenuListCtl *m_format;    // 3213
    QButtonGroup *m_rotate;    // 3369..3372: 0..3
    QComboBox *m_lut;          // 2419
    QPushButton *m_lutButton;  // 2420
    QCheckBox *m_sharpen;      // 2435
    CMenuListCtl *m_kernel;    // 2436
    QLineEdit *m_strength;     // 2437
};
