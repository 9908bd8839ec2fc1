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
    QComboBox *m_categories;   // 3450
    QListWidget *m_types;      // 1925
    QLabel *m_noTypes;         // in the list's place when the catalogue is empty
    CMenuListCtl *m_images;    // 3468
    QCheckBox *m_bw;           // 3464
    QCheckBox *m_larger;       // 3465
    QCheckBox *m_transparency; // 3800
    CColorButton *m_color;     // 3801
    QCheckBox *m_drafts;       // 3816
    QCheckBox *m_dos;          // 3466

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
    QButtonGroup *m_mode; // 3430 two fields (0), 3431 one field (1)
    QLabel *m_nameLabel;  // 3434
    CExportFieldList *m_names;  // 3432
    QLabel *m_firstLabel; // 3435
    CExportFieldList *m_first;  // 3433
    QCheckBox *m_idCheck; // 3436
    QLabel *m_idLabel;    // 3437
    CExportFieldList *m_ids;    // 3438
    QString m_twoFieldCaption;
    QString m_oneFieldCaption;
};

/// 745 "Export grouping": the subjects' home folder or a subject field.
class CExportGroupingPpg : public CExportWizard::PAGE
{
public:
    CExportGroupingPpg();

    void OnInitDialog() override;
    void OnSetActive() override;
    bool OnKillActive() override;

private:
    void UpdateButtons();

    QButtonGroup *m_by;       // 3659 home folder (0), 3660 subject field (1)
    CExportFieldList *m_list; // 3440
};

/// 714 "Exported School Fields".
class CExportSchoolFieldsPpg : public CExportWizard::PAGE
{
public:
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
    QLineEdit *m_school; // 3467
};

/// 712 "Paths".
class CExportPathsPpg : public CExportWizard::PAGE
{
public:
    CExportPathsPpg();

    void OnInitDialog() override;
    void OnSetActive() override;
    bool OnWizardFinish() override;

private:
    void UpdateButtons();
    void Browse();

    QLineEdit *m_path;   // 1911
    QLineEdit *m_folder; // 3452
};
