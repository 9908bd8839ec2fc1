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
#include "print/PrintServices.h"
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

class CPrintSetupDlg : public QDialog
{
public:
    enum : int {
        IDD = 180,
        IDC_PRINTER = 2401,
        IDC_JOB_FILE = 2402,
        IDC_NAME = 2403,
        IDC_PROPERTIES = 2404,
        IDC_PICK_BEST_SIZE = 2406,
        IDC_CUSTOM_SIZES_ONLY = 2407,
        IDC_PRINT_TO_FILE = 2408,
        IDC_INDIVIDUAL_FILES = 2409,
        IDC_ALIGN = 2410,
        IDC_FILENAME_FORMAT = 2413,
        IDC_PREFIX = 2414,
        IDC_EXT = 2415,
        IDC_SEPARATE_PAGES = 2438,
        IDC_BITMAP_FILE = 2439,
        IDC_BITMAP_SETUP = 2440,
        IDC_PDF_FILE = 2456,
        IDC_MIRROR = 2457,
        IDC_CUT_TO_SIZE = 3203,
        IDC_CUT_MARKS = 3204,
        IDC_FILENAME_USE = 3205,
        IDC_DEFAULT_SIZE = 3206,
        IDC_PROFILE_BROWSE = 3282,
        IDC_PROFILE = 3312,
        IDC_COPIES_FILES = 3473,
        IDC_CUTTER = 3753,
        IDC_CUTTER_SETUP = 3754,
    };

    /// services.setupChanged runs after the dialog closed with OK.
    explicit CPrintSetupDlg(PrintServices services, QWidget *parent = nullptr);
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

    QButtonGroup *m_target; // IDC_JOB_FILE 0, IDC_PRINTER 1, IDC_BITMAP_FILE 2, IDC_PDF_FILE 3
    QComboBox *m_name;
    QPushButton *m_properties;
    QPushButton *m_bitmapSetup;
    QLineEdit *m_profileText;
    QPushButton *m_profileButton;
    QCheckBox *m_printToFile;
    QCheckBox *m_individualFiles;
    QCheckBox *m_separatePages;
    QButtonGroup *m_paperSize; // IDC_DEFAULT_SIZE 0, IDC_PICK_BEST_SIZE 1, IDC_CUT_TO_SIZE 2
    QCheckBox *m_customSizesOnly;
    QComboBox *m_align;
    QCheckBox *m_mirror;
    QCheckBox *m_cutMarks;
    QCheckBox *m_cutter;
    QPushButton *m_cutterSetup;
    QLabel *m_format;
    QCheckBox *m_copiesFiles;
    QLineEdit *m_prefix;
    QLineEdit *m_ext;
    CMenuListCtl *m_filenameUse;
    PrintServices m_services;
};

class CPrintBitmapSetupDlg : public QDialog
{
public:
    enum : int {
        IDD = 636,
        IDC_LUT = 2419,
        IDC_LUT_EDIT = 2420,
        IDC_SHARPEN = 2435,
        IDC_KERNEL = 2436,
        IDC_STRENGTH = 2437,
        IDC_DPI = 3212,
        IDC_FORMAT = 3213,
        IDC_ROTATE_0 = 3369,
        IDC_ROTATE_90 = 3370,
        IDC_ROTATE_180 = 3371,
        IDC_ROTATE_270 = 3372,
    };

    /// lutEditor: the editor behind the LUT button (not owned; null: the button is off).
    explicit CPrintBitmapSetupDlg(ILUTListEditor *lutEditor, QWidget *parent = nullptr);
    ~CPrintBitmapSetupDlg() override;

    void accept() override;

private:
    void UpdateEnabling();

    QComboBox *m_dpi; // editable
    CMenuListCtl *m_format;
    QButtonGroup *m_rotate; // IDC_ROTATE_0 .. IDC_ROTATE_270: 0..3
    QComboBox *m_lut;
    QPushButton *m_lutButton;
    ILUTListEditor *m_lutEditor;
    QCheckBox *m_sharpen;
    CMenuListCtl *m_kernel;
    QLineEdit *m_strength;
};
