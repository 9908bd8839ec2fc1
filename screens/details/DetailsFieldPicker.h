#pragma once
// The field picker the Details dialogs share: a menu list whose first item is
// "[undefined]" (key 0), then the fields (key = position + 1); the remembered field is
// made current by a comparison without regard to case; a label shows the current field's
// type.
//
// UI thread only.

#include "document/details/DetailsFields.h"

#include <QString>

class CMenuListCtl;
class QLabel;

/// The text of a field type ("text", "integer no." ... "graphic"); empty for another type.
QString DetailFieldTypeText(std::int32_t type);

class CDetailsFieldPicker
{
public:
    CDetailsFieldPicker(CMenuListCtl *list, QLabel *typeLabel, const CDetailsFields &fields);
    /// Fills the list, making the field of that name current (or "[undefined]").
    void Fill(const QString &remembered);
    /// The current field, or null for "[undefined]".
    const CDetailsFields::FIELD *Current() const;
    /// -1 for "[undefined]".
    std::int32_t CurrentType() const;
    /// Shows the current field's type text in the label.
    void UpdateTypeLabel();

private:
    CMenuListCtl *m_list;
    QLabel *m_typeLabel;
    CDetailsFields m_fields;
};
