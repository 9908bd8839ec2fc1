/*
 * Builds the editor's window and keeps three things in step: the grid's rows, the private LUT
 * copies in m_entries and the single curve control. A row leads to its copy through the address in
 * its row value, which EntryOf looks up in the map. m_current is the row the buttons act on, while
 * m_curveRow is the row whose LUT the curve holds; at -1 StoreCurve does nothing. Adding or moving
 * a row therefore stores the curve and clears m_curveRow before the grid changes. On OK the copies
 * go back to the list in row order.
 */
#include "screens/images/LUTsDlg.h"

#include "common/ObjectID.h"
#include "controls/GridCtrl.h"
#include "engine/components/LutCurveControl.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyle>
#include <QVBoxLayout>

CLUTsDlg::CLUTsDlg(LUTList &list, std::uint8_t colour, const QString &selectedName, QWidget *parent)
    : QDialog(parent), m_list(list), m_colour(colour)
{
    setWindowTitle(QStringLiteral("Look Up Table (LUT) Editor"));
    m_grid = new CGridCtrl(this);
    SetDlgCtrlID(m_grid, IDC_GRID);
    m_grid->SetListMode(TRUE);
    m_grid->SetSingleSelection(TRUE);
    m_grid->SetEditable(TRUE);
    m_grid->SetColumnCount(2);
    m_grid->SetFixedRowCount(1);
    m_grid->SetFixedColumnCount(1);
    const QSize base = CGridCtrl::DialogBaseUnits();
    // The product comes before the division because both are whole-number steps: a base height of
    // 16 gives 144 / 8 = 18, whereas 9 / 8 taken first would be 1.
    m_grid->SetRowHeight(0, base.height() * 9 / 8);
    m_grid->SetColumnWidth(0, base.width() * 13 / 8);
    m_grid->SetItemText(0, 1, QStringLiteral("Description"));
    m_grid->SetFillColumn(1);
    // OnRowRemoving counts on a removal being reported while the row still holds its value, since
    // that value is the way to the entry.
    m_grid->SetNotifyHandler([this](QWidget *, int code, void *record) -> LRESULT {
        const auto *notify = static_cast<GRIDNOTIFY *>(record);
        if (code == GRIDN_ROWSELCHANGED)
            OnRowSelected(notify->row);
        else if (code == GRIDN_ROWREMOVING)
            OnRowRemoving(notify->row);
        return 0;
    });

    m_curve = new components::LutCurveControl(this);
    SetDlgCtrlID(m_curve, IDC_CURVE);
    m_channel = new QComboBox(this);
    m_channel->setObjectName(QStringLiteral("Channel"));
    m_channel->addItems({QStringLiteral("Master"), QStringLiteral("Red"), QStringLiteral("Green"),
                         QStringLiteral("Blue")});
    const auto button = [this](int id, const QString &text) {
        auto *b = new QPushButton(text, this);
        SetDlgCtrlID(b, id);
        // Qt makes buttons in a dialog auto-default, so a focused one would take Enter; with this
        // off, Enter stays with OK, the default set below.
        b->setAutoDefault(false);
        return b;
    };
    m_new = button(IDC_NEW, QStringLiteral("&New"));
    m_remove = button(IDC_REMOVE, QStringLiteral("&Remove"));
    m_up = button(IDC_UP, QString());
    m_up->setIcon(style()->standardIcon(QStyle::SP_ArrowUp));
    m_down = button(IDC_DOWN, QString());
    m_down->setIcon(style()->standardIcon(QStyle::SP_ArrowDown));
    m_ok = button(1, QStringLiteral("OK"));
    m_ok->setDefault(true);
    m_cancel = button(2, QStringLiteral("Cancel"));

    auto *table = new QVBoxLayout;
    auto *label = new QLabel(QStringLiteral("&Table"), this);
    label->setBuddy(m_grid);
    table->addWidget(label);
    auto *gridRow = new QHBoxLayout;
    gridRow->addWidget(m_grid, 1);
    auto *moves = new QVBoxLayout;
    moves->addStretch(1);
    moves->addWidget(m_up);
    moves->addWidget(m_down);
    gridRow->addLayout(moves);
    table->addLayout(gridRow, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_new);
    buttons->addWidget(m_remove);
    buttons->addStretch(1);
    table->addLayout(buttons);
    auto *values = new QGroupBox(QStringLiteral("Values"), this);
    auto *valuesLayout = new QVBoxLayout(values);
    auto *channelRow = new QHBoxLayout;
    auto *channelLabel = new QLabel(QStringLiteral("C&hannel"), values);
    channelLabel->setBuddy(m_channel);
    channelRow->addWidget(channelLabel);
    channelRow->addWidget(m_channel, 1);
    valuesLayout->addLayout(channelRow);
    valuesLayout->addWidget(m_curve);
    auto *top = new QHBoxLayout;
    top->addLayout(table, 2);
    top->addWidget(values, 3);
    auto *bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(m_ok);
    bottom->addWidget(m_cancel);
    auto *all = new QVBoxLayout(this);
    all->addLayout(top, 1);
    all->addLayout(bottom);
    m_curve->setMinimumSize(260, 260);

    connect(m_new, &QPushButton::clicked, this, [this] { OnNew(); });
    connect(m_remove, &QPushButton::clicked, this, [this] { OnRemove(); });
    connect(m_up, &QPushButton::clicked, this, [this] { OnMove(-1); });
    connect(m_down, &QPushButton::clicked, this, [this] { OnMove(+1); });
    // UpdateButtons reads the channel back from the curve, so the box ends up on the channel the
    // curve is really showing.
    connect(m_channel, &QComboBox::currentIndexChanged, this, [this](int index) {
        m_curve->SetChannel(index);
        UpdateButtons();
    });
    connect(m_ok, &QPushButton::clicked, this, &CLUTsDlg::accept);
    connect(m_cancel, &QPushButton::clicked, this, &CLUTsDlg::reject);

    int selected = -1;
    m_grid->SetRedraw(FALSE);
    for (int i = 0; i < list.GetCount(); ++i) {
        auto entry = std::make_unique<LUT>(list.GetAt(i));
        const int row = m_grid->InsertRow(QString());
        m_grid->SetItemText(row, 1, entry->description);
        // Row values are pointer-sized: an address does not fit a 32-bit value.
        Variant address;
        address.SetUI8(reinterpret_cast<std::uintptr_t>(entry.get()));
        m_grid->SetRowValue(row, address);
        // With duplicate names the first match wins, because selected is no longer negative after
        // it.
        if (selected < 0 && entry->name == selectedName)
            selected = row;
        // std::move is only a cast here; the pointer is taken over inside emplace, so get() still
        // yields the address for the key.
        m_entries.emplace(reinterpret_cast<std::uintptr_t>(entry.get()), std::move(entry));
    }
    // Row 0 is the header, so a real match is 1 or more; -1 means no name matched and no row is
    // chosen here.
    if (selected > 0)
        m_grid->SetCurrentRow(selected, true);
    m_grid->SetRedraw(TRUE);
    UpdateButtons();
}

CLUTsDlg::~CLUTsDlg() = default;

// OK answers to id 1 and Cancel to id 2, as set in the constructor; an id none of the six buttons
// has gives null.
QPushButton *CLUTsDlg::Button(int id) const
{
    for (QPushButton *b : {m_new, m_remove, m_up, m_down, m_ok, m_cancel})
        if (GetDlgCtrlID(b) == id)
            return b;
    return nullptr;
}

// Gives null for the header, for -1, for a row past the end and for a row without an address. The
// number is looked up in m_entries and not cast back to a pointer, so an address whose entry has
// been erased also gives null.
LUT *CLUTsDlg::EntryOf(int row) const
{
    if (row < 1 || row >= m_grid->GetRowCount())
        return nullptr;
    const Variant v = m_grid->GetRowValue(row);
    if (v.Type() != VT_UI8)
        return nullptr;
    const auto it = m_entries.find(std::uintptr_t(v.ullVal()));
    return it == m_entries.end() ? nullptr : it->second.get();
}

// Copies the curve into the entry it was filled from, which is the one at m_curveRow and not
// necessarily at m_current.
void CLUTsDlg::StoreCurve()
{
    if (LUT *entry = EntryOf(m_curveRow))
        entry->LoadFromObject(*m_curve);
}

void CLUTsDlg::UpdateButtons()
{
    const int r = m_current;
    m_remove->setEnabled(r > 0);
    m_up->setEnabled(r > 1);
    // With three LUTs the grid has four rows, so row 3 cannot go down (3 + 1 is not below 4) and
    // row 1 cannot go up, as only the header is above it.
    m_down->setEnabled(r > 0 && r + 1 < m_grid->GetRowCount());
    m_curve->setEnabled(r > 0);
    // The choice follows the curve: a master-only LUT shows its one curve.
    const QSignalBlocker quiet(m_channel);
    // Unblocked, this would emit currentIndexChanged, whose handler calls UpdateButtons again.
    m_channel->setCurrentIndex(m_curve->Channel());
    m_channel->setEnabled(r > 0 && m_curve->HasColourChannels());
}

void CLUTsDlg::OnRowSelected(int row)
{
    // The old row's edits must be saved before the curve is refilled below, or they would be lost.
    StoreCurve();
    m_current = row;
    m_curveRow = row;
    if (LUT *entry = EntryOf(row))
        entry->SaveToObject(*m_curve);
    else
        m_curveRow = -1;
    UpdateButtons();
}

void CLUTsDlg::OnRowRemoving(int row)
{
    const Variant v = m_grid->GetRowValue(row);
    if (row > 0 && v.Type() == VT_UI8)
        m_entries.erase(std::uintptr_t(v.ullVal()));
}

void CLUTsDlg::OnNew()
{
    StoreCurve();
    m_curveRow = -1;
    auto entry = std::make_unique<LUT>();
    entry->name = NewObjectIDText();
    entry->colour = m_colour;
    const int row = m_grid->InsertRow(QString());
    Variant address;
    address.SetUI8(reinterpret_cast<std::uintptr_t>(entry.get()));
    m_grid->SetRowValue(row, address);
    LUT *added = entry.get();
    m_entries.emplace(reinterpret_cast<std::uintptr_t>(added), std::move(entry));
    // The curve is filled from the new entry before its row becomes current, so a StoreCurve run
    // by the selection handler only gives the entry its own curve back.
    m_curveRow = row;
    added->SaveToObject(*m_curve);
    m_grid->SetCurrentRow(row, true);
    m_current = row;
    m_grid->SetFocusCell(row, 1);
    m_grid->setFocus();
    m_grid->EditFocusCell();
    UpdateButtons();
}

void CLUTsDlg::OnRemove()
{
    if (m_current < 1)
        return;
    m_grid->DeleteRow(m_current);
    m_grid->ResetSelection();
    m_grid->SetFocusCell(-1, -1);
    m_current = -1;
    m_curveRow = -1;
    m_curve->ShowLut(nullptr);
    UpdateButtons();
}

void CLUTsDlg::OnMove(int by)
{
    const int r = m_current, to = m_current + by;
    if (r < 1 || to < 1 || to >= m_grid->GetRowCount())
        return;
    // After the swap the same row number stands for the neighbour. Storing now and clearing
    // m_curveRow keeps a selection report during the swap from writing this curve into the wrong
    // entry.
    StoreCurve();
    m_curveRow = -1;
    m_grid->SwapRows(r, to);
    m_grid->ResetSelection();
    m_grid->SetFocusCell(-1, -1);
    m_grid->SetCurrentRow(to, true);
    // Covers the case where SetCurrentRow has not led to OnRowSelected; the curve must be
    // refilled, since m_curveRow was cleared above.
    if (m_current != to)
        OnRowSelected(to);
    UpdateButtons();
}

void CLUTsDlg::accept()
{
    // Text still being typed has to reach its cell before the descriptions are read from the grid
    // below.
    if (m_grid->IsEditing())
        m_grid->EndEditing();
    StoreCurve();
    if (const LUT *entry = EntryOf(m_curveRow))
        m_chosen = entry->name;
    m_list.RemoveAll();
    for (int row = 1; row < m_grid->GetRowCount(); ++row)
        if (LUT *entry = EntryOf(row)) {
            // Typed descriptions live only in the grid until now; the entry's own text is the one
            // it was loaded with.
            entry->description = m_grid->GetItemText(row, 1);
            m_list.Add(*entry);
        }
    QDialog::accept();
}

bool CLUTsEditor::Edit(LUTList &list, bool flag, QString &name, QWidget *parent)
{
    CLUTsDlg dialog(list, flag ? 1 : 0, name, parent);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // Written only after OK, so Cancel leaves the caller's name alone; it becomes empty when no
    // row was current.
    name = dialog.ChosenName();
    return true;
}
