#pragma once
// "Packages" (template 690): edits one price list in two grids, the packages ("&Bundled")
// and the loose components (the composite and traditional group prices, then the portrait
// packs). The table changes only on OK, once no code repeats within a grid (letter case
// ignored) and no price is below zero.
//
// UI thread only.

#include "orders/Packages.h"

#include <QDialog>

class CGridCtrl;
class QPushButton;

class CPackagesDlg : public QDialog
{
public:
    enum : int {
        IDD = 690,
        IDC_PACKAGES = 3401,
        IDC_PACKAGES_UP = 3402,
        IDC_PACKAGES_DOWN = 3403,
        IDC_PACKAGES_NEW = 3404,
        IDC_PACKAGES_REMOVE = 3405,
        IDC_LOOSE = 3406,
        IDC_LOOSE_NEW = 3407,
        IDC_LOOSE_REMOVE = 3408,
        IDC_LOOSE_UP = 3409,
        IDC_LOOSE_DOWN = 3410,
    };
    enum : int { ColCode = 1, ColDescription = 2, ColPrice = 3 };
    /// Components grid rows: the two group prices, then the portrait packs.
    enum : int { RowComposite = 1, RowTraditional = 2, FirstPortraitRow = 3 };

    CPackagesDlg(PACKAGES &table, QWidget *parent = nullptr);

    CGridCtrl *PackagesGrid() const { return m_packages; }
    CGridCtrl *LooseGrid() const { return m_loose; }

    void accept() override;

private:
    void SetUpGrid(CGridCtrl *grid);
    void FillBundled();
    void FillLoose();
    void UpdateButtons();
    void AddRow(CGridCtrl *grid);
    void RemoveRow(CGridCtrl *grid);
    void MoveRow(CGridCtrl *grid, int direction, int firstMovable);
    /// Puts the focus on the cell and shows the message; the dialog stays open.
    void Refuse(CGridCtrl *grid, int row, int col, const QString &message);
    bool CheckDuplicates(CGridCtrl *grid, int firstRow);
    bool CheckPrices(CGridCtrl *grid);

    PACKAGES &m_table;
    CGridCtrl *m_packages = nullptr;
    CGridCtrl *m_loose = nullptr;
    QPushButton *m_buttons[11] = {};
    QPushButton *Button(int id) const { return m_buttons[id - IDC_PACKAGES]; }
};

/// This dialog as the editor of a price list (orders/Packages.h): true on OK.
PackagesEditor PackagesDialogEditor();
