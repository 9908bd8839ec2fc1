#pragma once
// Filling one subject field of every subject with generated values: sequential numbers
// (with a prefix and leading zeros) or random codes of letters and digits, unique within
// the field. The remembered settings (section "Details Populate"), the dialog and the run.
//
// UI thread only.

#include "screens/details/DetailsFieldPicker.h"

#include <QDialog>

#include <functional>
#include <memory>

class CItemsSort;
class CTheDocument;
class CMenuListCtl;
class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

struct POPULATE_SETTINGS {
    enum With : int { Sequential = 0, Random = 1 };
    enum RandomKind : int { Mixture = 0, LettersOnly = 1, NumbersOnly = 2 };
    QString field;
    int type = Sequential;
    int random = Mixture;
    bool leadingZeros = true;
    bool mixedCase = false;
    int startNumber = 0;
    int length = 8;
    QString prefix;
    bool overwrite = false;
};

POPULATE_SETTINGS &GetDetailsPopulateSettings();
void LoadDetailsPopulateSettings();
void SaveDetailsPopulateSettings();

/// A uniform source of numbers from 0 to 32767.
using DetailsRandomSource = std::function<int()>;
/// The program's source, seeded from the system's random device.
DetailsRandomSource MakeDetailsRandomSource();

/// The alphabet size of the random codes the settings make (10, 26, 36, 52 or 62).
int PopulateAlphabetSize(const POPULATE_SETTINGS &settings);
/// The shortest length the dialog accepts: 1 for sequential numbers; for random codes the
/// smallest whole number not below ln(1000 x subjects) / ln(alphabet), at least 1.
int PopulateMinimumLength(const POPULATE_SETTINGS &settings, int subjects);
/// 9 for an integer field, 32 otherwise.
int PopulateMaximumLength(std::int32_t fieldType);

/// Fills the field of every subject of the job, in the given order, bracketed by
/// ItemMultipleBeginEvent and ItemMultipleEndEvent (closed on errors too).
void RunDetailsPopulate(CTheDocument &doc, const CItemsSort &order, const POPULATE_SETTINGS &settings,
                        const DetailsRandomSource &random);

class CDetailsPopulateDlg : public QDialog
{
public:
    /// The dialog's controls.
    enum : int {
        IDC_FIELD = 3711,
        IDC_SEQUENTIAL = 3712,
        IDC_RANDOM = 3713,
        IDC_MIXTURE = 3714,
        IDC_LETTERS_ONLY = 3715,
        IDC_NUMBERS_ONLY = 3716,
        IDC_START = 3717,
        IDC_LEADING_ZEROS = 3718,
        IDC_BOTH_CASES = 3719,
        IDC_FIELD_TYPE = 3720,
        IDC_LENGTH = 3721,
        IDC_STARTING_AT_LABEL = 3722,
        IDC_LENGTH_LABEL = 3723,
        IDC_CHARACTERS_LABEL = 3724,
        IDC_PREFIX = 3725,
        IDC_PREFIX_LABEL = 3726,
        IDC_OVERWRITE = 3728,
    };
    CDetailsPopulateDlg(CTheDocument &doc, QWidget *parent);
    ~CDetailsPopulateDlg() override;

    void accept() override;
    CMenuListCtl *FieldList() const { return m_list; }

private:
    void UpdateControls();
    POPULATE_SETTINGS FromControls() const;

    CTheDocument &m_doc;
    int m_subjects = 0;
    CMenuListCtl *m_list = nullptr;
    QLabel *m_typeLabel = nullptr;
    QButtonGroup *m_with = nullptr;
    QButtonGroup *m_random = nullptr;
    QLineEdit *m_start = nullptr;
    QCheckBox *m_zeros = nullptr;
    QCheckBox *m_both = nullptr;
    QLineEdit *m_length = nullptr;
    QLineEdit *m_prefix = nullptr;
    QCheckBox *m_overwrite = nullptr;
    QPushButton *m_ok = nullptr;
    std::unique_ptr<CDetailsFieldPicker> m_picker;
};
