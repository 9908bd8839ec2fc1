#pragma once
// The "Color Management" sheet: Basics (colour management on, soft proofing, rendering
// intent), Bitmaps (the open job's colour space and the default for new jobs) and Printer
// (the profile of the current print target). It edits the settings record, the job's
// profile and the print settings' profile; the shell refreshes the screen and the cache
// after it applied.

#include "color/ProfileTexts.h"

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QStyledItemDelegate>

#include <functional>
#include <vector>

class CTheDocument;
class IIcmPrintSettings;
class QCheckBox;
class QPushButton;
class QRadioButton;
class QTabWidget;

/// The sheet's texts by their resource ids (1600-1623, 1808).
QString ColorSheetString(int id);

/// What the sheet works on.
struct ColorSheetContext {
    /// The open job; null when there is none.
    CTheDocument *document = nullptr;
    /// Null uses GetIcmPrintSettings().
    IIcmPrintSettings *print = nullptr;
    /// The shell's RefreshColorManagement, run after the sheet applied.
    std::function<void()> refresh;
};

/// Runs the sheet modally; true when it closed with OK.
bool EditColorManagementSettings(QWidget *parent, const ColorSheetContext &context);

/// The "Browse for Color Profile" dialog; on OK path holds the chosen file.
bool BrowseForColorProfile(QString &path, QWidget *parent);

/// One line of a profile list: a built-in space, the job's profile, a file, a separator or
/// "Load...".
struct ProfileEntry {
    int id = 0;
    QString path;
    ProfileTexts texts;
    bool IsSeparator() const { return id == 0 && path.isEmpty() && texts.description.isEmpty(); }
    QString Text() const { return texts.description.isEmpty() ? path : texts.description; }
};

/// A combo box of profile entries drawn by the program: separators as lines, selections
/// that land on a separator moved on in the direction of travel, "Load..." asking for a file.
class ProfileComboBox : public QComboBox
{
public:
    explicit ProfileComboBox(QWidget *parent);
    void SetEntries(std::vector<ProfileEntry> entries);
    const std::vector<ProfileEntry> &Entries() const { return m_entries; }
    /// Selects without the separator and "Load..." rules.
    void Select(int index);
    int Selected() const { return m_selected; }
    const ProfileEntry *SelectedEntry() const;
    /// Called with the previous selection when "Load..." is chosen; answers the index to
    /// select (the previous one to go back).
    std::function<int(int previous)> onLoad;
    /// After each change of the selection.
    std::function<void()> onChanged;

private:
    void OnIndexChanged(int index);
    std::vector<ProfileEntry> m_entries;
    int m_selected = -1;
    bool m_adjusting = false;
};

class CColorManagementDlg;

class CColorManagementBasicsPpg : public QWidget
{
public:
    enum : int {
        IDD = 656,
        IDC_ENABLE = 3300,
        IDC_FAITHFUL = 3301,
        IDC_SOFT_PROOFING = 3302,
        IDC_INTENT = 3303,
    };

    explicit CColorManagementBasicsPpg(QWidget *parent);
    void Set(bool enabled, bool softProofing, int intent);
    bool Enabled() const;
    bool SoftProofing() const;
    int Intent() const;

private:
    void UpdateEnabling();
    QCheckBox *m_enable;
    QRadioButton *m_faithful;
    QRadioButton *m_proofing;
    QComboBox *m_intent;
};

class CColorManagementBitmapsPpg : public QWidget
{
public:
    enum : int {
        IDD = 658,
        IDC_STATUS = 3305,
        IDC_WARNING_ICON = 3306,
        IDC_PROFILES = 3307,
        IDC_COPYRIGHT = 3308,
        IDC_PATH = 3309,
        IDC_SET_DEFAULT = 3311,
    };

    explicit CColorManagementBitmapsPpg(QWidget *parent);
    /// Reads the job's record (a failure leaves an empty record and the load-error flag).
    void LoadJobRecord(CTheDocument *doc);
    /// Builds the list; false when it cannot be built.
    bool Build();
    /// The choice handed to the sheet's apply: id and path, and whether it changed the job.
    void Choice(int &id, QString &path, bool &changed) const;
    int JobId() const { return m_job.id; }
    ProfileComboBox *Combo() const { return m_combo; }

private:
    void Refresh();
    void SetDefault();
    int Load(int previous);
    ProfileComboBox *m_combo;
    QLabel *m_text;
    QLabel *m_path;
    QLabel *m_icon;
    QLabel *m_status;
    QPushButton *m_setDefault;
    ProfileEntry m_job;
    bool m_loadError = false;
};

class CColorManagementPrinterPpg : public QWidget
{
public:
    enum : int {
        IDD = 659,
        IDC_HEADING = 3304,
        IDC_EXPLANATION = 3305,
        IDC_COPYRIGHT = 3308,
        IDC_PATH = 3309,
        IDC_PROFILES = 3310,
    };

    explicit CColorManagementPrinterPpg(QWidget *parent);
    /// The current print target (type 0 printer, 1 print-job file, 2 bitmap file, 3
    /// bitmap-dump component), its name, its device settings and the profile in effect.
    void SetSelection(int targetType, const QString &name, const QByteArray &devMode, const QString &profile);
    /// The chosen profile's path; empty when none.
    QString Profile() const;
    /// The page applied on its own (print setup): refuses an empty profile with a message.
    bool ApplyAlone();
    ProfileComboBox *Combo() const { return m_combo; }

private:
    void Refresh();
    int Load(int previous);
    QLabel *m_heading;
    QLabel *m_explanation;
    ProfileComboBox *m_combo;
    QLabel *m_copyright;
    QLabel *m_path;
    int m_targetType = 0;
    QString m_targetName;
    QByteArray m_devMode;
};

class CColorManagementDlg : public QDialog
{
public:
    enum : int {
        IDC_TAB_CONTROL = 12320,
    };

    CColorManagementDlg(QWidget *parent, const ColorSheetContext &context);
    /// Builds the pages' contents; false when the Bitmaps list cannot be built.
    bool Prepare();
    void accept() override;

    QTabWidget *Tabs() const { return m_tabs; }
    CColorManagementBasicsPpg *Basics() const { return m_basics; }
    CColorManagementBitmapsPpg *Bitmaps() const { return m_bitmaps; }
    CColorManagementPrinterPpg *Printer() const { return m_printer; }
    /// How many times the common apply ran.
    int CommonApplyCount() const { return m_commonApplies; }

private:
    bool PageApply(int page);
    bool CommonApply();
    ColorSheetContext m_context;
    QTabWidget *m_tabs;
    CColorManagementBasicsPpg *m_basics;
    CColorManagementBitmapsPpg *m_bitmaps;
    CColorManagementPrinterPpg *m_printer;
    bool m_shown[3] = {true, false, false};
    int m_chosenId = 0;
    QString m_chosenPath;
    bool m_chosenChanged = false;
    int m_commonApplies = 0;
};
