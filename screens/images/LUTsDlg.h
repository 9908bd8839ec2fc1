#pragma once
// The look-up-table editor: the operator adds, removes, reorders, describes and shapes the
// LUTs of one list. It works on copies of the entries; the caller's list is rewritten only
// on OK, so Cancel leaves the list and its tables exactly as they were. The curve control
// edits a copy of each entry's LUT object, which the entry takes back when another row is
// chosen or on OK. A colour LUT's four curves are edited one at a time, the channel chosen
// above the curve.
//
// UI thread only.
#include "controls/LutChoice.h"
#include "engine/components/Lut.h"

#include <QDialog>

#include <map>
#include <memory>

class CGridCtrl;
class QComboBox;
class QPushButton;
namespace components {
class LutCurveControl;
}

class CLUTsDlg : public QDialog
{
public:
    enum : int { IDC_GRID = 2503, IDC_CURVE = 2504, IDC_NEW = 2505, IDC_REMOVE = 2506, IDC_UP = 2507, IDC_DOWN = 2509 };
    CLUTsDlg(LUTList &list, std::uint8_t colour, const QString &selectedName, QWidget *parent = nullptr);
    ~CLUTsDlg() override;

    /// The name of the entry current at OK; empty until then or when no row was current.
    QString ChosenName() const { return m_chosen; }

    CGridCtrl &Grid() const { return *m_grid; }
    components::LutCurveControl &Curve() const { return *m_curve; }
    QPushButton *Button(int id) const;
    /// The curve's channel: master, red, green, blue (the colour ones for colour LUTs only).
    QComboBox &ChannelChoice() const { return *m_channel; }
    /// The grid's current row, -1 when none.
    int CurrentRow() const { return m_current; }

    void accept() override;

private:
    void OnNew();
    void OnRemove();
    void OnMove(int by);
    void OnRowSelected(int row);
    void OnRowRemoving(int row);
    void StoreCurve();
    void UpdateButtons();
    LUT *EntryOf(int row) const;

    LUTList &m_list;
    std::uint8_t m_colour;
    CGridCtrl *m_grid = nullptr;
    components::LutCurveControl *m_curve = nullptr;
    QPushButton *m_new = nullptr, *m_remove = nullptr, *m_up = nullptr, *m_down = nullptr;
    QPushButton *m_ok = nullptr, *m_cancel = nullptr;
    QComboBox *m_channel = nullptr;
    // The editor's own entries; grid rows carry their addresses.
    std::map<std::uintptr_t, std::unique_ptr<LUT>> m_entries;
    int m_current = -1;
    int m_curveRow = -1;
    QString m_chosen;
};

/// The editor behind the setup dialogs' LUT buttons.
class CLUTsEditor : public ILUTListEditor
{
public:
    bool Edit(LUTList &list, bool flag, QString &name, QWidget *parent) override;
};
