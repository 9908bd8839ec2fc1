/*
 * Offers the fields of a list as menu items and turns the current item back into a field. Fill
 * sets up the items, Current maps the item's key to a field, and the type and its label follow
 * from that.
 */
#include "screens/details/DetailsFieldPicker.h"

#include "controls/MenuListCtl.h"

#include <QLabel>

// CurrentType's -1 falls to the default, which clears the label for "[undefined]".
QString DetailFieldTypeText(std::int32_t type)
{
    switch (type) {
    case DetailFieldText: return QStringLiteral("text");
    case DetailFieldInteger: return QStringLiteral("integer no.");
    case DetailFieldReal: return QStringLiteral("real no.");
    case DetailFieldDate: return QStringLiteral("date");
    case DetailFieldCurrency: return QStringLiteral("currency");
    case DetailFieldYesNo: return QStringLiteral("yes/no");
    case DetailFieldGraphic: return QStringLiteral("graphic");
    default: return QString();
    }
}

CDetailsFieldPicker::CDetailsFieldPicker(CMenuListCtl *list, QLabel *typeLabel, const CDetailsFields &fields)
    : m_list(list), m_typeLabel(typeLabel), m_fields(fields)
{
}

void CDetailsFieldPicker::Fill(const QString &remembered)
{
    m_list->RemoveAllItems();
    // Made current first, so it stays the choice when no field matches.
    m_list->AddItem(0, QStringLiteral("[undefined]"), true);
    for (std::int32_t i = 0; i < m_fields.GetCount(); ++i) {
        const CDetailsFields::FIELD &field = m_fields.GetAt(i);
        m_list->AddItem(i + 1, field.name, field.name.compare(remembered, Qt::CaseInsensitive) == 0);
    }
    UpdateTypeLabel();
}

const CDetailsFields::FIELD *CDetailsFieldPicker::Current() const
{
    // Key 3 is the field at position 2. The pointer leads into the picker's own list, so it must
    // not outlive the picker.
    const int key = m_list->GetCurrentKey();
    if (key <= 0 || key > m_fields.GetCount())
        return nullptr;
    return &m_fields.GetAt(key - 1);
}

std::int32_t CDetailsFieldPicker::CurrentType() const
{
    const CDetailsFields::FIELD *field = Current();
    return field ? field->type : -1;
}

void CDetailsFieldPicker::UpdateTypeLabel()
{
    if (m_typeLabel)
        m_typeLabel->setText(DetailFieldTypeText(CurrentType()));
}
