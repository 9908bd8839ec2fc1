/*
 * Sets a grid up as a one-column, single-selection list and passes its selection, click and
 * double-click notices to the owner. The constructor does the set-up; when PreSubclassWindow asks
 * for it again, m_setUp is already set and nothing is repeated. AddButton keeps a key in two
 * places: as the row's value, which FilterNotify reports, and in m_keys, which RowOfKey searches.
 */
#include "controls/ButtonListCtl.h"

#include <cmath>

CButtonListCtl::CButtonListCtl(CButtonListCtlOwner *owner, QWidget *parent) : CGridCtrl(parent), m_owner(owner)
{
    RegisterWindowClass();
    setUp();
}

bool CButtonListCtl::RegisterWindowClass()
{
    const QString name = QString::fromLatin1(kWindowClass);
    if (IsControlClassRegistered(name))
        return true;
    if (!IsControlClassRegistered(QString::fromLatin1(CGridCtrl::kWindowClass)))
        return false;
    return RegisterControlClass(name);
}

int CButtonListCtl::CaptionFontHeight(int baseHeight)
{
    // A base height of 16 gives 16 * 7.5 / 8 = 15 pixels, and RowHeightFor gives 22 for the same
    // base.
    return int(std::trunc(baseHeight * 7.5 * 0.125));
}

int CButtonListCtl::RowHeightFor(int baseHeight)
{
    return int(std::trunc(baseHeight * 11 * 0.125));
}

void CButtonListCtl::PreSubclassWindow()
{
    CGridCtrl::PreSubclassWindow();
    setUp();
}

void CButtonListCtl::setUp()
{
    if (m_setUp)
        return;
    SetEditable(FALSE);
    SetListMode(TRUE);
    SetSingleSelection(TRUE);
    SetGridLines(1);
    SetNoFocusFrame(TRUE);
    SetColumnCount(1);
    SetFillColumn(0);
    const int b = DialogBaseUnits().height();
    GRIDITEM item;
    item.mask = GRID_MASK_FONT | GRID_MASK_FORMAT;
    item.format = DT_VCENTER | DT_SINGLELINE;
    QFont font(DefaultControlFaceName());
    font.setPixelSize(std::max(1, CaptionFontHeight(b)));
    font.setWeight(QFont::Bold);
    item.font = font;
    SetColumnDefaults(0, item);
    SetDefaultRowHeight(RowHeightFor(b));
    m_setUp = 1;
    viewport()->update();
}

int CButtonListCtl::AddButton(const QString &caption, const QString &key, bool select)
{
    const int row = InsertRow(caption, -1);
    if (row < 0)
        return row;
    // The value goes in before the row is selected, because FilterNotify reads the key from the
    // row.
    SetRowValue(row, Variant(key));
    if (select)
        SetRowSelected(row, TRUE);
    // Adding a key again leaves both rows in the list, but RowOfKey then finds only the newer one.
    m_keys[key] = row;
    return row;
}

void CButtonListCtl::RemoveAllButtons()
{
    // The map holds row numbers, which mean nothing once the rows are gone.
    m_keys.clear();
    DeleteNonFixedRows();
}

void CButtonListCtl::DeselectAll()
{
    SelectAll(FALSE);
}

int CButtonListCtl::RowOfKey(const QString &key) const
{
    auto it = m_keys.find(key);
    return it == m_keys.end() ? -1 : it->second;
}

bool CButtonListCtl::FilterNotify(GRIDNOTIFY *notify, LRESULT *result)
{
    switch (notify->hdr.code) {
    case GRIDN_ROWSELCHANGED:
        if (m_owner) {
            QString key;
            if (notify->row != -1) {
                const Variant v = GetRowValue(notify->row);
                try {
                    key = v.IsEmpty() ? QString() : GridVariantToText(v);
                } catch (const ComError &) {
                    // A value that cannot be turned into text is reported like a selection without
                    // a row, with an empty key.
                    key.clear();
                }
            }
            m_owner->OnButtonSelected(this, key);
        }
        break;
    case GRIDN_LBUTTONDOWN:
        if (m_owner)
            m_owner->OnButtonClick(this);
        break;
    case GRIDN_DBLCLK:
        if (m_owner)
            m_owner->OnButtonDoubleClick(this);
        break;
    default: break;
    }
    *result = 0;
    return false;
}
