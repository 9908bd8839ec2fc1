#pragma once
// "Composite Page Settings": up to three sort keys and what happens to subjects without
// images, for one or several composites at once. A value the composites do not share shows
// as not set and stays each composite's own unless the operator sets it.
//
// UI thread only.

#include "composite/CompositeRecords.h"
#include "document/details/DetailsFields.h"

#include <QDialog>

#include <array>
#include <vector>

class CMenuListCtl;
class CTheDocument;
class QRadioButton;

class CCompositeSettingsDlg : public QDialog
{
public:
    enum : int { IDD = 640, IDC_SAVE_DEFAULT = 3264 };
    /// Each sort key's type list; its field list, ascending and descending buttons follow it.
    enum : int { IDC_SORT1_TYPE = 3219, IDC_SORT2_TYPE = 3223, IDC_SORT3_TYPE = 3227 };
    enum Type : int { TypeNone = 0, TypeSubject = 1, TypeFolder = 2 };

    /// `settings` is edited in place on OK, one entry per composite.
    CCompositeSettingsDlg(CTheDocument &doc, std::vector<COMPOSITE_SETTINGS> &settings, QWidget *parent = nullptr);

    /// Writes the dialog's choices into one record; values not set leave the record's own.
    void StoreInto(COMPOSITE_SETTINGS &settings) const;

    CMenuListCtl *TypeList(int row) const { return m_rows[std::size_t(row)].type; }
    CMenuListCtl *FieldList(int row) const { return m_rows[std::size_t(row)].field; }
    QRadioButton *Ascending(int row) const { return m_rows[std::size_t(row)].ascending; }
    QRadioButton *Descending(int row) const { return m_rows[std::size_t(row)].descending; }
    QRadioButton *Unmatched(int value) const { return m_unmatched[std::size_t(value)]; }
    /// Runs the type change of a row as the type menu's choice does.
    void ChooseType(int row, int type);

    void accept() override;

private:
    struct Row {
        CMenuListCtl *type = nullptr;
        CMenuListCtl *field = nullptr;
        QRadioButton *ascending = nullptr;
        QRadioButton *descending = nullptr;
        int typeKey = -1;
        int fieldKey = -1;
        int direction = -1; // 0 ascending, 1 descending
    };

    void Build();
    void Init();
    void FillFields(int row, int type);
    void EnableRow(int row, bool typeOn, bool restOn);
    void SetDirection(int row, int direction);
    void OnSaveAsDefault();
    const CDetailsFields &Fields(int type) const { return type == TypeFolder ? m_folderFields : m_itemFields; }

    std::vector<COMPOSITE_SETTINGS> &m_settings;
    CDetailsFields m_itemFields;
    CDetailsFields m_folderFields;
    std::array<Row, 3> m_rows;
    std::array<QRadioButton *, 3> m_unmatched{};
    int m_unmatchedValue = -1;
};
