#pragma once
// Changing the letter case of one text field of every subject of the job: the remembered
// settings (section "Details Change Case"), the dialog that picks the field and the case,
// and the run that rewrites the values.
//
// UI thread only.

#include "screens/details/DetailsFieldPicker.h"

#include <QDialog>

#include <memory>

class CTheDocument;
class CMenuListCtl;
class QButtonGroup;
class QLabel;
class QPushButton;

struct CHANGE_CASE_SETTINGS {
    enum Case : int { Upper = 0, Lower = 1, Name = 2 };
    /// The subject field chosen last, in capitals.
    QString field;
    int type = Upper;
};

CHANGE_CASE_SETTINGS &GetChangeCaseSettings();
void LoadChangeCaseSettings();
void SaveChangeCaseSettings();

/// The text in the case the settings name.
QString ApplyDetailsCase(const QString &text, int type);

/// Rewrites the field of every subject of the job in the case, in the default subject
/// order, bracketed by ItemMultipleBeginEvent and ItemMultipleEndEvent (closed on errors
/// too). Unset values stay unset. A field name the job lacks throws before anything changes.
void RunDetailsChangeCase(CTheDocument &doc, const CHANGE_CASE_SETTINGS &settings);

class CDetailsChangeCaseDlg : public QDialog
{
public:
    enum : int { IDC_FIELD = 3803, IDC_FIELD_TYPE = 3804, IDC_UPPERCASE = 3805, IDC_LOWERCASE = 3806, IDC_NAME_CASE = 3807 };
    CDetailsChangeCaseDlg(CTheDocument &doc, QWidget *parent);
    ~CDetailsChangeCaseDlg() override;

    void accept() override;
    CMenuListCtl *FieldList() const { return m_list; }

private:
    void UpdateControls();

    CTheDocument &m_doc;
    CMenuListCtl *m_list = nullptr;
    QLabel *m_typeLabel = nullptr;
    QButtonGroup *m_case = nullptr;
    QPushButton *m_ok = nullptr;
    std::unique_ptr<CDetailsFieldPicker> m_picker;
};
