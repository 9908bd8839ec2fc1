#pragma once
// The export wizard's pages: the export type (711), lab and contact information (713), the
// name and ID fields (704), the subject grouping (745), the school fields (714) and the
// output path (712). Each page shows the export settings, decides which wizard buttons are
// enabled and writes its values back as the operator moves on. The subjects page (773) is
// ExportSubjectsPage.h.
//
// UI thread only.

#include "controls/GridCtrl.h"
#include "export/wizard/ExportWizard.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class CColorButton;
class CDetailsFields;
class CExportType;
class CMenuListCtl;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;

/// The export types the wizard offers, by category, in catalogue order.
class IExportTypeCatalogue
{
public:
    virtual ~IExportTypeCatalogue() = default;
    virtual int GetCategoryCount() const = 0;
    virtual QString GetCategoryName(int category) const = 0;
    virtual int GetTypeCount(int category) const = 0;
    /// Null outside the catalogue.
    virtual std::shared_ptr<CExportType> GetType(int category, int index) const = 0;
    /// The folders the definitions were read from, named when there is no type at all.
    virtual QStringList GetFolders() const { return {}; }
};

/// The type named by the "TypeCategory" and "TypeIndex" settings; null when none is.
std::shared_ptr<CExportType> GetChosenExportType(const IExportTypeCatalogue &catalogue);

/// A list of the job's subject detail fields, one row per field in field order showing its
/// name; one row can be selected, nothing edited.
class CExportFieldList : public CGridCtrl
{
public:
    explicit CExportFieldList(QWidget *parent = nullptr);

    /// Fills the rows from the fields and selects none.
    void Fill(const CDetailsFields &fields);
    /// Selects the row of the field with exactly this id (none when no field has it).
    void SelectById(const QString &id);
    /// Selects the row of the field with this name, letter case aside.
    void SelectByName(const QString &name);
    /// Selects the field's row (-1: none).
    void SelectFieldRow(int field);
    /// The chosen field's index in field order; -1 when none.
    int GetSelectedFieldRow() const;
    QString GetSelectedFieldId() const;
    QString GetSelectedFieldName() const;

    /// Called whenever the selection may have changed.
    std::function<void()> onSelectionChanged;

private:
    std::vector<QString> m_ids;
    std::vector<QString> m_names;
};

/// 711 "Export type".
class CExportWhatPpg : public CExportWizard::PAGE
{
public:
    /// The page's template and its controls.
    enum : int {
        IDD = 711,
        IDC_TYPE = 1925,
        IDC_CATEGORY = 3450,
        IDC_BLACK_AND_WHITE = 3464,
        IDC_LARGER = 3465,
        IDC_DOS_NAMES = 3466,
        IDC_IMAGES = 3468,
        IDC_TRANSPARENCY = 3800,
        IDC_TRANSPARENCY_COLOUR = 3801,
        IDC_DRAFTS = 3816,
    };

    explicit CExportWhatPpg(const IExportTypeCatalogue &catalogue);

    void OnInitDialog() override;
    void OnSetActive() override;
    int OnWizardNext() override;

private:
    void FillCategories();
    void FillTypes();
    std::shared_ptr<CExportType> SelectedType() const;
    int SelectedCategory() const;
    int SelectedTypeIndex() const;
    void ReadControls();
    void UpdateControls();
    void UpdateButtons();

    const IExportTypeCatalogue &m_catalogue;
    QComboBox *m_categories;   // IDC_CATEGORY
    QListWidget *m_types;      // IDC_TYPE
    QLabel *m_noTypes;         // in the list's place when the catalogue is empty
    CMenuListCtl *m_images;    // IDC_IMAGES
    QCheckBox *m_bw;           // IDC_BLACK_AND_WHITE
    QCheckBox *m_larger;       // IDC_LARGER
    QCheckBox *m_transparency; // IDC_TRANSPARENCY
    CColorButton *m_color;     // IDC_TRANSPARENCY_COLOUR
    QCheckBox *m_drafts;       // IDC_DRAFTS
    QCheckBox *m_dos;          // IDC_DOS_NAMES

    // The dialog values.
    bool m_valBw = false;
    bool m_valLarger = false;
    bool m_valDos = false;
    int m_valImages = 0;
    bool m_valTransparency = false;
    bool m_valDrafts = false;
    std::uint32_t m_valColor = 0;
    bool m_filling = false;
};

/// 713 "Lab and contact information".
class CExportLabInfoPpg : public CExportWizard::PAGE
{
public:
    /// The page's template and its six edit boxes, in the order they are shown.
    enum : int {
        IDD = 713,
        IDC_LAB_NAME = 3453,
        IDC_LAB_LOCATION = 3454,
        IDC_CONTACT_NAME = 3455,
        IDC_CONTACT_EMAIL = 3456,
        IDC_CONTACT_PHONE = 3457,
        IDC_COMMENT = 3458,
    };

    CExportLabInfoPpg();

    void OnInitDialog() override;
    void OnSetActive() override;
    bool OnKillActive() override;

private:
    QLineEdit *m_edits[6];
};

/// 704 "Name and ID Fields".
class CExportNameIDPpg : public CExportWizard::PAGE
{
public:
    /// The page's template and its controls.
    enum : int {
        IDD = 704,
        IDC_TWO_FIELDS = 3430,
        IDC_ONE_FIELD = 3431,
        IDC_NAME_FIELD = 3432,
        IDC_FIRST_NAME_FIELD = 3433,
        IDC_NAME_LABEL = 3434,
        IDC_FIRST_NAME_LABEL = 3435,
        IDC_HAS_ID = 3436,
        IDC_ID_LABEL = 3437,
        IDC_ID_FIELD = 3438,
    };

    /// hasId: asked on each activation whether subjects carry an ID; empty shows the check box.
    CExportNameIDPpg(bool allowBack, std::function<bool()> hasId);

    void OnInitDialog() override;
    void OnSetActive() override;
    int OnWizardNext() override;

private:
    void LoadDefaults();
    void ShowMode();
    bool IsComplete() const;
    void UpdateButtons();

    bool m_allowBack;
    std::function<bool()> m_hasId;
    QButtonGroup *m_mode;      // IDC_TWO_FIELDS (0), IDC_ONE_FIELD (1)
    QLabel *m_nameLabel;       // IDC_NAME_LABEL
    CExportFieldList *m_names; // IDC_NAME_FIELD
    QLabel *m_firstLabel;      // IDC_FIRST_NAME_LABEL
    CExportFieldList *m_first; // IDC_FIRST_NAME_FIELD
    QCheckBox *m_idCheck;      // IDC_HAS_ID
    QLabel *m_idLabel;         // IDC_ID_LABEL
    CExportFieldList *m_ids;   // IDC_ID_FIELD
    QString m_twoFieldCaption;
    QString m_oneFieldCaption;
};

/// 745 "Export grouping": the subjects' home folder or a subject field.
class CExportGroupingPpg : public CExportWizard::PAGE
{
public:
    /// The page's template and its controls.
    enum : int { IDD = 745, IDC_GROUP_FIELD = 3440, IDC_BY_HOME_FOLDER = 3659, IDC_BY_FIELD = 3660 };

    CExportGroupingPpg();

    void OnInitDialog() override;
    void OnSetActive() override;
    bool OnKillActive() override;

private:
    void UpdateButtons();

    QButtonGroup *m_by;       // IDC_BY_HOME_FOLDER (0), IDC_BY_FIELD (1)
    CExportFieldList *m_list; // IDC_GROUP_FIELD
};

/// 714 "Exported School Fields".
class CExportSchoolFieldsPpg : public CExportWizard::PAGE
{
public:
    /// The page's template and its controls: a check box and a field list for each school
    /// field, and the school name.
    enum : int {
        IDD = 714,
        IDC_HOME_ROOM = 3458,
        IDC_HOME_ROOM_FIELD = 3459,
        IDC_PERIOD = 3460,
        IDC_PERIOD_FIELD = 3461,
        IDC_TEACHER = 3462,
        IDC_TEACHER_FIELD = 3463,
        IDC_SCHOOL_NAME = 3467,
    };

    CExportSchoolFieldsPpg();

    void OnInitDialog() override;
    void OnSetActive() override;
    bool OnKillActive() override;

private:
    void UpdateButtons();

    struct Row {
        QCheckBox *check;
        CExportFieldList *list;
    };
    Row m_rows[3]; // home room, period, teacher
    QLineEdit *m_school; // IDC_SCHOOL_NAME
};

/// 712 "Paths".
class CExportPathsPpg : public CExportWizard::PAGE
{
public:
    /// The page's template and its controls.
    enum : int { IDD = 712, IDC_PATH = 1911, IDC_BROWSE = 1912, IDC_FOLDER = 3452 };

    CExportPathsPpg();

    void OnInitDialog() override;
    void OnSetActive() override;
    bool OnWizardFinish() override;

private:
    void UpdateButtons();
    void Browse();

    QLineEdit *m_path;   // IDC_PATH
    QLineEdit *m_folder; // IDC_FOLDER
};
